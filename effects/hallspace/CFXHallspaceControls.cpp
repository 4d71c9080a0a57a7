/*
 * Draws and handles three editor widgets. The dial listens to the Send Mode property it is given,
 * switches itself off while that is on and paints a notice over its face. The pre-delay text
 * builds a note menu on right click and writes the picked entry to its parameter, as a length or,
 * in sync mode, as an index. The last widget paints its text fainter while disabled.
 */
#include "effects/hallspace/CFXHallspaceControls.h"

#include <cmath>
#include <string>

#include "dsp/NoteValues.h"
#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Hallspace {

using Velum::CColor;
using Velum::CRect;

namespace {
const CColor kTextColor(250, 200, 60, 225);
constexpr int32_t kNoteCodes[4] = {8, 7, 6, 5};  // 1/32, 1/16, 1/8, 1/4
}  // namespace

CFXHallspace_BigDial::CFXHallspace_BigDial(const Velum_AnimKnob::CInfo& info, Halyard::ParameterProperty* sendMode)
    : Velum_AnimKnob(info), m_sendMode(sendMode) {
    const CRect& size = getViewSize();
    // The box is 34 pixels high before it is moved to pixel centres; half of its height goes to
    // each of the two notice lines.
    const CRect box(size.left + 8, size.top + 53, size.right - 8, size.top + 40 + 47);
    m_notice = Velum::onPixelCentres(box);
    m_lineSpacing = float(m_notice.getHeight() * 0.5);
    if (m_sendMode) m_sendMode->addListener(this, true);
}

CFXHallspace_BigDial::~CFXHallspace_BigDial() {
    if (m_sendMode) m_sendMode->removeListener(this);
}

void CFXHallspace_BigDial::parameterChanged(Halyard::IPluginParameter* parameter) {
    // Send Mode is handled here alone and does not reach the base class, whose own parameter sets
    // the dial's position.
    if (parameter && parameter == static_cast<Halyard::IPluginParameter*>(m_sendMode)) {
        m_sendModeOn = m_sendMode->getValue() >= 0.5f;
        setEnabled(!m_sendModeOn);
    } else {
        Velum_AnimKnob::parameterChanged(parameter);
    }
    setDirty(true);
}

void CFXHallspace_BigDial::draw(Velum::CDrawContext* context) {
    Velum_AnimKnob::draw(context);
    if (!m_sendModeOn) return;
    context->setFont(Velum::getDefaultFontDesc(), 12, 0);
    context->setFontColor(kTextColor);
    context->setFillColor(CColor(0, 0, 0, 165));
    context->setFrameColor(kTextColor);
    context->setLineWidth(2.0);
    context->drawRoundRect(m_notice, 5.0f, Velum::kDrawFilledAndStroked);
    CRect upper(m_notice.left, m_notice.top, m_notice.right, m_notice.top + m_lineSpacing);
    context->drawString("Send Mode is active!", upper, true, 1);
    context->drawString("Mix will stay at 100%.", upper.offset(0, m_lineSpacing), true, 1);
}

CFXHallspace_BeatTimeEdit::CFXHallspace_BeatTimeEdit(const CRect& size, Velum::CControlListener* listener, int32_t tag,
                                                     const char* text, Halyard::ParameterProperty* parameter)
    : Velum_BeatTimeEdit(size, listener, tag, text, parameter) {}

void CFXHallspace_BeatTimeEdit::fillHallspaceMenu(float tempo) {
    Velum::COptionMenu* menu = getNoteMenu();
    menu->removeAllEntries();
    // The range parameter goes before the widget's own, which in sync mode takes an index and not
    // a length. With neither, both bounds are 0.
    Halyard::ParameterProperty* bounds = m_range ? m_range : parameter_;
    const float minimum = bounds ? bounds->getMin() : 0.0f, maximum = bounds ? bounds->getMax() : 0.0f;
    for (int32_t group = 0; group < 2; ++group) {
        if (group == 1) menu->addSeparator();
        for (int32_t code : kNoteCodes) {
            const int32_t tag = group == 0 ? code : code + kTripletTag;
            const float length = lengthForTag(tempo, tag);
            // Written as a negated test so that a length that is not a number is left out too.
            if (!(minimum <= length && length <= maximum)) continue;
            const std::string title = std::string(noteLengthName(code)) + (group == 1 ? "T" : "");
            menu->addEntry(title.c_str())->setTag(tag);
        }
    }
}

// Without sync the length itself is the value. With sync the code counts down from 8: 1/8 has code
// 6 and gives 2, its triplet 2 + 4 = 6.
float CFXHallspace_BeatTimeEdit::valueForTag(float tempo, int32_t tag) const {
    if (!m_sync) return lengthForTag(tempo, tag);
    const bool triplet = tag >= kTripletTag;
    const int32_t code = triplet ? tag - kTripletTag : tag;
    return float(8 - code + (triplet ? 4 : 0));
}

Velum::CMouseEventResult CFXHallspace_BeatTimeEdit::onMouseDown(Velum::CPoint& where,
                                                                const Velum::CMouseButtons& buttons) {
    if (buttons != Velum::kRButton) return Velum_TextEdit::onMouseDown(where, buttons);
    const float tempo = frame_ ? frame_->getTempo() : -1.0f;
    fillHallspaceMenu(tempo);
    // Leaving the menu without a choice ends here or at the next test, so the parameter keeps its
    // value.
    if (!showNoteMenu()) return Velum::kMouseEventNotHandled;
    Velum::CMenuItem* item = getNoteMenu()->getCurrent();
    if (!item) return Velum::kMouseEventNotHandled;
    if (parameter_) parameter_->setValue(valueForTag(tempo, item->getTag()));
    return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CHallspaceTextEdit::draw(Velum::CDrawContext* context) {
    context->setFont(font_, getFontSize(), textFace_ == 1 ? 1 : 0);
    CColor color = fontColor_;
    // Only the local copy is dimmed, to a third of full opacity, so the set colour returns once
    // the widget is enabled.
    if (!getEnabled()) color.alpha = 85;
    context->setFontColor(color);
    char text[kTextSize];
    copyText(text);
    context->drawString(text, getViewSize(), true, getHoriAlign());
    setDirty(false);
}

}  // namespace Hallspace
