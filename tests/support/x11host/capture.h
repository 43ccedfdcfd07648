#pragma once
// Window capture for tests: the pixels of a mapped window read back from the X server, as RGB
// values and as a PNG file in the test's build output folder.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orbisan::x11host {

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, row by row

    bool isEmpty() const { return pixels.empty(); }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels inside [x0, x1) x [y0, y1) that satisfy `test`.
    size_t count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) const;
    // Writes the image as a PNG; false when it cannot.
    bool writePng(const std::string& path) const;
};

// The window's contents (a 24- or 32-bit window that is mapped); empty when it cannot be read.
Image captureWindow(xcb_connection_t* connection, uint32_t window);

// `fileName` in the folder of the running test program (the test's build output folder).
std::string outputPath(const std::string& fileName);

} // namespace orbisan::x11host
