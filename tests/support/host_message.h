#pragma once
// Messages as hosts hand them to a component's or a controller's notify, and the cases of the
// SDK's "TextMessage" that both are checked with.

#include "pluginterfaces/base/fstrdefs.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orbisan::test {

// A host's message: an id and an attribute list that holds at most one string, or no list at
// all. The list copies its string the way hosts' lists do: kBytes as many bytes as it is given
// room for, with no terminator when the text is cut (as the SDK's host classes do), kCodeUnits
// taking that size as a count of code units (as some hosts do). Lives on the stack.
class TestMessage : public Steinberg::Vst::IMessage, public Steinberg::Vst::IAttributeList
{
public:
    enum Copy
    {
        kBytes,
        kCodeUnits,
    };

    TestMessage(const char* id, bool withList, const char* attr, std::u16string value,
                Copy copy = kBytes)
        : messageId(id), hasList(withList), attrId(attr ? attr : ""), text(std::move(value)),
          copyMode(copy)
    {
    }

    //--- IMessage
    Steinberg::FIDString PLUGIN_API getMessageID() override { return messageId.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { messageId = id ? id : ""; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override
    {
        return hasList ? this : nullptr;
    }

    //--- IAttributeList: the string only
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 size) override
    {
        if (!id || attrId != id)
            return Steinberg::kResultFalse;
        const size_t units = copyMode == kBytes ? size / sizeof(Steinberg::Vst::TChar) : size;
        // The text and its terminator, as much of it as the room taken allows.
        const size_t copied = std::min(units, text.size() + 1);
        std::memcpy(string, text.c_str(), copied * sizeof(Steinberg::Vst::TChar));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override
    {
        return Steinberg::kResultFalse;
    }

    //--- FUnknown: not counted
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        if (FUnknownPrivate::iidEqual(iid, Vst::IMessage::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<Vst::IMessage*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid))
        {
            *obj = static_cast<Vst::IAttributeList*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::string messageId;
    bool hasList;
    std::string attrId;
    std::u16string text;
    Copy copyMode;
};

// A component or controller (Base) that keeps the texts of the text messages it receives.
template <typename Base>
class TextRecorder : public Base
{
public:
    std::vector<std::string> texts;

protected:
    Steinberg::tresult receiveText(const Steinberg::char8* text) override
    {
        texts.emplace_back(text);
        return Steinberg::kResultOk;
    }
};

// n letters a, b, c, ... z, a, ...
inline std::string letters(size_t n)
{
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Sends the text messages of the table through `notify` and checks each answer and the text
// that arrives (the texts `received` holds after each call, as UTF-8): a text is cut to 255
// code units, always terminated, whatever the host's list copies; a message without attributes
// or without a text is refused and delivers nothing.
inline void
checkTextMessages(const std::function<Steinberg::tresult(Steinberg::Vst::IMessage*)>& notify,
                  std::vector<std::string>& received)
{
    using namespace Steinberg;
    struct Case
    {
        const char* name;
        const char* id;
        bool withList;
        const char* attr;
        size_t length;
        TestMessage::Copy copy;
        tresult result;
        size_t arrives; // letters that arrive, or npos for none
    };
    constexpr size_t kNone = std::string::npos;
    const Case cases[] = {
        {"short text", "TextMessage", true, "Text", 11, TestMessage::kBytes, kResultOk, 11},
        {"empty text", "TextMessage", true, "Text", 0, TestMessage::kBytes, kResultOk, 0},
        {"255 units", "TextMessage", true, "Text", 255, TestMessage::kBytes, kResultOk, 255},
        {"256 units", "TextMessage", true, "Text", 256, TestMessage::kBytes, kResultOk, 255},
        {"300 units", "TextMessage", true, "Text", 300, TestMessage::kBytes, kResultOk, 255},
        {"300 units, size as units", "TextMessage", true, "Text", 300, TestMessage::kCodeUnits,
         kResultOk, 255},
        {"4000 units, size as units", "TextMessage", true, "Text", 4000, TestMessage::kCodeUnits,
         kResultOk, 255},
        {"no attributes", "TextMessage", false, "Text", 300, TestMessage::kBytes, kResultFalse,
         kNone},
        {"no text", "TextMessage", true, "Other", 300, TestMessage::kBytes, kResultFalse, kNone},
        {"another message", "Other", true, "Text", 300, TestMessage::kBytes, kResultFalse, kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        received.clear();
        const std::string sent = letters(c.length);
        TestMessage message(c.id, c.withList, c.attr, std::u16string(sent.begin(), sent.end()),
                            c.copy);
        EXPECT_EQ(notify(&message), c.result);
        if (c.arrives == kNone)
        {
            EXPECT_TRUE(received.empty());
        }
        else
        {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0], sent.substr(0, c.arrives));
        }
    }
    received.clear();
    EXPECT_EQ(notify(nullptr), kInvalidArgument);
    EXPECT_TRUE(received.empty());
}

} // namespace orbisan::test
