#pragma once
// An Xvfb server for tests: started on a free display (Xvfb picks it and reports it through
// -displayfd), DISPLAY set for this process while it runs, stopped at the end.

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace orbisan::x11host {

class Xvfb
{
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts `Xvfb -displayfd <fd> -screen 0 <width>x<height>x24 -nolisten tcp -noreset` and
    // waits until it is ready. False, with error() telling why (Xvfb not installed, exited,
    // did not answer in time), otherwise.
    bool start(int width = 1024, int height = 768);
    // Starts the window manager `program` (e.g. "openbox") on the running server and waits until
    // it manages the screen (it maps a new top-level window). False, with error() telling why,
    // otherwise. stop() ends it before the server.
    bool startWindowManager(const std::string& program);
    // Stops the window manager, if one runs, and the server, and puts DISPLAY back as it was.
    void stop();

    bool isRunning() const { return pid > 0; }
    const std::string& display() const { return name; } // ":<n>"
    const std::string& error() const { return failure; }

private:
    pid_t pid = -1;
    pid_t windowManager = -1;
    std::string name;
    std::string failure;
    bool hadDisplay = false;
    std::string previousDisplay;
};

// Fixture for tests that need an X server: one Xvfb for the whole test suite. Each test fails
// at once, with the reason, when the server could not be started.
class XvfbTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static Xvfb& server();
};

} // namespace orbisan::x11host
