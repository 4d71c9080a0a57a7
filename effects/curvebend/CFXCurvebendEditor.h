// The Curvebend editor view: the display with the curves, scope and most
// controls, the Mix and Filter knobs and the filter position button; and
// the system page's row of oversampling boxes.
#pragma once
#include <atomic>
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"

namespace Curvebend {
class CFXCurvebend;
// "OnOff_Button.png", states 29 pixels high, shared by the editors of every instance.
extern Velum::CBitmap* gOnOffButtonImage;
}  // namespace Curvebend

namespace Velum {

class CFXCurvebendDisplay;

class CFXCurvebendEditor : public Velum::CEffectEditor<CFXCurvebendEditor> {
public:
    static constexpr const char* kClassName = "CFXCurvebendEditor";
    static constexpr double kWidth = 700.0;

    explicit CFXCurvebendEditor(Curvebend::CFXCurvebend* effect);
    ~CFXCurvebendEditor() override;

    // A new editor of the same effect with views of its own.
    CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    CView* createAdditionalSysPageView(int32_t index) override;
    void idle() override;
    // Each opening shows the curves and the link as the effect has them.
    void editorOpened() override;

    // After a chunk or default preset: the curve views read the curves anew and
    // the layout follows "LinkCurves" without a run. From another thread it
    // waits for the next idle.
    void refreshDisplay();
    // Audio thread, after each processed block while open: the scope redraws.
    void refreshScope();

    Curvebend::CFXCurvebend* getCurvebend() const { return curvebend_; }
    CFXCurvebendDisplay* getDisplay() const { return display_; }

private:
    void applyRefresh();

    Curvebend::CFXCurvebend* curvebend_;
    CFXCurvebendDisplay* display_ = nullptr;
    std::atomic<bool> refreshPending_{false};
};

// Five boxes "1x" .. "16x" that choose the oversampling factor.
class CAdditionalSystemPageView : public CView {
public:
    static constexpr int32_t kBoxCount = 5;

    CAdditionalSystemPageView(const CRect& size, Curvebend::CFXCurvebend* effect);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    const char* getClassName() const override { return "CAdditionalSystemPageView"; }

    const CRect& getBox(int32_t k) const { return boxes_[k]; }

private:
    // The first box containing where, -1 for none.
    int32_t boxAt(const CPoint& where) const;

    Halyard::ParameterProperty* oversampling_;
    CRect boxes_[kBoxCount];
    CRect label_;
};

}  // namespace Velum
