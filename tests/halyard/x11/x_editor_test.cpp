// Both bindings' editors in a host's window on an X server: input from the server turns
// the parameters as the same input does headless, the VST 3 view lives on the host's run
// loop, and open and close cycles leave nothing behind while audio runs.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "halyard/HalyardOS.h"
#include "halyard/ParameterProperty.h"
#include "halyard/vst2/HalyardVST.h"
#include "halyard/vst3/Halyard_VST3.h"
#include "halyard/vst3/Halyard_VST3_EditorView.h"
#include "tests/support/test_support.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/IFrame.h"
#include "vst2_host.h"
#include "vst3_host.h"
#include "x11/display.h"
#include "x_effect.h"
#include "x_session.h"

namespace {

using namespace Steinberg;
using qor_test::waitUntil;
using xfx::Layout;

// The HalyardVST lives on the heap and is reached from here on through its AEffect. This code
// never deletes it; a test ends it with the host's close() or with effClose.
AEffect* entry(audioMasterCallback callback) { return (new HalyardVST(callback))->getAeffect(); }

// Rectangles are left, top, right, bottom, so {10, 20, 50, 80} has its centre at 30, 50.
int centreX(const int (&r)[4]) { return (r[0] + r[2]) / 2; }
int centreY(const int (&r)[4]) { return (r[1] + r[3]) / 2; }

// Null when there is no plug-in, when its editor is missing or of another class, or when the
// editor has no frame, so frameWindow() can pass a null on.
Velum::CFrame* frameOf(Halyard::HalyardOS* plugin) {
    auto* editor = plugin ? dynamic_cast<Velum::CVelumineEditor*>(plugin->getEditor()) : nullptr;
    return editor ? editor->getFrame() : nullptr;
}

HWND frameWindow(Halyard::HalyardOS* plugin) {
    Velum::CFrame* frame = frameOf(plugin);
    return frame ? static_cast<HWND>(frame->getPlatformFrame()->getWindowHandle()) : nullptr;
}

// The background shows at a point no view covers.
bool showsBackground(qor_test::XClient& client, Window window) {
    // False until the editor has drawn, which is why the tests poll this before they send input: a
    // click sent earlier could arrive before there is anything to take it.
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    // The size check keeps the index below inside the buffer.
    if (!client.pixels(window, pixels, w, h) || w < Layout::kWidth || h < Layout::kHeight) return false;
    // The row stride is the captured width, not the layout's, at four bytes a pixel with blue
    // first. For a 300 by 200 layout in a 300 wide capture the index is (190 * 300 + 290) * 4 =
    // 229160.
    const uint8_t* p = &pixels[(size_t(Layout::kHeight - 10) * size_t(w) + size_t(Layout::kWidth - 10)) * 4];
    return p[2] == xfx::kBackground[0] && p[1] == xfx::kBackground[1] && p[0] == xfx::kBackground[2];
}

class XEditors : public qor_test::XServerTest {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        // The counters are shared by the process, so they start from zero for each test.
        qor_x11::resetStats();
    }
    void TearDown() override {
        // The test body has returned by now and its local hosts are closed, so a window still
        // counted here was left behind by an editor. Both checks come before the base class's
        // TearDown().
        EXPECT_EQ(qor_x11::stats().offThreadCalls, 0u) << "X was called from a thread other than the host's";
        EXPECT_EQ(qor_platform::nativeWindowCount(), 0) << "windows were left on the server";
        XServerTest::TearDown();
    }
};

// The VST2 binding in a test host.
struct Vst2 {
    Vst2() {
        std::string error;
        EXPECT_TRUE(host.loadEntry(entry, error)) << error;
        host.start(48000.0f, 256);
    }
    ~Vst2() { host.close(); }
    Halyard::HalyardOS* plugin() {
        // The void pointer is read back as an AudioEffect and then cast down. Casting straight to
        // HalyardVST would skip any pointer adjustment between the two classes.
        return static_cast<HalyardVST*>(static_cast<AudioEffect*>(host.effect()->object))->getPlugin();
    }
    Halyard::ParameterProperty* parameter(xfx::Parameter p) { return xfx::parameterOf(plugin(), p); }
    void idle() { host.dispatch(effEditIdle); }
    // The edit opcodes in the order the host got them, with other calls left out. Clear host.calls
    // first to see a single gesture.
    std::vector<VstInt32> edits() const {
        std::vector<VstInt32> out;
        for (const auto& c : host.calls)
            if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate)
                out.push_back(c.opcode);
        return out;
    }
    vst2host::Host host;
};

// A drag of the knob from its centre 40 pixels up, in the frame window's messages.
float headlessDrag() {
    // The reference value for the drag sent through the server. This host is local, so it is
    // closed again before the caller opens its own.
    Vst2 vst;
    HWND parent = qor_platform::createHostWindow(0, 0, Layout::kWidth, Layout::kHeight);
    EXPECT_EQ(vst.host.dispatch(effEditOpen, 0, 0, parent), 1);
    HWND window = frameWindow(vst.plugin());
    // An ID of 0 shows that this window has no counterpart on the server, so the drag is truly
    // headless.
    EXPECT_EQ(qor_platform::nativeWindowId(window), 0u);
    const int x = centreX(Layout::kKnob), y = centreY(Layout::kKnob);
    // SendMessageW returns after the window has handled the message, so no idle calls are needed
    // between the steps.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 40));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 40));
    const float value = vst.parameter(xfx::kLevel)->getNormalizedValue();
    vst.host.dispatch(effEditClose);
    DestroyWindow(parent);
    return value;
}

TEST_F(XEditors, Vst2KnobDragAndWheelFromTheServerTurnTheParameterAsHeadless) {
    // Run first, while no other editor is open.
    const float expected = headlessDrag();
    Vst2 vst;
    Halyard::ParameterProperty* level = vst.parameter(xfx::kLevel);
    const float start = level->getNormalizedValue();
    // If the headless drag changed nothing, the comparison after the server's drag would pass even
    // with no input arriving.
    ASSERT_NE(expected, start) << "the headless drag moved the knob";

    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    // The host's X window ID travels in the pointer argument, where the headless case passes an
    // HWND.
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_NE(qor_platform::nativeWindowId(frameWindow(vst.plugin())), 0u);
    ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));

    // Drops the calls made while opening, so that edits().front() belongs to the drag.
    vst.host.calls.clear();
    const int x = centreX(Layout::kKnob), y = centreY(Layout::kKnob);
    client->moveTo(parent, x, y);
    client->button(1, true);
    // Two moves of 20 pixels must add up to the same value as the single 40 pixel move in
    // headlessDrag().
    client->moveTo(parent, x, y - 20);
    client->moveTo(parent, x, y - 40);
    client->button(1, false);
    // Server input is handled during idle calls. Waiting for EndEdit to be the last edit means the
    // button release has been handled before the value is compared.
    EXPECT_TRUE(waitUntil([&] { return !vst.edits().empty() && vst.edits().back() == audioMasterEndEdit; },
                          [&] { vst.idle(); }));
    EXPECT_FLOAT_EQ(level->getNormalizedValue(), expected);
    const std::vector<VstInt32> edits = vst.edits();
    // A whole gesture is at least three calls: begin, one or more automates, end.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), audioMasterBeginEdit);
    EXPECT_EQ(edits[1], audioMasterAutomate);

    // One wheel notch up over the knob.
    const float before = level->getNormalizedValue();
    client->moveTo(parent, x, y);
    // X reports the wheel as buttons, with 4 for up; a press and release make one notch.
    client->button(4, true);
    client->button(4, false);
    EXPECT_TRUE(waitUntil([&] { return level->getNormalizedValue() > before; }, [&] { vst.idle(); }));

    vst.host.dispatch(effEditClose);
    EXPECT_TRUE(client->children(parent).empty());
}

TEST_F(XEditors, Vst2TextFieldTakesTypedTextAndReturnCommitsIt) {
    Vst2 vst;
    Halyard::ParameterProperty* range = vst.parameter(xfx::kRange);
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    // The frame is the editor's own window inside the host's. The text field's window is looked
    // for among the frame's children, not the parent's.
    const Window frame = Window(qor_platform::nativeWindowId(frameWindow(vst.plugin())));
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));

    // A double click opens the field's own window over it; what is typed replaces the text.
    const int x = centreX(Layout::kField), y = centreY(Layout::kField);
    client->click(parent, x, y);
    client->click(parent, x, y);
    ASSERT_TRUE(waitUntil([&] { return client->children(frame).size() == 1; }, [&] { vst.idle(); }))
        << "no text field window";
    const Window field = client->children(frame)[0];
    EXPECT_TRUE(client->viewable(field));
    client->type("7.5");
    client->tap("Return");
    // Idle calls carry the typed keys to the field, so the value is polled, within a small
    // tolerance for float conversion.
    EXPECT_TRUE(waitUntil([&] { return std::fabs(range->getValue() - 7.5f) < 1e-4f; }, [&] { vst.idle(); }))
        << "value " << range->getValue();
    // Return must also take the field's window off the server, not just commit the value.
    EXPECT_TRUE(waitUntil([&] { return !client->exists(field); }, [&] { vst.idle(); }));
    vst.host.dispatch(effEditClose);
}

// The key presses the host's window got since the last look.
int keyPressesAt(qor_test::XClient& client, Window window) {
    // The round trip brings in events the server has already sent, so the loop does not miss them.
    client.sync();
    int presses = 0;
    XEvent e;
    // Releases are removed too but add nothing: one tapped key counts as 1. Since the queue is
    // emptied, a call whose result is ignored serves to discard old keys.
    while (XCheckWindowEvent(client.display(), window, KeyPressMask | KeyReleaseMask, &e))
        presses += e.type == KeyPress;
    return presses;
}

// Asked of the server itself. The answer can also be None or PointerRoot, which are not windows.
Window inputFocus(qor_test::XClient& client) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(client.display(), &focus, &revert);
    return focus;
}

// A click leaves the keyboard with the host and a key the editor does not use
// goes on to the host's window; a text field takes the keyboard while it is
// edited, its keys stay with it, and the keyboard goes back when it closes.
TEST_F(XEditors, Vst2KeysTheEditorDoesNotUseReachTheHostsWindow) {
    Vst2 vst;
    Halyard::ParameterProperty* range = vst.parameter(xfx::kRange);
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    // X delivers key events to clients that asked for them; without this keyPressesAt() would find
    // nothing.
    XSelectInput(client->display(), parent, KeyPressMask | KeyReleaseMask);
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    const Window frame = Window(qor_platform::nativeWindowId(frameWindow(vst.plugin())));
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));

    // Old presses are discarded first so that just the new space counts. The pointer goes to the
    // editor's background because X gives a key to the window under the pointer when that lies
    // inside the focus window, so the editor has to pass it on.
    const auto spaceReachesTheHost = [&] {
        keyPressesAt(*client, parent);
        client->moveTo(parent, Layout::kWidth - 10, Layout::kHeight - 10);
        client->tap("space");
        return waitUntil([&] { return keyPressesAt(*client, parent) > 0; }, [&] { vst.idle(); });
    };
    client->click(parent, Layout::kWidth - 10, Layout::kHeight - 10);
    // Lets the editor handle the click before the focus is read.
    vst.idle();
    EXPECT_NE(inputFocus(*client), frame) << "a click took the keyboard from the host";
    EXPECT_TRUE(spaceReachesTheHost()) << "over the editor";

    const int x = centreX(Layout::kField), y = centreY(Layout::kField);
    client->click(parent, x, y);
    client->click(parent, x, y);
    ASSERT_TRUE(waitUntil([&] { return client->children(frame).size() == 1; }, [&] { vst.idle(); }));
    const Window field = client->children(frame)[0];
    // Typing must wait for the focus, or the first characters could go elsewhere.
    EXPECT_TRUE(waitUntil([&] { return inputFocus(*client) == field; }, [&] { vst.idle(); }));
    // Discards what the earlier space left behind, so the count taken after the field closes
    // covers just the field's own keys.
    keyPressesAt(*client, parent);
    client->type("7.5");
    client->tap("Return");
    EXPECT_TRUE(waitUntil([&] { return std::fabs(range->getValue() - 7.5f) < 1e-4f; }, [&] { vst.idle(); }))
        << "value " << range->getValue();
    EXPECT_TRUE(waitUntil([&] { return !client->exists(field); }, [&] { vst.idle(); }));
    // Read after the field's window is gone, so a late Return would be caught as well.
    EXPECT_EQ(keyPressesAt(*client, parent), 0) << "the field's keys reached the host";
    EXPECT_NE(inputFocus(*client), frame);
    EXPECT_TRUE(spaceReachesTheHost()) << "after the field closed";
    vst.host.dispatch(effEditClose);
}

TEST_F(XEditors, Vst2HostWindowDestroyedBeforeTheEditorClosesIsNoFault) {
    Vst2 vst;
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));
    // The server takes the editor's windows with the host's; what the editor still sends
    // to them fails quietly.
    client->destroyWindow(parent);
    // Gives the editor a change to show while its windows no longer exist, so the idle calls that
    // follow have something to do.
    vst.plugin()->getParameter(xfx::kLevel)->setNormalized(0.1f);
    for (int i = 0; i < 5; ++i) vst.idle();
    vst.host.dispatch(effEditClose);
    // Checked here as well as in TearDown(), because the next step opens new windows.
    EXPECT_EQ(qor_platform::nativeWindowCount(), 0);
    // The layer comes back for the next window.
    const Window again = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    // The same plug-in object opens again, so state left over from the lost window would show up
    // here.
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(again)), 1);
    EXPECT_TRUE(waitUntil([&] { return showsBackground(*client, again); }, [&] { vst.idle(); }));
    vst.host.dispatch(effEditClose);
}

// A click on the editor's option menu and an act on the menu that shows, from a thread of
// its own while the host's thread sits in the menu's loop. A menu still shown after the
// act is dismissed (Escape, a click outside, at last its windows destroyed) until
// finish(), so the host's thread never stays in the loop; when it still does, the program
// ends with a message instead of waiting for ever.
class MenuScript {
public:
    using Act = std::function<void(qor_test::XClient&, Window popup)>;
    // sawMenu tells that a popup appeared after the click. leftOpen tells that it outlasted the
    // act by five seconds, or that watch() still found one; a test expects the first true and the
    // second false.
    struct Outcome {
        bool sawMenu = false;
        bool leftOpen = false;
    };

    MenuScript(const std::string& display, Window parent, Act act)
        : thread_([this, display, parent, act = std::move(act)] {
              // The script has a connection of its own because the fixture's client belongs to the
              // host's thread. If connecting fails, done_ is still set and sawMenu stays false, so
              // the test fails instead of waiting.
              qor_test::XClient client(display);
              if (client.ok()) run(client, parent, act);
              done_ = true;
              // done_ is set before watching starts: the host's thread stops idling on done() and
              // then calls finish(), which ends the watch.
              if (client.ok()) watch(client);
          }) {}
    // Joins also when a test leaves early; destroying a joinable std::thread would end the
    // program.
    ~MenuScript() { finish(); }
    bool done() const { return done_; }
    Outcome finish() {
        finished_ = true;
        // A second call, such as the destructor's after an explicit finish(), finds nothing to
        // join. Reading outcome_ after the join needs no lock.
        if (thread_.joinable()) thread_.join();
        return outcome_;
    }

private:
    // True as soon as no popup is left, false after the timeout. The idle step is empty because
    // the host's thread does the pumping.
    static bool closes(qor_test::XClient& c, int timeoutMs) {
        return waitUntil([&] { return c.popups().empty(); }, [] {}, timeoutMs);
    }

    void run(qor_test::XClient& c, Window parent, const Act& act) {
        // The host's thread must be idling for this click to arrive. It then stays inside that
        // idle call for as long as the menu is up.
        c.click(parent, centreX(Layout::kMenu), centreY(Layout::kMenu));
        Window popup = 0;
        waitUntil(
            [&] {
                const std::vector<Window> shown = c.popups();
                popup = shown.empty() ? 0 : shown[0];
                return popup != 0;
            },
            [] {}, 5000);
        outcome_.sawMenu = popup != 0;
        // With no menu there is nothing to act on; sawMenu is left false for the test to report.
        if (!popup) return;
        act(c, popup);
        outcome_.leftOpen = !closes(c, 5000);
    }

    void watch(qor_test::XClient& c) {
        // The 15 seconds run from the end of the act, whether or not a menu is showing, so the
        // test must call finish() within that time or the program aborts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!finished_) {
            if (!c.popups().empty()) {
                // Set even if the steps below manage to close the menu, since the act itself
                // should have done so.
                outcome_.leftOpen = true;
                c.tap("Escape");
                // The steps get harsher: Escape, up to a second's wait, a click on the root
                // window, up to another second, then the popups are destroyed. When Escape works,
                // both waits return at once.
                if (!closes(c, 1000)) c.click(DefaultRootWindow(c.display()), 1270, 1015);
                if (!closes(c, 1000))
                    for (Window w : c.popups()) c.destroyWindow(w);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the host's thread stayed in the menu's loop after its windows went\n");
                // A thread stuck in the menu's loop cannot be joined, so a failed expectation
                // would never be reported.
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Set by the script's thread and polled by the host's.
    std::atomic<bool> done_{false};
    std::atomic<bool> finished_{false};
    Outcome outcome_;  // the thread's until it is joined
    // Must stay the last member: the thread starts during construction and uses the flags and
    // outcome_, which have to be initialised by then.
    std::thread thread_;
};

TEST_F(XEditors, Vst2OptionMenuOpensOnTheServerAndAClickOrTheKeysChooseEscapeAndOutsideDismiss) {
    Vst2 vst;
    Halyard::ParameterProperty* mode = vst.parameter(xfx::kMode);
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));
    struct Case {
        const char* what;
        MenuScript::Act act;
        float expected;
    };
    // The cases share one parameter and run in this order. The click sets 1, the keys set 2, and
    // the three dismissals must leave that 2, so moving or adding a case changes the expected
    // values after it.
    const Case cases[] = {
        {"a click on the second item",
         [](qor_test::XClient& c, Window popup) {
             // The popup's position is used as root coordinates. A popup at 100, 200 sized 80 by
             // 60 is clicked at 140, 230, the middle of the menu.
             int px = 0, py = 0, w = 0, h = 0;
             c.geometry(popup, px, py, w, h);
             c.click(DefaultRootWindow(c.display()), px + w / 2, py + h / 2);
         },
         1.0f},
        {"three downs and Return",
         [](qor_test::XClient& c, Window) {
             for (int i = 0; i < 3; ++i) c.tap("Down");
             c.tap("Return");
         },
         2.0f},
        {"Escape", [](qor_test::XClient& c, Window) { c.tap("Escape"); }, 2.0f},
        {"a click outside", [](qor_test::XClient& c, Window) { c.click(DefaultRootWindow(c.display()), 1200, 1000); },
         2.0f},
        // Another program may take the menu's window away.
        {"its window destroyed", [](qor_test::XClient& c, Window popup) { c.destroyWindow(popup); }, 2.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MenuScript script(server->display(), parent, k.act);
        // These idle calls deliver the click that opens the menu. The limit of 20 seconds leaves
        // room for the script's own two waits of five seconds.
        EXPECT_TRUE(waitUntil([&] { return script.done(); }, [&] { vst.idle(); }, 20000));
        // Joins the script before the outcome and the parameter are read.
        const MenuScript::Outcome outcome = script.finish();
        EXPECT_TRUE(outcome.sawMenu) << "no menu window on the server";
        EXPECT_FALSE(outcome.leftOpen) << "the menu stayed open";
        EXPECT_FLOAT_EQ(mode->getValue(), k.expected);
    }
    vst.host.dispatch(effEditClose);
}

// The host takes its window away while the menu is open: the grab goes with it, and so
// does the menu.
TEST_F(XEditors, Vst2OptionMenuEndsWhenTheHostUnmapsOrDestroysItsWindow) {
    // Each way gets a fresh host and window, since the parent is unusable after the first.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "unmapped");
        Vst2 vst;
        Halyard::ParameterProperty* mode = vst.parameter(xfx::kMode);
        const float before = mode->getValue();
        const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
        ASSERT_EQ(vst.host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        ASSERT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { vst.idle(); }));
        // The act reads destroy and parent by reference from the script's thread. Both are
        // declared before the script, so they outlive it.
        MenuScript script(server->display(), parent, [&](qor_test::XClient& c, Window) {
            if (destroy) {
                c.destroyWindow(parent);
            } else {
                XUnmapWindow(c.display(), parent);
                // Xlib buffers requests; without the sync the unmap might not reach the server
                // while the script waits for the menu to close.
                c.sync();
            }
        });
        EXPECT_TRUE(waitUntil([&] { return script.done(); }, [&] { vst.idle(); }, 20000));
        const MenuScript::Outcome outcome = script.finish();
        EXPECT_TRUE(outcome.sawMenu) << "no menu window on the server";
        EXPECT_FALSE(outcome.leftOpen) << "the menu stayed open without its owner";
        // Losing the window must count as a dismissal, not as a choice.
        EXPECT_EQ(mode->getValue(), before);
        vst.host.dispatch(effEditClose);
    }
}

// A plug-in frame with or without the host's run loop, recording what the view registers.
class TestPlugFrame : public IPlugFrame, public Linux::IRunLoop {
public:
    explicit TestPlugFrame(bool offersRunLoop) : offersRunLoop_(offersRunLoop) {}
    // The casts matter because the two interfaces are separate bases at different addresses.
    // Without a run loop the request gets kNoInterface, which is how a view learns that it must
    // manage by itself.
    tresult queryInterface(const TUID iid, void** obj) override {
        if (IPlugFrame::iid.matches(iid) || FUnknown::iid.matches(iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (offersRunLoop_ && Linux::IRunLoop::iid.matches(iid)) {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Fixed counts: the frame lives on a test's stack, so no release may delete it, and it must
    // outlive the view that uses it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult unregisterEventHandler(Linux::IEventHandler* handler) override {
        // Removes all entries of this handler, whatever their descriptors.
        std::erase_if(handlers, [&](const auto& h) { return h.first == handler; });
        return kResultOk;
    }
    tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        timers.push_back({handler, ms});
        return kResultOk;
    }
    tresult unregisterTimer(Linux::ITimerHandler* handler) override {
        std::erase_if(timers, [&](const auto& t) { return t.first == handler; });
        return kResultOk;
    }
    // One turn of the host's loop: due timers, then the descriptors that are ready.
    void runOnce() {
        // Both loops walk copies, because a callback may register or unregister and so change the
        // lists. Each listed timer fires on every turn; its interval is recorded but not waited
        // for.
        for (auto& t : std::vector(timers)) t.first->onTimer();
        for (auto& h : std::vector(handlers)) {
            pollfd p{h.second, POLLIN, 0};
            // A zero timeout makes this a check rather than a wait, so a turn does not block when
            // no input is pending.
            if (poll(&p, 1, 0) > 0) h.first->onFDIsSet(h.second);
        }
    }
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> timers;

private:
    bool offersRunLoop_;
};

struct Vst3 {
    // Follows the order a host uses: initialise, set up processing, then activate. The setup is
    // realtime, 32-bit samples, at most 256 frames at 48 kHz.
    Vst3() : component(new Halyard::Halyard_VST3(0)) {
        EXPECT_EQ(component->initialize(nullptr), kResultOk);
        Vst::ProcessSetup setup{0, 0, 256, 48000.0};
        component->setupProcessing(setup);
        component->setActive(true);
    }
    // Undoes the constructor in reverse. Views must be released and audio stopped before this
    // runs.
    ~Vst3() {
        component->setActive(false);
        component->terminate();
        component->release();
    }
    // The caller owns the returned view and releases it.
    IPlugView* view() { return component->createView("editor"); }
    Halyard::Halyard_VST3* component;
};

void pumpMessages() {
    // Takes messages for any window of the calling thread and returns once the queue is empty, so
    // it can serve as the idle step of waitUntil().
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST_F(XEditors, Vst3ViewLivesOnTheHostsRunLoopOrOnTheSharedTimerWithoutOne) {
    Vst3 vst;
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    {
        TestPlugFrame frame(true);
        IPlugView* view = vst.view();
        ASSERT_NE(view, nullptr);
        // Set before attached(), so that the view can ask the frame for its run loop while
        // attaching.
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        // Attaching registers one descriptor and one timer; removed() has to take both back, which
        // the empty lists below confirm.
        ASSERT_EQ(frame.handlers.size(), 1u);
        ASSERT_EQ(frame.timers.size(), 1u);
        EXPECT_GE(frame.handlers[0].second, 0);
        EXPECT_GT(frame.timers[0].second, 0u);
        ASSERT_EQ(client->children(parent).size(), 1u);
        const Window child = client->children(parent)[0];
        // No idle calls or message pumping here: runOnce() alone has to bring the drawing about.
        EXPECT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, [&] { frame.runOnce(); }));
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(frame.handlers.empty());
        EXPECT_TRUE(frame.timers.empty());
        // The window must go with removed(), before the view itself is released.
        EXPECT_FALSE(client->exists(child));
        view->release();
    }
    {
        // The host's thread runs the shared timer's ticks, which draw.
        TestPlugFrame frame(false);
        IPlugView* view = vst.view();
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_EQ(client->children(parent).size(), 1u);
        // Without a run loop, pumping this thread's messages is what makes the view draw.
        EXPECT_TRUE(waitUntil([&] { return showsBackground(*client, parent); }, pumpMessages));
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(client->children(parent).empty());
        view->release();
    }
}

// Audio on a thread of its own for as long as the object lives.
class AudioThread {
public:
    // The thread starts here and uses the other members at once, so thread_ has to stay declared
    // last.
    explicit AudioThread(std::function<void()> block) : block_(std::move(block)), thread_([this] { run(); }) {}
    ~AudioThread() {
        // The block in progress is finished before the join returns; after that nothing the block
        // captured is in use by this thread.
        stop_ = true;
        thread_.join();
    }
    long blocks() const { return blocks_.load(); }

private:
    void run() {
        while (!stop_) {
            block_();
            ++blocks_;
        }
    }
    std::function<void()> block_;
    std::atomic<bool> stop_{false};
    std::atomic<long> blocks_{0};
    std::thread thread_;
};

// Answers the version query with 2400, for VST 2.4, and everything else with 0. It keeps no state,
// so calls from the audio thread and the host's thread cannot disturb each other.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST_F(XEditors, FiftyOpenAndCloseCyclesThroughEachBindingWhileAudioRuns) {
    const Window parent = client->createHostWindow(Layout::kWidth, Layout::kHeight);
    constexpr int kCycles = 50;
    {
        AEffect* e = entry(quietHost);
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0.0f);
        // Switches the effect on before the audio thread starts processing.
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        std::vector<float> l(256, 0.25f), r(256, 0.25f), ol(256), orr(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        {
            // The inner scope joins the audio thread before the effect is switched off and closed,
            // and before the buffers go.
            AudioThread audio([&] { e->processReplacing(e, in, out, 256); });
            for (int i = 0; i < kCycles; ++i) {
                ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(parent), 0.0f), 1);
                // A few idle calls let the editor work between opening and closing while audio is
                // running.
                for (int k = 0; k < 3; ++k) e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
                e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
            }
            // Guards against a run where the cycles ended without audio having been processed
            // alongside them.
            EXPECT_GT(audio.blocks(), 0);
        }
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_TRUE(client->children(parent).empty());
    {
        Vst3 vst;
        vst3host::Buses in({2}, 256), out({2}, 256);
        Vst::ProcessData data;
        data.numSamples = 256;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = in.buffers.data();
        data.outputs = out.buffers.data();
        TestPlugFrame frame(true);
        // Declared after the component, buses and data it uses, so it is destroyed first: audio
        // stops before the component is deactivated, even when an assertion leaves early.
        AudioThread audio([&] { vst.component->process(data); });
        for (int i = 0; i < kCycles; ++i) {
            IPlugView* view = vst.view();
            view->setFrame(&frame);
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
            for (int k = 0; k < 3; ++k) frame.runOnce();
            view->removed();
            view->release();
        }
        // One frame serves all 50 cycles, so a handler or timer left by any of them would still be
        // listed here.
        EXPECT_TRUE(frame.handlers.empty());
        EXPECT_GT(audio.blocks(), 0);
    }
    EXPECT_TRUE(client->children(parent).empty());
}

}  // namespace
