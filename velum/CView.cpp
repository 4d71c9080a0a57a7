/*
 * Gives a view its default behaviour: geometry, redraw marks, attachment to a parent and frame,
 * tagged attributes, and the handling of parameter changes from other threads. On the view's own
 * thread setDirty sends a rectangle straight to the frame. Elsewhere a change is noted in a
 * ForeignChanges entry and raiseForeignMark sets a flag; once that flag has been taken on the GUI
 * thread, applyForeignMark replays the noted changes to the listener and marks the view dirty.
 * attached and removed both go through setFrame, which also decides which thread owns the view.
 */
#include "velum/CView.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "velum/CBitmap.h"
#include "velum/CFrame.h"
#include "velum/CViewContainer.h"

namespace Velum {

// The cast relies on a rule of the class family: a view may answer yes to this name only if it
// derives from CViewContainer. A null view gives null.
static CViewContainer* asContainer(CView* view) {
    if (view && view->isTypeOf("CViewContainer")) return static_cast<CViewContainer*>(view);
    return nullptr;
}

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

// Copies look, input settings and attributes, but not parent, frame, visibility or enabled state,
// so the copy starts detached, visible and enabled. The bitmap is shared, and the copy holds its
// own reference to it.
CView::CView(const CView& other)
    : CBaseObject(),
      size_(other.size_),
      mouseableArea_(other.mouseableArea_),
      mouseEnabled_(other.mouseEnabled_),
      transparency_(other.transparency_),
      wantsFocus_(other.wantsFocus_),
      wheelEnabled_(other.wheelEnabled_),
      background_(other.background_) {
    if (background_) background_->remember();
    for (Attribute* a = other.attributes_; a; a = a->next) setAttribute(a->id, a->size, a->data);
}

int32_t CView::notify(IMessageResponder*, const char*) { return 0; }

CView::~CView() {
    if (background_) background_->forget();
    background_ = nullptr;
    freeAttributes();
    // A frame is its own frame_, and setFrame takes no reference in that case, so there is none to
    // give back.
    if (frame_ && frame_ != this) frame_->forget();
    frame_ = nullptr;
}

void CView::draw(CDrawContext* context) {
    if (background_) {
        if (transparency_)
            background_->drawTransparent(context, size_, CPoint(0, 0));
        else
            background_->draw(context, size_, CPoint(0, 0));
    }
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

// Edges are inclusive: a view ending at 10 and an update rectangle starting at 10 count as
// overlapping.
bool CView::checkUpdate(const CRect& r) const {
    return !(size_.left > r.right || r.left > size_.right || size_.top > r.bottom || size_.bottom < r.top);
}

namespace {
// Only ever incremented, so a reader finds new marks by comparing it with the value it saw last.
std::atomic<uint32_t> gForeignMarks{0};
}  // namespace

bool CView::isDirty() const { return dirty_ || foreignMark_.load(std::memory_order_relaxed); }

uint32_t CView::foreignMarkCount() { return gForeignMarks.load(std::memory_order_acquire); }

// The flag goes up before the count. A reader that sees the new count then also sees the flag; in
// the other order it could note the count, miss the flag on its walk and have no reason to walk
// again.
void CView::raiseForeignMark() {
    foreignMark_.store(true, std::memory_order_release);
    gForeignMarks.fetch_add(1, std::memory_order_acq_rel);
}

void CView::deliverChangesOnOwnThread(Halyard::ParameterChangeListener* listener, bool on) {
    if (!listener) return;
    foreignChanges_.listener = listener;
    foreignChanges_.enabled = on;
    // Stored last with release order, so a thread that picks up the gate sees listener and enabled
    // already filled in.
    listener->changeGate.store(on ? &foreignChanges_ : nullptr, std::memory_order_release);
}

namespace {

// Every view that listens to parameters defers what reaches it on other threads,
// unless it said it takes changes anywhere.
Halyard::ParameterChangeGate* gateOfView(Halyard::ParameterChangeListener* listener) {
    auto* view = dynamic_cast<CView*>(listener);
    return view ? view->gateFor(listener) : nullptr;
}

// Runs during static initialization, so the finder is installed without any view having to ask for
// it.
const bool gGateFinderInstalled = Halyard::setListenerGateFinder(&gateOfView);

}  // namespace

// A view has one gate and it serves one listener. The first caller claims it; a different listener
// on the same view gets null.
Halyard::ParameterChangeGate* CView::gateFor(Halyard::ParameterChangeListener* listener) {
    (void)gGateFinderInstalled;
    if (!foreignChanges_.enabled) return nullptr;
    if (foreignChanges_.listener && foreignChanges_.listener != listener) return nullptr;
    foreignChanges_.listener = listener;
    return &foreignChanges_;
}

CView::ForeignChanges::~ForeignChanges() {
    Block* block = first_.next.load(std::memory_order_relaxed);
    while (block) {
        Block* next = block->next.load(std::memory_order_relaxed);
        delete block;
        block = next;
    }
}

// Free entries hold a null parameter, so a search for null would match one of them; listening
// turns null away beforehand.
CView::ForeignChanges::Entry* CView::ForeignChanges::find(Halyard::IPluginParameter* parameter) {
    for (Block* block = &first_; block; block = block->next.load(std::memory_order_acquire))
        for (Entry& entry : block->entries)
            if (entry.parameter.load(std::memory_order_acquire) == parameter) return &entry;
    return nullptr;
}

void CView::ForeignChanges::listening(Halyard::IPluginParameter* parameter, bool on) {
    if (!parameter) return;
    if (!on) {
        if (Entry* entry = find(parameter)) {
            // Cleared before the entry is given free, so the next parameter to claim it does not
            // inherit a pending change.
            entry->pending.store(false, std::memory_order_relaxed);
            entry->parameter.store(nullptr, std::memory_order_release);
        }
        return;
    }
    if (find(parameter)) return;
    Block* last = &first_;
    for (Block* block = &first_; block; block = block->next.load(std::memory_order_acquire)) {
        last = block;
        for (Entry& entry : block->entries) {
            Halyard::IPluginParameter* none = nullptr;
            // The exchange claims a free entry in one step, so two threads registering at once
            // cannot share it. Four fit in the inline block; when those are taken, a fifth
            // parameter needs a new block.
            if (entry.parameter.compare_exchange_strong(none, parameter, std::memory_order_acq_rel)) return;
        }
    }
    auto* grown = new (std::nothrow) Block;
    if (!grown) return;
    // Filled while the block is still private; linking it below publishes block and entry
    // together.
    grown->entries[0].parameter.store(parameter, std::memory_order_relaxed);
    // Another thread may register too: the block goes at the end of the chain.
    for (Block* expected = nullptr; !last->next.compare_exchange_weak(expected, grown, std::memory_order_acq_rel);) {
        // A failed exchange leaves in expected the block another thread linked first, so the
        // search for the tail moves on to it. After a spurious failure expected is still null and
        // the same block is tried again.
        if (expected) last = expected;
        expected = nullptr;
    }
}

// False means the caller is on the view's own thread and nothing was noted. True means the change
// was taken over for later delivery, or at least a redraw was requested.
bool CView::ForeignChanges::takeChange(Halyard::IPluginParameter* parameter) {
    if (view_.onOwnThread()) return false;
    Entry* entry = find(parameter);
    // A parameter heard before the gate was put up takes a free entry; with
    // none left the view is only redrawn.
    for (Block* block = &first_; !entry && block; block = block->next.load(std::memory_order_acquire))
        for (Entry& free : block->entries) {
            Halyard::IPluginParameter* none = nullptr;
            // On failure none receives the entry's present value. If that is this very parameter,
            // another thread registered it since find looked, and the entry is used as it is.
            if (free.parameter.compare_exchange_strong(none, parameter, std::memory_order_acq_rel) ||
                none == parameter) {
                entry = &free;
                break;
            }
        }
    // Set before the mark is raised, so the thread that takes the mark also finds the pending
    // change.
    if (entry) entry->pending.store(true, std::memory_order_release);
    view_.raiseForeignMark();
    return true;
}

// Three changes of one parameter between two deliveries become a single call. Each pending flag is
// cleared before its call, so a change arriving during the call is kept for the next delivery.
void CView::ForeignChanges::deliver() {
    if (!listener) return;
    for (Block* block = &first_; block; block = block->next.load(std::memory_order_acquire))
        for (Entry& entry : block->entries)
            if (entry.pending.exchange(false, std::memory_order_acq_rel))
                if (Halyard::IPluginParameter* parameter = entry.parameter.load(std::memory_order_acquire))
                    listener->parameterChanged(parameter);
}

void CView::applyForeignMark() {
    foreignChanges_.deliver();
    setDirty(true);
}

bool CView::getDirtyFrameRect(CRect& rect) const {
    if (!frame_) return false;
    getVisibleSize(rect);
    // View rectangles are relative to their parent, so each ancestor below the frame adds its
    // origin: a parent at (10, 20) inside a container at (100, 50) shifts the rectangle by (110,
    // 70).
    for (CView* p = parent_; p && p != frame_; p = p->getParentView()) {
        const CRect& origin = p->getViewSize();
        rect.offset(origin.left, origin.top);
    }
    return true;
}

void CView::setDirty(bool dirty) {
    if (!onOwnThread()) {
        if (dirty) raiseForeignMark();
        return;
    }
    // dirty_ is a plain bool and is written here only on the owning thread; the atomic mark stands
    // in for it elsewhere.
    dirty_ = dirty;
    CRect rect;
    if (dirty && getDirtyFrameRect(rect)) frame_->addDirtyRect(rect);
}

void CView::invalidRect(const CRect& rect) {
    if (!attached_ || !visible_) return;
    if (parent_)
        parent_->invalidRect(rect);
    else if (frame_)
        frame_->invalidRect(rect);
}

void CView::setVisible(bool visible) {
    visible_ = visible;
    setDirty(true);
}

void CView::setEnabled(bool enabled) {
    enabled_ = enabled;
    setDirty(true);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CMouseButtons&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CMouseButtons&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CMouseButtons&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CMouseButtons&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CMouseButtons&) { return kMouseEventNotImplemented; }

// Tests mouseableArea_, not size_, with all four edges included. setViewSize leaves that area
// unchanged, so moving a view does not by itself move where it can be hit.
bool CView::hitTest(const CPoint& p, const CMouseButtons&) {
    const CRect& a = mouseableArea_;
    return a.left <= p.x && p.x <= a.right && a.top <= p.y && p.y <= a.bottom;
}

// Both axes end in the simpler overload, so overriding that one is enough to receive them. A
// horizontal distance of 1 arrives there as -1.
bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CMouseButtons& buttons) {
    const float d = axis == kMouseWheelAxisX ? -distance : distance;
    return onWheel(where, d, buttons);
}

bool CView::onWheel(const CPoint&, const float&, const CMouseButtons&) { return false; }
void CView::setWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }
bool CView::isWheelEnabled() const { return wheelEnabled_; }
void CView::setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
bool CView::getMouseEnabled() const { return mouseEnabled_; }
void CView::setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
CRect& CView::getMouseableArea() { return mouseableArea_; }
CRect& CView::getMouseableArea(CRect& rect) const { return rect = mouseableArea_; }

bool CView::onDrop(CDragContainer*, const CPoint&) { return false; }
void CView::onDragEnter(CDragContainer*, const CPoint&) {}
void CView::onDragLeave(CDragContainer*, const CPoint&) {}
void CView::onDragMove(CDragContainer*, const CPoint&) {}

int32_t CView::onKeyDown(CKeyCode&) { return -1; }
int32_t CView::onKeyUp(CKeyCode&) { return -1; }

void CView::setViewSize(const CRect& rect, bool invalidate) {
    CRect old;
    // The old area is reported before size_ changes and the new one after it; without the first,
    // the place the view left would keep its old pixels.
    if (invalidate && getDirtyFrameRect(old)) frame_->addDirtyRect(old);
    size_ = rect;
    if (invalidate) setDirty(true);
}

CRect& CView::getViewSize() { return size_; }
CRect& CView::getViewSize(CRect& rect) const { return rect = size_; }

// A parent container clips the rectangle, or the frame does for a view without a parent. With
// neither, the result is a default rectangle.
CRect& CView::getVisibleSize(CRect& rect) const {
    if (CViewContainer* parent = asContainer(parent_)) return parent->getVisibleRect(rect, size_);
    if (!parent_ && frame_) return frame_->getVisibleRect(rect, size_);
    return rect = CRect();
}

void CView::parentSizeChanged() {}

CPoint& CView::frameToLocal(CPoint& point) const {
    if (CViewContainer* parent = asContainer(parent_)) return parent->frameToLocal(point);
    return point;
}

CPoint& CView::localToFrame(CPoint& point) const {
    if (CViewContainer* parent = asContainer(parent_)) return parent->localToFrame(point);
    return point;
}

void CView::loseFocus() {}
void CView::takeFocus() {}
bool CView::wantsFocus() const { return wantsFocus_; }
void CView::setWantsFocus(bool wants) { wantsFocus_ = wants; }

void CView::setBackground(CBitmap* background) {
    // The new bitmap is remembered before the old one is forgotten, so setting the same bitmap
    // again cannot drop its last reference.
    if (background) background->remember();
    if (background_) background_->forget();
    background_ = background;
    setDirty(true);
}

CBitmap* CView::getBackground() const { return background_; }
void CView::setTransparency(bool transparent) { transparency_ = transparent; }
bool CView::getTransparency() const { return transparency_; }

bool CView::removed(CView*) {
    if (!attached_) return false;
    // The frame is told while parent_ and frame_ are still set; setFrame(nullptr) afterwards gives
    // up the reference to it.
    if (frame_) frame_->onViewRemoved(this);
    parent_ = nullptr;
    setFrame(nullptr);
    attached_ = false;
    return true;
}

bool CView::attached(CView* parent) {
    if (attached_) return false;
    parent_ = parent;
    setFrame(parent ? parent->getFrame() : nullptr);
    attached_ = true;
    return true;
}

void CView::setParentView(CView* parent) { parent_ = parent; }

void CView::setFrame(CFrame* frame) {
    // Attaching and detaching happen on the GUI thread, which the view belongs to from now on.
    ownerThread_.store(std::this_thread::get_id(), std::memory_order_release);
    if (frame == this) {
        frame_ = frame;
        return;
    }
    // Taken before the old reference is dropped, so setting the same frame again cannot release it
    // in between.
    if (frame) frame->remember();
    if (frame_ && frame_ != this) frame_->forget();
    frame_ = frame;
}

CVelumineEditor* CView::getEditor() const { return frame_ ? frame_->getEditor() : nullptr; }

bool CView::isTypeOf(const char* className) const { return std::strcmp(className, "CView") == 0; }
CView* CView::newCopy() const { return new CView(*this); }
const char* CView::getClassName() const { return "CView"; }

float CView::getSampleRate() const { return frame_ ? frame_->getEditorSampleRate() : 44100.0f; }

CView::Attribute* CView::findAttribute(uint32_t id) const {
    for (Attribute* a = attributes_; a; a = a->next)
        if (a->id == id) return a;
    return nullptr;
}

// Fails without touching outSize when the buffer is too small: a 16-byte attribute needs
// bufferSize of at least 16. getAttributeSize tells the size beforehand.
bool CView::getAttribute(uint32_t id, int32_t bufferSize, void* buffer, int32_t& outSize) const {
    const Attribute* a = findAttribute(id);
    if (!a || bufferSize < a->size) return false;
    outSize = a->size;
    if (a->size > 0) std::memcpy(buffer, a->data, static_cast<size_t>(a->size));
    return true;
}

// New attributes go to the end of the list, so a copied view keeps their order. A buffer only
// grows: after 16 bytes, storing 4 reuses it with size 4 and capacity 16. A negative size counts
// as 0.
bool CView::setAttribute(uint32_t id, int32_t size, const void* bytes) {
    if (size < 0) size = 0;
    Attribute* a = findAttribute(id);
    if (!a) {
        a = new Attribute{nullptr, nullptr, 0, 0, id};
        Attribute** tail = &attributes_;
        while (*tail) tail = &(*tail)->next;
        *tail = a;
    }
    if (size > a->capacity) {
        delete[] a->data;
        a->data = new uint8_t[static_cast<size_t>(size)];
        a->capacity = size;
    }
    if (size > 0 && bytes) std::memcpy(a->data, bytes, static_cast<size_t>(size));
    a->size = size;
    return true;
}

bool CView::getAttributeSize(uint32_t id, int32_t& outSize) const {
    const Attribute* a = findAttribute(id);
    if (!a) return false;
    outSize = a->size;
    return true;
}

void CView::freeAttributes() {
    while (attributes_) {
        Attribute* next = attributes_->next;
        delete[] attributes_->data;
        delete attributes_;
        attributes_ = next;
    }
}

bool CView::isVisibleInParent() const {
    if (!parent_) return visible_;
    if (!visible_) return false;
    const CRect& p = parent_->getViewSize();
    CRect r(size_);
    // The parent's area is taken from (0, 0) because the child's rectangle is relative to it. In a
    // parent 100 wide, a child spanning 120 to 150 has nothing left after clipping and counts as
    // invisible.
    r.bound(CRect(0, 0, p.getWidth(), p.getHeight()));
    return !r.isEmpty() && parent_->isVisibleInParent();
}

}  // namespace Velum
