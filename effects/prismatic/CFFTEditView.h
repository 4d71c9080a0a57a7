// The node editor of one curve: each node of the curve's node EQ is a round
// handle; its centre drags frequency and gain, its ring the width; a
// double-click adds or removes a node, a right-click opens the node menu.
#pragma once
#include "effects/prismatic/CFFTEdit_Free.h"
#include "effects/prismatic/CNodeEQCurve.h"

namespace Prismatic {

class CFFTEditView : public CFFTEdit_Free {
public:
    enum HitPart : int32_t { kHitNone = 0, kHitRing = 1, kHitCentre = 2 };
    static constexpr int32_t kDeleteTag = 0x44454C45;  // 'DELE'

    CFFTEditView(const Velum::CRect& rect, ICurveEditHost* effect, int curveIndex);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // The node whose handle holds the point (parent coordinates), -1 when none.
    int hitTestNode(const Velum::CPoint& where, int32_t* part) const;
    // Places a handle per node of the list.
    void updateNodeRects();

    int getHandleCount() const { return handleCount_; }
    const Velum::CRect& getHandleRect(int node) const { return handles_[node]; }
    int getActiveNode() const { return activeNode_; }
    int getHoveredNode() const { return hoveredNode_; }
    int32_t getHitPart() const { return hitPart_; }

private:
    void showNodeMenu(int node);

    CNodeEQCurve* nodes_;
    int handleCount_ = 0;
    Velum::CRect handles_[CNodeEQCurve::kMaxNodes];
    Velum::CRect handleSize_{0, 0, 17, 17};
    int activeNode_ = -1;
    int hoveredNode_ = -1;
    int32_t hitPart_ = kHitNone;
    int32_t innerInset_ = 3;
    EQNode* dragNode_ = nullptr;
    float dragWidth_ = 0.0f;
    Velum::CPoint dragOffset_;
    Velum::CPoint pressPoint_;
};

}  // namespace Prismatic
