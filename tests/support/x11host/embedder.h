#pragma once
// A host's window that embeds a plug-in's window by XEmbed, on the host's own xcb connection,
// its events handled through the HostRunLoop. The embedding follows one of the ways real hosts
// behave (EmbedStyle); what the embedder saw is kept for the test to check.

#include "hostrunloop.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbisan::x11host {

// XEmbed protocol values, as the embedder speaks them.
namespace xembed {
constexpr uint32_t kFlagMapped = 1u << 0;
constexpr uint32_t kEmbeddedNotify = 0;
constexpr uint32_t kWindowActivate = 1;
constexpr uint32_t kWindowDeactivate = 2;
constexpr uint32_t kFocusIn = 4;
constexpr uint32_t kFocusOut = 5;
} // namespace xembed

enum class EmbedStyle
{
    // The VST 3 SDK's editorhost (3.7.3): on CreateNotify of a child it reads _XEMBED_INFO at
    // once and gives up (the real one exits) when it is missing or has XEMBED_MAPPED set; else
    // it sends XEMBED_EMBEDDED_NOTIFY, maps the child itself, then sends WINDOW_ACTIVATE and
    // FOCUS_IN.
    EditorHost,
    // JUCE 8.0.9 to 8.0.11 (XEmbedComponent): sends XEMBED_EMBEDDED_NOTIFY, then maps the child
    // only while its _XEMBED_INFO has XEMBED_MAPPED set (watching the property).
    MapWhenFlagged,
    // A host that sends no XEmbed message and only rewrites the child's _XEMBED_INFO as it
    // found it, which the child sees as a PropertyNotify.
    TouchInfo,
    // A window that only watches: it neither maps the child nor sends anything.
    Passive,
};

struct XEmbedInfo
{
    uint32_t version = 0;
    uint32_t flags = 0;
};

class Embedder
{
public:
    // Creates and maps a top-level window of width x height at (x, y) on the screen and watches
    // its children. Windows that overlap hide each other from captures.
    Embedder(HostRunLoop& runLoop, EmbedStyle style, int width, int height, int x = 0, int y = 0);
    ~Embedder();
    Embedder(const Embedder&) = delete;
    Embedder& operator=(const Embedder&) = delete;

    bool isOk() const { return window != 0; }
    const std::string& error() const { return setupError; }
    xcb_connection_t* connection() const { return c; }
    // The window to give the plug-in as its parent.
    uint32_t parent() const { return window; }

    // The last child window created in parent() (0 before any, or after it was destroyed).
    uint32_t child() const { return childWindow; }
    // _XEMBED_INFO as read when the child's CreateNotify arrived (nothing when it was missing).
    const std::optional<XEmbedInfo>& infoAtCreation() const { return infoAtCreate; }
    // Why this embedder refused the child (editorhost exits then); empty when it did not.
    const std::string& refusal() const { return refused; }
    int childrenCreated() const { return created; }
    int childrenDestroyed() const { return destroyed; }

    // Server state now (round trips).
    std::optional<XEmbedInfo> readInfo(uint32_t window);
    bool isViewable(uint32_t window);
    std::vector<uint32_t> children();

    // Sends an _XEMBED message to the child (data1 = the embedder's window, data2 = version 0).
    void sendXEmbed(uint32_t message, uint32_t detail = 0);
    // Forwards a key press or release to the child with SendEvent, as embedders that keep the
    // keyboard focus themselves do (`state`: the X modifier mask).
    void sendKey(bool press, xcb_keycode_t keycode, uint16_t state);

private:
    void processEvents();
    void onChildCreated(uint32_t child);
    void onInfoChanged(uint32_t child);

    HostRunLoop& loop;
    EmbedStyle style;
    xcb_connection_t* c = nullptr;
    int watchId = 0;
    uint32_t window = 0;
    uint32_t childWindow = 0;
    xcb_atom_t xembedAtom = 0;
    xcb_atom_t xembedInfoAtom = 0;
    std::optional<XEmbedInfo> infoAtCreate;
    std::string refused;
    std::string setupError;
    int created = 0;
    int destroyed = 0;
};

} // namespace orbisan::x11host
