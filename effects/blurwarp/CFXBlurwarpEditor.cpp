/*
 * Builds the effect's view from fixed coordinate tables and keeps it in step with the split
 * frequency and the audio. The constructor acquires the shared images, then creates the views, and
 * stores each band's views in slots so that parameterChanged can enable or disable them as a
 * group. Audio reaches the EQ display through pushAnalyserSamples, which leaves a pending mark;
 * idle picks the mark up on the GUI thread and asks for a repaint. The destructor undoes the
 * constructor's steps in reverse.
 */
#include "effects/blurwarp/CFXBlurwarpEditor.h"

#include <cstring>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "effects/blurwarp/CFXBlurwarpControls.h"
#include "effects/shared/CEQDisplay.h"
#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "velum/CBitmap.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace Blurwarp {

using Velum::CBitmap;
using Velum::CPoint;
using Velum::CRect;

// Null until the first acquireSharedImages call fills them through the addresses in kImages.
CBitmap* gDialFilmstripImage = nullptr;
CBitmap* gButtonPrePostImage = nullptr;
CBitmap* gButtonSoloImage = nullptr;

namespace {
constexpr int32_t kDialFrames = 128;
// The plain dial strip has its own frame count; addKnob must pair each strip with the matching one
// or the knob would show the wrong frame.
constexpr int32_t kNormalDialFrames = 65;
constexpr int32_t kButtonImageHeight = 18;
constexpr float kFadeSpeed = 1.0f;

constexpr Velum::SharedImageSlot kImages[] = {
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gButtonPrePostImage, "ButtonPrePost.png"},
    {&gButtonSoloImage, "ButtonSolo.png"},
};

// Where one band's controls sit.
struct BandLayout {
    int32_t transpose, fine, solo, volume;  // parameter rows
    CPoint transposeKnob, transposeText, fineKnob, volumeKnob;
    CRect soloButton;
};
const BandLayout kBandLayouts[2] = {
    {kLowerTranspose,
     kLowerFine,
     kLowerSolo,
     kLowerVolume,
     {213, 82},
     {144, 96},
     {261, 93},
     {141, 135},
     {203, 138, 232, 156}},
    {kUpperTranspose,
     kUpperFine,
     kUpperSolo,
     kUpperVolume,
     {442, 82},
     {493, 96},
     {416, 93},
     {535, 135},
     {465, 138, 494, 156}},
};

struct BottomKnob {
    int32_t parameter, knobX, textX;
};
constexpr BottomKnob kBottomRow[] = {
    {kFFTSize, 179, 170},       {kFFTOversample, 249, 240}, {kVibratoRate, 328, 319},
    {kVibratoAmount, 398, 389}, {kMix, 476, 467},
};
constexpr int32_t kBottomKnobY = 331;
constexpr int32_t kBottomTextY = 383;

const CRect kDisplayRect(135.5, 160.5, 563.5, 325.5);
}  // namespace

CFXBlurwarpEditor::CFXBlurwarpEditor(CFXBlurwarp* effect) : CEffectEditor(effect), blurwarp_(effect) {
    // Must come before any view is made, because the views take the image pointers as they are at
    // that moment.
    Velum::acquireSharedImages(kImages);

    splitParameter_ = parameter(kSplitFrequency);
    if (splitParameter_) splitParameter_->addListener(this, true);
    addKnob(nullptr, nullptr, 322, 102, 319, 129, splitParameter_, false, false, true, true);
    if (Halyard::ParameterProperty* mode = parameter(kSplitMode))
        addView(new Velum::Velum_ActionButton(CRect(348, 104, 377, 122), mode, gButtonPrePostImage, kButtonImageHeight,
                                              true, kFadeSpeed));
    for (int32_t b = 0; b < 2; ++b) {
        const BandLayout& l = kBandLayouts[b];
        // A slot stays null when its parameter is missing or the band has no view for it, so
        // readers of these arrays test for null.
        CView** views = b == 0 ? lowerViews_ : upperViews_;
        addKnob(&views[kTransposeKnob], &views[kTransposeText], int32_t(l.transposeKnob.x), int32_t(l.transposeKnob.y),
                int32_t(l.transposeText.x), int32_t(l.transposeText.y), parameter(l.transpose), false, false, false,
                true);
        addKnob(&views[kFineKnob], nullptr, int32_t(l.fineKnob.x), int32_t(l.fineKnob.y), 0, 0, parameter(l.fine), true,
                false, true, false);
        addKnob(&views[kVolumeKnob], nullptr, int32_t(l.volumeKnob.x), int32_t(l.volumeKnob.y), 0, 0,
                parameter(l.volume), true, false, true, false);
        if (Halyard::ParameterProperty* solo = parameter(l.solo)) {
            views[kSoloButton] = new CFXBlurwarpActionButton(l.soloButton, solo, gButtonSoloImage, kButtonImageHeight,
                                                             true, kFadeSpeed, CPoint(1, 2));
            addView(views[kSoloButton]);
        }
    }
    addDisplay();
    for (const BottomKnob& k : kBottomRow)
        addParameterKnob(k.knobX, kBottomKnobY, k.textX, kBottomTextY, parameter(k.parameter), false, false);
    // Run once by hand now that the band views exist, so that a split already at either end shows
    // its empty band disabled from the start.
    if (splitParameter_) parameterChanged(splitParameter_);
}

CFXBlurwarpEditor::~CFXBlurwarpEditor() {
    // Unregistering comes first, so that no split change reaches views that are being removed.
    if (splitParameter_) splitParameter_->removeListener(this);
    removeAll(true);
    // The display was one of the views just removed, so the pointer must not be used any more.
    eqDisplay_ = nullptr;
    // The images go after the views that draw with them.
    Velum::releaseSharedImages(kImages);
}

void CFXBlurwarpEditor::addDisplay() {
    // The modulation amounts below are read from the effect, so there is no display without one.
    // The later uses of eqDisplay_ allow for null.
    if (!blurwarp_) return;
    Velum::CEQDisplay::CInfo info;
    info.size = kDisplayRect;
    info.bandCount = 2;
    const int32_t rows[2][3] = {{kEQ1Frequency, kEQ1Gain, kEQ1Q}, {kEQ2Frequency, kEQ2Gain, kEQ2Q}};
    for (int32_t b = 0; b < 2; ++b) {
        Velum::EQDisplayBand& band = info.bands[b];
        band.frequency = parameter(rows[b][0]);
        band.gain = parameter(rows[b][1]);
        band.q = parameter(rows[b][2]);
        band.frequencyModulation = blurwarp_->getModulationAmount(rows[b][0]);
        band.gainModulation = blurwarp_->getModulationAmount(rows[b][1]);
        band.qModulation = blurwarp_->getModulationAmount(rows[b][2]);
    }
    eqDisplay_ = new Velum::CEQDisplay(info, splitParameter_);
    addView(eqDisplay_);
}

void CFXBlurwarpEditor::addKnob(CView** knobOut, CView** textOut, int32_t knobX, int32_t knobY, int32_t textX,
                                int32_t textY, Halyard::ParameterProperty* p, bool detent, bool beatTime,
                                bool filmstrip, bool valueText) {
    // Leaves both output slots untouched, which keeps them null for a missing parameter.
    if (!p) return;
    CBitmap* strip = filmstrip ? gDialFilmstripImage : normalDialImage();
    CView* knob = addStripKnob(knobX, knobY, p, detent, strip, filmstrip ? kDialFrames : kNormalDialFrames);
    if (knobOut) *knobOut = knob;
    // Without value text the text coordinates are ignored; the callers pass 0, 0 for them.
    if (!valueText) return;
    const CRect textRect(textX, textY, textX + 60, textY + 14);
    Velum::Velum_TextEdit* text = nullptr;
    if (beatTime)
        text = new Velum::Velum_BeatTimeEdit(textRect, nullptr, 0, "", p);
    else
        text = new CFXBlurwarpTextEdit(textRect, 0, "", nullptr, 0, p);
    styleValueText(text);
    addView(text);
    if (textOut) *textOut = text;
}

void CFXBlurwarpEditor::parameterChanged(Halyard::IPluginParameter* p) {
    if (!p || p != splitParameter_) return;
    const float split = splitParameter_->getValue();
    // The same two tests as in the engine's processFrame, so a disabled band is one that places no
    // bins. At 0 the lower band is empty, at kSplitOff the upper one; any split between leaves
    // both enabled.
    const bool lowerActive = split > 0.0f, upperActive = split < kSplitOff;
    for (int32_t i = 0; i < kBandViewSlots; ++i) {
        if (lowerViews_[i]) lowerViews_[i]->setEnabled(lowerActive);
        if (upperViews_[i]) upperViews_[i]->setEnabled(upperActive);
    }
}

void CFXBlurwarpEditor::editorOpened() {
    CFXGenericEditor::editorOpened();
    if (blurwarp_) setAnalyserSampleRate(blurwarp_->getSampleRate());
}

void CFXBlurwarpEditor::idle() {
    // The exchange clears the mark, so several audio blocks between two ticks cost one repaint. A
    // block that arrives after the exchange marks the display again for the next tick.
    if (analyserPending_.exchange(false, std::memory_order_acq_rel) && eqDisplay_) eqDisplay_->setDirty(true);
}

void CFXBlurwarpEditor::pushAnalyserSamples(const StereoBuffers& out, int32_t frames) {
    if (!eqDisplay_) return;
    const float* channels[2] = {out.left, out.right};
    eqDisplay_->pushAnalyserSamples(channels, frames);
    // Stored after the samples, so the tick that sees the mark also sees the samples behind it.
    analyserPending_.store(true, std::memory_order_release);
}

void CFXBlurwarpEditor::setAnalyserSampleRate(float hz) {
    if (eqDisplay_ && eqDisplay_->getAnalyser())
        eqDisplay_->getAnalyser()->sampleRate.store(hz, std::memory_order_relaxed);
}

}  // namespace Blurwarp
