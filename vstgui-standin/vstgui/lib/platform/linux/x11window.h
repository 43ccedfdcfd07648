#pragma once
// The editor's X11 window: a child of the host's window on its own xcb connection, embedded by
// XEmbed, painted through a cairo image back buffer, its events and timers driven by the host's
// run loop (see x11runloop.h).
//
// Life cycle: constructing a Window touches nothing; open() connects to the X server (DISPLAY),
// creates the window in the host's window and registers the connection and a redraw timer with
// the run loop; close() (or the destructor) destroys the window, unregisters the handlers and
// disconnects. Inside a callback of the run loop (a delegate's callback, or a connection lost)
// the handlers can only be unregistered later (see x11runloop.h): the connection stays open,
// its descriptor quiet, until the host has let go of its handler. A Window may be opened again
// after close().
//
// XEmbed: the window is created unmapped with _XEMBED_INFO {version 0, flags 0} written in the
// same request batch (an embedder that reads it when it sees the window created finds it there,
// without the mapped flag). The window maps itself and sets XEMBED_MAPPED when the embedder
// sends XEMBED_EMBEDDED_NOTIFY, or when another client changes _XEMBED_INFO (hosts that drive
// the embedding through the property). Focus and activation messages reach the delegate.
//
// Drawing: invalidate() only collects rectangles; they are painted from the run loop (after the
// events of an X wake-up, and by a redraw timer every kRedrawInterval ms), the delegate painting
// into the back buffer and the painted part being put to the window in requests within the
// server's size limit. An Expose puts the back buffer's part again without a repaint. When the
// embedder resizes the window, the back buffer follows and the whole window is painted again.
//
// Everything runs on the host's UI thread. The delegate's callbacks may close the window or
// delete the Window object.

#include "x11events.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VSTGUI::X11 {

class RunLoop;

class Window
{
public:
    static constexpr uint32_t kRedrawInterval = 16; // ms

    explicit Window(WindowDelegate& delegate);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window (width x height pixels, both > 0) in the X window `parent`. False, with
    // error() telling why, when there is no run loop, no X server, no such parent, an unusable
    // visual, or when the run loop refuses the handlers; nothing is left behind then. Opening an
    // open window closes it first.
    bool open(uint32_t parent, int width, int height, std::shared_ptr<RunLoop> runLoop);
    void close();
    bool isOpen() const;
    const std::string& error() const { return lastError; }

    uint32_t id() const;     // the X window id, 0 when closed
    bool isEmbedded() const; // XEMBED_MAPPED written and the window mapped
    int width() const;       // 0 when closed
    int height() const;

    // Resizes the window and its back buffer (the whole window is then painted again).
    bool setSize(int width, int height);

    // Marks a part (or all) of the window for painting from the run loop.
    void invalidate(const Rect& rect);
    void invalidateAll();

private:
    struct Impl;
    WindowDelegate& delegate;
    std::shared_ptr<Impl> impl;
    std::string lastError;
};

} // namespace VSTGUI::X11
