// The test host's Xvfb server: DISPLAY while it runs, as it was afterwards, and a clear failure
// when Xvfb cannot be found.

#include "tests/support/x11host/xvfb.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using orbisan::x11host::Xvfb;

// Returns "<unset>" for an absent variable, so a missing DISPLAY shows up as a readable mismatch
// in the comparisons.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "<unset>";
}

TEST(X11Host, XvfbServesADisplayWhileItRuns)
{
    // A known DISPLAY before start lets the test check that start replaces it and stop puts it
    // back.
    setenv("DISPLAY", ":4711", 1);
    Xvfb server;
    ASSERT_TRUE(server.start(320, 240)) << server.error();
    EXPECT_EQ(environment("DISPLAY"), server.display());
    // A null display name makes xcb read DISPLAY, so this connects through the value start set.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    EXPECT_EQ(xcb_connection_has_error(c), 0);
    EXPECT_EQ(xcb_setup_roots_iterator(xcb_get_setup(c)).data->width_in_pixels, 320);
    xcb_disconnect(c);
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(environment("DISPLAY"), ":4711");
}

TEST(X11Host, MissingXvfbIsReportedClearly)
{
    const std::string path = environment("PATH");
    // With PATH pointing nowhere, start cannot find Xvfb; PATH is restored right after so later
    // tests see the original.
    setenv("PATH", "/nonexistent", 1);
    Xvfb server;
    EXPECT_FALSE(server.start());
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(server.isRunning());
    EXPECT_NE(server.error().find("Xvfb is not installed"), std::string::npos) << server.error();
}

} // namespace
