// X for the tests that show windows: a server of the test's own and a client that makes
// host windows, moves the pointer, clicks and types, and reads pixels back.
#pragma once
#include <gtest/gtest.h>

#include "test_support.h"
// Xlib's macros after the test headers.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <memory>
#include <vector>

namespace qor_test {

// Xvfb on a free display (it reports the number through -displayfd), with DISPLAY pointing
// at it for the object's lifetime; ended by its process id.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return pid_ > 0; }
    // Why the server did not start, naming the package to install when it is missing.
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // False with a message naming the package when XTest is missing.
    bool ok() const { return display_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }
    Display* display() const { return display_; }

    // A mapped top-level window at the screen's corner, as a host's editor window.
    Window createHostWindow(int width, int height);
    void destroyWindow(Window window);
    bool exists(Window window);
    bool viewable(Window window);
    std::vector<Window> children(Window window);
    // Top-level windows that ignore the window manager (pop-ups), mapped ones only.
    std::vector<Window> popups();
    bool geometry(Window window, int& x, int& y, int& width, int& height);

    // Synthetic input through the server, at points of a window.
    void moveTo(Window window, int x, int y);
    void button(unsigned button, bool down);
    void click(Window window, int x, int y, unsigned button = 1);
    void key(const char* keysymName, bool down);
    void tap(const char* keysymName);
    // Digits, letters, '.', '-' and ' '.
    void type(const std::string& text);

    // The window's pixels with what its children show (blue, green, red, alpha; top row first).
    bool pixels(Window window, std::vector<uint8_t>& out, int& width, int& height);
    void sync();

private:
    Display* display_ = nullptr;
    std::string error_;
};

// A test with a private home, an X server of its own and a client on it.
class XServerTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        server = std::make_unique<XServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        client = std::make_unique<XClient>(server->display());
        ASSERT_TRUE(client->ok()) << client->error();
    }
    void TearDown() override {
        client.reset();
        server.reset();
        HomeTest::TearDown();
    }
    std::unique_ptr<XServer> server;
    std::unique_ptr<XClient> client;
};

// Runs step, then asks done, until done answers true or timeoutMs have passed; answers
// done's last answer.
bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs = 5000);

// The share of pixels of two equal-sized BGRA pictures that differ by more than the
// tolerance in any colour channel; 1 when the sizes differ.
double offShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance);

}  // namespace qor_test
