/*
 * Gives a VST2 host a plain child window and opens the plug-in object's editor on it. Each object
 * registers a window class of its own when constructed and unregisters it when destroyed. Opening
 * makes the window first and the editor second, and closing takes them down in reverse. Key, wheel
 * and idle calls are handed on to the editor, whose sizes are cut down to the 16-bit rectangle
 * that VST2 uses.
 */
#include "halyard/vst2/CHalyardVST2_Editor.h"

#include <cstdint>

#include "halyard/PluginDescription.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
const WCHAR kWindowName[] = u"HALYARD_VST2";
const WCHAR kClassFormat[] = u"halyard RTAS %08X";
constexpr intptr_t kMenuColourBrush = 5;  // COLOR_MENU + 1

// The fraction is cut off toward zero: 480.9 becomes 480.
int16_t toShort(double v) { return static_cast<int16_t>(static_cast<int32_t>(v)); }

}  // namespace

CHalyardVST2_Editor* CHalyardVST2_Editor::create(AudioEffect* effect, Halyard::IPluginEditor* editor) {
    return editor && editor->hasWindow() ? new CHalyardVST2_Editor(effect, editor) : nullptr;
}

CHalyardVST2_Editor::CHalyardVST2_Editor(AudioEffect* effect, Halyard::IPluginEditor* editor)
    : AEffEditor(effect), m_editor(editor), m_instance(reinterpret_cast<HINSTANCE>(getModuleHandleOfPlugin())) {
    // One class per editor object, named after the low 32 bits of its address.
    wsprintfW(m_className, kClassFormat, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    m_class.style = CS_HREDRAW | CS_VREDRAW;
    m_class.lpfnWndProc = DefWindowProcW;
    m_class.hInstance = m_instance;
    m_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    m_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    m_class.hbrBackground = reinterpret_cast<HBRUSH>(kMenuColourBrush);
    m_class.lpszClassName = m_className;
    m_atom = RegisterClassW(&m_class);
    // After a failed registration open returns false and the destructor has no class to
    // unregister.
    m_registered = m_atom != 0;
}

CHalyardVST2_Editor::~CHalyardVST2_Editor() {
    // Closing the effect with its editor open closes the editor first.
    close();
    // Windows does not unregister a class while a window of it still exists, which is why the
    // window is closed first.
    if (m_registered) UnregisterClassW(m_className, m_instance);
}

bool CHalyardVST2_Editor::getRect(ERect** rect) {
    Halyard::EditorRect r;
    // When the editor gives no size, the host gets the previous rectangle, all zeros at first. It
    // receives a pointer to a member, so the result lasts only as long as this object.
    if (m_editor->getEditorRect(r)) {
        m_hostRect.top = toShort(r.top);
        m_hostRect.left = toShort(r.left);
        m_hostRect.bottom = toShort(r.bottom);
        m_hostRect.right = toShort(r.right);
    }
    *rect = &m_hostRect;
    return true;
}

bool CHalyardVST2_Editor::open(void* parent) {
    if (!m_registered || !parent) return false;
    // A second open without a close replaces the first window.
    close();
    // A size of 100 by 100 is used when the editor reports none.
    m_editorRect = Halyard::EditorRect{0.0, 0.0, 100.0, 100.0};
    Halyard::EditorRect r;
    if (m_editor->getEditorRect(r)) m_editorRect = r;
    m_parent = static_cast<HWND>(parent);
    const int width = static_cast<int>(m_editorRect.right - m_editorRect.left);
    const int height = static_cast<int>(m_editorRect.bottom - m_editorRect.top);
    HWND child = CreateWindowExW(0, m_className, kWindowName, kChildStyle, 0, 0, width, height, m_parent, nullptr,
                                 m_instance, nullptr);
    if (!child) {
        // The host gets false; the error stays readable for a diagnosis.
        m_openError = GetLastError();
        m_parent = nullptr;
        return false;
    }
    m_openError = 0;
    m_child = child;
    ShowWindow(m_child, SW_SHOWNORMAL);
    m_editor->openEditor(m_child);
    // UpdateWindow paints at once, but only if some area is marked invalid, so the whole window is
    // marked first.
    InvalidateRect(m_child, nullptr, FALSE);
    UpdateWindow(m_child);
    return true;
}

void CHalyardVST2_Editor::close() {
    if (m_child) {
        // The editor lets go of the window before it is destroyed. Clearing m_child afterwards
        // makes a repeated close harmless, which open and the destructor rely on.
        m_editor->closeEditor();
        DestroyWindow(m_child);
    }
    m_child = nullptr;
}

void CHalyardVST2_Editor::idle() {
    m_editor->idle();
    // A window on an X server takes its events and shows what was drawn here, on the
    // host's thread.
    qor_platform::pumpNativeWindows();
}

bool CHalyardVST2_Editor::onKeyDown(VstKeyCode& key) {
    return m_editor->editorKey(true, Halyard::EditorKey{key.character, key.virt, key.modifier});
}

bool CHalyardVST2_Editor::onKeyUp(VstKeyCode& key) {
    return m_editor->editorKey(false, Halyard::EditorKey{key.character, key.virt, key.modifier});
}

bool CHalyardVST2_Editor::onWheel(float distance) { return m_editor->editorWheel(distance); }

void CHalyardVST2_Editor::draw(ERect*) {}

bool CHalyardVST2_Editor::wheel(float distance) { return m_editor->editorWheel(distance); }
