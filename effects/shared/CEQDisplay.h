// The interactive equaliser view: over a live analyser and a frequency/dB grid, the
// response of up to four parameter-driven bands, each with a handle to drag (frequency
// and gain) and a ring to drag or turn (Q). Every change is reported as an edit gesture.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/shared/EQDisplayGeometry.h"
#include "effects/shared/Velum_EQPlot.h"
#include "velum/CControl.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

class CBitmap;
class CFXBlurwarpFFTRenderer;

class CEQDisplay : public CControl {
public:
    static constexpr int32_t kMaxBands = 4;
    static constexpr int32_t kRecordBands = 10;

    class CInfo : public Velum_ObjectConstructorInfoBase {
    public:
        // A display without analyser parameter, also stored in createdObject.
        CView* createObject() override;

        // The display's rectangle is the base record's size.
        ParameterProperty* switchParameter = nullptr;
        int32_t bandCount = 0;  // held within 0..4
        EQDisplayBand bands[kRecordBands];
    };

    enum HoverMode : int32_t { kHoverNone = 0, kHoverRing = 1, kHoverHandle = 2 };
    enum DragMode : int32_t { kDragHandle = 0, kDragRing = 1 };

    // analyserParameter is the split frequency the analyser follows, or null.
    CEQDisplay(const CInfo& info, ParameterProperty* analyserParameter);
    CEQDisplay(const CEQDisplay& other);
    ~CEQDisplay() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    using CControl::onWheel;
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    // A copy with its own analyser and an empty grid; it listens to nothing.
    CView* newCopy() const override;
    const char* getClassName() const override { return "CEQDisplay"; }
    using CControl::beginEdit;
    // The frame's begin edit, without taking the focus.
    void beginEdit(ParameterProperty* parameter) override;
    // Any thread: stores the value and marks the display; the plotters take it at the next draw.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Resizes the per-band lists only (held within 0..4).
    virtual void setBandCount(int32_t n);

    // Audio thread: hands a block to the analyser. channels points to two channel pointers.
    void pushAnalyserSamples(const float* const* channels, int32_t frames);

    CFXBlurwarpFFTRenderer* getAnalyser() const { return analyser_; }
    const CRect& getPlotRect() const { return plotRect_; }
    const CRect& getAnalyserRect() const { return analyserRect_; }
    int32_t getBandCount() const { return bandCount_; }
    const EQDisplayBand& getBandEntry(int32_t band) const { return bands_[band]; }
    const CRect& getHandleRect(int32_t band) const { return handleRects_[size_t(band)]; }
    const CRect& getLabelRect(int32_t band) const { return labelRects_[size_t(band)]; }
    int32_t getHoveredBand() const { return hoveredBand_; }
    int32_t getHoverMode() const { return hoverMode_; }
    int32_t getDraggedBand() const { return draggedBand_; }
    bool getSwitchState() const { return switchState_.load(std::memory_order_relaxed); }
    const Velum_EQPlot& getSetPlot() const { return setPlot_; }
    const Velum_EQPlot& getModulatedPlot() const { return modulatedPlot_; }
    CBitmap* getGridBitmap() const { return gridBitmap_; }
    // Centre of a band's handle for a frequency and gain.
    CPoint handleCentre(float hz, float dB) const;

private:
    void initPlot(Velum_EQPlot& plot);
    void makeAnalyser(ParameterProperty* analyserParameter);
    void applyBandValues();
    void rebuildGrid();
    void updateHover(const CPoint& where, const CMouseButtons& buttons);
    CMouseEventResult moveTo(const CPoint& where, const CMouseButtons& buttons);
    bool handleHit(int32_t band, const CPoint& where) const;
    bool ringHit(int32_t band, const CPoint& where) const;
    void performEditFor(ParameterProperty* parameter);
    void endActiveEdits();

    CRect plotRect_;
    ParameterProperty* active_ = nullptr;
    ParameterProperty* secondActive_ = nullptr;
    EQDisplayBand bands_[kMaxBands];
    int32_t bandCount_ = 0;
    std::vector<CRect> labelRects_;
    std::vector<CRect> handleRects_;
    EQBandValues values_[kMaxBands];
    std::atomic<bool> valuesChanged_{true};
    int32_t dragMode_ = kDragHandle;
    char readoutText_[96] = {};
    CBitmap* gridBitmap_;
    bool gridDirty_ = true;
    float pressQ_ = 0.0f;
    int32_t draggedBand_ = -1;
    CPoint grabOffset_;
    CPoint pressPoint_;
    CPoint lastPoint_;
    int32_t hoveredHandle_ = -1;  // the band whose handle the read-out follows
    ParameterProperty* readoutParameters_[3] = {};
    Velum_EQPlot setPlot_;
    Velum_EQPlot modulatedPlot_;
    int32_t hoverMode_ = kHoverNone;
    int32_t hoveredBand_ = -1;
    ParameterProperty* switchParameter_;
    std::atomic<bool> switchState_{true};
    CFXBlurwarpFFTRenderer* analyser_ = nullptr;
    CRect analyserRect_;
};

}  // namespace Velum
