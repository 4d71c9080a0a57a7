/*
 * Builds the effect's view: knobs and buttons on the effect's parameters, two dials on the
 * editor's own zoom properties, and two displays. A turned zoom dial comes back through
 * parameterChanged, which converts its value and hands it to the processing display. Audio takes
 * another path, with pushDisplaySamples passing blocks straight to the displays. Both paths rely
 * on the display pointers, which the constructor sets and the destructor clears.
 */
#include "effects/sibilcut/CFXSibilcutEditor.h"

#include <cstring>

#include "effects/sibilcut/CDetectionDisplay.h"
#include "effects/sibilcut/CFXSibilcut.h"
#include "effects/sibilcut/CProcessingDisplay.h"
#include "effects/shared/EditorControls.h"
#include "velum/CBitmap.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_MiniDial.h"

namespace Sibilcut {

using Velum::CBitmap;
using Velum::CRect;

CBitmap* gOnOffButtonImage = nullptr;
CBitmap* gDialFilmstripImage = nullptr;
CBitmap* gMiniDialImage = nullptr;

namespace {
constexpr int32_t kDialFrames = 128;
constexpr int32_t kMiniDialFrames = 65;
constexpr double kButtonWidth = 32.0;
constexpr double kButtonHeight = 29.0;
constexpr int32_t kProcessingDivider = 105;

// Acquiring and releasing both walk this one table, so an image added here is loaded and let go in
// step.
constexpr Velum::SharedImageSlot kImages[] = {
    {&gOnOffButtonImage, "OnOff_Button.png"},
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gMiniDialImage, "MiniDial.png"},
};

struct BottomKnob {
    int32_t parameter, knobX, textX;
};
// Knobs stand 72 pixels apart and each text starts 9 pixels left of its knob, as 287 and 278 in
// the first row.
constexpr BottomKnob kBottomRow[] = {
    {kThreshold, 287, 278}, {kRange, 359, 350}, {kProcessWidth, 431, 422}, {kSpeed, 503, 494}};
constexpr int32_t kBottomKnobY = 326;
constexpr int32_t kBottomTextY = 378;

const CRect kDetectionRect(139, 125, 559, 164);
const CRect kProcessingRect(139, 178, 559, 317);

// The time window in ms for zoom-X, the vertical zoom for zoom-Y.
float timeWindowOf(float zoom) { return (1.0f - zoom) * 7900.0f + 100.0f; }
// A zoom of 0 gives 1 and a zoom of 1 gives 1000. The result must not reach 0, because the
// processing display divides by it while a threshold line is dragged.
float verticalZoomOf(float zoom) { return zoom * 999.0f + 1.0f; }
}  // namespace

// The images come first because the controls take the bitmap pointers as they are built. The zoom
// listeners are attached once processing_ exists, since parameterChanged drops a change that
// arrives without it.
CFXSibilcutEditor::CFXSibilcutEditor(CFXSibilcut* effect) : CEffectEditor(effect), sibilcut_(effect) {
    Velum::acquireSharedImages(kImages);

    addStripKnob(285, 91, parameter(kDetectionGain), false, gMiniDialImage, kMiniDialFrames);
    addFrequencyKnob(323, 88, 350, 91, parameter(kLowFrequency), 0, false);
    addFrequencyKnob(419, 88, 446, 91, parameter(kHighFrequency), 0, false);
    detection_ = new CDetectionDisplay(kDetectionRect, sibilcut_);
    addView(detection_);
    addSoloButton(525, 84, parameter(kDetectionSolo));
    processing_ = new CProcessingDisplay(kProcessingRect, sibilcut_);
    // Counted from the display's left edge: 139 + 105 centres the 30 pixel meter near x = 244,
    // from 229.5 to 259.5.
    processing_->setDividerPosition(kProcessingDivider);
    addView(processing_);
    for (const BottomKnob& k : kBottomRow)
        addParameterKnob(k.knobX, kBottomKnobY, k.textX, kBottomTextY, parameter(k.parameter), false, false);
    addSoloButton(251, 332, parameter(kProcessingSolo));

    Velum::setUpEditorParameter(zoomX_, kZoomXCode, "ZM_X", "Zoom Scope X", -10.0f, 0.85f);
    addZoomDial(430, 178, zoomX_, "Zoom X");
    zoomX_.addListener(this, true);
    Velum::setUpEditorParameter(zoomY_, kZoomYCode, "ZM_Y", "Zoom Scope Y", 100.0f, 0.0f);
    addZoomDial(488, 178, zoomY_, "Zoom Y");
    zoomY_.addListener(this, true);
}

// The listeners go first, then the views, while the zoom properties and the shared images they use
// still exist. The images are released last.
CFXSibilcutEditor::~CFXSibilcutEditor() {
    zoomX_.removeListener(this);
    zoomY_.removeListener(this);
    removeAll(true);
    detection_ = nullptr;
    processing_ = nullptr;
    Velum::releaseSharedImages(kImages);
}

void CFXSibilcutEditor::addFrequencyKnob(int32_t knobX, int32_t knobY, int32_t textX, int32_t textY,
                                         Halyard::ParameterProperty* p, int32_t tag, bool beatTime, CView** knob) {
    CView* made =
        addFilmstripKnob(knobX, knobY, textX, textY, p, false, beatTime, gDialFilmstripImage, kDialFrames, true);
    // A tag of 0 means the knob keeps the tag it was made with.
    if (made && tag != 0)
        if (auto* control = dynamic_cast<Velum::CControl*>(made)) control->setTag(tag);
    if (knob) *knob = made;
}

void CFXSibilcutEditor::addSoloButton(double x, double y, Halyard::ParameterProperty* p) {
    if (!p) return;
    addView(Velum::newOnOffButton(CRect(x, y, x + kButtonWidth, y + kButtonHeight), p, gOnOffButtonImage));
}

void CFXSibilcutEditor::addZoomDial(double x, double y, Halyard::ParameterProperty& property, const char* caption) {
    Velum::Velum_MiniDial* dial = Velum::newZoomDial(CRect(x, y, x + 60.0, y + 20.0), property, caption,
                                                     property.parameterCode, Velum::CColor(161, 163, 193, 130));
    dial->setVisible(true);
    addView(dial);
}

void CFXSibilcutEditor::parameterChanged(Halyard::IPluginParameter* p) {
    if (!processing_) return;
    // The source is told by address, not by code. A zoom of 0.85 gives a window of 0.15 * 7900 +
    // 100 = 1285 ms.
    if (p == &zoomX_) processing_->setTimeWindow(timeWindowOf(zoomX_.getValue()));
    if (p == &zoomY_) processing_->setVerticalZoom(verticalZoomOf(zoomY_.getValue()));
}

void CFXSibilcutEditor::pushDisplaySamples(const StereoBuffers& in, const StereoBuffers& out, float* const* detection,
                                           const float* gainTrace, int32_t frames) {
    if (detection_ && detection) detection_->pushSamples(detection, frames);
    if (!processing_) return;
    const bool solo = sibilcut_ && sibilcut_->isDetectionSolo();
    const float* channels[2] = {solo ? out.left : in.left, solo ? out.right : in.right};
    processing_->pushSamples(channels, gainTrace, frames);
}

void CFXSibilcutEditor::requestRedraw() {
    if (processing_) processing_->requestRedraw();
}

}  // namespace Sibilcut
