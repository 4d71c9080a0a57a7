// What the equaliser views share: over an analyser and a frequency/dB grid, the
// response of parameter-driven bands (the set values and the modulated ones), each
// with a handle to drag (frequency and gain) and a ring to drag or turn (Q), an
// on/off switch parameter and a read-out of the hovered values. Parameter values
// are stored on any thread and handed to the curves on the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/shared/EQDisplayGeometry.h"
#include "effects/shared/Velum_EQPlot.h"
#include "velum/CControl.h"

namespace Velum {

class CBitmap;
class CFFTRenderer;

class CEQBandDisplay : public CControl {
public:
    static constexpr int32_t kBandCapacity = 4;

    enum HoverMode : int32_t { kHoverNone = 0, kHoverRing = 1, kHoverHandle = 2 };
    enum DragMode : int32_t { kDragHandle = 0, kDragRing = 1 };

    ~CEQBandDisplay() override;

    // Analyser, grid, then clipped to the plot the foreground.
    void draw(CDrawContext* context) override;
    // The grid (made on first use) onto the plot rectangle.
    void drawBackground(CDrawContext* context);
    // Both curves, the handles and the hovered band's values; leaves the display dirty.
    void drawForeground(CDrawContext* context);
    using CControl::onWheel;
    // Over a band's ring, turns its Q as one edit.
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    // The class's own name (getClassName) or a base's.
    bool isTypeOf(const char* className) const override;
    using CControl::beginEdit;
    // Only the frame's begin edit: the display does not take the focus.
    void beginEdit(ParameterProperty* parameter) override;
    // Any thread: stores the value and marks the display; the curves take it when drawn.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Resizes the per-band lists only (held within 0 and the display's most bands).
    virtual void setBandCount(int32_t n);

    const CRect& getPlotRect() const { return plotRect_; }
    const CRect& getAnalyserRect() const { return analyserRect_; }
    int32_t getBandCount() const { return bandCount_; }
    const EQDisplayBand& getBandEntry(int32_t band) const { return bands_[band]; }
    const CRect& getHandleRect(int32_t band) const { return handleRects_[size_t(band)]; }
    const CRect& getLabelRect(int32_t band) const { return labelRects_[size_t(band)]; }
    int32_t getHoveredBand() const { return hoveredBand_; }
    int32_t getHoverMode() const { return hoverMode_; }
    int32_t getDraggedBand() const { return draggedBand_; }
    int32_t getDragMode() const { return dragMode_; }
    bool getSwitchState() const { return switchState_.load(std::memory_order_relaxed); }
    const Velum_EQPlot& getSetPlot() const { return setPlot_; }
    const Velum_EQPlot& getModulatedPlot() const { return modulatedPlot_; }
    CBitmap* getGridBitmap() const { return gridBitmap_; }
    const char* getReadoutText() const { return readoutText_; }
    // Centre of a band's handle for a frequency and gain.
    CPoint handleCentre(float hz, float dB) const { return eqHandleCentre(plotRect_, hz, dB); }

protected:
    // The first maxBands of bands (up to bandCount) and the switch; switchState
    // holds while there is no switch parameter. Not yet listening: a change can
    // reach the display on another thread as soon as it listens, so the most
    // derived constructor calls listen once the display is whole.
    CEQBandDisplay(const CRect& size, int32_t maxBands, const EQDisplayBand* bands, int32_t bandCount,
                   ParameterProperty* switchParameter, bool switchState);
    // Same bands, values and curves with a grid of its own; no analyser, and it
    // listens to nothing.
    CEQBandDisplay(const CEQBandDisplay& other);

    // The set curve's fill before it is drawn.
    virtual void fillSetPlot(CDrawContext* context) = 0;
    // Whether a wheel turn over a ring applies, besides the mouse being enabled.
    virtual bool takesWheel() const { return true; }

    void listen(bool notifyNow);
    void applyBandValues();
    // The handles and labels where the bands' values put them.
    void layoutHandles();
    // With no button held: the band, part and parameters under where; then the
    // read-out of the parameters a drag would change.
    void updateHover(const CPoint& where, const CMouseButtons& buttons);
    void performEditFor(ParameterProperty* parameter);

    CRect plotRect_;
    CRect analyserRect_;
    int32_t maxBands_;
    EQDisplayBand bands_[kBandCapacity];
    int32_t bandCount_ = 0;
    std::vector<CRect> handleRects_;
    std::vector<CRect> labelRects_;
    EQBandValues values_[kBandCapacity];
    std::atomic<bool> valuesChanged_{true};
    Velum_EQPlot setPlot_;
    Velum_EQPlot modulatedPlot_;
    // Made by the display; the base deletes it.
    CFFTRenderer* analyser_ = nullptr;
    CBitmap* gridBitmap_;
    bool gridDirty_ = true;
    ParameterProperty* switchParameter_;
    std::atomic<bool> switchState_;

    // The parameters a press would edit, and the hovered band's shown beside it.
    ParameterProperty* active_ = nullptr;
    ParameterProperty* secondActive_ = nullptr;
    int32_t hoveredBand_ = -1;
    int32_t hoverMode_ = kHoverNone;
    int32_t infoBand_ = -1;
    ParameterProperty* infoParameters_[3] = {};
    char readoutText_[96] = {};

    int32_t draggedBand_ = -1;
    int32_t dragMode_ = kDragHandle;
    CPoint pressPoint_;
    CPoint grabOffset_;
    CPoint lastPoint_;
};

}  // namespace Velum
