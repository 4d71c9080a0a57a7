/*
 * Connects the controls of one envelope's side panel to their parameters. The mouse handlers find
 * the control under the pointer and change its parameter, but leave the displayed values alone.
 * Those live in atomics written by parameterChanged, which may run on another thread; drawing
 * reads them and formats the texts on the GUI thread. The step count has no such copy and is read
 * from its parameter. One control index serves the rows, the rectangles and the bound parameters,
 * so these must stay in the same order.
 */
#include "effects/glaciate/editor/CSideView.h"

#include <cmath>
#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CMainDisplay.h"
#include "effects/glaciate/editor/CModView.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Velum {

namespace {

constexpr CColor kMenuFontColor(250, 200, 60, 225);
constexpr CMouseButtons kHeldButtons = kLButton | kMButton | kRButton;

// The envelope's rows in control order.
constexpr Glaciate::EnvelopeRow kControlRows[CSideView::kControlCount] = {
    Glaciate::kEnvEnable, Glaciate::kEnvMode,     Glaciate::kEnvLength,
    Glaciate::kEnvLoop,   Glaciate::kEnvPingPong, Glaciate::kEnvNumSteps,
};
// Relative to the panel's top-left corner.
constexpr double kControlRects[CSideView::kControlCount][4] = {
    {11, 3, 25, 17}, {26, 3, 72, 17}, {11, 22, 72, 36}, {11, 41, 72, 55}, {11, 60, 72, 74}, {3, 78, 29, 104},
};

}  // namespace

CSideView::CSideView(const CRect& rect, CFrame* frame, Glaciate::CFXGlaciate* effect, CMainDisplay* owner,
                     int32_t envelope)
    : CView(rect), effect_(effect), owner_(owner), envelope_(envelope), constructionFrame_(frame) {
    // Zero-filled, so both texts read as empty strings until a parameter has filled them.
    lengthText_ = new char[kTextSize]();
    modeText_ = new char[kTextSize]();
    bindParameters();
    for (int32_t i = 0; i < kControlCount; ++i) {
        // Whole pixels moved inward by half a pixel: with the panel's left edge at 10, the enable
        // switch runs from 21.5 to 34.5 and the mode button starts at 36.5.
        const double* r = kControlRects[i];
        controlRects_[i] = CRect(std::floor(rect.left + r[0]) + 0.5, std::floor(rect.top + r[1]) + 0.5,
                                 std::floor(rect.left + r[2]) - 0.5, std::floor(rect.top + r[3]) - 0.5);
    }

    menu_ = new COptionMenu(CRect(0, 0, 0, 0), parameters_[kLength], nullptr, 0);
    const NoteValueList& values = Glaciate::kEnvelopeLengthValues;
    for (size_t i = 0; i < values.size(); ++i)
        if (CMenuItem* item = menu_->addEntry(values[i].text)) item->setTag(int32_t(i));
    // The binding was made before the entries existed.
    if (parameters_[kLength]) menu_->setValue(parameters_[kLength]->getValue());
    menu_->setFont(getDefaultFontDesc(), 12);
    menu_->setFontColor(kMenuFontColor);
    menu_->setTransparency(true);
    menu_->setItemsPerColumn(menu_->getEntryCount() / 3);
    // The panel pops the menu up itself; clicks never reach it through the display.
    menu_->setMouseEnabled(false);
    if (owner_) owner_->addView(menu_);
}

CSideView::~CSideView() {
    unbindParameters();
    // The display owns the menu; without one the panel does.
    if (!owner_) menu_->forget();
    delete[] lengthText_;
    delete[] modeText_;
}

void CSideView::bindParameters() {
    for (int32_t i = 0; i < kControlCount; ++i) {
        // Without an effect, or with an envelope out of range, all six stay null, and the handlers
        // test for that. The pointer is stored before listening starts because parameterChanged
        // recognises a control by comparing pointers.
        parameters_[i] = effect_ && envelope_ >= 0 && envelope_ < Glaciate::kEnvelopeCount
                             ? effect_->getParameter(Glaciate::envelopeRow(envelope_, kControlRows[i]))
                             : nullptr;
        if (parameters_[i]) parameters_[i]->addListener(this, true);
    }
}

void CSideView::unbindParameters() {
    for (Halyard::ParameterProperty* p : parameters_)
        if (p) p->removeListener(this);
}

void CSideView::rebindParameters() { bindParameters(); }

void CSideView::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (p) {
        const float v = p->getValue();
        // Strictly above 0.5 is on, the same limit the click in onMouseDown uses: 0.5 counts as
        // off there and is switched to 1.
        const uint8_t on = v > 0.5f ? 1 : 0;
        if (p == parameters_[kEnable])
            enableOn_.store(on, std::memory_order_relaxed);
        else if (p == parameters_[kLoop])
            loopOn_.store(on, std::memory_order_relaxed);
        else if (p == parameters_[kPingPong])
            pingPongOn_.store(on, std::memory_order_relaxed);
        else if (p == parameters_[kLength])
            lengthValue_.store(v, std::memory_order_relaxed);
        else if (p == parameters_[kMode])
            stepMode_.store(v, std::memory_order_relaxed);
    }
    setDirty(true);
}

// Formats the last notified values into the panel's own buffers; a text whose parameter is null
// keeps its content.
void CSideView::refreshTexts() {
    if (Halyard::ParameterProperty* p = parameters_[kLength])
        p->formatValue(lengthValue_.load(std::memory_order_relaxed), lengthText_, 0, kTextSize);
    if (Halyard::ParameterProperty* p = parameters_[kMode])
        p->formatValue(std::trunc(stepMode_.load(std::memory_order_relaxed)), modeText_, 0, kTextSize);
}

// The panel keeps ownership of the buffer, and the next refresh, by drawing or by either getter,
// overwrites the text.
const char* CSideView::getLengthText() {
    refreshTexts();
    return lengthText_;
}

const char* CSideView::getModeText() {
    refreshTexts();
    return modeText_;
}

int32_t CSideView::findControl(const CPoint& where) const {
    for (int32_t i = 0; i < kControlCount; ++i) {
        // The dial is not drawn in curve mode, so its area must not take clicks or hover either.
        if (i == kStepCount && !isStepMode()) continue;
        if (holdsPoint(controlRects_[i], where)) return i;
    }
    return kNone;
}

void CSideView::draw(CDrawContext* context) {
    drawControls(context);
    setDirty(false);
}

void CSideView::showReadout() { showParameterReadout(getFrame(), hovered_ >= 0 ? parameters_[hovered_] : nullptr); }

void CSideView::popupMenu() {
    CFrame* frame = getFrame() ? getFrame() : constructionFrame_;
    // A menu that has no frame of its own borrows one for the pop-up only and gives it back below.
    const bool lent = menu_->getFrame() == nullptr && frame;
    if (lent) menu_->setFrame(frame);
    // Panel and menu are both children of the display, so the rectangle needs no moving.
    menu_->setViewSize(controlRects_[kLength], false);
    menu_->popup();
    // Back to nothing, so the menu never draws its own text under the panel.
    menu_->setViewSize(CRect(0, 0, 0, 0), false);
    if (lent) menu_->setFrame(nullptr);
    // pressed_ also lights the length button, so it is cleared here without waiting for a release.
    pressed_ = kNone;
}

CMouseEventResult CSideView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    hovered_ = pressed_ = findControl(where);
    Halyard::ParameterProperty* p = pressed_ >= 0 ? parameters_[pressed_] : nullptr;
    switch (pressed_) {
    case kEnable:
    case kLoop:
    case kPingPong:
        if (p) p->setValue(p->getValue() <= 0.5f ? 1.0f : 0.0f);
        break;
    case kLength: popupMenu(); break;
    case kStepCount:
        if (!p) break;
        if (buttons & kMButton) {
            p->resetToDefault();
            pressed_ = kNone;
        } else {
            dragStartY_ = float(where.y);
            dragStartValue_ = p->getNormalizedValue();
        }
        break;
    default:  // the mode toggles on release
        break;
    }
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSideView::onMouseUp(CPoint&, const CMouseButtons&) {
    // The release point is not checked: pressing the mode button and letting go elsewhere still
    // toggles it.
    if (pressed_ == kMode)
        if (Halyard::ParameterProperty* p = parameters_[kMode]) p->setValue(1.0f - p->getValue());
    pressed_ = kNone;
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSideView::onMouseMoved(CPoint& where, const CMouseButtons&) {
    Halyard::ParameterProperty* steps = parameters_[kStepCount];
    if (pressed_ == kStepCount && steps) {
        // Counted from the press, so truncation does not add up over many moves. With a maximum of
        // 16 and a start of 0.5, 20 pixels up give 0.65, then 0.65 * 16 + 1 = 11.4, set as 11; an
        // x of 0 gives 1.
        const float x = (dragStartY_ - float(where.y)) * kDragScale + dragStartValue_;
        steps->setValue(std::trunc(x * steps->getMax() + 1.0f));
    } else {
        hovered_ = findControl(where);
    }
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSideView::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    // While a button is held, hover and press are kept, so a step count drag survives leaving the
    // panel.
    if (buttons & kHeldButtons) return kMouseEventHandled;
    hovered_ = kNone;
    showParameterReadout(getFrame(), nullptr);
    setDirty(true);
    return kMouseEventHandled;
}

}  // namespace Velum
