// Headless windows, painting, focus, posted messages, global blocks, dropped-file lists,
// shell links and OLE registration of the Win32 stand-in.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// One message as the window procedure received it. lParam is not kept, so tests can compare only
// these three values.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};
// Global because a window procedure is a plain function with no access to the fixture. Creating,
// focusing and destroying windows can add entries too, so tests clear it just before the step they
// examine.
std::vector<Seen> gSeen;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the message is handled, so messages sent from within the handling come later
    // in the list.
    gSeen.push_back(Seen{window, message, wParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint fills in rcPaint and marks the area as painted; without it the update would
        // stay pending and WM_PAINT would come again.
        HDC dc = BeginPaint(window, &paint);
        // One red pixel at the paint area's top-left corner.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 1;
        info.bmiHeader.biHeight = 1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // 32-bit DIB pixels are stored blue, green, red and a fourth byte, so the 255 at index 2
        // is the red one.
        const BYTE red[4] = {0, 0, 255, 255};
        SetDIBitsToDevice(dc, paint.rcPaint.left, paint.rcPaint.top, 1, 1, 0, 0, 0, 1, red, &info, DIB_RGB_COLORS);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a registered class and a host window at screen position (300, 200). The call log
// and the posted queue are cleared after the host is made, so tests count from zero.
struct WindowLayer : ::testing::Test {
    void SetUp() override {
        gSeen.clear();
        WNDCLASSW c = {};
        c.lpfnWndProc = recordingProc;
        c.lpszClassName = u"TestClass";
        ASSERT_NE(RegisterClassW(&c), 0);
        host = qor_platform::createHostWindow(300, 200, 640, 480);
        qor_platform::clearWindowCalls();
        qor_platform::clearPosted();
    }
    void TearDown() override {
        // The host goes first and takes its children with it: the class cannot be unregistered
        // while a window of it lives.
        DestroyWindow(host);
        UnregisterClassW(u"TestClass", nullptr);
        qor_platform::clearPosted();
    }
    // Makes a visible child of the test class, whose messages therefore land in gSeen. Returns
    // null when the layer refuses the parent, which some tests rely on.
    HWND child(int x, int y, int w, int h, HWND parent) {
        return CreateWindowExW(0, u"TestClass", u"w", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr, nullptr,
                               nullptr);
    }
    HWND host = nullptr;
};

TEST_F(WindowLayer, ClassesAreUniqueAndChildrenNeedALiveParent) {
    WNDCLASSW again = {};
    again.lpfnWndProc = recordingProc;
    again.lpszClassName = u"TestClass";
    EXPECT_EQ(RegisterClassW(&again), 0);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_CHILD, 0, 0, 1, 1, host, nullptr, nullptr, nullptr), nullptr);
    // WS_CHILD without a parent is refused.
    EXPECT_EQ(child(0, 0, 10, 10, nullptr), nullptr);
    HWND w = child(0, 0, 10, 10, host);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(UnregisterClassW(u"TestClass", nullptr)) << "a window of the class still lives";
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowLayer, GeometryAncestorsAndUserData) {
    HWND outer = child(10, 20, 200, 100, host);
    HWND inner = child(5, 6, 50, 40, outer);
    RECT r;
    ASSERT_TRUE(GetWindowRect(inner, &r));
    // Child positions add up from the host's corner: 300 + 10 + 5 = 315 and 200 + 20 + 6 = 226.
    // Adding the size of 50 by 40 gives 365 and 266.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{315, 226, 365, 266}));
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), host);
    EXPECT_EQ(GetAncestor(inner, GA_PARENT), outer);
    POINT p = {r.left, r.top};
    // A null source window means screen coordinates, so the window's own screen corner maps to its
    // client origin.
    MapWindowPoints(nullptr, inner, &p, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // The call answers the value it replaces, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrW(inner, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(inner, GWLP_USERDATA), 42);
    // SWP_NOMOVE makes the call ignore the two 99s and use only the size.
    SetWindowPos(inner, nullptr, 99, 99, 70, 30, SWP_NOMOVE);
    GetWindowRect(inner, &r);
    EXPECT_EQ(r.left, 315) << "SWP_NOMOVE keeps the place";
    EXPECT_EQ(r.right - r.left, 70);
    DestroyWindow(outer);
    EXPECT_FALSE(IsWindow(inner)) << "children go with their parent";
}

TEST_F(WindowLayer, PaintRunsOncePerUpdateIntoTheWindowPixels) {
    HWND w = child(0, 0, 20, 10, host);
    qor_platform::paintWindows();  // the creation's own update
    gSeen.clear();
    qor_platform::paintWindows();
    EXPECT_TRUE(gSeen.empty()) << "nothing to paint";
    RECT area = {4, 3, 8, 6};
    InvalidateRect(w, &area, TRUE);
    RECT pending;
    ASSERT_TRUE(qor_platform::pendingUpdate(w, &pending));
    EXPECT_EQ(pending.left, 4);
    qor_platform::paintWindows();
    // Exactly one message: the erase asked for by InvalidateRect must not reach the window
    // procedure as a message of its own.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, WM_PAINT);
    int width = 0, height = 0;
    const BYTE* pixels = qor_platform::windowPixels(w, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 20);
    // The procedure paints its red pixel at the corner of the invalid area, x = 4 and y = 3. With
    // 4 bytes per pixel that is (3 * 20 + 4) * 4 = 256, and + 2 picks the red byte.
    EXPECT_EQ(pixels[(3 * width + 4) * 4 + 2], 255);
    EXPECT_FALSE(qor_platform::pendingUpdate(w, nullptr));
}

TEST_F(WindowLayer, FocusChangesSendKillThenSet) {
    HWND a = child(0, 0, 10, 10, host);
    HWND b = child(10, 0, 10, 10, host);
    SetFocus(a);
    // Drops the messages of creation and of the first focus change, so that only the switch from a
    // to b is counted.
    gSeen.clear();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].window, a);
    EXPECT_EQ(gSeen[0].message, WM_KILLFOCUS);
    // WM_KILLFOCUS carries the window that gains the focus in wParam.
    EXPECT_EQ(gSeen[0].wParam, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(gSeen[1].window, b);
    EXPECT_EQ(gSeen[1].message, WM_SETFOCUS);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowLayer, PostedMessagesWaitForDelivery) {
    HWND w = child(0, 0, 10, 10, host);
    gSeen.clear();
    EXPECT_TRUE(PostMessageW(w, WM_KEYDOWN, 0x41, 7));
    // Posting to a value that is not a window fails at once and queues nothing, so the delivery
    // below brings just one message.
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7), WM_KEYDOWN, 0, 0));
    EXPECT_TRUE(gSeen.empty());
    qor_platform::deliverPosted();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].wParam, 0x41u);

    // The thread's pump sees them too and dispatches them to the window procedure.
    gSeen.clear();
    PostMessageW(w, WM_KEYUP, 0x42, 0);
    MSG msg;
    // Equal lower and upper bounds let only WM_KEYUP through. PM_REMOVE takes it off the queue, so
    // the count of 0 at the end concerns the later message alone.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, w);
    DispatchMessageW(&msg);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, WM_KEYUP);
    PostMessageW(w, WM_KEYUP, 0x43, 0);
    DestroyWindow(w);
    EXPECT_EQ(qor_platform::postedMessageCount(), 0) << "a destroyed window's messages go with it";
}

TEST_F(WindowLayer, KeyStateAndCapture) {
    qor_platform::setKeyDown(VK_SHIFT, true);
    // A key that is down has the top bit of the SHORT set, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    qor_platform::clearKeyState();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    HWND w = child(0, 0, 10, 10, host);
    SetCapture(w);
    EXPECT_EQ(GetCapture(), w);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // With 8-byte handles the structure takes 24 bytes, so a stated size of 16 is refused.
    TRACKMOUSEEVENT bad = {16, TME_LEAVE, w, 0};
    EXPECT_FALSE(TrackMouseEvent(&bad)) << "the size must be that of the structure";
}

TEST(WindowText, FormatsTheClassNamePattern) {
    WCHAR out[256];
    void* address = reinterpret_cast<void*>(0xABCDEF);
    // %p gives 16 upper-case hexadecimal digits padded with zeros. The result counts the
    // characters without the closing zero, so it can serve as the string's length.
    const int n = wsprintfW(out, u"VelumGuiWin%i-%p", 1234, address);
    const std::u16string text(out, static_cast<size_t>(n));
    EXPECT_EQ(text, u"VelumGuiWin1234-0000000000ABCDEF");
    // In the wide function %s takes a wide string and %S a narrow one, while %% gives a single
    // percent sign.
    wsprintfW(out, u"%s|%S|%u|%%", u"wide", "narrow", 7u);
    EXPECT_EQ(std::u16string(out), u"wide|narrow|7|%");
}

TEST(WindowText, NumberFormatsWithWidthAndZeroPad) {
    struct Case {
        const char16_t* format;
        bool asInt;  // passed as int, otherwise as unsigned
        long long value;
        const char16_t* expected;
    };
    // Zero padding goes between sign and digits, so -42 in %05d becomes -0042; blank padding goes
    // before the sign, so %5d gives two blanks and then -42.
    const Case cases[] = {
        {u"halyard RTAS %08X", false, 0x00ABCDEF, u"halyard RTAS 00ABCDEF"},
        {u"%08X", false, 0xDEADBEEF, u"DEADBEEF"},
        {u"%08X", false, 0, u"00000000"},
        {u"%X", false, 0xBEEF, u"BEEF"},
        {u"%x", false, 0xBEEF, u"beef"},
        {u"%04x", false, 0xA, u"000a"},
        {u"%4x", false, 0xA, u"   a"},
        {u"%2X", false, 0x12345, u"12345"},  // a width never truncates
        {u"%05d", true, -42, u"-0042"},
        {u"%5d", true, -42, u"  -42"},
        {u"%3u", false, 7, u"  7"},
        {u"%03i", true, 7, u"007"},
        {u"[%X]", false, 0xFFFFFFFF, u"[FFFFFFFF]"},
    };
    for (const Case& c : cases) {
        WCHAR out[64];
        // The arguments are variadic, so the 64-bit table value has to be cast to the 32-bit type
        // that the format reads.
        const int n = c.asInt ? wsprintfW(out, c.format, static_cast<int>(c.value))
                              : wsprintfW(out, c.format, static_cast<unsigned>(c.value));
        const std::u16string expected(c.expected);
        const std::u16string format(c.format);
        EXPECT_EQ(std::u16string(out), expected) << std::string(format.begin(), format.end());
        EXPECT_EQ(n, static_cast<int>(expected.size())) << std::string(format.begin(), format.end());
    }
}

TEST_F(WindowLayer, ChildOnANativeParentRecordsIt) {
    // A host's native window id the layer never created.
    HWND native = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x3a00007));
    ASSERT_FALSE(IsWindow(native));
    HWND w = child(0, 0, 120, 80, native);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qor_platform::foreignParent(w), native);
    EXPECT_EQ(GetParent(w), native);
    // The foreign parent is reported by GetParent, yet the walk to the root stops at the last
    // window the layer knows.
    EXPECT_EQ(GetAncestor(w, GA_ROOT), w) << "headless: no known window above it";
    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.right, 120);
    qor_platform::paintWindows();
    EXPECT_FALSE(qor_platform::pendingUpdate(w, nullptr)) << "it paints like any other window";
    EXPECT_EQ(qor_platform::foreignParent(child(0, 0, 1, 1, host)), nullptr);
    // Only children may sit on an unknown window; an unknown owner still fails.
    EXPECT_EQ(CreateWindowExW(0, u"TestClass", u"", 0, 0, 0, 1, 1, native, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(qor_platform::foreignParent(w), nullptr);
    // A destroyed window's handle is stale, not native; nor is a small bogus value.
    EXPECT_EQ(child(0, 0, 1, 1, w), nullptr);
    EXPECT_EQ(child(0, 0, 1, 1, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7))), nullptr);
}

TEST_F(WindowLayer, ShowWindowTogglesVisibilityAndIsRecorded) {
    HWND w = CreateWindowExW(0, u"TestClass", u"", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL)) << "answers the visibility before";
    EXPECT_TRUE(GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE);
    const qor_platform::WindowCall* call = qor_platform::lastWindowCall("ShowWindow");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->window, w);
    EXPECT_EQ(call->a, SW_SHOWNORMAL);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE);
    // A call on an unknown window fails and is not logged, so the count below stays at the two
    // calls on w.
    EXPECT_FALSE(ShowWindow(reinterpret_cast<HWND>(0x7), SW_SHOW));
    EXPECT_EQ(qor_platform::windowCallCount("ShowWindow"), 2);
}

TEST(SystemResources, SharedIconsAndCursorsHaveStableHandles) {
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), icon);
    EXPECT_EQ(LoadIconW(nullptr, u"NamedIcon"), nullptr) << "no named icons in the layer";
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), arrow);
}

// Makes a movable global block holding a copy of the bytes; the caller frees it. An empty vector
// skips the copy, as there is nothing to read from.
HGLOBAL blockOf(const std::vector<unsigned char>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

TEST(DroppedFiles, CountsAndNamesStayInsideTheBlock) {
    const char* names[] = {"/a/b", "/c"};
    HGLOBAL list = qor_platform::makeDropFiles(names, 2);
    HDROP drop = reinterpret_cast<HDROP>(list);
    // The index 0xFFFFFFFF asks for the number of files. With a real index and a null buffer the
    // answer is the name's length without its zero, so /a/b gives 4.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 4u);
    WCHAR name[8];
    EXPECT_EQ(DragQueryFileW(drop, 1, name, 8), 2u);
    EXPECT_EQ(std::u16string(name), u"/c");
    // Room for three characters holds two and the closing zero, and the answer is the count
    // actually copied.
    EXPECT_EQ(DragQueryFileW(drop, 0, name, 3), 2u) << "cut to the buffer with its zero";
    EXPECT_EQ(std::u16string(name), u"/a");
    EXPECT_EQ(DragQueryFileW(drop, 2, name, 8), 0u);
    GlobalFree(list);

    // Hostile blocks: a name without its zero, an offset past the end, a header cut short.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"unterminated", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 'b', 0}},
        {"offset past end", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0}},
        {"short header", {20, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        HGLOBAL block = blockOf(c.bytes);
        // A malformed block has to count as an empty list, and asking for its first name has to
        // give 0 as well.
        EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(block), 0xFFFFFFFFu, nullptr, 0), 0u) << c.name;
        EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(block), 0, name, 8), 0u) << c.name;
        GlobalFree(block);
    }
}

TEST(GlobalMemory, BlocksKnowTheirSizeAndFreeOnce) {
    // Other tests may still hold blocks, so the count is compared with this starting value and not
    // with zero.
    const int live = qor_platform::liveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GHND, 12);
    EXPECT_EQ(GlobalSize(block), 12u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[11], 0);
    GlobalUnlock(block);
    // GlobalFree answers null on success and hands the handle back on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block) << "a second free fails";
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(qor_platform::liveGlobalBlocks(), live);
}

// Counts references from 0 and never deletes itself, since the test keeps it on the stack; count
// is therefore the number of references the layer holds.
class CountingTarget final : public IDropTarget {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override { return static_cast<ULONG>(--count); }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    int count = 0;
};

TEST(Ole, RegistrationHoldsOneReferenceAndInitialisationCounts) {
    HWND host = qor_platform::createHostWindow(0, 0, 10, 10);
    CountingTarget target;
    EXPECT_EQ(RegisterDragDrop(host, &target), S_OK);
    EXPECT_EQ(target.count, 1);
    // The refused second registration must take no reference: one revoke below brings the count
    // back to 0.
    EXPECT_EQ(RegisterDragDrop(host, &target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(qor_platform::registeredDropTarget(host), &target);
    EXPECT_EQ(RevokeDragDrop(host), S_OK);
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(RevokeDragDrop(host), DRAGDROP_E_NOTREGISTERED);
    DestroyWindow(host);

    const int before = qor_platform::oleInitCount();
    OleInitialize(nullptr);
    OleInitialize(nullptr);
    OleUninitialize();
    EXPECT_EQ(qor_platform::oleInitCount(), before + 1);
    OleUninitialize();
    EXPECT_EQ(qor_platform::oleInitCount(), before);
}

TEST(Ole, ShellLinksResolveFromTheTable) {
    qor_platform::addShellLink("/desk/a.lnk", "/TARGET~1/a.exe");
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<LPVOID*>(&link)),
              S_OK);
    // A second interface on the same link object: Load through file decides what Resolve and
    // GetPath on link work with. Each pointer holds its own reference and is released separately.
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    WCHAR path[64];
    ASSERT_EQ(file->Load(u"/desk/a.lnk", STGM_READ), S_OK);
    ASSERT_EQ(link->Resolve(nullptr, SLR_NO_UI), S_OK);
    ASSERT_EQ(link->GetPath(path, 64, nullptr, SLGP_SHORTPATH), S_OK);
    EXPECT_EQ(std::u16string(path), u"/TARGET~1/a.exe");
    // Loading a link that is not in the table still succeeds; the failure shows only at Resolve.
    ASSERT_EQ(file->Load(u"/desk/other.lnk", STGM_READ), S_OK);
    EXPECT_EQ(link->Resolve(nullptr, SLR_NO_UI), E_FAIL);
    file->Release();
    link->Release();
    // The table outlives the test, so its entry is removed for the tests that follow.
    qor_platform::clearShellLinks();
    void* none = nullptr;
    EXPECT_EQ(CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
}

}  // namespace
