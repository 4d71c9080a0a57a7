// The Bandwide band display: one box per band over a logarithmic frequency axis
// and a gain axis; the split lines drag sideways, each band's top edge up and down.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/bandwide/BandwideParameters.h"
#include "halyard/ParameterProperty.h"
#include "velum/CFontDesc.h"
#include "velum/CView.h"
#include "velum/VelumTypes.h"

namespace Bandwide {
class CFXBandwide;
}

namespace Velum {

using Halyard::ParameterProperty;

// Parameter values arrive on any thread and land in the Relaxed members, while the boxes and the
// drag state belong to the GUI thread. boxesStale_ is the handover between the two sides.
class CMBDisplay : public CView, public Halyard::ParameterChangeListener {
public:
    // Split i, counted from zero, parts bands i and i + 1, so there is one fewer than there are
    // bands.
    static constexpr int32_t kSplits = Bandwide::kBands - 1;
    // The mode also decides which axis dragAnchor_ is measured on: x for a split, y for a gain.
    enum DragMode : int32_t { kDragNone = -1, kDragSplit = 0, kDragGain = 1 };

    CMBDisplay(const CRect& size, Bandwide::CFXBandwide* effect);
    ~CMBDisplay() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    const char* getClassName() const override { return "CMBDisplay"; }

    // Any thread: stores the value and marks the boxes for the GUI thread.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    float frequencyToX(float hz) const;
    float xToFrequency(float x) const;
    float gainToY(float dB) const;

    // GUI thread: the boxes after the latest parameter values.
    const CRect& getBandRect(int32_t band);
    // The reference points into the cache, so its contents change with a later refresh.
    const CRect& getHandleRect(int32_t band);
    int32_t getBandCount() const { return bandCount_; }
    // Null outside a drag.
    ParameterProperty* getActiveParameter() const { return activeParameter_; }
    int32_t getDragMode() const { return dragMode_; }

    // The drawing, on any context with the drawing operations.
    template <class Context>
    void paint(Context& context, const bool* muted);

private:
    void computeBandRect(int32_t band);
    void refreshBoxes();
    void showReadout(ParameterProperty* parameter);
    void setCursor(int32_t type);
    // The pointer lies less than 4 px from split s (1-based).
    bool nearSplit(int32_t split, double x) const;

    // Not owned, and may be null. Then no parameters are looked up, and the bands are drawn as
    // unmuted.
    Bandwide::CFXBandwide* effect_;
    ParameterProperty* bandCountParameter_ = nullptr;
    // Entries can be null, so they are checked before use.
    ParameterProperty* splitParameters_[kSplits] = {};
    ParameterProperty* activeParameter_ = nullptr;
    ParameterProperty* gainParameters_[Bandwide::kBands] = {};
    // The loops copy this into a local first: another thread may change it midway, and the loop
    // bound and the test for the last band have to agree.
    Relaxed<int32_t> bandCount_{1};
    Relaxed<float> splits_[kSplits];
    // Up to date only after refreshBoxes, and only for the first bandCount_ entries.
    CRect bandRect_[Bandwide::kBands];
    Relaxed<float> gains_[Bandwide::kBands];
    // Four pixels tall and centred on the band's top edge; it serves both as the drawn handle and
    // as the hover target.
    CRect handleRect_[Bandwide::kBands];
    // Distance of the 0 dB line from the top edge, taken from the size given to the constructor.
    float halfHeight_;
    // gainToY divides by these limits, so maxGain_ must stay above zero and minGain_ below it.
    float maxGain_ = 24.0f;
    float minGain_ = -24.0f;
    int32_t dragMode_ = kDragNone;
    // The pointer position from which fine travel is scaled, in the same coordinates as the mouse
    // events.
    float dragAnchor_ = 0.0f;
    // The button and modifier state under which dragAnchor_ was taken; a different state during a
    // drag takes a new anchor.
    int32_t dragButtons_ = 0;
    // Starts true so that the constructor's refresh computes the first boxes even when no
    // parameter has reported a value.
    std::atomic<bool> boxesStale_{true};
};

namespace mbdisplay {
constexpr CColor kGridColor(161, 163, 193, 60);
constexpr CColor kLabelColor(193, 163, 161, 225);
constexpr CColor kSplitLineColor(250, 200, 60, 225);
constexpr CColor kMutedColor(0, 0, 0, 130);
constexpr CColor kBandColors[Bandwide::kBands] = {
    {194, 161, 161, 130}, {162, 194, 161, 130}, {194, 192, 161, 130}, {255, 255, 255, 130}};
struct GridMark {
    float value;
    const char* label;
};
// Marks must lie within 25 to 22050 Hz, since frequencyToX would clamp others onto an edge.
constexpr GridMark kFrequencyMarks[] = {{80, "80"},     {160, "160"},   {320, "320"},   {640, "640"},  {1200, "1200"},
                                        {2400, "2400"}, {4800, "4800"}, {9600, "9600"}, {18000, "18k"}};
constexpr GridMark kGainMarks[] = {{18, "+18"}, {12, "+12"},  {6, "+6"},   {0, "0"},
                                   {-6, "-6"},  {-12, "-12"}, {-18, "-18"}};
}  // namespace mbdisplay

// The muted array must not be null and needs an entry for each band drawn. The order sets the
// depth: grid first, then band bodies with their handles, and the split lines on top.
template <class Context>
void CMBDisplay::paint(Context& c, const bool* muted) {
    using namespace mbdisplay;
    refreshBoxes();
    const CRect& r = size_;
    c.setLineWidth(0.5);
    c.setFrameColor(kGridColor);
    c.setFont(getDefaultFontDesc(), 8.0, 0);
    c.setFontColor(kLabelColor);
    for (const GridMark& m : kFrequencyMarks) {
        // Truncating and then adding half a pixel puts the line on a pixel centre, so a thin line
        // does not straddle two columns.
        const double x = std::trunc(frequencyToX(m.value));
        c.drawLine(x + 0.5, r.top, x + 0.5, r.bottom - 10);
        c.drawString(m.label, CRect(x - 10, r.bottom - 10, x + 10, r.bottom - 1), true, 1);
    }
    for (const GridMark& m : kGainMarks) {
        c.setLineWidth(m.value == 0 ? 1.0 : 0.5);
        const double y = std::trunc(gainToY(m.value));
        c.drawLine(r.left + 15, y + 0.5, r.right, y + 0.5);
        c.drawString(m.label, CRect(r.left + 1, y - 4, r.left + 14, y + 4), true, 1);
    }
    const int32_t bands = bandCount_;
    for (int32_t k = 0; k < bands; ++k) {
        CColor p;
        // The muted colour is black, so muting darkens the column. Only the premultiplied channels
        // are kept; the alphas are replaced, 100 for the body and 255 for the handle.
        premultiplyColor(p, muted[k] ? kMutedColor : kBandColors[k]);
        const CRect& b = bandRect_[k];
        c.setFillColor(CColor(p.red, p.green, p.blue, 100));
        c.drawRect(onPixelCentres(b), kDrawFilled);
        c.setFillColor(CColor(p.red, p.green, p.blue, 255));
        c.drawEllipse(handleRect_[k], kDrawFilled);
    }
    c.setLineWidth(0.6);
    c.setFrameColor(kSplitLineColor);
    for (int32_t k = 0; k < bands; ++k) {
        // Lines follow the right edge of each band, so the last one falls on the view's own border
        // rather than on a split.
        const double x = std::trunc(bandRect_[k].right) + 0.5;
        c.drawLine(x, r.top, x, r.bottom);
    }
}

}  // namespace Velum
