/*
 * Reads a window's pixels back from the X server with one GetImage request and turns each 4-byte
 * Z-pixmap pixel into 0x00RRGGBB according to the server's image byte order. Image then answers
 * pixel counts over a clipped rectangle and can be saved as a PNG through a cairo RGB24 surface,
 * at a path that outputPath places beside the running executable.
 */
#include "capture.h"

#include "xcbutil.h"

#include <cairo.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace orbisan::x11host {

// Both ranges are clipped to the image, so x0 = -5, x1 = 3 on a 10-wide image visits x = 0, 1, 2;
// an empty or inverted rectangle counts 0.
size_t Image::count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) const
{
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            n += test(at(x, y)) ? 1 : 0;
    return n;
}

bool Image::writePng(const std::string& path) const
{
    if (isEmpty())
        return false;
    // RGB24 keeps each pixel as a native 32-bit word with the top byte unused, so the stored
    // 0x00RRGGBB values are copied without conversion.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its pixel data is touched directly and mark_dirty afterwards,
    // so that it does not act on stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one by one because the surface stride may be wider than width * 4 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &pixels[static_cast<size_t>(y) * width],
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

Image captureWindow(xcb_connection_t* c, uint32_t window)
{
    Image image;
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The conversion below assumes 4 bytes per pixel, so any other depth, or a failed request,
    // yields an empty Image.
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32))
        return image;
    XcbPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, UINT32_MAX),
                            nullptr));
    const size_t count = static_cast<size_t>(geometry->width) * geometry->height;
    // A reply shorter than width * height * 4 bytes would let the loop read past the data, so it
    // also yields an empty Image.
    if (!reply || static_cast<size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
        return image;
    const uint8_t* data = xcb_get_image_data(reply.get());
    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    image.width = geometry->width;
    image.height = geometry->height;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + i * 4;
        // The fourth byte is dropped. Bytes 11 22 33 44 give 0x00223344 when the server is
        // MSB-first and 0x00332211 when it is LSB-first.
        image.pixels[i] = msbFirst ? (uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                                   : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    return image;
}

std::string outputPath(const std::string& fileName)
{
    char exe[PATH_MAX];
    // readlink does not write a terminator, hence the spare byte and exe[n] = 0; on failure the
    // file goes to the current directory.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0)
    {
        exe[n] = 0;
        dir = exe;
        // "/build/tests/run" with "shot.png" gives "/build/tests/shot.png".
        dir = dir.substr(0, dir.rfind('/'));
    }
    return dir + "/" + fileName;
}

} // namespace orbisan::x11host
