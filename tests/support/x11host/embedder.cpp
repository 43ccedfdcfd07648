/*
 * Acts as an XEmbed embedder on its own X connection. The constructor creates and maps a top-level
 * window that receives its children's CreateNotify and DestroyNotify, then registers the
 * connection with the HostRunLoop so that processEvents runs on every turn. A CreateNotify makes
 * onChildCreated record the child and its _XEMBED_INFO, then act according to the EmbedStyle. A
 * PropertyNotify on that info lets onInfoChanged map or unmap the child, and a DestroyNotify
 * clears it. readInfo, isViewable and children query the server synchronously for the test.
 */
#include "embedder.h"

#include "xcbutil.h"

namespace orbisan::x11host {

Embedder::Embedder(HostRunLoop& runLoop, EmbedStyle embedStyle, int width, int height, int x, int y)
    : loop(runLoop), style(embedStyle)
{
    const xcb_screen_t* screen = nullptr;
    c = connectToDisplay(screen);
    // When the connection fails, window stays 0, so isOk() reports false and error() gives the
    // reason.
    if (!screen)
    {
        setupError = "cannot connect to the X server";
        return;
    }
    xembedAtom = internAtom(c, "_XEMBED");
    xembedInfoAtom = internAtom(c, "_XEMBED_INFO");

    window = xcb_generate_id(c);
    // Value order must follow the mask bits in ascending order: the back pixel comes before the
    // event mask. SubstructureNotify is what delivers the children's create and destroy events.
    const uint32_t values[] = {0x404040, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    roundTrip(c);
    // The callback captures this, so the destructor removes the watch before anything else.
    watchId = loop.watch(xcb_get_file_descriptor(c), [this] { processEvents(); });
}

Embedder::~Embedder()
{
    if (watchId)
        loop.unwatch(watchId);
    if (window)
        xcb_destroy_window(c, window);
    xcb_disconnect(c);
}

void Embedder::processEvents()
{
    // xcb_poll_for_event never blocks; it returns null once the queued events are drained.
    while (auto* raw = xcb_poll_for_event(c))
    {
        XcbPtr<xcb_generic_event_t> event(raw);
        // The mask clears the bit the server sets on events delivered through SendEvent, so those
        // events match the same cases.
        switch (event->response_type & 0x7f)
        {
            case XCB_CREATE_NOTIFY: {
                auto* e = reinterpret_cast<xcb_create_notify_event_t*>(raw);
                if (e->parent == window)
                    onChildCreated(e->window);
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(raw);
                // Only the tracked child is counted: an earlier child that a later CreateNotify
                // replaced is not.
                if (e->window == childWindow)
                {
                    childWindow = 0;
                    ++destroyed;
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_property_notify_event_t*>(raw);
                if (e->window == childWindow && e->atom == xembedInfoAtom)
                    onInfoChanged(e->window);
                break;
            }
            default:
                break;
        }
    }
}

void Embedder::onChildCreated(uint32_t child)
{
    ++created;
    childWindow = child;
    // Read at once, before anything else happens, as editorhost does.
    infoAtCreate = readInfo(child);
    // Each new child starts with no refusal; a refused child gets no message and stays unmapped.
    refused.clear();
    switch (style)
    {
        case EmbedStyle::EditorHost:
            if (!infoAtCreate)
                refused = "_XEMBED_INFO missing when the window was created";
            else if (infoAtCreate->flags & xembed::kFlagMapped)
                refused = "XEMBED_MAPPED set when the window was created";
            if (!refused.empty())
                return;
            sendXEmbed(xembed::kEmbeddedNotify);
            xcb_map_window(c, child);
            sendXEmbed(xembed::kWindowActivate);
            sendXEmbed(xembed::kFocusIn, 1 /* XEMBED_FOCUS_FIRST */);
            break;
        case EmbedStyle::MapWhenFlagged: {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // This selects property changes for this connection only, so later _XEMBED_INFO
            // updates reach processEvents as PropertyNotify.
            xcb_change_window_attributes(c, child, XCB_CW_EVENT_MASK, &mask);
            sendXEmbed(xembed::kEmbeddedNotify);
            onInfoChanged(child); // the flag may be set already
            break;
        }
        case EmbedStyle::TouchInfo:
            if (infoAtCreate)
            {
                const uint32_t info[] = {infoAtCreate->version, infoAtCreate->flags};
                // The same version and flags are written back with REPLACE; the unchanged value
                // still produces a PropertyNotify for the child.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, child, xembedInfoAtom, xembedInfoAtom,
                                    32, 2, info);
            }
            break;
        case EmbedStyle::Passive:
            break;
    }
    xcb_flush(c);
}

void Embedder::onInfoChanged(uint32_t child)
{
    // The other styles keep whatever mapping state the child has when its info changes.
    if (style != EmbedStyle::MapWhenFlagged)
        return;
    const auto info = readInfo(child);
    // Missing or unreadable info counts as the flag being clear, so the child is unmapped.
    if (info && (info->flags & xembed::kFlagMapped))
        xcb_map_window(c, child);
    else
        xcb_unmap_window(c, child);
    xcb_flush(c);
}

std::optional<XEmbedInfo> Embedder::readInfo(uint32_t target)
{
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, target, xembedInfoAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
        nullptr));
    // Both words are needed: a value length under 8 bytes, or a format other than 32, reads as no
    // info.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 8)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return XEmbedInfo{values[0], values[1]};
}

bool Embedder::isViewable(uint32_t target)
{
    XcbPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, target), nullptr));
    // Viewable means the window is mapped and so are all its ancestors, so an unmapped parent also
    // makes this false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<uint32_t> Embedder::children()
{
    XcbPtr<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!reply)
        return {};
    const auto* ids = xcb_query_tree_children(reply.get());
    // The X server lists children in stacking order, bottom to top.
    return std::vector<uint32_t>(ids, ids + xcb_query_tree_children_length(reply.get()));
}

void Embedder::sendXEmbed(uint32_t message, uint32_t detail)
{
    if (!childWindow)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = childWindow;
    event.type = xembedAtom;
    // The layout of the data words is time, message, detail, then the two data words: the
    // embedder's window and the protocol version.
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = message;
    event.data.data32[2] = detail;
    event.data.data32[3] = window;
    event.data.data32[4] = 0; // protocol version
    // With propagation off and an empty event mask, X delivers the event to the client that
    // created the child window.
    xcb_send_event(c, 0, childWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void Embedder::sendKey(bool press, xcb_keycode_t keycode, uint16_t state)
{
    if (!childWindow)
        return;
    xcb_key_press_event_t event{};
    event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.detail = keycode;
    event.time = XCB_CURRENT_TIME;
    // The root of the connection's first screen is used.
    event.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    event.event = childWindow;
    event.child = XCB_WINDOW_NONE;
    event.state = state;
    event.same_screen = 1;
    xcb_send_event(c, 0, childWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace orbisan::x11host
