// Output-limiter section of the system page: the release dial and a gain-reduction
// bar that grows from the right edge. The gain arrives on the audio thread.
#pragma once
#include <atomic>

#include "velum/CView.h"
#include "velum/Velum_AnimKnob.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CLimiterView : public CView {
public:
    // The release dial: no film strip, a value ring instead.
    class CCircDial : public Velum_AnimKnob {
    public:
        CCircDial(const CRect& rect, Halyard::ParameterProperty* parameter);
        void draw(CDrawContext* context) override;
    };

    CLimiterView(const CRect& rect, Halyard::ParameterProperty* releaseParameter);
    ~CLimiterView() override;
    CLimiterView(const CLimiterView&) = delete;
    CLimiterView& operator=(const CLimiterView&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setFrame(CFrame* frame) override;

    // Audio thread: the displayed linear gain, then a dirty mark for the next idle tick.
    float getGain() const { return gain_.load(std::memory_order_relaxed); }
    void setGain(float gain);
    // GUI thread, at idle: turns a mark left by setGain into a dirty rectangle.
    bool applyPendingDirty();

    // Width of the bar's fill for a gain over a span of pixels (full at 24 dB).
    static float reductionWidth(float gain, float span);

    CCircDial* getDial() const { return dial_; }
    const CRect& getBarRect() const { return barRect_; }

private:
    using MouseHandler = CMouseEventResult (CView::*)(CPoint&, const CMouseButtons&);
    // The dial's handling, then a redraw; not handled without a dial.
    CMouseEventResult passToDial(MouseHandler handler, CPoint& where, const CMouseButtons& buttons);

    std::atomic<float> gain_{1.0f};
    std::atomic<bool> dirtyPending_{false};
    CRect titleRect_;
    CRect releaseTextRect_;
    CRect barRect_;
    CCircDial* dial_ = nullptr;
};

}  // namespace Velum
