/*
 * Runs the life of an editor window: it creates the frame on the host's window, feeds it idle
 * ticks, keys, wheel moves and redraws, and hands edit gestures on to the plug-in object. open
 * builds the frame and then joins the idle list; close leaves the list and gives the frame up.
 * Idle ticks and window handlers both raise handlerDepth_, and a close arriving meanwhile parks
 * the frame in deferredFrame_ until leaveHandler brings the depth back to zero.
 */
#include "velum/CVelumineEditor.h"

#include <cstring>

#include "CORE/CoreFile.h"
#include "velum/IFrame.h"
#include "CORE/CoreMessageBox.h"
#include "halyard/HalyardOS.h"
#include "halyard/IdleList.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

CVelumineEditor::CVelumineEditor(HalyardOS* plugin) : plugin_(plugin) {
    lock_.create();
    clearMessage();
    // OLE counts initialization per thread, so the destructor's OleUninitialize has to run on the
    // thread that constructed the editor.
    OleInitialize(nullptr);
}

CVelumineEditor::~CVelumineEditor() {
    lock_.enter();
    OleUninitialize();
    Halyard::IdleList::remove(this);
    lock_.leave();
    lock_.destroy();
}

void CVelumineEditor::clearMessage() {
    messagePending_ = false;
    std::memset(messageCaption_, 0, sizeof messageCaption_);
    std::memset(messageText_, 0, sizeof messageText_);
}

// clearMessage zeroes both buffers and strncpy fills at most all but the last byte, so a long text
// is cut yet stays terminated: 255 bytes of caption, 2047 of text. Null becomes an empty string.
void CVelumineEditor::setPendingMessage(const char* caption, const char* text) {
    clearMessage();
    std::strncpy(messageCaption_, caption ? caption : "", sizeof messageCaption_ - 1);
    std::strncpy(messageText_, text ? text : "", sizeof messageText_ - 1);
    messagePending_ = true;
}

// The pointer handed out refers to a member that the next call overwrites. At a scale of 1.5 a
// stored 400 by 300 rectangle is reported as 600 by 450, while rect_ stays unscaled.
bool CVelumineEditor::getRect(CRect** out) {
    scaledRect_ = rect_;
    scaledRect_.left *= scale_;
    scaledRect_.top *= scale_;
    scaledRect_.right *= scale_;
    scaledRect_.bottom *= scale_;
    if (out) *out = &scaledRect_;
    return true;
}

CFrame* CVelumineEditor::createFrame(const CRect& rect, void* parentWindow, CVelumineEditor* editor) {
    return new CFrame(rect, parentWindow, editor);
}

bool CVelumineEditor::open(void* parentWindow) {
    guiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    frame_ = createFrame(rect_, parentWindow, this);
    frameCreated(frame_);
    openTime_ = getTickCount();
    idle();
    parentWindow_ = parentWindow;
    open_.store(true, std::memory_order_release);
    Halyard::IdleList::add(this);
    return true;
}

void CVelumineEditor::close() {
    open_.store(false, std::memory_order_release);
    lock_.enter();
    Halyard::IdleList::remove(this);
    parentWindow_ = nullptr;
    // frame_ is emptied before the teardown, so a redrawRect or onKeyDown that arrives during
    // removeAll finds no frame and returns.
    CFrame* frame = frame_;
    frame_ = nullptr;
    if (frame) {
        if (handlerDepth_ > 0) {
            // Code of this frame is still running below us (a modal loop inside a handler):
            // the frame and its window go when the outermost handler returns.
            if (deferredFrame_) {
                deferredFrame_->removeAll(true);
                deferredFrame_->forget();
            }
            deferredFrame_ = frame;
        } else {
            frame->removeAll(true);
            frame->forget();
        }
    }
    lock_.leave();
}

// With two nested handlers the inner call takes the depth from 2 to 1 and returns; the outer one
// reaches 0 and releases the parked frame. deferredFrame_ is emptied first, so a handler run by
// removeAll cannot release it again.
void CVelumineEditor::leaveHandler() {
    if (--handlerDepth_ > 0 || !deferredFrame_) return;
    CFrame* frame = deferredFrame_;
    deferredFrame_ = nullptr;
    frame->removeAll(true);
    frame->forget();
}

void CVelumineEditor::idle() {
    // A tick that finds the lock taken is dropped, not waited for.
    if (!lock_.tryEnter()) return;
    enterHandler();
    if (frame_) frame_->idle();
    if (messagePending_ && static_cast<int64_t>(getTickCount()) - static_cast<int64_t>(openTime_) > 1000) {
        // Flag and buffers are cleared before the box opens, because a modal box can let further
        // ticks in and those must not show the message again.
        messagePending_ = false;
        char caption[sizeof messageCaption_];
        char text[sizeof messageText_];
        std::memcpy(caption, messageCaption_, sizeof caption);
        std::memcpy(text, messageText_, sizeof text);
        clearMessage();
        // The text may hold file names: it is shown as it is, never read as a format.
        showMessageBox(frame_, kMessageError, caption, "%s", text);
    }
    onIdle();
    leaveHandler();
    lock_.leave();
}

void CVelumineEditor::redrawRect(const CRect* rect) {
    if (!frame_) return;
    CRect area = rect ? *rect : frame_->getViewSize();
    if (area.left > area.right) std::swap(area.left, area.right);
    if (area.top > area.bottom) std::swap(area.top, area.bottom);
    CDrawContext* context = frame_->createDrawContext();
    frame_->drawRect(context, area);
    context->copyToDevice();
    context->forget();
}

bool CVelumineEditor::getEditorRect(Halyard::EditorRect& rect) {
    CRect* r = nullptr;
    if (!getRect(&r) || !r) return false;
    rect = Halyard::EditorRect{r->left, r->top, r->right, r->bottom};
    return true;
}

bool CVelumineEditor::editorKey(bool down, const Halyard::EditorKey& key) {
    const CKeyCode code{key.character, key.virt, key.modifier};
    return down ? onKeyDown(code) : onKeyUp(code);
}

bool CVelumineEditor::onKeyDown(const CKeyCode& key) {
    if (!frame_) return false;
    CKeyCode copy = key;
    // Only a positive result counts as handled, so the -1 that CView returns by default reports
    // the key as unused.
    return frame_->onKeyDown(copy) > 0;
}

bool CVelumineEditor::onKeyUp(const CKeyCode& key) {
    if (!frame_) return false;
    CKeyCode copy = key;
    return frame_->onKeyUp(copy) > 0;
}

bool CVelumineEditor::onWheel(float distance) {
    if (!frame_) return false;
    CPoint where;
    frame_->getCurrentMouseLocation(where);
    const CMouseButtons buttons = frame_->getCurrentMouseButtons();
    return frame_->onWheel(where, distance, buttons);
}

void CVelumineEditor::beginEdit(ParameterProperty* parameter) {
    if (plugin_) plugin_->beginEdit(parameter);
}

void CVelumineEditor::endEdit(ParameterProperty* parameter) {
    if (plugin_) plugin_->endEdit(parameter);
}

void CVelumineEditor::performEdit(ParameterProperty* parameter) {
    if (plugin_) plugin_->performEdit(parameter);
}

bool CVelumineEditor::setSize(int32_t width, int32_t height) {
    // Stored even when there is no frame and the result is false, because open builds the next
    // frame from rect_.
    rect_ = CRect(0, 0, width, height);
    return frame_ ? frame_->setSize(width, height) : false;
}

void CVelumineEditor::setBackground(CBitmap* bitmap) {
    if (frame_) frame_->setBackground(bitmap);
}

bool CVelumineEditor::isOpen() { return open_.load(std::memory_order_acquire); }

float CVelumineEditor::getTempo() const { return plugin_ ? static_cast<float>(plugin_->getHostTempo()) : 0.0f; }

void CVelumineEditor::windowToFramePoint(CPoint& point, CPoint& out) const {
    point.x /= scale_;
    point.y /= scale_;
    out = point;
}

void CVelumineEditor::windowToFrameRect(CRect& rect, CRect& out) const {
    rect.left /= scale_;
    rect.top /= scale_;
    rect.right /= scale_;
    rect.bottom /= scale_;
    out = rect;
}

void CVelumineEditor::frameToWindowPoint(CPoint& point, CPoint& out) const {
    point.x *= scale_;
    point.y *= scale_;
    out = point;
}

void CVelumineEditor::frameToWindowRect(CRect& rect, CRect& out) const {
    rect.left *= scale_;
    rect.top *= scale_;
    rect.right *= scale_;
    rect.bottom *= scale_;
    out = rect;
}

}  // namespace Velum
