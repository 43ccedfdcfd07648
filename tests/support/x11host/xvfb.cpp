/*
 * Runs an Xvfb server, and optionally a window manager, as child processes for tests. start forks
 * and execs Xvfb with -displayfd on a pipe, reads the display number that Xvfb writes once it is
 * ready, then points DISPLAY at it and remembers the old value. startWindowManager needs a running
 * server, and it waits until the manager maps a fresh probe window. stop ends the window manager
 * before the server and restores DISPLAY. XvfbTest keeps a single function-static Xvfb: each
 * suite's setup starts it when it is not running, and the suite's teardown stops it.
 */
#include "xvfb.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

namespace orbisan::x11host {

namespace {

// Both timeouts also appear, in whole seconds, in the error messages.
constexpr int kStartTimeoutMs = 30000; // the machine may be busy
constexpr int kStopTimeoutMs = 5000;

// Checks each PATH entry in order for a regular, executable file named program; an empty entry
// means the current directory, and /usr/bin:/bin is searched when PATH is unset. Returns an empty
// string when nothing matches.
std::string findInPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    // The <= keeps a trailing empty entry: for "/a:" the loop tries "/a" and then ".".
    while (begin <= dirs.size())
    {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate =
            (end > begin ? dirs.substr(begin, end - begin) : std::string(".")) + "/" + program;
        struct stat info
        {
        };
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

// Polls waitpid every 10 ms until pid is reaped or the timeout passes. It also returns true when
// waitpid fails with anything but EINTR, such as a pid that is not a child, so the caller does not
// wait out the full timeout.
bool waitForExit(pid_t pid, int timeoutMs, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true)
    {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends `pid`: SIGTERM, then SIGKILL when it has not exited in time.
void terminate(pid_t pid)
{
    int status = 0;
    kill(pid, SIGTERM);
    // The wait after SIGKILL reaps the child; its result is not checked.
    if (!waitForExit(pid, kStopTimeoutMs, status))
    {
        kill(pid, SIGKILL);
        waitForExit(pid, kStopTimeoutMs, status);
    }
}

// True when a window manager runs on the server of DISPLAY (a client has selected
// SubstructureRedirect on the root window) and maps a new top-level window within `timeoutMs` (a
// map request made while it is still starting up may be dropped).
bool mapsANewWindow(int timeoutMs)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool mapped = false;
    const xcb_screen_t* screen =
        xcb_connection_has_error(c) ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_window_attributes_reply_t* root =
        screen ? xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, screen->root),
                                                 nullptr)
               : nullptr;
    // all_event_masks is the union of every client's selection on the root, and
    // SubstructureRedirect is the selection a window manager holds.
    const bool redirected =
        root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(root);
    if (redirected)
    {
        const xcb_window_t probe = xcb_generate_id(c);
        // A 10 by 10 top-level probe with no attributes. While redirection is in place the map
        // request goes to the manager, and the window becomes viewable only once the manager maps
        // it.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Polls the probe's map state every 10 ms until it is viewable or timeoutMs has passed.
        while (!mapped && std::chrono::steady_clock::now() < deadline)
        {
            xcb_get_window_attributes_reply_t* reply =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            if (!mapped)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        xcb_destroy_window(c, probe);
        // Waiting for a reply means the destroy request has been handled before the connection
        // closes.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return mapped;
}

} // namespace

Xvfb::~Xvfb()
{
    stop();
}

bool Xvfb::start(int width, int height)
{
    // Any server this object already runs is stopped first, so calling start again restarts it.
    stop();
    failure.clear();
    const std::string program = findInPath("Xvfb");
    if (program.empty())
    {
        failure = "Xvfb is not installed (no Xvfb in PATH; Debian package xvfb)";
        return false;
    }
    // The pipe carries the display number back. With O_CLOEXEC neither end survives exec, except
    // the write end that the child clears the flag on below.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        failure = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Everything the child needs is prepared before fork (no allocation after it).
    const std::string fdText = std::to_string(fds[1]);
    // 24-bit depth at the requested size, for example 1024x768x24 with the defaults.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset keeps the server from resetting when its last client disconnects, as the short
    // probe connections here do.
    std::vector<const char*> argv = {
        program.c_str(), "-displayfd", fdText.c_str(), "-screen",  "0",
        screen.c_str(),  "-nolisten",  "tcp",          "-noreset", nullptr};
    const pid_t child = fork();
    if (child < 0)
    {
        failure = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // no server left behind when the test dies
        fcntl(fds[1], F_SETFD, 0);        // keep the display pipe open across exec
        // The child reads /dev/null instead of sharing the test's standard input.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execv(program.c_str(), const_cast<char* const*>(argv.data()));
        // Exit code 127 tells the parent that exec failed; the failure message below depends on
        // it.
        _exit(127);
    }
    // The parent closes its copy of the write end, so read returns 0 once the child's end closes,
    // which is how an exited server shows up.
    close(fds[1]);

    // Xvfb writes the display number and a newline once it accepts connections.
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool complete = false;
    while (!complete)
    {
        // The time left is recomputed on every round, so interrupted polls and partial reads
        // cannot extend the overall deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        // A signal that interrupts poll is retried; a timeout (0) or any other error ends the
        // wait.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // closed: the server exited
        // The number may arrive over several reads, and bytes after the newline are ignored; for
        // example, reads of "1" and then "3\n" give "13", and so the display ":13".
        for (ssize_t i = 0; i < n && !complete; ++i)
        {
            if (buffer[i] == '\n')
                complete = true;
            else
                number += buffer[i];
        }
    }
    close(fds[0]);
    if (!complete || number.empty())
    {
        int status = 0;
        // The child is killed and reaped in every failure case, so no server outlives a failed
        // start; status then tells an exec failure apart.
        kill(child, SIGKILL);
        waitForExit(child, kStopTimeoutMs, status);
        failure = "Xvfb exited or did not report its display within " +
                  std::to_string(kStartTimeoutMs / 1000) + " s";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            failure = "Xvfb could not be run (" + program + ")";
        return false;
    }
    pid = child;
    name = ":" + number;
    const char* current = std::getenv("DISPLAY");
    // hadDisplay tells an unset DISPLAY from an empty one, so stop can unset it rather than set it
    // empty.
    hadDisplay = current != nullptr;
    previousDisplay = current ? current : "";
    // From here on, xcb_connect(nullptr, ...) in this process, and any child started later,
    // reaches the new server.
    setenv("DISPLAY", name.c_str(), 1);
    return true;
}

bool Xvfb::startWindowManager(const std::string& program)
{
    failure.clear();
    // pid is positive only while a server started by start is running.
    if (pid <= 0)
    {
        failure = "no server runs for the window manager";
        return false;
    }
    if (windowManager > 0)
    {
        failure = "a window manager runs already";
        return false;
    }
    const std::string path = findInPath(program);
    if (path.empty())
    {
        failure = program + " is not installed (not in PATH; scripts/install-deps.sh installs it)";
        return false;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        failure = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        // The manager gets no arguments and finds the server through the DISPLAY that start set,
        // which the child inherits.
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr)); // DISPLAY is this server
        _exit(127);
    }
    windowManager = child;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Each probe waits up to 500 ms, and the child is checked between probes, so a manager that
    // exits fails at once rather than at the deadline.
    while (!mapsANewWindow(500))
    {
        int status = 0;
        // waitpid has already reaped the exited manager, so windowManager is reset and stop does
        // not signal that pid later.
        if (waitpid(child, &status, WNOHANG) == child)
        {
            windowManager = -1;
            failure = program + " exited before it managed the screen";
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            terminate(child);
            windowManager = -1;
            failure = program + " did not manage the screen within " +
                      std::to_string(kStartTimeoutMs / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Xvfb::stop()
{
    // The window manager is ended first, while its server is still there.
    if (windowManager > 0)
        terminate(windowManager);
    windowManager = -1;
    // Without a server nothing more is done, so repeated calls, and the destructor after a failed
    // start, leave DISPLAY alone.
    if (pid <= 0)
        return;
    terminate(pid);
    pid = -1;
    name.clear();
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

Xvfb& XvfbTest::server()
{
    // Function-local static: one server object per test process, stopped by its destructor at exit
    // if no teardown stopped it.
    static Xvfb instance;
    return instance;
}

void XvfbTest::SetUpTestSuite()
{
    // A failed start is not reported here; its reason stays in error() and SetUp shows it for each
    // test.
    if (!server().isRunning())
        server().start();
}

void XvfbTest::TearDownTestSuite()
{
    server().stop();
}

void XvfbTest::SetUp()
{
    // ASSERT ends each test at once, with the reason from start, when no server runs.
    ASSERT_TRUE(server().isRunning()) << server().error();
}

} // namespace orbisan::x11host
