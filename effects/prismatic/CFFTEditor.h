// The panel in which one of the four curves is edited: the top strip, a
// horizontally zoomable scroll view holding the analyser with its grid under
// the eight curve editors (a free-hand and a node editor per curve), and a
// frame line around the plot.
#pragma once
#include <memory>

#include "CORE/CoreThreads.h"
#include "effects/prismatic/CDisplayTopMenu.h"
#include "effects/prismatic/ICurveEditHost.h"
#include "velum/CScrollView.h"
#include "velum/CViewContainer.h"

namespace Velum {
class COptionMenu;
}

namespace Prismatic {

class CFFTEdit_Free;

// The message after a state load changed the curves' edit modes.
extern const char kNotifyEditModeChanged[];

class CFFTBackgroundDraw : public Velum::CView {
public:
    static constexpr int kBufferMargin = 20;

    CFFTBackgroundDraw(const Velum::CRect& size, ICurveEditHost* effect);
    ~CFFTBackgroundDraw() override;

    void draw(Velum::CDrawContext* context) override;
    void setViewSize(const Velum::CRect& rect, bool invalidate = true) override;
    void parentSizeChanged() override;

    // Reallocates the buffers to size + 20 zeroed entries when the size differs
    // (the caller holds the lock); true when it did.
    bool setFFTSize(int size);
    int getFFTSize() const { return fftSize_; }
    // Folds the effect's latest processed spectrum into the smoothed magnitudes
    // unless another thread holds the lock.
    void update();

    CCriticalSection& getLock() { return lock_; }
    int getCapacity() const { return capacity_; }
    float* getSpectrum(int channel) const { return spectra_[channel].get(); }
    float* getMagnitudes() const { return magnitudes_.get(); }
    float getScrollPosition() const { return scrollPosition_; }

private:
    CCriticalSection lock_;
    ICurveEditHost* effect_;
    int fftSize_ = 0;
    Velum::CRect plot_;
    std::unique_ptr<float[]> spectra_[2];  // (real, imaginary) pairs
    std::unique_ptr<float[]> magnitudes_;
    int capacity_ = 0;
    float scrollPosition_ = 0.0f;
};

class CZoomScrollView : public Velum::CScrollView {
public:
    static constexpr float kMinZoom = 0.01f;

    CZoomScrollView(const Velum::CRect& size, const Velum::CRect& containerSize, Velum::CFrame* frame, int32_t style,
                    double scrollbarWidth);

    void drawRect(Velum::CDrawContext* context, const Velum::CRect& updateRect) override;
    using CScrollView::onWheel;
    bool onWheel(const Velum::CPoint& where, const Velum::CMouseWheelAxis& axis, const float& distance,
                 const Velum::CMouseButtons& buttons) override;
    // Into the content.
    bool addView(Velum::CView* view) override;
    void setContainerSize(const Velum::CRect& rect, bool keepVisibleArea = false) override;

    // The content container; created once, the one child of the scroll container.
    void setContent(Velum::CViewContainer* content, double baseWidth);
    Velum::CViewContainer* getContent() const { return content_; }
    float getZoom() const { return zoom_; }

private:
    float zoom_ = 1.0f;
    Velum::CViewContainer* content_ = nullptr;
    float baseWidth_ = 0.0f;
};

class CFFTEditor : public Velum::CViewContainer,
                   public Velum::IScrollViewScrollbarDrawer,
                   public Velum::CControlListener,
                   public ICurveEditorPanel {
public:
    CFFTEditor(const Velum::CRect& size, ICurveEditHost* effect, Velum::CFrame* frame);

    // 0..3 shows that curve's editor; 4 or more hides the panel.
    void setActiveFFT(int index);
    // Takes the effect's FFT size (256 without an effect).
    void setFFTSize();
    void updateAnalyser();

    void applyEditorVisibility() override;
    void refreshActiveCurve() override;

    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    void setVisible(bool visible) override;
    void drawBackgroundRect(Velum::CDrawContext* context, const Velum::CRect& rect) override;
    void drawBarBackground(Velum::CDrawContext* context, const Velum::CRect& rect, int32_t direction,
                           Velum::CScrollViewScrollbar* bar) override;
    void drawBarHandle(Velum::CDrawContext* context, const Velum::CRect& rect, int32_t direction,
                       Velum::CScrollViewScrollbar* bar) override;
    void valueChanged(Velum::CControl*) override {}

    CZoomScrollView* getScrollView() const { return scrollView_; }
    CFFTBackgroundDraw* getAnalyser() const { return background_; }
    CDisplayTopMenu* getTopMenu() const { return topMenu_; }
    // Curve k's free-hand editor is 2k, its node editor 2k + 1.
    CFFTEdit_Free* getCurveEditor(int index) const { return editors_[index]; }
    int getActiveIndex() const { return active_; }
    const Velum::CRect& getPlotFrame() const { return plotFrame_; }

private:
    CZoomScrollView* scrollView_ = nullptr;
    CFFTEdit_Free* editors_[2 * kCurveCount] = {};
    CFFTBackgroundDraw* background_ = nullptr;
    ICurveEditHost* effect_;
    Velum::CRect plotFrame_;
    CDisplayTopMenu* topMenu_ = nullptr;
    CurveEditState* state_ = nullptr;
    int active_ = 0;
};

}  // namespace Prismatic
