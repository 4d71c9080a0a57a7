// Windows of the stand-in inside a host's X window: files dropped from another program
// reach the window's drop target, message boxes and file dialogs go to the desktop's
// dialog program (or, without one, answer the default and say so on standard error),
// and a window id the server does not know gives a headless window.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/support/test_support.h"
#include "win32/comdlg.h"
#include "win32/ole.h"
#include "win32/user_dialogs.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using qor_test::waitUntil;

// Fixture for windows placed in a real X window. It registers the class, and its TearDown checks
// that no native window is left once the test's own is destroyed.
class NativeWindows : public qor_test::XServerTest {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.lpszClassName = u"NativeWindowsTest";
        RegisterClassW(&c);
    }
    void TearDown() override {
        // Destroyed before the base TearDown, and before the count below, which would otherwise
        // include it.
        if (window) DestroyWindow(window);
        EXPECT_EQ(qor_platform::nativeWindowCount(), 0);
        XServerTest::TearDown();
    }
    // A window of the stand-in inside a host's X window.
    HWND open() {
        // Each call makes a new host and overwrites both members, so a test that opens twice has
        // to destroy the first window itself. The X window id is passed to CreateWindowExW in
        // place of a parent handle.
        host = client->createHostWindow(200, 100);
        window = CreateWindowExW(0, u"NativeWindowsTest", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                                 reinterpret_cast<HWND>(host), nullptr, nullptr, nullptr);
        return window;
    }

    Window host = 0;
    HWND window = nullptr;
};

TEST_F(NativeWindows, AnIdTheServerDoesNotKnowOrAHeadlessRequestGivesAHeadlessWindow) {
    HWND unknown = CreateWindowExW(0, u"NativeWindowsTest", u"", WS_CHILD, 0, 0, 50, 50,
                                   reinterpret_cast<HWND>(uintptr_t(0x3a00007)), nullptr, nullptr, nullptr);
    ASSERT_NE(unknown, nullptr);
    // An id of 0 is how the layer reports a window that has no X window behind it.
    EXPECT_EQ(qor_platform::nativeWindowId(unknown), 0u);
    DestroyWindow(unknown);

    // The setting outlasts the window, so it is switched back below; otherwise the second open()
    // would be headless too.
    qor_platform::setHeadlessWindows(true);
    EXPECT_NE(open(), nullptr);
    EXPECT_EQ(qor_platform::nativeWindowId(window), 0u);
    EXPECT_TRUE(client->children(host).empty());
    DestroyWindow(window);
    qor_platform::setHeadlessWindows(false);

    ASSERT_NE(open(), nullptr);
    EXPECT_NE(qor_platform::nativeWindowId(window), 0u);
    EXPECT_EQ(client->children(host).size(), 1u);
}

// A drop target that keeps what it was told.
class RecordingTarget : public IDropTarget {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    // Only counts: the target lives on the test's stack, so reaching 0 must not delete it.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        calls.push_back("enter");
        // Enter and Drop each read the list afresh, while DragOver gets no data object and leaves
        // files as it is.
        files = filesOf(data);
        point = at;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL at, DWORD* effect) override {
        calls.push_back("over");
        point = at;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override {
        calls.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL at, DWORD*) override {
        calls.push_back("drop");
        files = filesOf(data);
        point = at;
        return S_OK;
    }
    // Reads the dropped paths as UTF-8 from a data object. Returns an empty list when the object
    // does not offer CF_HDROP in a global block.
    static std::vector<std::string> filesOf(IDataObject* data) {
        std::vector<std::string> out;
        // The -1 is the index that asks for the whole content, not one part of it.
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) != S_OK) return out;
        HDROP drop = reinterpret_cast<HDROP>(medium.hGlobal);
        const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            WCHAR name[512];
            DragQueryFileW(drop, i, name, 512);
            out.push_back(qor_platform::utf8FromWide(name));
        }
        // The names are copied by now; the medium has to be released after the last query, since
        // drop points into its block.
        ReleaseStgMedium(&medium);
        return out;
    }
    ULONG refs = 0;
    std::vector<std::string> calls;
    std::vector<std::string> files;
    POINTL point{0, 0};
};

// The other program's side of a drag: its window owns the drag selection and answers the
// request for the file list.
class DragSource {
public:
    explicit DragSource(Display* d) : d_(d) {
        // Never mapped: the window exists only to own the selection and to be the address for the
        // target's replies.
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        // No event mask is needed, as selection requests and client messages sent to this window
        // arrive without one.
        XSelectInput(d, window_, NoEventMask);
        selection_ = atom("XdndSelection");
        uriList_ = atom("text/uri-list");
        XSetSelectionOwner(d, selection_, window_, CurrentTime);
        XSync(d, False);
    }
    Atom atom(const char* name) { return XInternAtom(d_, name, False); }
    // Sends one XDND client message. The first data item is the source window, which tells the
    // target where to send its answers, and the other four depend on the message type.
    void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(window_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        // With an empty event mask the server delivers the event to the client that created the
        // target window.
        XSendEvent(d_, target, False, NoEventMask, &e);
        XSync(d_, False);
    }
    // The protocol version, 5, sits in the top byte. The lowest bit is clear, which says that the
    // offered types are in the message itself; here there is one, the URI list.
    void enter(Window target) { send(target, "XdndEnter", 5L << 24, long(uriList_), 0, 0); }
    void position(Window target, int rootX, int rootY) {
        // The root position is packed into one value, x in the upper and y in the lower 16 bits:
        // (30, 40) becomes 30 * 65536 + 40 = 1966120.
        send(target, "XdndPosition", 0, (long(rootX) << 16) | rootY, CurrentTime, long(atom("XdndActionCopy")));
    }
    void drop(Window target) { send(target, "XdndDrop", 0, CurrentTime, 0, 0); }
    // Answers requests for the list; records the target's status and finish messages.
    void serve(const std::string& list) {
        // Handles only what has already arrived and never blocks, so it has to be called
        // repeatedly while a drag is under way.
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                // None tells the requestor that the conversion was refused; it is replaced only
                // when the list was asked for.
                reply.xselection.property = None;
                if (r.target == uriList_) {
                    // The property has to be written before the notification goes out, because the
                    // requestor reads it on receiving that event.
                    XChangeProperty(d_, r.requestor, r.property, uriList_, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
                XSync(d_, False);
            } else if (e.type == ClientMessage) {
                // The lowest bit of the second item carries the target's yes or no, both here and
                // in the finish message.
                if (e.xclient.message_type == atom("XdndStatus")) accepted = (e.xclient.data.l[1] & 1) != 0;
                if (e.xclient.message_type == atom("XdndFinished")) finished = (e.xclient.data.l[1] & 1) ? 1 : 0;
            }
        }
    }
    bool accepted = false;
    // Stays -1 until the finish message comes, then 1 for an accepted drop and 0 for a refused
    // one.
    int finished = -1;

private:
    Display* d_;
    Window window_ = 0;
    Atom selection_ = 0, uriList_ = 0;
};

TEST_F(NativeWindows, FilesDroppedFromAnotherProgramReachTheDropTargetAsPaths) {
    ASSERT_NE(open(), nullptr);
    RecordingTarget target;
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    const Window xwindow = Window(qor_platform::nativeWindowId(window));
    ASSERT_NE(xwindow, 0u);
    DragSource source(client->display());
    // Four lines that give two paths: the comment and the http address are skipped, %20 becomes a
    // blank, and localhost counts as this machine.
    const std::string list =
        "# from a file manager\r\nfile:///tmp/a%20b.wav\r\nhttp://example.invalid/x\r\n"
        "file://localhost/tmp/c.txt\r\n";
    // Both sides of the drag run on this one thread, so every wait has to drive the window and the
    // source in turn.
    auto step = [&] {
        qor_platform::pumpNativeWindows();
        source.serve(list);
    };
    source.enter(xwindow);
    // Sent together with the enter message, since only the position message carries the point that
    // DragEnter has to be given.
    source.position(xwindow, 30, 40);
    ASSERT_TRUE(waitUntil([&] { return !target.calls.empty(); }, step));
    EXPECT_EQ(target.calls[0], "enter");
    EXPECT_EQ(target.files, (std::vector<std::string>{"/tmp/a b.wav", "/tmp/c.txt"}));
    EXPECT_EQ(target.point.x, 30);
    EXPECT_EQ(target.point.y, 40);
    source.position(xwindow, 50, 60);
    ASSERT_TRUE(waitUntil([&] { return target.calls.size() >= 2; }, step));
    EXPECT_EQ(target.calls[1], "over");
    // The status travels back as a separate message, so it may arrive after DragOver has been
    // recorded. The drop is sent once the answer is in.
    EXPECT_TRUE(waitUntil([&] { return source.accepted; }, step));
    source.drop(xwindow);
    ASSERT_TRUE(waitUntil([&] { return source.finished >= 0; }, step));
    EXPECT_EQ(source.finished, 1);
    EXPECT_EQ(target.calls.back(), "drop");
    EXPECT_EQ(target.files.size(), 2u);
    EXPECT_EQ(RevokeDragDrop(window), S_OK);
}

// A dialog program of the test's own on PATH: it writes its arguments to a file, prints
// FAKE_OUT and exits with FAKE_STATUS.
class DesktopDialogs : public NativeWindows {
protected:
    void SetUp() override {
        NativeWindows::SetUp();
        bin = home_.root() / "bin";
        fs::create_directories(bin);
        argsFile = home_.root() / "args.txt";
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // PATH holds nothing but the test's directory, so a dialog program installed on the
        // machine cannot be picked up, and until install() is called there is none at all.
        setenv("PATH", bin.c_str(), 1);
        setenv("FAKE_ARGS", argsFile.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        NativeWindows::TearDown();
    }
    // Writes the fake program under the given name. It puts one argument on each line, so a test
    // can compare them whole, blanks included.
    void install(const char* name) {
        const fs::path tool = bin / name;
        std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_ARGS\"\n"
                               "printf '%s' \"$FAKE_OUT\"\nexit \"$FAKE_STATUS\"\n";
        // The stream above is a temporary and is closed by now; the file needs the execute right
        // before it can be started.
        fs::permissions(tool, fs::perms::owner_all);
    }
    // Sets how the fake program behaves from now on. The values travel in the environment that it
    // inherits, and they hold until the next call.
    void answer(int status, const char* out = "") {
        setenv("FAKE_STATUS", std::to_string(status).c_str(), 1);
        setenv("FAKE_OUT", out, 1);
    }
    std::vector<std::string> args() {
        std::vector<std::string> lines;
        std::ifstream in(argsFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removed after reading, so the next call sees only arguments written by a later run, or
        // an empty list if the program was not started.
        fs::remove(argsFile);
        return lines;
    }
    fs::path bin, argsFile;
    std::string savedPath;
};

TEST_F(DesktopDialogs, MessageBoxesAskTheDialogProgramOnlyWhileWindowsAreOnTheServer) {
    install("zenity");
    answer(0);
    // The program is installed and would answer yes with its status 0, so IDNO shows that it was
    // not asked.
    EXPECT_EQ(MessageBoxW(nullptr, u"Headless", u"Caption", MB_YESNO), IDNO) << "headless: the default";
    EXPECT_FALSE(fs::exists(argsFile));

    ASSERT_NE(open(), nullptr);
    struct Case {
        UINT style;
        int status;
        int expected;
        const char* kindArgument;
    };
    // Status 0 stands for the first button and 1 for the second. A box with two buttons becomes a
    // question even with the warning icon; with OK alone the icon picks the kind.
    for (const Case& k : {Case{MB_YESNO | MB_ICONQUESTION, 0, IDYES, "--question"},
                          Case{MB_YESNO | MB_ICONQUESTION, 1, IDNO, "--question"},
                          Case{MB_OKCANCEL | MB_ICONWARNING, 1, IDCANCEL, "--question"},
                          Case{MB_OK | MB_ICONERROR, 0, IDOK, "--error"}}) {
        answer(k.status);
        // The percent sign and the tags have to reach the program unchanged, neither formatted nor
        // read as markup.
        EXPECT_EQ(MessageBoxW(window, u"50% <b>done</b>", u"Caption", k.style), k.expected);
        const std::vector<std::string> a = args();
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a[0], k.kindArgument);
        for (const char* expected : {"--no-markup", "--title=Caption", "--text=50% <b>done</b>"})
            EXPECT_NE(std::find(a.begin(), a.end(), expected), a.end()) << expected;
    }
}

TEST_F(DesktopDialogs, WithoutADialogProgramTheDefaultAnswersAndTheTextGoesToStandardError) {
    ASSERT_NE(open(), nullptr);
    // Nothing was installed, so the layer finds no dialog program. The output is captured around
    // both boxes and checked afterwards.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(window, u"Preset saved", u"Note", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(window, u"Overwrite it?", u"Save", MB_YESNO), IDNO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Note: Preset saved"), std::string::npos) << err;
    EXPECT_NE(err.find("Save: Overwrite it?"), std::string::npos) << err;

    WCHAR file[260] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFile = file;
    dialog.nMaxFile = 259;
    EXPECT_FALSE(GetOpenFileNameW(&dialog)) << "no program: cancelled";
}

TEST_F(DesktopDialogs, FileDialogsTakeThePathTheProgramPrints) {
    install("zenity");
    ASSERT_NE(open(), nullptr);
    // The filter is a list of pairs, label and then pattern, each ended by a zero and the whole
    // list by an empty string. One pair becomes one --file-filter argument.
    const WCHAR filter[] = u"Insert FX Preset (*.fxPreset)\0*.fxPreset\0\0";
    WCHAR file[260] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = 259;
    dialog.lpstrTitle = u"Load";

    // The line break after the path must not become part of the file name; the save dialog below
    // gets its path without one.
    answer(0, "/home/u/My Presets/a.fxPreset\n");
    ASSERT_TRUE(GetOpenFileNameW(&dialog));
    EXPECT_EQ(qor_platform::utf8FromWide(file), "/home/u/My Presets/a.fxPreset");
    std::vector<std::string> a = args();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], "--file-selection");
    EXPECT_NE(std::find(a.begin(), a.end(), "--title=Load"), a.end());
    EXPECT_NE(std::find(a.begin(), a.end(), "--file-filter=Insert FX Preset (*.fxPreset) | *.fxPreset"), a.end());

    answer(0, "/tmp/b.fxPreset");
    ASSERT_TRUE(GetSaveFileNameW(&dialog));
    a = args();
    EXPECT_NE(std::find(a.begin(), a.end(), "--save"), a.end());

    // Three answers that count as cancelled: a failing status, a path that is not absolute, and
    // success with no path.
    for (const auto& [status, out] : {std::pair{1, ""}, std::pair{0, "relative/path"}, std::pair{0, ""}}) {
        answer(status, out);
        EXPECT_FALSE(GetOpenFileNameW(&dialog)) << status << " " << out;
    }
}

}  // namespace
