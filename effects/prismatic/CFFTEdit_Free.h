// The free-hand editor of one curve: dragging paints the gain of every bin
// under the pointer's path at the level of its height; under the editable curve
// it draws the curve the effect applies.
#pragma once
#include <memory>

#include "CORE/CoreThreads.h"
#include "effects/prismatic/ICurveEditHost.h"
#include "velum/CView.h"

namespace Velum {
class CDrawContext;
}

namespace Prismatic {

class CFFTEdit_Free : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int kDisplaySize = 16384;
    static constexpr int kBufferMargin = 20;

    CFFTEdit_Free(const Velum::CRect& rect, ICurveEditHost* effect, int curveIndex);
    ~CFFTEdit_Free() override;

    virtual void setFFTSize(int size);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    void setViewSize(const Velum::CRect& rect, bool invalidate = true) override;
    void parentSizeChanged() override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // One painting step from the last point to this one.
    void paintTo(const Velum::CPoint& where, const Velum::CMouseButtons& buttons);
    // Re-reads the curve and the applied curve from the effect.
    void readCurve();

    int getFFTSize() const { return fftSize_; }
    int getCurveIndex() const { return curve_; }
    const float* getCurveBuffer() const { return curveBuffer_.get(); }
    int getCurveCapacity() const { return curveCapacity_; }
    const float* getDisplayBuffer() const { return displayBuffer_.get(); }
    const Velum::CRect& getPlotRect() const { return plot_; }

protected:
    enum CurveKind { kAppliedCurve, kEditableCurve };
    void drawCurve(Velum::CDrawContext* context, const float* data, CurveKind kind);
    // The read-out of a frequency and level, when attached to a frame.
    void showSetting(float hz, float db);
    // The frequency at x over the view's width, x held within it.
    float frequencyUnder(double x) const;

    ICurveEditHost* effect_;
    Velum::CRect plot_;
    int fftSize_ = -1;
    int curve_;
    CCriticalSection lock_;
    std::unique_ptr<float[]> curveBuffer_;
    int curveCapacity_ = 0;
    std::unique_ptr<float[]> displayBuffer_;
    std::unique_ptr<float[]> resampled_;  // the applied curve on the display's bins, before the sweep
    bool drawing_ = false;
    Velum::CPoint lastPoint_;
    Velum::CPoint lineStart_;
    bool straightLine_ = false;
    Velum::CPoint pointer_;
    Halyard::ParameterProperty* parameters_[kCurveParameterRows] = {};

private:
    void paintColumn(int column, float gain);
    float gainAt(double y, const Velum::CMouseButtons& buttons) const;
};

}  // namespace Prismatic
