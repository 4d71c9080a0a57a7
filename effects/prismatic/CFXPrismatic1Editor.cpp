/*
 * Builds the Prismatic editor and the FFT-size row of the system page, and keeps both in step with
 * the effect. User input from tagged controls arrives in valueChanged, which picks the action by
 * the control's tag and writes to the effect; a preset change goes the other way, through notify,
 * which reads the effect back into the buttons. applyMainBar decides which curve's knobs and which
 * page are on show. Work that must wait is held as bits in m_pending and as the flag m_refreshDue,
 * and idle handles both under m_editorLock, messages first and the moving displays second.
 */
#include "effects/prismatic/CFXPrismatic1Editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dsp/NoteValues.h"
#include "effects/prismatic/CEnvelopeDisplayContainer.h"
#include "effects/prismatic/CFFTEditor.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CLFODisplay.h"
#include "effects/prismatic/CMorphController.h"
#include "effects/prismatic/CPrismaticMainBar.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_ActionButton.h"

namespace Prismatic {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;
using Velum::CView;

// The notify methods here compare message pointers, not text, so a sender must pass these very
// arrays; another string with the same letters is not a dependable match.
const char kNotifyEnvelopeChanged[] = "NotifyEnvelopeChanged";
const char kNotifyMorphEnvelopeChanged[] = "NotifyMorphEnvelopeChanged";
const char kNotifyPresetChanged[] = "NotifyPresetChanged";
const char kNotifyBPMChanged[] = "NotifyBPMChanged";

namespace {

// The constructor acquires and the destructor releases through this one table, so the two stay
// balanced when an image is added.
constexpr Velum::SharedImageSlot kImages[] = {
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gButtonbarDisplayImage, "ButtonbarDisplay.png"},
    {&gButtonRecordImage, "ButtonRecord.png"},
    {&gButtonOnOffSymbolImage, "ButtonOnOffSymbol.png"},
    {&gButtonbarDisplayOverlayImage, "ButtonbarDisplayOverlay.png"},
    {&gButtonXYControllerImage, "ButtonXYController.png"},
};

constexpr int32_t kDialFrames = 128;
// Matches the height of the button rectangles in the constructor, 305 to 331 and 394 to 420;
// change them together.
constexpr int32_t kButtonImageHeight = 26;
constexpr float kButtonFadeSpeed = 1.0f;
constexpr CColor kMenuFontColor(250, 200, 60, 225);
constexpr CColor kPageColor(161, 163, 193, 200);
constexpr CColor kBoxFillColor(161, 163, 193, 20);
constexpr CColor kMarkColor(161, 163, 193, 120);
constexpr int32_t kFFTSizeChoices = 3;

CRect at(double x, double y, double w, double h) { return CRect(x, y, x + w, y + h); }

// Right and bottom edges count as inside, so a pointer exactly on the outline still fills the box.
bool insideInclusive(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// One millisecond of samples at the rate, at least one.
int32_t samplesPerMillisecond(float rate) {
    // The negated test also catches NaN, which fails every comparison and so yields 1. The upper
    // cap keeps the conversion to int32_t in range. At 44100 Hz the product is 44.1, cut to 44.
    const double n = double(rate) * 0.001;
    if (!(n >= 1.0)) return 1;
    return n < 1.0e9 ? int32_t(n) : 1000000000;
}

}  // namespace

// The FFT-size row of the system page.

CPrismatic_FFTSize_Syspage::CPrismatic_FFTSize_Syspage(CFXPrismatic1* effect, Velum::CControlListener* listener)
    : CView(CRect(175, 146, 525, 167)), effect_(effect) {
    labelRect_ = at(size_.left, size_.top + 2, 80, 15);
    valueBox_ = at(size_.left + 80, size_.top + 2, 80, 15);
    // The menu is never added as a child view, so this class holds the reference and gives it up
    // in its destructor. Its listener is the one passed in, which receives the choice under
    // kFFTSizeTag.
    menu_ = new Velum::COptionMenu(CRect(), listener, kFFTSizeTag);
    // Each tag is the entry's index, which the editor's valueChanged turns back into a size with
    // fftSizeFromIndex.
    for (int32_t i = 0; i < kFFTSizeChoices; ++i)
        if (Velum::CMenuItem* item = menu_->addEntry(fftSizeName(i))) item->setTag(i);
    readSize();
}

CPrismatic_FFTSize_Syspage::~CPrismatic_FFTSize_Syspage() {
    if (menu_) menu_->forget();
}

// Takes the size from the effect rather than from the menu, so the text and the check mark show
// what the effect really uses. Without an effect the row shows the entry for 1024.
void CPrismatic_FFTSize_Syspage::readSize() {
    current_ = fftSizeToIndex(effect_ ? effect_->getFFTSize() : 1024);
    std::snprintf(currentText_, sizeof currentText_, "%s", fftSizeName(current_));
    menu_->checkOnlyEntry(current_);
    setDirty(true);
}

bool CPrismatic_FFTSize_Syspage::isBoxFilled() const { return insideInclusive(valueBox_, mouse_); }

void CPrismatic_FFTSize_Syspage::draw(Velum::CDrawContext* context) {
    context->setFont(Velum::getDefaultFontDesc(), 12.0, 1);
    context->setFontColor(kPageColor);
    context->drawString("FFT Size", labelRect_, true, 1);

    context->setFillColor(kBoxFillColor);
    context->setLineWidth(0.5);
    context->drawRoundRect(Velum::onPixelCentres(valueBox_), 2.0f,
                           isBoxFilled() ? Velum::kDrawFilledAndStroked : Velum::kDrawStroked);
    context->setFont(Velum::getDefaultFontDesc(), 10.0, 0);
    context->drawString(currentText_, valueBox_, true, 1);

    static const CPoint kTriangle[3] = {CPoint(0, 0), CPoint(1, 0), CPoint(0.5, 1)};
    context->setFillColor(kMarkColor);
    context->drawNormalizedPolygon(kTriangle, 3, at(size_.left + 150, size_.top + 6, 6, 8), Velum::kDrawFilled);
    context->setLineWidth(0.5);
    context->setFrameColor(kMarkColor);
    context->drawLine(size_.left, size_.bottom - 0.5, size_.right, size_.bottom - 0.5);
    setDirty(false);
}

Velum::CMouseEventResult CPrismatic_FFTSize_Syspage::onMouseDown(CPoint&, const Velum::CMouseButtons&) {
    // A copy is moved into the frame's coordinates, because the menu is attached to the frame and
    // not to this row; valueBox_ itself must stay as it is for drawing and the hover test.
    CRect box = valueBox_;
    Velum::CFrame::offsetRectToAncestor(frame_, this, box);
    menu_->setFrame(frame_);
    menu_->setViewSize(box, false);
    // The menu has told the editor, which switched the effect, when this answers true.
    if (menu_->popup()) readSize();
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CPrismatic_FFTSize_Syspage::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    // draw decides on the box's fill from this stored position, so each move asks for a redraw.
    mouse_ = where;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CPrismatic_FFTSize_Syspage::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    setDirty(true);
    return Velum::kMouseEventHandled;
}

int32_t CPrismatic_FFTSize_Syspage::notify(Velum::IMessageResponder*, const char* message) {
    if (message == kNotifyPresetChanged) readSize();
    return 0;
}

// The editor.

CFXPrismatic1Editor::CFXPrismatic1Editor(CFXPrismatic1* effect)
    : CEffectEditor(effect), m_effect(effect), m_recorder(effect) {
    // Created before any view exists, since idle and the destructor both enter it.
    m_editorLock.create();
    // Must come before the views below, which are handed these bitmaps as they are built.
    Velum::acquireSharedImages(kImages);
    setMouseEnabled(true);

    m_fftEditor = new CFFTEditor(CRect(140, 66, 560, 295), m_effect, getFrame());
    addView(m_fftEditor);

    // The knobs of all four curves lie at the same coordinates, one set on top of the other.
    // applyMainBar makes one set visible and hides the rest, so a new per-curve view also belongs
    // in CurveViews and in the list there.
    for (int32_t c = 0; c < kCurveCount; ++c) {
        CurveViews& v = m_curveViews[c];
        addParameterKnob(161, 332, 158, 384, parameter(curveRow(c, kCurveHPFrequency)), false, false, &v.hpKnob,
                         &v.hpText);
        addParameterKnob(247, 332, 233, 384, parameter(curveRow(c, kCurveLPFrequency)), false, false, &v.lpKnob,
                         &v.lpText);
        addParameterKnob(317, 332, 308, 384, parameter(curveRow(c, kCurveSweep)), false, false, &v.sweepKnob,
                         &v.sweepText);
        v.slopeDial = addDialKnob(215, 343, parameter(curveRow(c, kCurveSlope)));
    }
    addDialKnob(426, 345, parameter(kMorphOffset));
    addDialKnob(426, 381, parameter(kMorphRotate));

    m_morphMixButton = new CSimpleButton(CRect(122, 305, 168, 331), this, kMorphMixTag, gButtonXYControllerImage,
                                         kButtonImageHeight, true, kButtonFadeSpeed);
    m_morphMixButton->setValue(m_effect && m_effect->isMorphActive() ? 1.0f : 0.0f);
    addView(m_morphMixButton);

    Velum::Velum_ButtonBar::CInfo bar;
    bar.size = CRect(151, 307, 401, 332);
    bar.bitmap = gButtonbarDisplayImage;
    bar.buttonCount = CPrismaticMainBar::kButtons;
    bar.heightOfOneImage = 25;
    bar.fade = true;
    // With no parameter bound, the bar reports through its listener and tag instead, which leads
    // to applyMainBar.
    bar.parameter = nullptr;
    m_mainBar = new CPrismaticMainBar(bar);
    m_mainBar->setMouseableArea(CRect(156, 312, 395, 324));
    m_mainBar->setTag(kMainBarTag);
    m_mainBar->setListener(this);
    addView(m_mainBar);

    m_morphPad = new CMorphController(CRect(475, 307, 560, 392), m_effect, &m_recorder);
    addView(m_morphPad);

    m_recordButton = new CPrismaticRecordButton(CRect(475, 394, 521, 420), this, kRecordTag, gButtonRecordImage,
                                                kButtonImageHeight, true, kButtonFadeSpeed);
    m_recordButton->setMouseableArea(CRect(478, 401, 517, 413));
    addView(m_recordButton);

    m_morphLFOButton =
        new Velum::Velum_ActionButton(CRect(515, 394, 561, 420), parameter(kMorphEnable), gButtonOnOffSymbolImage,
                                      kButtonImageHeight, true, kButtonFadeSpeed);
    m_morphLFOButton->setMouseableArea(CRect(518, 401, 557, 413));
    addView(m_morphLFOButton);

    const NoteValueList& notes = prismaticNoteValues();
    m_speedMenu = new Velum::COptionMenu(CRect(406, 310, 467, 325), parameter(kMorphSpeed), nullptr, 0);
    // The tag is the position in the note list, so the menu's order has to stay that of
    // prismaticNoteValues.
    for (size_t i = 0; i < notes.size(); ++i)
        if (Velum::CMenuItem* item = m_speedMenu->addEntry(notes[i].text)) item->setTag(int32_t(i));
    // Brings the menu to the parameter's present value, which it would otherwise not show until
    // the next change.
    if (Halyard::ParameterProperty* speed = parameter(kMorphSpeed)) m_speedMenu->parameterChanged(speed);
    m_speedMenu->setFont(Velum::getDefaultFontDesc(), 12);
    m_speedMenu->setFontColor(kMenuFontColor);
    m_speedMenu->setTransparency(true);
    m_speedMenu->setItemsPerColumn(int32_t(notes.size() / 3));
    addView(m_speedMenu);

    m_envelopePage = buildEnvelopePage(m_effect);
    addView(m_envelopePage);

    // Has the same rectangle as the FFT editor, so its visibility must be switched by
    // applyMainBar, which first runs when the editor opens.
    m_lfoPanel = new CLFODisplay(CRect(140, 66, 560, 295), m_effect);
    addView(m_lfoPanel);
}

// Entering the lock waits for an idle call in progress, and a later one fails its try while the
// views are being removed. The views go before the images they draw with, and the lock is left
// before it is destroyed.
CFXPrismatic1Editor::~CFXPrismatic1Editor() {
    m_editorLock.enter();
    removeAll(true);
    Velum::releaseSharedImages(kImages);
    m_editorLock.leave();
    m_editorLock.destroy();
}

// The constructor gives the copy its own views on the same effect; only state that lives in the
// views, such as which bar buttons are lit, has to be carried over by hand. Answers null if the
// editor object cannot be allocated.
CView* CFXPrismatic1Editor::newCopy() const {
    auto* copy = new (std::nothrow) CFXPrismatic1Editor(m_effect);
    if (!copy) return nullptr;
    copy->copyGenericState(*this);
    for (int32_t k = 0; k < CPrismaticMainBar::kButtons; ++k) copy->m_mainBar->button(k) = m_mainBar->button(k);
    copy->m_morphMixButton->setValue(m_morphMixButton->getValue());
    return copy;
}

void CFXPrismatic1Editor::setVisible(bool visible) { setVisibleWithChildren(visible, false); }

CView* CFXPrismatic1Editor::createAdditionalSysPageView(int32_t) {
    // Passing the editor as listener is what routes the row's menu to valueChanged.
    return new CPrismatic_FFTSize_Syspage(m_effect, this);
}

Velum::CView* CFXPrismatic1Editor::addDialKnob(int32_t x, int32_t y, Halyard::ParameterProperty* parameter) {
    return addStripKnob(x, y, parameter, false, gDialFilmstripImage, kDialFrames);
}

void CFXPrismatic1Editor::valueChanged(Velum::CControl* control) {
    if (!control) return;
    switch (control->getTag()) {
    case kMorphMixTag: {
        const bool on = control->getValue() > 0.5f;
        if (m_effect) m_effect->setMorphActive(on);
        if (Velum::CFrame* frame = getFrame()) frame->notify(this, on ? kOnMorphMixEnabled : kOnMorphMixDisabled);
        break;
    }
    case kFFTSizeTag:
    case kWindowTypeTag: {
        // The cast below is unchecked, so the type is tested first; a menu without a current entry
        // changes nothing.
        if (!control->isTypeOf("COptionMenu") || !m_effect) break;
        Velum::CMenuItem* chosen = static_cast<Velum::COptionMenu*>(control)->getCurrent();
        if (!chosen) break;
        // The two menus use their tags differently: the FFT size goes through an index lookup,
        // while the window type is the tag itself.
        if (control->getTag() == kFFTSizeTag)
            m_effect->setFFTSize(fftSizeFromIndex(chosen->getTag()));
        else
            m_effect->setWindowType(chosen->getTag());
        break;
    }
    case kMainBarTag: applyMainBar(); break;
    case kRecordTag:
        if (control->getValue() > 0.5f) {
            // The morph LFO is switched off before recording starts, so it does not drive the
            // morph while the user's movement is recorded. The change is bracketed as an edit when
            // there is a frame, and skipped if the LFO is already off.
            Halyard::ParameterProperty* lfo = parameter(kMorphEnable);
            if (lfo && lfo->getValue() >= 0.5f) {
                Velum::CFrame* frame = getFrame();
                if (frame) frame->beginEdit(lfo);
                lfo->setValue(0.0f);
                if (frame) frame->endEdit(lfo);
            }
            m_recorder.startRecording(control);
        } else {
            m_recorder.stopRecording(control);
        }
        break;
    default: break;
    }
}

// Turns the bar's buttons into the state of the effect and the views. The first lit curve button
// wins, and none lit counts as curve 0. With curve button 2 and the LFO button lit, the effect
// edits curve 2, its knobs stay visible, the FFT editor gets 5 instead of 2, the LFO panel shows,
// and the frame is sent kOnActiveFFTChangedTo[2].
void CFXPrismatic1Editor::applyMainBar() {
    if (!m_mainBar) return;
    int32_t k = 0;
    for (int32_t c = 0; c < CPrismaticMainBar::kCurveButtons; ++c)
        if (m_mainBar->isOn(c)) {
            k = c;
            break;
        }
    const bool envelopes = m_mainBar->isOn(CPrismaticMainBar::kEnvelopeButton);
    const bool lfos = m_mainBar->isOn(CPrismaticMainBar::kLFOButton);
    if (m_effect) m_effect->setEQMode(k);
    for (int32_t c = 0; c < kCurveCount; ++c) {
        const CurveViews& v = m_curveViews[c];
        for (CView* view : {v.hpKnob, v.hpText, v.lpKnob, v.lpText, v.sweepKnob, v.sweepText, v.slopeDial})
            if (view) view->setVisible(c == k);
    }
    if (m_fftEditor) m_fftEditor->setActiveFFT(envelopes || lfos ? 5 : k);
    if (m_envelopePage) m_envelopePage->setVisible(envelopes);
    if (m_lfoPanel) m_lfoPanel->setVisible(lfos);
    if (Velum::CFrame* frame = getFrame()) frame->notify(this, kOnActiveFFTChangedTo[k]);
}

int32_t CFXPrismatic1Editor::notify(Velum::IMessageResponder* sender, const char* message) {
    if (message == kNotifyPresetChanged && m_morphMixButton && m_mainBar && m_effect) {
        m_morphMixButton->setValue(m_effect->isMorphActive() ? 1.0f : 0.0f);
        const int32_t k = m_effect->getEQMode();
        // Only the curve buttons are set, so an open envelope or LFO page stays open across a
        // preset change.
        for (int32_t c = 0; c < CPrismaticMainBar::kCurveButtons; ++c) m_mainBar->setOn(c, c == k);
        // Calling the listener runs the same path as a click, so knobs, pages and the frame's
        // message follow from applyMainBar and need no second copy here.
        if (Velum::CControlListener* listener = m_mainBar->getListener()) listener->valueChanged(m_mainBar);
        m_mainBar->setDirty(true);
    }
    return CViewContainer::notify(sender, message);
}

void CFXPrismatic1Editor::editorOpened() {
    CFXGenericEditor::editorOpened();
    // Sets the visibility of the stacked knobs and pages even when there is no frame; the preset
    // message after it then has the views read the effect's state.
    if (m_mainBar) valueChanged(m_mainBar);
    if (Velum::CFrame* frame = getFrame()) frame->notify(nullptr, kNotifyPresetChanged);
}

// Only counts samples and raises a flag; the drawing is left to idle. At 44.1 kHz the limit is 44:
// with 30 samples held over, a block of 64 makes 94, which raises the flag and keeps 6. A block
// spanning several milliseconds still asks for one refresh.
void CFXPrismatic1Editor::audioProcessed(int32_t frames) {
    if (!m_effect || frames <= 0) return;
    const int32_t n = samplesPerMillisecond(m_effect->getSampleRate());
    // Summed in 64 bits so that a large block cannot overflow before the remainder is taken.
    int64_t count = int64_t(m_sampleCount) + frames;
    if (count >= n) {
        count %= n;
        m_refreshDue.store(true, std::memory_order_relaxed);
    }
    m_sampleCount = int32_t(count);
}

void CFXPrismatic1Editor::deliverMessages() {
    // Reading and clearing in one step means a bit raised meanwhile is kept for the next call. The
    // same message posted several times before then is delivered once.
    const uint32_t pending = m_pending.exchange(0, std::memory_order_acq_rel);
    if (!pending) return;
    if ((pending & kFFTSizeChanged) && m_fftEditor) m_fftEditor->setFFTSize();
    if (pending & kEditModeChanged) notify(nullptr, kNotifyEditModeChanged);
    if (pending & kEnvelopeChanged) notify(nullptr, kNotifyEnvelopeChanged);
    if (pending & kMorphEnvelopeChanged) notify(nullptr, kNotifyMorphEnvelopeChanged);
    Velum::CFrame* frame = getFrame();
    // Preset and tempo news goes through the frame, so views outside this editor can hear it too;
    // the three messages above go to this editor's own notify.
    if ((pending & kPresetChanged) && frame) frame->notify(nullptr, kNotifyPresetChanged);
    if ((pending & kBPMChanged) && frame) frame->notify(nullptr, kNotifyBPMChanged);
    if (pending & kRedraw) setDirty(true);
}

void CFXPrismatic1Editor::refresh() {
    // The flag is tested last, so it is not used up while there is no FFT editor. Relaxed order is
    // enough because the flag stands for no other data.
    if (!m_fftEditor || !m_refreshDue.exchange(false, std::memory_order_relaxed)) return;
    // A size the effect took on another thread reaches the analyser before it copies.
    if (m_effect && m_fftEditor->getAnalyser() && m_fftEditor->getAnalyser()->getFFTSize() != m_effect->getFFTSize())
        m_fftEditor->setFFTSize();
    m_fftEditor->updateAnalyser();
    if (m_effect && m_mainBar) {
        for (int32_t k = 0; k < CPrismaticMainBar::kCurveButtons; ++k) {
            float w = m_effect->getMorphWeight(k);
            // A weight that is not finite becomes 0, since clamp would let NaN through to the
            // integer conversion below.
            w = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
            // The curve 1 - (1 - w)² lifts small weights so they can be seen: 0.25 gives about
            // 0.44 of the full glow, 0.5 gives 0.75, and 0 and 1 stay where they are.
            m_mainBar->setGlow(k, int32_t((1.0f - (1.0f - w) * (1.0f - w)) * float(CPrismaticMainBar::kMaxGlow)));
        }
        m_mainBar->setDirty(true);
    }
    if (m_envelopePage) m_envelopePage->updatePlayPositions();
}

void CFXPrismatic1Editor::idle() {
    // Gives up instead of waiting when the lock is held elsewhere. Nothing is lost, because the
    // pending bits and the refresh flag stay set until a later call gets in.
    if (!m_editorLock.tryEnter()) return;
    deliverMessages();
    refresh();
    m_editorLock.leave();
}

}  // namespace Prismatic
