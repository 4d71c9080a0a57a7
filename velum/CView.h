// One rectangle of the view tree.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "halyard/AudioThread.h"
#include "halyard/IPluginParameter.h"
#include "velum/CBaseObject.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CBitmap;
class CDrawContext;
class CDragContainer;
class CFrame;
class CVelumineEditor;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);

    // Virtual operations in slot order.
    int32_t notify(IMessageResponder* sender, const char* message) override;
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& rect) const;
    virtual bool isDirty() const;
    // A mark from a thread other than the view's own (the one that made it or
    // last attached it: the GUI thread) only raises the view's flag; the frame
    // turns it into a rectangle at its next draw. Other threads never reach the
    // frame, and setDirty (false) from them does nothing.
    virtual void setDirty(bool dirty = true);
    virtual void invalidRect(const CRect& rect);
    virtual void setVisible(bool visible);
    virtual void setEnabled(bool enabled);

    virtual CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons);
    virtual bool hitTest(const CPoint& where, const CMouseButtons& buttons = -1);

    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CMouseButtons& buttons);
    virtual bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons);
    virtual void setWheelEnabled(bool enabled);
    virtual bool isWheelEnabled() const;

    virtual void setMouseEnabled(bool enabled);
    virtual bool getMouseEnabled() const;
    virtual void setMouseableArea(const CRect& rect);
    virtual CRect& getMouseableArea();
    virtual CRect& getMouseableArea(CRect& rect) const;

    virtual bool onDrop(CDragContainer* drag, const CPoint& where);
    virtual void onDragEnter(CDragContainer* drag, const CPoint& where);
    virtual void onDragLeave(CDragContainer* drag, const CPoint& where);
    virtual void onDragMove(CDragContainer* drag, const CPoint& where);

    virtual int32_t onKeyDown(CKeyCode& key);
    virtual int32_t onKeyUp(CKeyCode& key);

    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    virtual CRect& getViewSize();
    virtual CRect& getViewSize(CRect& rect) const;
    virtual CRect& getVisibleSize(CRect& rect) const;
    virtual void parentSizeChanged();
    virtual CPoint& frameToLocal(CPoint& point) const;
    virtual CPoint& localToFrame(CPoint& point) const;

    virtual void loseFocus();
    virtual void takeFocus();
    virtual bool wantsFocus() const;
    virtual void setWantsFocus(bool wants);

    virtual void setBackground(CBitmap* background);
    virtual CBitmap* getBackground() const;
    virtual void setTransparency(bool transparent);
    virtual bool getTransparency() const;

    virtual bool removed(CView* parent);
    virtual bool attached(CView* parent);
    virtual void setParentView(CView* parent);
    virtual void setFrame(CFrame* frame);
    virtual CVelumineEditor* getEditor() const;

    virtual bool isTypeOf(const char* className) const;
    virtual CView* newCopy() const;
    virtual const char* getClassName() const;
    virtual float getSampleRate() const;

    // Tagged attributes: identifiers are unique within one view.
    bool getAttribute(uint32_t id, int32_t bufferSize, void* buffer, int32_t& outSize) const;
    bool setAttribute(uint32_t id, int32_t size, const void* bytes);
    bool getAttributeSize(uint32_t id, int32_t& outSize) const;

    bool isVisibleInParent() const;

    bool isAttached() const { return attached_; }
    bool isVisible() const { return visible_; }
    bool getEnabled() const { return enabled_; }
    CFrame* getFrame() const { return frame_; }
    CView* getParentView() const { return parent_; }

    // The view's visible area moved into frame coordinates, as setDirty reports it.
    bool getDirtyFrameRect(CRect& rect) const;

    // True on the thread the view belongs to, unless that thread is running
    // audio just now (a host that made the editor on its audio thread).
    bool onOwnThread() const {
        return ownerThread_.load(std::memory_order_acquire) == std::this_thread::get_id() && !Halyard::onAudioThread();
    }
    // The gate a listening view puts in front of listener (itself) when it
    // first registers; null where it takes changes on any thread.
    Halyard::ParameterChangeGate* gateFor(Halyard::ParameterChangeListener* listener);
    // GUI thread: takes the flag that marks from other threads raised; true when it was set.
    bool takeForeignMark() { return foreignMark_.exchange(false, std::memory_order_acq_rel); }
    // GUI thread, for a view whose flag was taken: delivers the parameter changes
    // that reached it on other threads, then marks it dirty.
    void applyForeignMark();
    // Counts the flags raised from other threads in every view, so that a frame
    // walks its views only when there were some.
    static uint32_t foreignMarkCount();

protected:
    // For a view that listens to parameters (every control), before it registers:
    // a change arriving on another thread is only noted, and applyForeignMark
    // delivers it to listener on the GUI thread. With on false the listener
    // takes changes on any thread itself.
    void deliverChangesOnOwnThread(Halyard::ParameterChangeListener* listener, bool on = true);
    void raiseForeignMark();

    CRect size_;
    CRect mouseableArea_;
    bool dirty_ = false;
    bool mouseEnabled_ = true;
    bool transparency_ = false;
    bool wantsFocus_ = false;
    bool attached_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    bool wheelEnabled_ = true;
    CBitmap* background_ = nullptr;

private:
    struct Attribute {
        Attribute* next;
        uint8_t* data;
        int32_t size;
        int32_t capacity;
        uint32_t id;
    };
    Attribute* findAttribute(uint32_t id) const;
    void freeAttributes();

    Attribute* attributes_ = nullptr;
    // The gate of a listening view: one entry for each parameter the view
    // listens to, made when it registers, so that no change noted between
    // draws is lost. Entries live in blocks that only grow; the first is inline.
    class ForeignChanges final : public Halyard::ParameterChangeGate {
    public:
        explicit ForeignChanges(CView& view) : view_(view) {}
        ~ForeignChanges();
        ForeignChanges(const ForeignChanges&) = delete;
        ForeignChanges& operator=(const ForeignChanges&) = delete;
        bool takeChange(Halyard::IPluginParameter* parameter) override;
        void listening(Halyard::IPluginParameter* parameter, bool on) override;
        // GUI thread.
        void deliver();
        Halyard::ParameterChangeListener* listener = nullptr;
        // Off: the listener takes changes on any thread itself.
        bool enabled = true;

    private:
        struct Entry {
            std::atomic<Halyard::IPluginParameter*> parameter{nullptr};
            std::atomic<bool> pending{false};
        };
        struct Block {
            Entry entries[4];
            std::atomic<Block*> next{nullptr};
        };
        Entry* find(Halyard::IPluginParameter* parameter);

        CView& view_;
        Block first_;
    };
    std::atomic<bool> foreignMark_{false};
    std::atomic<std::thread::id> ownerThread_{std::this_thread::get_id()};
    ForeignChanges foreignChanges_{*this};

protected:
    CFrame* frame_ = nullptr;
    CView* parent_ = nullptr;
};

}  // namespace Velum
