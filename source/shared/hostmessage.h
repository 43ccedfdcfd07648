#pragma once
// Reading what a host hands over through the connection point: the SDK's "TextMessage" between
// a component and its controller, whose text comes from the host's attribute list. Neither the
// SDK's handler nor every host's list terminates a text it cuts to the room it is given, so the
// processor and the controller read it here, bounded and terminated, and never pass it on to
// the SDK's handler.

#include "base/source/fstring.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <iterator>

namespace Steinberg {
namespace Vst {

// The SDK's text message and its one attribute; its sender cuts the text to 255 code units.
inline constexpr char kTextMessageId[] = "TextMessage";
inline constexpr char kTextMessageAttribute[] = "Text";
constexpr uint32 kMessageTextLength = 255;

// A string attribute of a host's attribute list, at most MaxLength code units of it, always
// terminated.
template <uint32 MaxLength>
struct AttributeText
{
    // Reads attribute `id`: kResultOk, or kResultFalse (the text left empty) without a list or
    // without such a string. The list is offered room for MaxLength code units in bytes, as the
    // interface asks; the buffer holds twice that, because some lists take that size as a count
    // of code units. Whatever the list copies, the text ends at MaxLength.
    tresult read(IAttributeList* list, IAttributeList::AttrID id)
    {
        std::fill(std::begin(units), std::end(units), TChar(0));
        if (!list || !id)
            return kResultFalse;
        const tresult result =
            list->getString(id, units, static_cast<uint32>(MaxLength * sizeof(TChar)));
        units[MaxLength] = 0;
        if (result != kResultOk)
            units[0] = 0;
        return result == kResultOk ? kResultOk : kResultFalse;
    }

    TChar units[2 * (MaxLength + 1)] = {};
};

inline bool isTextMessage(IMessage* message)
{
    return message && FIDStringsEqual(message->getMessageID(), kTextMessageId);
}

// Answers a "TextMessage" as the SDK's components do, its text handed to `receive` as UTF-8
// (what receive answers is the answer), but reads the text bounded and terminated:
// kResultFalse for a message without attributes or without a text.
template <typename Receive>
tresult receiveTextMessage(IMessage* message, Receive&& receive)
{
    if (!message)
        return kInvalidArgument;
    AttributeText<kMessageTextLength> text;
    if (text.read(message->getAttributes(), kTextMessageAttribute) != kResultOk)
        return kResultFalse;
    String utf8(text.units);
    utf8.toMultiByte(kCP_Utf8);
    return receive(utf8.text8());
}

} // namespace Vst
} // namespace Steinberg
