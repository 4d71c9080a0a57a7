/*
 * Builds the controls from the effect's parameters and keeps their enabling, solo and mute state
 * in step with the effect. Changes from the effect pass through request: on the view's own thread
 * it acts at once, elsewhere it leaves bits in pending_ that applyPending collects on drawing,
 * mouse and idle calls. User clicks go the other way, through valueChanged into the effect, and
 * then refresh the controls. The shared images must be acquired before the controls are built and
 * released after them.
 */
#include "effects/bandwide/CFXBandwideEditor.h"

#include <new>

#include "effects/bandwide/CFXBandwide.h"
#include "effects/bandwide/CMBDisplay.h"
#include "effects/bandwide/CSoloMuteControl.h"
#include "effects/shared/DialWithTextEdit.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/Velum_AnimKnob.h"

namespace Bandwide {

using Velum::CBitmap;
using Velum::CColor;
using Velum::CRect;

// Filled through kImages, which holds their addresses. The dial image may be null, and the mix
// knob is then left out.
CBitmap* gMiniDialImage = nullptr;
CBitmap* gSoloImage = nullptr;
CBitmap* gMuteImage = nullptr;

namespace {

constexpr Velum::SharedImageSlot kImages[] = {
    {&gMiniDialImage, "MiniDial.png"}, {&gSoloImage, "Solo.png"}, {&gMuteImage, "Mute.png"}};

constexpr CColor kTextColor(250, 200, 60, 225);
constexpr int32_t kMiniDialFrames = 65;

// Positions in view coordinates. Bands 1 and 2 have the mid dial 33 px to the right of the side
// dial, bands 3 and 4 have it 33 px to the left, and each text starts 50 px below its dial.
struct LevelDials {
    int32_t sideX, sideY, sideTextX, sideTextY, midX, midY, midTextX, midTextY;
};
constexpr LevelDials kLevelDials[kBands] = {
    {151, 265, 142, 315, 184, 342, 173, 392},
    {259, 265, 250, 315, 292, 342, 283, 392},
    {400, 265, 391, 315, 367, 342, 358, 392},
    {508, 265, 499, 315, 475, 342, 466, 392},
};
constexpr int32_t kSideRows[kBands] = {kStLevel1, kStLevel2, kStLevel3, kStLevel4};
constexpr int32_t kMidRows[kBands] = {kMnLevel1, kMnLevel2, kMnLevel3, kMnLevel4};
constexpr int32_t kSoloMuteLefts[kBands] = {180, 288, 362, 470};
constexpr int32_t kSoloMuteWidth = 55, kSoloMuteTop = 242, kSoloMuteHeight = 20;

void styleMenu(Velum::COptionMenu* menu) {
    menu->setFont(Velum::getDefaultFontDesc(), 12);
    menu->setFontColor(kTextColor);
    menu->setTransparency(true);
    menu->setTextTransparency(true);
}

// Handed to Velum::addDialWithTextEdit as the text factory; because it returns a
// CBandwideTextEdit, the downcast of the made text holds.
Velum::Velum_TextEdit* makeLevelText(const CRect& size, Halyard::ParameterProperty* parameter) {
    return new CBandwideTextEdit(size, 0, "", nullptr, 0, parameter);
}

}  // namespace

void CBandwideTextEdit::draw(Velum::CDrawContext* context) {
    paint(*context);
    setDirty(false);
}

void CBandwideTextEdit::parameterChanged(Halyard::IPluginParameter* parameter) {
    Velum_TextEdit::parameterChanged(parameter);
    setDirty(true);
}

void CBandwideOptionMenu::draw(Velum::CDrawContext* context) {
    paint(*context);
    setDirty(false);
}

// Images come before the controls that take their pointers, and the listener after them, so a
// band-count change finds the controls it has to enable.
CFXBandwideEditor::CFXBandwideEditor(CFXBandwide* effect) : CEffectEditor(effect), effect_(effect) {
    Velum::acquireSharedImages(kImages);
    if (effect_) bandCountParameter_ = effect_->getParameter(kBandCount);
    buildControls();
    if (bandCountParameter_) bandCountParameter_->addListener(this, true);
}

// The listener goes first, so that no band-count change reaches a view losing its controls; the
// images go last, as the controls were given pointers to them.
CFXBandwideEditor::~CFXBandwideEditor() {
    if (bandCountParameter_) bandCountParameter_->removeListener(this);
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

void CFXBandwideEditor::buildControls() {
    if (Halyard::ParameterProperty* p = parameter(kBandCount)) {
        bandMenu_ = new Velum::COptionMenu(CRect(270, 86, 330, 100), p, kBandCountNames, kBands);
        bandMenu_->setListener(this);
        bandMenu_->setTag(kBandMenuTag);
        styleMenu(bandMenu_);
        addView(bandMenu_);
    }
    if (Halyard::ParameterProperty* p = parameter(kSlope)) {
        slopeMenu_ = new CBandwideOptionMenu(CRect(370, 86, 430, 100), p, kSlopeNames, kSlopeCount);
        styleMenu(slopeMenu_);
        addView(slopeMenu_);
    }
    // The frame height is the image height over 65, so an image 975 px high gives 15.
    if (Halyard::ParameterProperty* p = parameter(kMix); p && gMiniDialImage)
        addView(new Velum::Velum_AnimKnob(CRect(342, 82, 357, 97), nullptr, 0, kMiniDialFrames,
                                          gMiniDialImage->getHeight() / kMiniDialFrames, gMiniDialImage,
                                          Velum::CPoint(0, 0), p));
    if (effect_) {
        bandDisplay_ = new Velum::CMBDisplay(CRect(141, 113, 558, 234), effect_);
        addView(bandDisplay_);
    }
    for (int32_t k = 0; k < kBands; ++k) {
        const LevelDials& d = kLevelDials[k];
        addDialWithTextEdit(&sideDials_[k], &sideTexts_[k], d.sideX, d.sideY, d.sideTextX, d.sideTextY,
                            parameter(kSideRows[k]), true, false);
        addDialWithTextEdit(&midDials_[k], &midTexts_[k], d.midX, d.midY, d.midTextX, d.midTextY,
                            parameter(kMidRows[k]), true, false);
    }
    // The starting state comes from the effect, so an editor opened later shows the solos and
    // mutes in force.
    bool mute[kBands] = {}, solo[kBands] = {};
    if (effect_) effect_->getSoloMute(mute, solo);
    for (int32_t k = 0; k < kBands; ++k) {
        soloMuteControls_[k] = new Velum::CSoloMuteControl(
            CRect(kSoloMuteLefts[k], kSoloMuteTop, kSoloMuteLefts[k] + kSoloMuteWidth, kSoloMuteTop + kSoloMuteHeight),
            this, kSoloMuteTag + k, gSoloImage, gMuteImage, mute[k], solo[k], effect_);
        addView(soloMuteControls_[k]);
    }
    applyEnabling();
}

void CFXBandwideEditor::addDialWithTextEdit(Velum::Velum_AnimKnob** dialOut, CBandwideTextEdit** textOut, int32_t dialX,
                                            int32_t dialY, int32_t textX, int32_t textY,
                                            Halyard::ParameterProperty* parameter, bool detent, bool beatTime) {
    const Velum::DialWithTextEdit made =
        Velum::addDialWithTextEdit(*this, dialX, dialY, textX, textY, parameter, detent, beatTime, &makeLevelText);
    if (dialOut) *dialOut = made.dial;
    // A beat-time text is no level read-out.
    if (textOut) *textOut = beatTime ? nullptr : static_cast<CBandwideTextEdit*>(made.text);
}

void CFXBandwideEditor::applyEnabling() {
    // The parameter counts from 0: a value of 2 enables bands 0 to 2. Without the parameter only
    // band 0 stays on.
    const int32_t n = bandCountParameter_ ? int32_t(bandCountParameter_->getValue()) : 0;
    for (int32_t i = 0; i < kBands; ++i) {
        const bool on = i < n + 1;
        Velum::CView* views[] = {sideDials_[i], midDials_[i], sideTexts_[i], midTexts_[i], soloMuteControls_[i]};
        for (Velum::CView* v : views)
            if (v) v->setEnabled(on);
    }
    // One band has no split, so the slope has nothing to act on.
    if (slopeMenu_) slopeMenu_->setEnabled(n > 0);
}

void CFXBandwideEditor::applySoloMute() {
    bool mute[kBands] = {}, solo[kBands] = {};
    if (effect_) effect_->getSoloMute(mute, solo);
    for (int32_t k = 0; k < kBands; ++k) {
        Velum::CSoloMuteControl* c = soloMuteControls_[k];
        if (!c) continue;
        const bool enabled = c->getEnabled();
        c->soloOn = enabled && solo[k];
        c->muteOn = enabled && mute[k];
        c->setDirty(true);
    }
    if (bandDisplay_) bandDisplay_->setDirty(true);
}

void CFXBandwideEditor::request(uint32_t what) {
    if (onOwnThread()) {
        applyPending();
        if (what & kPendingEnabling) applyEnabling();
        if (what & kPendingSoloMute) applySoloMute();
        return;
    }
    pending_.fetch_or(what, std::memory_order_acq_rel);
    setDirty(true);
}

void CFXBandwideEditor::applyPending() {
    // The exchange takes all bits and clears them in one step, so a request posted meanwhile stays
    // for the next call.
    const uint32_t what = pending_.exchange(0, std::memory_order_acq_rel);
    // The enabling first: the solo state shown depends on it.
    if (what & kPendingEnabling) applyEnabling();
    if (what & kPendingSoloMute) applySoloMute();
}

void CFXBandwideEditor::refreshSoloMute() { request(kPendingSoloMute); }

void CFXBandwideEditor::updateBandControls() { request(kPendingEnabling); }

void CFXBandwideEditor::draw(Velum::CDrawContext* context) {
    applyPending();
    CFXGenericEditor::draw(context);
}

void CFXBandwideEditor::drawRect(Velum::CDrawContext* context, const CRect& updateRect) {
    applyPending();
    CFXGenericEditor::drawRect(context, updateRect);
}

Velum::CMouseEventResult CFXBandwideEditor::onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) {
    // Pending enabling is applied before the click is passed on, so the click meets controls
    // already in their new state.
    applyPending();
    return CFXGenericEditor::onMouseDown(where, buttons);
}

Velum::CMouseEventResult CFXBandwideEditor::onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) {
    applyPending();
    return CFXGenericEditor::onMouseMoved(where, buttons);
}

void CFXBandwideEditor::idle() { applyPending(); }

void CFXBandwideEditor::valueChanged(Velum::CControl* control) {
    if (!control || !effect_) return;
    const int32_t tag = control->getTag();
    if (tag == kBandMenuTag) {
        effect_->clearSoloMute();
        updateBandControls();
        return;
    }
    // Tags run from kSoloMuteTag for band 0 to kSoloMuteTag + 3 for the last; a control with
    // another tag is left alone.
    const int32_t band = tag - kSoloMuteTag;
    if (band < 0 || band >= kBands) return;
    auto* c = static_cast<Velum::CSoloMuteControl*>(control);
    // The control already holds its new state. The band of -1 switches off the other half of the
    // call, so the flag beside it has no effect.
    if (c->getLastPart() == Velum::CSoloMuteControl::kPartSolo)
        effect_->setSoloMute(-1, true, band, c->soloOn);
    else if (c->getLastPart() == Velum::CSoloMuteControl::kPartMute)
        effect_->setSoloMute(band, c->muteOn, -1, true);
    refreshSoloMute();
}

void CFXBandwideEditor::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The null test matters because bandCountParameter_ may be null too, and two nulls would
    // match.
    if (parameter && parameter == static_cast<Halyard::IPluginParameter*>(bandCountParameter_)) updateBandControls();
}

// The copy is a new editor on the same effect with its own controls and listener, as the control
// pointers here belong to this view. The result is null when memory for it cannot be had.
Velum::CView* CFXBandwideEditor::newCopy() const {
    auto* copy = new (std::nothrow) CFXBandwideEditor(effect_);
    if (!copy) return nullptr;
    copy->copyGenericState(*this);
    return copy;
}

}  // namespace Bandwide
