/*
 * Assembles the effect's editor from a display view, two knobs, a value text and a button, and
 * keeps it in step with the effect. The constructor, editorOpened, refreshDisplay and idle all
 * lead to applyRefresh, which has the display reread its curves and then sets the layout from the
 * link parameter. Refresh requests from other threads only raise an atomic flag that idle takes
 * down later. The second view is a row of boxes whose index is the value of the oversampling
 * parameter.
 */
#include "effects/curvebend/CFXCurvebendEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/shared/EditorControls.h"
#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CFXCurvebendDisplay.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"

namespace Curvebend {
Velum::CBitmap* gOnOffButtonImage = nullptr;
}

namespace Velum {

namespace {
constexpr int32_t kDialFrames = 65;
constexpr int32_t kFilterTag = 1;

const CRect kDisplayRect(139, 92, 139 + CFXCurvebendDisplay::kWidth, 92 + CFXCurvebendDisplay::kHeight);
const CRect kFilterText(348, 378, 408, 392);
const CRect kFilterButton(466, 372, 498, 401);
const CRect kSysPageRow(175, 150, 425, 172);

constexpr const char* kFactorLabels[CAdditionalSystemPageView::kBoxCount] = {"1x", "2x", "4x", "8x", "16x"};
constexpr CColor kRowText(161, 163, 193, 200);
constexpr CColor kRowBox(161, 163, 193, 120);
constexpr CColor kSelectedText(44, 46, 70, 255);
constexpr Velum::SharedImageSlot kImages[] = {{&Curvebend::gOnOffButtonImage, "OnOff_Button.png"}};
}  // namespace

CFXCurvebendEditor::CFXCurvebendEditor(Curvebend::CFXCurvebend* effect) : CEffectEditor(effect), curvebend_(effect) {
    acquireSharedImages(kImages);

    display_ = new CFXCurvebendDisplay(kDisplayRect, effect, getFrame());
    addView(display_);
    addParameterKnob(212, 368, 268, 378, parameter(Curvebend::kMix), false, false);
    if (Halyard::ParameterProperty* filter = parameter(Curvebend::kFilter)) {
        if (auto* knob = dynamic_cast<CControl*>(addStripKnob(422, 368, filter, false, normalDialImage(), kDialFrames)))
            knob->setTag(kFilterTag);
        auto* text = new Velum_TextEdit(kFilterText, 0, "", nullptr, 0, filter);
        styleValueText(text);
        text->setInteractive(false);
        addView(text);
    }
    if (Halyard::ParameterProperty* position = parameter(Curvebend::kFilterPosPre))
        addView(newOnOffButton(kFilterButton, position, Curvebend::gOnOffButtonImage));
    // The views bound to the noise floors show the current values.
    for (int32_t row : {Curvebend::kNoisePositive, Curvebend::kNoiseNegative})
        if (Halyard::ParameterProperty* p = parameter(row)) p->notifyListeners();
    // A state loaded before the editor existed shows at once.
    applyRefresh();
}

CFXCurvebendEditor::~CFXCurvebendEditor() {
    // The children go before the images are released, because the filter position button was built
    // with gOnOffButtonImage.
    removeAll(true);
    // With the pointer null, applyRefresh and refreshScope do nothing from here on.
    display_ = nullptr;
    releaseSharedImages(kImages);
}

CView* CFXCurvebendEditor::newCopy() const { return newSizedCopy(curvebend_); }

CView* CFXCurvebendEditor::createAdditionalSysPageView(int32_t index) {
    return index == 0 ? new CAdditionalSystemPageView(kSysPageRow, curvebend_) : nullptr;
}

// A missing link parameter counts as unlinked; a value of exactly 0.5 does too.
void CFXCurvebendEditor::applyRefresh() {
    if (!display_ || !curvebend_) return;
    Halyard::ParameterProperty* link = curvebend_->getParameter(Curvebend::kLinkCurves);
    display_->refreshCurves();
    display_->setLinked(link && link->getValue() > 0.5f);
}

void CFXCurvebendEditor::refreshDisplay() {
    if (onOwnThread()) {
        applyRefresh();
        return;
    }
    // Several requests before the next idle merge into one refresh, since the flag holds no count.
    refreshPending_.store(true, std::memory_order_release);
    setDirty(true);
}

void CFXCurvebendEditor::editorOpened() {
    CFXGenericEditor::editorOpened();
    applyRefresh();
}

void CFXCurvebendEditor::idle() {
    // The exchange clears the flag before the refresh runs, so a request that arrives meanwhile is
    // kept for the next idle.
    if (refreshPending_.exchange(false, std::memory_order_acq_rel)) applyRefresh();
}

void CFXCurvebendEditor::refreshScope() {
    // Runs on the audio thread, so it goes only to invalidateScope, which may be called from any
    // thread.
    if (display_) display_->invalidateScope();
}

// The oversampling row.

CAdditionalSystemPageView::CAdditionalSystemPageView(const CRect& size, Curvebend::CFXCurvebend* effect)
    : CView(size), oversampling_(effect ? effect->getParameter(Curvebend::kOversampling) : nullptr) {
    const double l = size.left, t = size.top;
    label_ = CRect(l, t, l + 75.0, t + 20.0);
    // Boxes are 25 wide and start 30 apart: with l = 175, box 2 ("4x") spans 315 to 340. The 5
    // pixel gaps belong to no box.
    for (int32_t k = 0; k < kBoxCount; ++k) boxes_[k] = CRect(l + 80.0 + 30.0 * k, t, l + 105.0 + 30.0 * k, t + 18.0);
}

int32_t CAdditionalSystemPageView::boxAt(const CPoint& where) const {
    for (int32_t k = 0; k < kBoxCount; ++k)
        if (boxes_[k].pointInside(where)) return k;
    return -1;
}

void CAdditionalSystemPageView::draw(CDrawContext* context) {
    setDirty(false);
    if (!context) return;
    context->setFont(getDefaultFontDesc(), 11.0, 1);
    context->setFontColor(kRowText);
    context->drawString("Oversampling", label_, true, 0);
    context->setFrameColor(kRowBox);
    context->setFillColor(kRowBox);
    // Without a parameter, -1 matches no index and every box is drawn as an outline.
    const int32_t chosen = oversampling_ ? oversampling_->getIntValue() : -1;
    for (int32_t k = 0; k < kBoxCount; ++k) {
        const CRect& b = boxes_[k];
        const CRect snapped = onPixelCentres(b);
        context->drawRect(snapped, k == chosen ? kDrawFilled : kDrawStroked);
        context->setFontColor(k == chosen ? kSelectedText : kRowText);
        context->drawString(kFactorLabels[k], b, true, 1);
    }
}

CMouseEventResult CAdditionalSystemPageView::onMouseDown(CPoint& where, const CMouseButtons&) {
    const int32_t k = boxAt(where);
    if (k >= 0 && oversampling_) {
        // The index is written, not the factor: a click on "8x" stores 3, the number draw compares
        // with k.
        oversampling_->setValue(float(k));
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CAdditionalSystemPageView::onMouseMoved(CPoint& where, const CMouseButtons&) {
    const int32_t k = boxAt(where);
    char text[32] = {};
    // Off the boxes the text stays empty, which clears the readout left by the box before.
    if (k >= 0) std::snprintf(text, sizeof text, "Oversampling: %s", kFactorLabels[k]);
    if (frame_) frame_->setReadoutText(text);
    return kMouseEventHandled;
}

CMouseEventResult CAdditionalSystemPageView::onMouseExited(CPoint&, const CMouseButtons&) {
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

}  // namespace Velum
