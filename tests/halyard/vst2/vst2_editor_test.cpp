/*
 * Drives a plug-in's editor through dispatcher calls, the way a host would, and checks the windows
 * that come of it. Each test loads the effect through the fixture, reaches the live editor object
 * through the effect's own pointer, then compares the window handle it reports with what the test
 * effect's editor recorded. Handles and class names are copied out while the effect is loaded,
 * because the editor object must not be reached once the host has closed it.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "halyard/vst2/CHalyardVST2_Editor.h"
#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2Editor = Vst2Test;

// The object pointer is untyped, so it goes back to AudioEffect first and only then yields its
// editor. The last cast is unchecked, so the host must hold a loaded effect whose editor is of
// this type.
CHalyardVST2_Editor* editorOf(vst2host::Host& host) {
    AEffEditor* e = static_cast<AudioEffect*>(host.effect()->object)->getEditor();
    return static_cast<CHalyardVST2_Editor*>(e);
}

std::u16string className(vst2host::Host& host) { return editorOf(host)->getClassName(); }

// The name ends in the low 32 bits of the editor's address as eight upper-case hex digits: an
// editor at 0x7f001234abcd gives "halyard RTAS 1234ABCD". That is 21 characters, so the buffer of
// 32 holds it with its terminator. The text is plain ASCII, so widening it char by char is exact.
bool isClassNameOf(const std::u16string& name, const void* editor) {
    char expected[32];
    snprintf(expected, sizeof(expected), "halyard RTAS %08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(editor)));
    return name == std::u16string(expected, expected + strlen(expected));
}

// Registering a class of that name again succeeds only when nobody holds it.
bool classIsFree(const std::u16string& name) {
    WNDCLASSW probe{};
    probe.lpfnWndProc = DefWindowProcW;
    probe.lpszClassName = name.c_str();
    if (!RegisterClassW(&probe)) return false;
    // The probe gives its own registration back, or the next check of the same name would find it
    // taken.
    UnregisterClassW(name.c_str(), nullptr);
    return true;
}

TEST_F(Vst2Editor, EachEditorRegistersAndUnregistersItsOwnClass) {
    load();
    // Both effects must be alive together: the names come from addresses, and a closed editor's
    // address could be used again.
    vst2host::Host second;
    std::string error;
    ASSERT_TRUE(second.loadEntry(entryWith<>, error)) << error;
    const std::u16string first = className(host);
    const std::u16string other = className(second);
    EXPECT_NE(first, other);
    EXPECT_TRUE(isClassNameOf(first, editorOf(host)));
    EXPECT_TRUE(isClassNameOf(other, editorOf(second)));
    EXPECT_FALSE(classIsFree(first));
    EXPECT_FALSE(classIsFree(other));
    // Closing one effect must free its class and leave the other's in place, so both names are
    // probed after the first close.
    host.close();
    EXPECT_TRUE(classIsFree(first));
    EXPECT_FALSE(classIsFree(other));
    second.close();
    EXPECT_TRUE(classIsFree(other));
}

TEST_F(Vst2Editor, RectangleIsTheEditorSizeTruncated) {
    load();
    // The effect answers with a pointer to a rectangle, so the host passes the address of a
    // pointer. A null address is answered with 0 at the end of the test.
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 800);
    EXPECT_EQ(rect->bottom, 600);
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, nullptr), 0);
}

TEST_F(Vst2Editor, OpenCloseAndReopenMakeFreshChildren) {
    load();
    Editor* editor = lastEditor;
    // Opening without a parent window must return 0 and leave nothing behind: no child window and
    // no open recorded by the editor.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_TRUE(editor->openedOn.empty());
    EXPECT_EQ(editorOf(host)->getChildWindow(), nullptr);

    HWND parent = qor_platform::createHostWindow(0, 0, 1000, 800);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
    HWND child = editorOf(host)->getChildWindow();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    ASSERT_EQ(editor->openedOn.size(), 1u);
    EXPECT_EQ(editor->openedOn[0], child);

    host.dispatch(effEditIdle);
    EXPECT_GE(editor->idles, 1);
    // The return value carries the editor's own answer: 'a' is taken and 'b' is declined, yet both
    // reach the editor and are recorded in order.
    EXPECT_EQ(host.dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 1);
    EXPECT_EQ(host.dispatch(effEditKeyDown, 'b', 0, nullptr, 0.0f), 0);
    EXPECT_EQ(editor->keys, (std::vector<int32_t>{'a', 'b'}));

    host.dispatch(effEditClose);
    EXPECT_EQ(editor->closes, 1);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(editorOf(host)->getChildWindow(), nullptr);
    host.dispatch(effEditClose);  // nothing open: the editor is not closed again
    EXPECT_EQ(editor->closes, 1);

    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
    // The new handle isn't compared with the old one, since the system may reuse the value of a
    // destroyed window.
    HWND again = editorOf(host)->getChildWindow();
    EXPECT_TRUE(IsWindow(again));
    ASSERT_EQ(editor->openedOn.size(), 2u);
    EXPECT_EQ(editor->openedOn[1], again);
    host.dispatch(effEditClose);
    DestroyWindow(parent);
}

// Host call patterns: 'o' opens, 'c' closes, 'x' closes the effect. Every child
// window made must be gone and every editor open closed at the end.
TEST_F(Vst2Editor, OpenAndClosePatternsLeaveNoWindowOrEditorOpen) {
    const struct {
        const char* name;
        std::string calls;
    } patterns[] = {
        {"open, close x50",
         [] {
             // Fifty pairs and the final 'x' make 101 calls, enough for a window or editor left
             // over from one round to show in the count.
             std::string s;
             for (int i = 0; i < 50; ++i) s += "oc";
             return s + "x";
         }()},
        {"open twice, close", "oocx"},
        {"open, close the effect", "ox"},
        {"open twice, close the effect", "oox"},
    };
    HWND parent = qor_platform::createHostWindow(0, 0, 1000, 800);
    ASSERT_NE(parent, nullptr);
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        // Every pattern ends in 'x', so the host is empty again by the time the next one loads.
        // The count starts from zero to keep a failure in one pattern out of the next.
        config.openEditors = 0;
        load();
        std::vector<HWND> children;
        for (char call : pattern.calls) {
            if (call == 'o') {
                ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
                children.push_back(editorOf(host)->getChildWindow());
                // Holds for the second 'o' in a row too: the repeated open succeeds, but the
                // editor open before it no longer counts.
                EXPECT_EQ(config.openEditors, 1);
            } else if (call == 'c') {
                host.dispatch(effEditClose);
            } else {
                host.close();
            }
        }
        // The effect is gone here, so only the shared count and the saved handles can be asked.
        EXPECT_EQ(config.openEditors, 0);
        for (HWND child : children) EXPECT_FALSE(IsWindow(child));
    }
    DestroyWindow(parent);
}

TEST_F(Vst2Editor, OpenOnANativeHostWindowShowsAHeadlessChild) {
    load();
    Editor* editor = lastEditor;
    // A host's own window id (an X11 window, say) that the window layer never made.
    void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));
    // Empties the call record, so the ShowWindow found below can only come from this open.
    qor_platform::clearWindowCalls();
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, native), 1);
    HWND child = editorOf(host)->getChildWindow();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(qor_platform::foreignParent(child), static_cast<HWND>(native));
    EXPECT_EQ(editorOf(host)->getLastOpenError(), 0u);
    const std::u16string name = className(host);
    EXPECT_STREQ(qor_platform::windowClassName(child), std::string(name.begin(), name.end()).c_str());
    ASSERT_EQ(editor->openedOn.size(), 1u);
    EXPECT_EQ(editor->openedOn[0], child);
    const qor_platform::WindowCall* shown = qor_platform::lastWindowCall("ShowWindow");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->window, child);
    EXPECT_EQ(shown->a, SW_SHOWNORMAL);
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);
    host.dispatch(effEditClose);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(editor->closes, 1);
}

}  // namespace
}  // namespace vst2test
