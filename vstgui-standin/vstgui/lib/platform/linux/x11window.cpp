#include "x11window.h"

#include "x11keyboard.h"
#include "x11region.h"
#include "x11runloop.h"
#include "xembed.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VSTGUI::X11 {

namespace {

template <typename T>
struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter<T>>;

// The window's own events; PropertyChange is added only after _XEMBED_INFO is first written, so
// that a PropertyNotify means another client changed it.
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE;
constexpr uint32_t kGrabMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                               XCB_EVENT_MASK_LEAVE_WINDOW;
constexpr int kMaxWindowSize = 32767; // X window sizes are 16-bit

uint32_t buttonFromDetail(xcb_button_t detail)
{
    switch (detail)
    {
        case 1:
            return kButtonLeft;
        case 2:
            return kButtonMiddle;
        case 3:
            return kButtonRight;
        default:
            return 0;
    }
}

uint32_t buttonsFromState(uint16_t state)
{
    uint32_t buttons = 0;
    if (state & XCB_BUTTON_MASK_1)
        buttons |= kButtonLeft;
    if (state & XCB_BUTTON_MASK_2)
        buttons |= kButtonMiddle;
    if (state & XCB_BUTTON_MASK_3)
        buttons |= kButtonRight;
    return buttons;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id, uint8_t& depth)
{
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id)
                {
                    depth = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
}

uint8_t bitsPerPixel(const xcb_setup_t* setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    return 0;
}

// A mouse event with what every pointer event carries (`state`: the X state before the event).
MouseEvent pointerEvent(MouseEventType type, int16_t x, int16_t y, uint16_t state, uint32_t time)
{
    MouseEvent m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.buttons = buttonsFromState(state);
    m.modifiers = modifiersFromState(state);
    m.time = time;
    return m;
}

bool hostIsLittleEndian()
{
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

struct Window::Impl : std::enable_shared_from_this<Window::Impl>
{
    explicit Impl(WindowDelegate& windowDelegate) : delegate(&windowDelegate) {}
    ~Impl() { close(); }

    bool open(uint32_t parent, int width, int height, std::shared_ptr<RunLoop> loop,
              std::string& error);
    void close();

    void processEvents();
    void handleEvent(const xcb_generic_event_t* event);
    void handleButtonPress(const xcb_button_press_event_t& event);
    void handleButtonRelease(const xcb_button_release_event_t& event);
    void handleXEmbed(const xcb_client_message_event_t& event);
    void setEmbedded();
    void setFocus(bool focus);
    bool resizeBuffer(int width, int height);
    void paint();
    void put(const PixelRect& rect);

    WindowDelegate* delegate;
    bool closed = false;
    std::shared_ptr<RunLoop> runLoop;
    RunLoop::HandlerId fdHandler = 0;
    RunLoop::HandlerId timerHandler = 0;

    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_gcontext_t gc = 0;
    xcb_atom_t xembedAtom = XCB_ATOM_NONE;
    xcb_atom_t xembedInfoAtom = XCB_ATOM_NONE;
    uint8_t depth = 0;
    bool swapBytes = false;
    size_t maxRequestBytes = 0;
    Keyboard keyboard;

    int width = 0;
    int height = 0;
    bool embedded = false; // XEMBED_MAPPED written, window mapped
    bool viewable = false; // the window is mapped (MapNotify seen)
    bool focused = false;  // given by the embedder (XEmbed) or taken by a handled press
    bool grabbing = false;

    cairo_surface_t* buffer = nullptr;
    DirtyRegion dirty;   // to paint, then put
    DirtyRegion exposed; // to put again
    std::vector<uint8_t> staging;

    struct Press
    {
        uint32_t button = 0;
        uint32_t time = 0;
        double x = 0;
        double y = 0;
        bool wasDouble = false;
    } lastPress;
};

bool Window::Impl::open(uint32_t parent, int w, int h, std::shared_ptr<RunLoop> loop,
                        std::string& error)
{
    if (!loop)
        return error = "the host offers no run loop (Steinberg::Linux::IRunLoop)", false;
    if (loop->isShutDown())
        return error = "the run loop is shut down", false;
    if (w <= 0 || h <= 0 || w > kMaxWindowSize || h > kMaxWindowSize)
        return error = "invalid window size", false;
    if (parent == XCB_WINDOW_NONE)
        return error = "no parent window", false;

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
    {
        const char* display = std::getenv("DISPLAY");
        error = std::string("cannot connect to the X server (DISPLAY=") + (display ? display : "") +
                ")";
        return false;
    }

    // The parent's visual and depth (a window of another visual needs its own colormap).
    const auto attributesCookie = xcb_get_window_attributes(connection, parent);
    const auto geometryCookie = xcb_get_geometry(connection, parent);
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    if (!attributes || !geometry)
        return error = "the parent window does not exist", false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    uint8_t visualDepth = 0;
    const xcb_visualtype_t* visual = findVisual(setup, attributes->visual, visualDepth);
    depth = geometry->depth;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visualDepth != depth ||
        (depth != 24 && depth != 32) || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        bitsPerPixel(setup, depth) != 32)
        return error = "the parent window's visual is not 24- or 32-bit true colour", false;
    swapBytes = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != hostIsLittleEndian();
    maxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(connection)) * 4;

    xembedAtom = internAtom(connection, "_XEMBED");
    xembedInfoAtom = internAtom(connection, "_XEMBED_INFO");
    if (xembedAtom == XCB_ATOM_NONE || xembedInfoAtom == XCB_ATOM_NONE)
        return error = "cannot intern the XEmbed atoms", false;
    keyboard.open(connection); // without XKB the window works, keys are not translated

    if (!resizeBuffer(w, h))
        return error = "cannot create the back buffer", false;

    // The handlers before the window: a host that sees the window expects it to work.
    runLoop = std::move(loop);
    std::weak_ptr<Impl> weak = weak_from_this();
    auto process = [weak] {
        if (auto self = weak.lock())
            self->processEvents();
    };
    fdHandler = runLoop->addFileDescriptor(xcb_get_file_descriptor(connection), process);
    timerHandler = fdHandler ? runLoop->addTimer(kRedrawInterval, process) : 0;
    if (!timerHandler)
        return error = "the host's run loop refused the window's handlers", false;

    // The window, _XEMBED_INFO without the mapped flag and then the event mask that reports
    // changes of that property, all in one batch.
    window = xcb_generate_id(connection);
    const uint32_t createValues[] = {XCB_BACK_PIXMAP_NONE, kEventMask};
    const auto created = xcb_create_window_checked(
        connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<uint16_t>(w),
        static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, createValues);
    const uint32_t info[] = {XEmbed::kVersion, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, xembedInfoAtom, xembedInfoAtom,
                        32, 2, info);
    const uint32_t fullMask = kEventMask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &fullMask);
    gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    xcb_flush(connection);
    if (XcbPtr<xcb_generic_error_t> failed{xcb_request_check(connection, created)})
    {
        window = XCB_WINDOW_NONE;
        return error = "cannot create the window in its parent", false;
    }
    return true; // the whole back buffer is dirty: the first paint covers the window
}

void Window::Impl::close()
{
    if (closed)
        return;
    closed = true;
    delegate = nullptr;
    keyboard.close();
    if (connection)
    {
        if (window != XCB_WINDOW_NONE)
        {
            if (grabbing)
                xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
            if (gc)
                xcb_free_gc(connection, gc);
            // The host may have destroyed its window, and ours with it: the error that would
            // bring is never read.
            xcb_destroy_window(connection, window);
            // Wait until the server has done it: the window is gone when close() returns.
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
    }
    window = XCB_WINDOW_NONE;
    if (buffer)
        cairo_surface_destroy(buffer);
    buffer = nullptr;

    // The host may poll the connection's descriptor until it has let go of the handler (later,
    // when this runs inside a callback): the connection is closed only then.
    auto disconnect = [c = connection] {
        if (c)
            xcb_disconnect(c);
    };
    connection = nullptr;
    if (runLoop)
    {
        runLoop->remove(timerHandler);
        runLoop->remove(fdHandler, std::move(disconnect));
        runLoop.reset();
    }
    else
        disconnect();
}

void Window::Impl::processEvents()
{
    if (closed)
        return;
    auto keepAlive = shared_from_this(); // a callback may close or delete the Window
    while (!closed)
    {
        if (xcb_connection_has_error(connection))
        {
            // The server is gone: stop being called for a descriptor that stays readable.
            close();
            return;
        }
        XcbPtr<xcb_generic_event_t> event(xcb_poll_for_event(connection));
        if (!event)
            break;
        handleEvent(event.get());
    }
    paint();
}

void Window::Impl::handleEvent(const xcb_generic_event_t* event)
{
    // Events an embedder forwards with SendEvent carry the top bit.
    switch (event->response_type & 0x7f)
    {
        case 0: // an error of a request nobody waits for (e.g. on a window the host destroyed)
            break;
        case XCB_EXPOSE: {
            const auto& e = *reinterpret_cast<const xcb_expose_event_t*>(event);
            exposed.add(intersect({e.x, e.y, e.width, e.height}, {0, 0, width, height}));
            break;
        }
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window)
                viewable = true;
            break;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window)
                viewable = false;
            break;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window)
            {
                // Destroyed with the host's window: nothing more to draw or ask for.
                window = XCB_WINDOW_NONE;
                viewable = false;
                grabbing = false;
            }
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = *reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e.window == window && (e.width != width || e.height != height) && e.width > 0 &&
                e.height > 0)
                resizeBuffer(e.width, e.height); // resized by the embedder
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = *reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (e.type == xembedAtom && e.format == 32)
                handleXEmbed(e);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e.window == window && e.atom == xembedInfoAtom && e.state == XCB_PROPERTY_NEW_VALUE)
                setEmbedded();
            break;
        }
        case XCB_BUTTON_PRESS:
            handleButtonPress(*reinterpret_cast<const xcb_button_press_event_t*>(event));
            break;
        case XCB_BUTTON_RELEASE:
            handleButtonRelease(*reinterpret_cast<const xcb_button_release_event_t*>(event));
            break;
        case XCB_MOTION_NOTIFY: {
            const auto& e = *reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            delegate->onMouse(
                pointerEvent(MouseEventType::Move, e.event_x, e.event_y, e.state, e.time));
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            // Enter and leave share one layout.
            const auto& e = *reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            if (e.mode != XCB_NOTIFY_MODE_NORMAL)
                break;
            const auto type = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY
                                  ? MouseEventType::Enter
                                  : MouseEventType::Leave;
            delegate->onMouse(pointerEvent(type, e.event_x, e.event_y, e.state, e.time));
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // Press and release share one layout.
            const auto& e = *reinterpret_cast<const xcb_key_press_event_t*>(event);
            const auto type = (event->response_type & 0x7f) == XCB_KEY_PRESS ? KeyEventType::Down
                                                                             : KeyEventType::Up;
            delegate->onKey(keyboard.translate(type, e.detail, e.state, e.time));
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            // The X focus does not tell whether keys reach the window: with the focus on an
            // ancestor (the host's top-level window, which window managers focus), the server
            // gives the keys to the window under the pointer, whatever FocusIn and FocusOut came
            // before. The focus stays where the user put it; only the embedder (handleXEmbed) or
            // a press moves it. The keys held down are forgotten: their releases go elsewhere.
            const auto& e = *reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_FOCUS_OUT &&
                e.detail != XCB_NOTIFY_DETAIL_POINTER && e.mode != XCB_NOTIFY_MODE_GRAB &&
                e.mode != XCB_NOTIFY_MODE_UNGRAB)
                keyboard.releaseAll();
            break;
        }
        default:
            keyboard.handleXkbEvent(event);
            break;
    }
}

void Window::Impl::handleButtonPress(const xcb_button_press_event_t& e)
{
    MouseEvent m = pointerEvent(MouseEventType::Down, e.event_x, e.event_y, e.state, e.time);
    if (e.detail >= 4 && e.detail <= 7)
    {
        WheelEvent wheel;
        wheel.x = m.x;
        wheel.y = m.y;
        wheel.deltaY = e.detail == 4 ? 1 : e.detail == 5 ? -1 : 0;
        wheel.deltaX = e.detail == 6 ? -1 : e.detail == 7 ? 1 : 0;
        wheel.buttons = m.buttons;
        wheel.modifiers = m.modifiers;
        wheel.time = m.time;
        delegate->onWheel(wheel);
        return;
    }
    const uint32_t button = buttonFromDetail(e.detail);
    if (!button)
        return;
    m.button = button;
    m.buttons |= button;
    m.doubleClick = lastPress.button == button && !lastPress.wasDouble &&
                    e.time - lastPress.time <= kDoubleClickTime &&
                    std::fabs(m.x - lastPress.x) <= kDoubleClickDistance &&
                    std::fabs(m.y - lastPress.y) <= kDoubleClickDistance;
    lastPress = {button, e.time, m.x, m.y, m.doubleClick};

    const bool handled = delegate->onMouse(m);
    if (closed || !handled || window == XCB_WINDOW_NONE)
        return;
    // Keep the pointer until the last button goes up, and take the keyboard focus.
    xcb_discard_reply(connection, xcb_grab_pointer(connection, 0, window, kGrabMask,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                   XCB_WINDOW_NONE, XCB_CURSOR_NONE, e.time)
                                      .sequence);
    grabbing = true;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, e.time);
    xcb_flush(connection);
    // The window has the focus from here on, whatever focus-out the embedder sent before: the
    // next one must be told.
    setFocus(true);
}

void Window::Impl::handleButtonRelease(const xcb_button_release_event_t& e)
{
    const uint32_t button = buttonFromDetail(e.detail);
    if (!button)
        return; // wheel buttons report on press only
    MouseEvent m = pointerEvent(MouseEventType::Up, e.event_x, e.event_y, e.state, e.time);
    m.button = button;
    m.buttons &= ~button;
    delegate->onMouse(m);
    if (closed)
        return;
    if (grabbing && m.buttons == 0)
    {
        xcb_ungrab_pointer(connection, e.time);
        grabbing = false;
        xcb_flush(connection);
    }
}

void Window::Impl::handleXEmbed(const xcb_client_message_event_t& e)
{
    switch (e.data.data32[1])
    {
        case XEmbed::kEmbeddedNotify:
            setEmbedded();
            break;
        case XEmbed::kWindowActivate:
        case XEmbed::kWindowDeactivate:
            delegate->onActivate(e.data.data32[1] == XEmbed::kWindowActivate);
            break;
        case XEmbed::kFocusIn:
        case XEmbed::kFocusOut:
            setFocus(e.data.data32[1] == XEmbed::kFocusIn);
            break;
        default: // modality and focus chain messages need nothing here
            break;
    }
}

void Window::Impl::setEmbedded()
{
    // Our own rewrite comes back as a PropertyNotify: map and write only while still unmapped.
    if (embedded || window == XCB_WINDOW_NONE)
        return;
    embedded = true;
    // The flag goes first: whoever sees the window viewable also sees it flagged.
    const uint32_t info[] = {XEmbed::kVersion, XEmbed::kFlagMapped};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, xembedInfoAtom, xembedInfoAtom,
                        32, 2, info);
    xcb_map_window(connection, window);
    xcb_flush(connection);
}

void Window::Impl::setFocus(bool focus)
{
    if (focus == focused)
        return;
    focused = focus;
    if (!focus)
        keyboard.releaseAll();
    delegate->onFocus(focus);
}

bool Window::Impl::resizeBuffer(int w, int h)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(depth == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    if (buffer)
        cairo_surface_destroy(buffer);
    buffer = surface;
    width = w;
    height = h;
    dirty.clear();
    exposed.clear();
    dirty.add({0, 0, w, h});
    return true;
}

void Window::Impl::paint()
{
    if (closed)
        return;
    if (!dirty.isEmpty())
    {
        const auto rects = dirty.take();
        // Held, so that a resize during the paint cannot free the surface being painted.
        cairo_surface_t* surface = cairo_surface_reference(buffer);
        cairo_t* context = cairo_create(surface);
        for (const auto& r : rects)
        {
            cairo_save(context);
            cairo_rectangle(context, r.x, r.y, r.width, r.height);
            cairo_clip(context);
            delegate->onPaint(context, Rect{static_cast<double>(r.x), static_cast<double>(r.y),
                                            static_cast<double>(r.right()),
                                            static_cast<double>(r.bottom())});
            cairo_restore(context);
            if (closed)
                break;
        }
        cairo_destroy(context);
        cairo_surface_flush(surface);
        const bool current = surface == buffer;
        cairo_surface_destroy(surface);
        if (closed)
            return;
        if (current) // after a resize the whole new buffer is dirty already
            for (const auto& r : rects)
                exposed.add(r);
    }
    if (viewable && window != XCB_WINDOW_NONE)
        for (const auto& r : exposed.get())
            put(r);
    exposed.clear(); // an unmapped window gets an Expose for all of it when it is mapped
    xcb_flush(connection);
}

void Window::Impl::put(const PixelRect& rect)
{
    const uint8_t* pixels = cairo_image_surface_get_data(buffer);
    const int stride = cairo_image_surface_get_stride(buffer);
    for (const auto& piece : splitForRequests(rect, 4, maxRequestBytes))
    {
        const size_t rowBytes = static_cast<size_t>(piece.width) * 4;
        staging.resize(rowBytes * static_cast<size_t>(piece.height));
        for (int row = 0; row < piece.height; ++row)
            std::memcpy(staging.data() + rowBytes * static_cast<size_t>(row),
                        pixels + static_cast<size_t>(piece.y + row) * static_cast<size_t>(stride) +
                            static_cast<size_t>(piece.x) * 4,
                        rowBytes);
        if (swapBytes)
            for (size_t i = 0; i < staging.size(); i += 4)
            {
                std::swap(staging[i], staging[i + 3]);
                std::swap(staging[i + 1], staging[i + 2]);
            }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                      static_cast<uint16_t>(piece.width), static_cast<uint16_t>(piece.height),
                      static_cast<int16_t>(piece.x), static_cast<int16_t>(piece.y), 0, depth,
                      static_cast<uint32_t>(staging.size()), staging.data());
    }
}

Window::Window(WindowDelegate& windowDelegate) : delegate(windowDelegate) {}

Window::~Window()
{
    close();
}

bool Window::open(uint32_t parent, int width, int height, std::shared_ptr<RunLoop> runLoop)
{
    close();
    lastError.clear();
    auto created = std::make_shared<Impl>(delegate);
    if (!created->open(parent, width, height, std::move(runLoop), lastError))
        return false; // the destructor closes what was made
    impl = std::move(created);
    return true;
}

void Window::close()
{
    if (!impl)
        return;
    auto closing = std::move(impl); // a callback that runs keeps its own reference
    closing->close();
}

bool Window::isOpen() const
{
    return impl && !impl->closed;
}

uint32_t Window::id() const
{
    return isOpen() ? impl->window : 0;
}

bool Window::isEmbedded() const
{
    return isOpen() && impl->embedded;
}

int Window::width() const
{
    return isOpen() ? impl->width : 0;
}

int Window::height() const
{
    return isOpen() ? impl->height : 0;
}

bool Window::setSize(int width, int height)
{
    if (!isOpen() || width <= 0 || height <= 0 || width > kMaxWindowSize || height > kMaxWindowSize)
        return false;
    if (width == impl->width && height == impl->height)
        return true;
    if (!impl->resizeBuffer(width, height))
        return false;
    if (impl->window != XCB_WINDOW_NONE)
    {
        const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(impl->connection, impl->window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(impl->connection);
    }
    return true;
}

void Window::invalidate(const Rect& rect)
{
    if (isOpen())
        impl->dirty.add(toPixels(rect, impl->width, impl->height));
}

void Window::invalidateAll()
{
    if (isOpen())
        impl->dirty.add({0, 0, impl->width, impl->height});
}

} // namespace VSTGUI::X11
