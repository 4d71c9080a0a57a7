/*
 * Starts a private Xvfb, points DISPLAY at it, and drives windows there over a plain Xlib
 * connection with XTest input. An XServer must be up before an XClient can connect to its display
 * string, and the client should close first, since the server ends with its last client. Xlib
 * reports errors asynchronously, so the queries rely on XSync to bring them into gLastError, which
 * recordError fills only for displays listed in gClients. The free functions at the end poll a
 * condition around a step callback and compare two pictures read back.
 */
#include "x_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace qor_test {

namespace {

// Tries the PATH entries in order: "/a:/b" gives "/a/Xvfb", then "/b/Xvfb". After the last entry
// start is one past the end of the string, which stops the loop. Empty when nothing executable is
// found.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Polls with WNOHANG every two milliseconds and asks at least once, even for a time of zero. True
// means the child has been collected, so its pid must not be signalled again.
bool reapWithin(pid_t pid, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Errors on the tests' own connections are recorded (windows come and go under them);
// the others go to the handler that was there before.
std::mutex gClientsLock;
// Guarded by gClientsLock, because the handler may run on another thread than the one opening or
// closing a client.
std::set<Display*> gClients;
XErrorHandler gPreviousHandler = nullptr;
// Per thread, so that one thread's failed request does not spoil another's query. It is not
// cleared by success: a caller sets it to 0 before the request it wants to judge.
thread_local int gLastError = 0;

int recordError(Display* display, XErrorEvent* e) {
    {
        std::lock_guard<std::mutex> lock(gClientsLock);
        // The earlier handler runs with the lock still held, so it must not open or close an
        // XClient.
        if (!gClients.count(display)) return gPreviousHandler ? gPreviousHandler(display, e) : 0;
    }
    gLastError = e->error_code;
    return 0;
}

}  // namespace

XServer::XServer() {
    const std::string program = findProgram("Xvfb");
    if (program.empty()) {
        error_ = "Xvfb is not installed: this test needs the Debian package xvfb (tools/install-deps)";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    // pipe() leaves close-on-exec off, so the write end keeps its number in the child and can be
    // named on the command line.
    const std::string fd = std::to_string(fds[1]);
    // It ends with its last client, so a test program that dies leaves no server behind.
    std::vector<std::string> args = {program,        "-displayfd", fd,    "-screen",   "0",
                                     "1280x1024x24", "-nolisten",  "tcp", "-terminate"};
    std::vector<char*> argv;
    // These pointers reach into args, which must stay unchanged until the spawn is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that dies gives end of file below instead of using
    // up the ten seconds.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error_ = "Xvfb did not start";
        return;
    }
    // The server writes its display number once it takes connections.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        // Wakes at least every 100 milliseconds, so the deadline is looked at even when nothing
        // arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // pid_ is still -1 here, so the destructor will do nothing: the child has to be killed and
    // reaped on the spot.
    if (number.empty()) {
        kill(pid, SIGKILL);
        reapWithin(pid, 2000);
        error_ = "Xvfb gave no display number";
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
    // Copied before setenv, which may invalidate the pointer getenv gave. Only a server that
    // started changes the environment, so only then is there something to restore.
    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = old;
    }
    setenv("DISPLAY", display_.c_str(), 1);
}

// Asks with SIGTERM first and kills after three seconds. DISPLAY is removed, not set to empty,
// when it did not exist before.
XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!reapWithin(pid_, 3000)) {
        kill(pid_, SIGKILL);
        reapWithin(pid_, 3000);
    }
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// Can fail in two ways: without a connection display_ stays null; without XTest the connection
// stays open for the destructor to close, and error_ alone makes ok() false.
XClient::XClient(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) {
        error_ = "cannot connect to " + display;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gClientsLock);
        gClients.insert(display_);
        // Installed once per process. A second installation would return recordError itself as the
        // previous handler, and an error on a foreign display would then call it without end.
        static const bool installed = [] {
            gPreviousHandler = XSetErrorHandler(recordError);
            return true;
        }();
        (void)installed;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        error_ = "the server has no XTest extension (Debian packages xvfb and libxtst-dev)";
}

XClient::~XClient() {
    if (!display_) return;
    // Closed before it leaves gClients, so that errors delivered during the close are still
    // recorded here.
    XCloseDisplay(display_);
    std::lock_guard<std::mutex> lock(gClientsLock);
    gClients.erase(display_);
}

// The window's number comes back even when it did not become viewable within three seconds.
Window XClient::createHostWindow(int width, int height) {
    const int screen = DefaultScreen(display_);
    Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                   BlackPixel(display_, screen));
    XMapWindow(display_, w);
    waitUntil([&] { return viewable(w); }, [] {}, 3000);
    return w;
}

void XClient::destroyWindow(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// The first XSync drains errors of earlier requests, so that what gLastError holds afterwards
// belongs to this query alone.
bool XClient::exists(Window window) {
    XSync(display_, False);
    gLastError = 0;
    XWindowAttributes a;
    const Status s = XGetWindowAttributes(display_, window, &a);
    XSync(display_, False);
    return s != 0 && gLastError == 0;
}

bool XClient::viewable(Window window) {
    if (!exists(window)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(display_, window, &a) && a.map_state == IsViewable;
}

// Empty for a window that is gone as well as for one without children. The list belongs to Xlib
// until XFree.
std::vector<Window> XClient::children(Window window) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    if (exists(window) && XQueryTree(display_, window, &root, &parent, &list, &count)) {
        out.assign(list, list + count);
        if (list) XFree(list);
    }
    return out;
}

std::vector<Window> XClient::popups() {
    std::vector<Window> out;
    for (Window w : children(DefaultRootWindow(display_))) {
        XWindowAttributes a;
        // A pop-up may vanish between the listing and this query, so each window is judged by its
        // own error and skipped if it failed.
        gLastError = 0;
        const Status s = XGetWindowAttributes(display_, w, &a);
        XSync(display_, False);
        if (s && !gLastError && a.override_redirect && a.map_state == IsViewable) out.push_back(w);
    }
    return out;
}

// x and y are the window's origin in root coordinates. On false the outputs are left as they were.
bool XClient::geometry(Window window, int& x, int& y, int& width, int& height) {
    XWindowAttributes a;
    if (!exists(window) || !XGetWindowAttributes(display_, window, &a)) return false;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    return true;
}

// XTest moves the pointer in root coordinates: point (5, 6) of a window at (100, 50) becomes (105,
// 56).
void XClient::moveTo(Window window, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rx, ry, CurrentTime);
    XSync(display_, False);
}

// Acts wherever the pointer is, so moveTo has to come first.
void XClient::button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void XClient::click(Window window, int x, int y, unsigned b) {
    moveTo(window, x, y);
    button(b, true);
    button(b, false);
}

void XClient::key(const char* keysymName, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void XClient::tap(const char* keysymName) {
    key(keysymName, true);
    key(keysymName, false);
}

// Letters and digits are their own keysym names; the three other characters need the names spelled
// out.
void XClient::type(const std::string& text) {
    for (char c : text) {
        char name[2] = {c, 0};
        const char* keysym = name;
        if (c == '.') keysym = "period";
        if (c == '-') keysym = "minus";
        if (c == ' ') keysym = "space";
        tap(keysym);
    }
}

bool XClient::pixels(Window window, std::vector<uint8_t>& out, int& width, int& height) {
    XWindowAttributes a;
    if (!exists(window) || !XGetWindowAttributes(display_, window, &a)) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    width = a.width;
    height = a.height;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // XGetPixel takes care of the image's byte order. The shifts rely on the 24-bit screen
            // the server is started with: 0x112233 becomes 33, 22, 11 and a fixed alpha of 255.
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* d = &out[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            d[0] = static_cast<uint8_t>(p & 0xFF);
            d[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
            d[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
            d[3] = 255;
        }
    XDestroyImage(image);
    return true;
}

void XClient::sync() { XSync(display_, False); }

// Steps and asks at least once, even with a timeout of 0, and checks the time only after asking,
// so a late success still counts.
bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Alpha is ignored, and a difference equal to the tolerance still matches. One bad pixel out of
// four gives 0.25; two empty pictures give 1.
double offShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool bad = false;
        for (size_t c = 0; c < 3; ++c) bad |= std::abs(int(a[i + c]) - int(b[i + c])) > tolerance;
        off += bad;
    }
    return double(off) / double(a.size() / 4);
}

}  // namespace qor_test
