/*
 * Connects the host's VST 3 view calls to the editor of the plug-in object. A view is created at
 * the editor's size; attached opens the editor in the host's parent window and joins the host's
 * run loop if the frame offers one, and removed, closeEditor or the destructor undo both.
 * m_openEditor marks the view that did the opening, so only that view closes the editor or passes
 * keys to it. Wheel moves go to the editor whenever it has a window, whichever view opened it.
 */
#include "halyard/vst3/Halyard_VST3_EditorView.h"

#include <windows.h>

#include <cstring>

#include "halyard/vst3/Halyard_VST3.h"
#include "halyard/PluginEditor.h"

namespace Halyard {

using namespace Steinberg;

namespace {
IPluginEditor* editorOf(HalyardOS* plugin) {
    IPluginEditor* editor = plugin ? plugin->getEditor() : nullptr;
    return editor && editor->hasWindow() ? editor : nullptr;
}

// The shared timer's period is never shorter than this.
constexpr Linux::TimerInterval kRunLoopTimerMs = 10;
}  // namespace

// Both run-loop calls pump the window layer: the X connection's events, the due
// timers and what they drew; the timer also runs the component's pump.
class Halyard_VST3_EditorView::RunLoopClient : public Linux::IEventHandler,
                                               public Linux::ITimerHandler,
                                               public FObject {
public:
    explicit RunLoopClient(Halyard_VST3* component) : m_component(component) {}
    tresult queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        // Both interface bases carry an FUnknown, so one is chosen for it: the event-handler side,
        // which gives the same identity pointer on every query.
        if (answerInterface<Linux::IEventHandler>(iid, FUnknown::iid, this, obj) ||
            answerInterface<Linux::IEventHandler>(iid, Linux::IEventHandler::iid, this, obj) ||
            answerInterface<Linux::ITimerHandler>(iid, Linux::ITimerHandler::iid, this, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefObject(); }
    uint32 release() override { return releaseObject(); }
    void onFDIsSet(Linux::FileDescriptor) override { qor_platform::pumpNativeWindows(); }
    void onTimer() override {
        qor_platform::pumpNativeWindows();
        m_component->pumpHostCalls();
    }

private:
    // Borrowed, with no reference taken here: the view holds one on the component and detaches
    // this client before giving it up.
    Halyard_VST3* m_component;
};

Halyard_VST3_EditorView* Halyard_VST3_EditorView::create(Halyard_VST3* component) {
    IPluginEditor* ed = editorOf(component->getPlugin());
    if (!ed) return nullptr;
    EditorRect r;
    ViewRect rect;
    // Only right and bottom are copied, so the view starts at the origin; if the editor gives no
    // size, the default rectangle stays.
    if (ed->getEditorRect(r)) {
        rect.right = int32(r.right);
        rect.bottom = int32(r.bottom);
    }
    return new Halyard_VST3_EditorView(component, rect);
}

Halyard_VST3_EditorView::Halyard_VST3_EditorView(Halyard_VST3* component, const ViewRect& rect)
    : CPluginView(&rect), m_component(component) {
    m_component->addRef();
    m_component->addView(this);
}

Halyard_VST3_EditorView::~Halyard_VST3_EditorView() {
    // Must come while the component reference is still held: closeEditor reaches the plug-in
    // object through m_component, and the release below may be the last one.
    closeEditor();
    m_component->removeView(this);
    m_component->release();
}

IPluginEditor* Halyard_VST3_EditorView::editor() const { return editorOf(m_component->getPlugin()); }

tresult Halyard_VST3_EditorView::isPlatformTypeSupported(FIDString type) {
    if (type && (std::strcmp(type, kPlatformTypeHWND) == 0 || std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0))
        return kResultTrue;
    return kResultFalse;
}

tresult Halyard_VST3_EditorView::attached(void* parent, FIDString type) {
    IPluginEditor* ed = editor();
    // One editor per plug-in object: a second view cannot open it again.
    if (ed && !m_openEditor && ed->isOpen()) return kResultFalse;
    // Without an editor, or when this view has already opened it, only the base class call below
    // runs.
    if (ed && !m_openEditor) {
        // On an X11 parent the window layer makes a real child window when a display
        // answers, a headless one otherwise.
        if (ed->openEditor(parent)) m_openEditor = ed;
        attachRunLoop();
    }
    return CPluginView::attached(parent, type);
}

void Halyard_VST3_EditorView::attachRunLoop() {
    // Without a frame there is nobody to ask for a run loop. The m_runLoop test keeps a repeated
    // call from registering the client twice.
    if (!plugFrame || m_runLoop) return;
    void* loop = nullptr;
    if (plugFrame->queryInterface(Linux::IRunLoop::iid.toTUID(), &loop) != kResultOk || !loop) return;
    // The query hands over a reference, which detachRunLoop gives back.
    m_runLoop = static_cast<Linux::IRunLoop*>(loop);
    m_runLoopClient = new RunLoopClient(m_component);
    // The X connection's events only with a display; the timer in any case.
    m_eventFd = qor_platform::nativeEventDescriptor();
    if (m_eventFd >= 0) m_runLoop->registerEventHandler(m_runLoopClient, m_eventFd);
    m_runLoop->registerTimer(m_runLoopClient, kRunLoopTimerMs);
}

void Halyard_VST3_EditorView::detachRunLoop() {
    if (!m_runLoop) return;
    // Both registrations end before the references are dropped, so the loop is not left calling a
    // client that has been deleted. A descriptor of -1 means that the event handler was never
    // registered.
    m_runLoop->unregisterTimer(m_runLoopClient);
    if (m_eventFd >= 0) m_runLoop->unregisterEventHandler(m_runLoopClient);
    m_eventFd = -1;
    m_runLoop->release();
    m_runLoop = nullptr;
    m_runLoopClient->release();
    m_runLoopClient = nullptr;
}

void Halyard_VST3_EditorView::closeEditor() {
    detachRunLoop();
    if (!m_openEditor) return;
    // Cleared before the call, so a nested closeEditor stops at the test above. The close goes to
    // what editor() answers now, not to the stored pointer, so nothing is called once the plug-in
    // object or the editor's window is gone.
    m_openEditor = nullptr;
    if (IPluginEditor* ed = editor()) ed->closeEditor();
}

tresult Halyard_VST3_EditorView::removed() {
    closeEditor();
    return CPluginView::removed();
}

tresult Halyard_VST3_EditorView::onWheel(float distance) {
    IPluginEditor* ed = editor();
    return ed && ed->editorWheel(distance) ? kResultTrue : kResultFalse;
}

tresult Halyard_VST3_EditorView::key(bool down, char16 key, int16 keyCode, int16 modifiers) {
    if (!m_openEditor) return kResultFalse;
    EditorKey code;
    code.virt = uint8_t(keyCode);
    int32_t character = key;
    // Virtual codes from 128 up stand for characters, counted from '0' (0x30): code 145 gives 145
    // - 128 + 48 = 65, the letter 'A'. This applies only when the host sent no character of its
    // own.
    if (key == 0 && keyCode >= 128) character = keyCode - 128 + 0x30;
    // Kept only when its UTF-8 form is a single byte.
    code.character = character >= 0 && character < 0x80 ? character : 0;
    uint8_t m = 0;
    if (modifiers & kShiftKey) m |= kKeyModifierShift;
    if (modifiers & kAlternateKey) m |= kKeyModifierAlternate;
    // The two names cross over: the VST 3 command modifier is the Ctrl key on Windows, which the
    // VST 2 bits call control. Shift with kCommandKey therefore gives 1 | 8 = 9.
    if (modifiers & kCommandKey) m |= kKeyModifierControl;
    if (modifiers & kControlKey) m |= kKeyModifierCommand;
    code.modifier = m;
    return m_openEditor->editorKey(down, code) ? kResultTrue : kResultFalse;
}

tresult Halyard_VST3_EditorView::onKeyDown(char16 k, int16 keyCode, int16 modifiers) {
    return key(true, k, keyCode, modifiers);
}

tresult Halyard_VST3_EditorView::onKeyUp(char16 k, int16 keyCode, int16 modifiers) {
    return key(false, k, keyCode, modifiers);
}

}  // namespace Halyard
