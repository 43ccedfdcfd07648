#pragma once
// XEmbed protocol values (the freedesktop.org XEmbed protocol, version 0).

#include <cstdint>

namespace VSTGUI::X11::XEmbed {

constexpr uint32_t kVersion = 0;
constexpr uint32_t kFlagMapped = 1u << 0; // _XEMBED_INFO flags

// _XEMBED client messages (data32: time, message, detail, data1, data2).
enum Message : uint32_t
{
    kEmbeddedNotify = 0,
    kWindowActivate = 1,
    kWindowDeactivate = 2,
    kRequestFocus = 3,
    kFocusIn = 4,
    kFocusOut = 5,
    kFocusNext = 6,
    kFocusPrev = 7,
    kModalityOn = 10,
    kModalityOff = 11,
};

} // namespace VSTGUI::X11::XEmbed
