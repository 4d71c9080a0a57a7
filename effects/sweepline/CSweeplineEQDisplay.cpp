#include "effects/sweepline/CSweeplineEQDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "effects/shared/CFFTRenderer.h"
#include "halyard/ParameterText.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/canvas/AggCanvas.h"

namespace Sweepline {

using Velum::CColor;

namespace {
constexpr CColor kAnalyserLine{161, 163, 193, 120};
constexpr CColor kAnalyserFill{161, 163, 193, 60};
constexpr CColor kModulatedLine{162, 152, 43, 50};
constexpr CColor kModulatedFill{162, 152, 43, 12};
constexpr CColor kCurveLine{162, 152, 43, 225};
constexpr CColor kCurveFillEdge{162, 152, 43, 90};
constexpr CColor kCurveFillCentre{162, 152, 43, 9};
constexpr float kModulationEpsilon = 0.001f;

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

bool leftHeld(CMouseButtons buttons) { return (buttons & Velum::kLButton) != 0; }
bool anyHeld(CMouseButtons buttons) { return (buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton)) != 0; }

}  // namespace

Velum::CView* CSweeplineEQDisplay::CInfo::createObject() {
    createdObject = new CSweeplineEQDisplay(*this);
    return createdObject;
}

CSweeplineEQDisplay::CSweeplineEQDisplay(const CInfo& info)
    : CControl(info.size, nullptr, 0, nullptr),
      m_background(new Velum::CBitmap()),
      m_onOffParameter(info.onOffParameter) {
    // Notices only store values and raise a flag, on whichever thread changes the parameter.
    deliverChangesOnOwnThread(this, false);
    const CRect& r = info.size;
    m_inner = CRect(r.left + 5, r.top + 5, r.right - 5, r.bottom - 2);
    m_analyserRect = CRect(m_inner.left, m_inner.top, m_inner.right - 1, m_inner.bottom - 1);
    makeAnalyser();
    const int32_t count = std::clamp(info.bandCount, 0, kMaxBands);
    for (int32_t i = 0; i < count; ++i) m_bands[i] = info.bands[i];
    initCurve(m_parameterCurve);
    initCurve(m_modulatedCurve);
    m_parameterCurve.setBandCount(count);
    m_modulatedCurve.setBandCount(count);
    setBandCount(count);
    for (int32_t i = 0; i < count; ++i) m_parameterCurve.setBandType(i, Velum::Velum_EQPlot::kPeak);
    listen(true);
    layoutHandles();
    setDirty(true);
}

CSweeplineEQDisplay::CSweeplineEQDisplay(const CSweeplineEQDisplay& other)
    : CControl(other),
      m_inner(other.m_inner),
      m_analyserRect(other.m_analyserRect),
      m_bandCount(other.m_bandCount),
      m_handleRects(other.m_handleRects),
      m_labelRects(other.m_labelRects),
      m_parameterCurve(other.m_parameterCurve),
      m_modulatedCurve(other.m_modulatedCurve),
      m_background(new Velum::CBitmap()),
      m_onOffParameter(other.m_onOffParameter) {
    deliverChangesOnOwnThread(this, false);
    makeAnalyser();
    m_analyser->sampleRate.store(other.m_analyser->sampleRate.load());
    for (int32_t i = 0; i < kMaxBands; ++i) {
        m_bands[i] = other.m_bands[i];
        m_values[i].copyFrom(other.m_values[i]);
    }
    m_on = other.m_on.load();
    m_shown.store(isVisible(), std::memory_order_relaxed);
    listen(false);
}

CSweeplineEQDisplay::~CSweeplineEQDisplay() {
    for (int32_t i = 0; i < m_bandCount; ++i)
        for (ParameterProperty* p : {m_bands[i].frequency, m_bands[i].gain, m_bands[i].q})
            if (p) p->removeListener(this);
    if (m_onOffParameter) m_onOffParameter->removeListener(this);
    delete m_analyser;
    m_analyser = nullptr;
    m_background->forget();
}

void CSweeplineEQDisplay::makeAnalyser() {
    m_analyser = new Velum::CFFTRenderer(int32_t(Velum::kEQLowestHz), int32_t(Velum::kEQHighestHz));
    m_analyser->setFFTSize(4096);
    m_analyser->setLineColor(kAnalyserLine);
    m_analyser->setFillColor(kAnalyserFill);
}

void CSweeplineEQDisplay::initCurve(Velum::Velum_EQPlot& curve) {
    curve.setDBRange(20.0f);
    curve.setMinFrequency(Velum::kEQLowestHz);
    curve.setMaxFrequency(Velum::kEQHighestHz);
    curve.setClosedCurve(false);
}

void CSweeplineEQDisplay::listen(bool notifyNow) {
    for (int32_t i = 0; i < m_bandCount; ++i)
        for (ParameterProperty* p : {m_bands[i].frequency, m_bands[i].gain, m_bands[i].q})
            if (p) p->addListener(this, notifyNow);
    if (m_onOffParameter) m_onOffParameter->addListener(this, notifyNow);
}

void CSweeplineEQDisplay::setBandCount(int32_t n) {
    n = std::clamp(n, 0, kMaxBands);
    m_bandCount = n;
    m_handleRects.resize(size_t(n));
    m_labelRects.resize(size_t(n));
    if (m_hoveredBand >= n) m_hoveredBand = -1;
    if (m_infoBand >= n) m_infoBand = -1;
    if (m_draggedBand >= n) m_draggedBand = -1;
}

// Values: stored on any thread, handed to the curves on the GUI thread.

void CSweeplineEQDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<ParameterProperty*>(parameter);
    if (!p) return;
    for (int32_t i = 0; i < m_bandCount; ++i) {
        if (!m_values[i].take(m_bands[i], p)) continue;
        m_valuesChanged.store(true, std::memory_order_release);
        setDirty(true);
        return;
    }
    if (p == m_onOffParameter) m_on.store(p->getValue() > 0.5f, std::memory_order_relaxed);
}

void CSweeplineEQDisplay::setVisible(bool visible) {
    CControl::setVisible(visible);
    m_shown.store(visible, std::memory_order_relaxed);
}

void CSweeplineEQDisplay::updateModulatedCurve() {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (!m_shown.load(relaxed)) return;
    bool moved = false;
    for (int32_t i = 0; i < m_bandCount; ++i) {
        const Velum::EQDisplayBand& band = m_bands[i];
        Velum::EQBandValues& v = m_values[i];
        auto update = [&](ParameterProperty* p, const float* amount, std::atomic<float>& plain,
                          std::atomic<float>& modulated) {
            if (!p) return;
            const float value = p->getModulatedValue(Velum::eqModulationAmount(amount));
            modulated.store(value, relaxed);
            if (std::fabs(value - plain.load(relaxed)) > kModulationEpsilon) moved = true;
        };
        update(band.frequency, band.frequencyModulation, v.frequency, v.modulatedFrequency);
        update(band.gain, band.gainModulation, v.gain, v.modulatedGain);
        update(band.q, band.qModulation, v.q, v.modulatedQ);
    }
    m_valuesChanged.store(true, std::memory_order_release);
    if (moved) setDirty(true);
}

void CSweeplineEQDisplay::applyBandValues() {
    if (!m_valuesChanged.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t i = 0; i < m_bandCount; ++i) m_values[i].applyTo(i, m_parameterCurve, m_modulatedCurve);
}

void CSweeplineEQDisplay::pushAnalyserSamples(const StereoBuffers* buffer, int32_t frames) {
    if (!m_analyser || !buffer || !buffer->left || frames <= 0) return;
    m_analyser->pushSamples(buffer->left, buffer->right, frames, 0, nullptr);
}

void CSweeplineEQDisplay::resetBands() {
    for (int32_t i = 0; i < m_bandCount; ++i)
        for (ParameterProperty* p : {m_bands[i].frequency, m_bands[i].gain, m_bands[i].q})
            if (p) p->resetToDefault();
}

void CSweeplineEQDisplay::flipGains() {
    for (int32_t i = 0; i < m_bandCount; ++i)
        if (ParameterProperty* gain = m_bands[i].gain) gain->setValue(-gain->getValue());
}

// Drawing.

void CSweeplineEQDisplay::layoutHandles() {
    for (int32_t i = 0; i < m_bandCount; ++i) {
        const Velum::EQBandValues& v = m_values[i];
        const CPoint c =
            handleCentre(v.frequency.load(std::memory_order_relaxed), v.gain.load(std::memory_order_relaxed));
        CRect& handle = m_handleRects[size_t(i)];
        handle = CRect(c.x - 5, c.y - 5, c.x + 5, c.y + 5);
        m_labelRects[size_t(i)] = handle;
        m_labelRects[size_t(i)].offset(0, 10);
    }
}

void CSweeplineEQDisplay::drawBackground(Velum::CDrawContext* context) {
    if (m_backgroundPending) {
        Velum::drawEQGrid(*m_background, m_inner.getWidth(), m_inner.getHeight());
        m_backgroundPending = false;
    }
    m_background->draw(context, m_inner, CPoint(0, 0));
}

void CSweeplineEQDisplay::drawForeground(Velum::CDrawContext* context) {
    applyBandValues();
    context->setFrameColor(kModulatedLine);
    context->setFillColor(kModulatedFill);
    context->setLineWidth(2);
    m_modulatedCurve.draw(context, m_inner);

    context->setFrameColor(kCurveLine);
    context->setLineWidth(2);
    if (CAggCanvas* canvas = context->getCanvas()) {
        const double x = m_inner.left + context->offset.x, oy = context->offset.y;
        canvas->setFillLinearGradient3(x, m_inner.top + oy, x, m_inner.bottom + oy, packed(kCurveFillEdge),
                                       packed(kCurveFillCentre), packed(kCurveFillEdge));
    }
    m_parameterCurve.draw(context, m_inner);

    layoutHandles();
    for (int32_t i = 0; i < m_bandCount; ++i)
        Velum::drawEQHandle(context, m_handleRects[size_t(i)], m_values[i].q.load(std::memory_order_relaxed),
                            m_hoveredBand == i && m_hoveredPart == kHoverRing,
                            m_hoveredBand == i && m_hoveredPart == kHoverCentre, i + 1);
    if (m_infoBand >= 0 && m_infoBand < m_bandCount)
        Velum::drawEQHandleInfo(context, m_handleRects[size_t(m_infoBand)], m_inner, m_infoParameters);
}

void CSweeplineEQDisplay::draw(Velum::CDrawContext* context) {
    if (!context) return;
    if (m_analyser) m_analyser->draw(context, m_analyserRect);
    drawBackground(context);
    CRect savedClip;
    context->getClipRect(savedClip);
    context->setClipRect(m_inner);
    drawForeground(context);
    context->setClipRect(savedClip);
    setDirty(false);
}

// Mouse.

void CSweeplineEQDisplay::updateHover(const CPoint& where, const CMouseButtons& buttons) {
    if (!anyHeld(buttons)) {
        m_main = m_secondary = nullptr;
        m_hoveredBand = m_infoBand = -1;
        m_hoveredPart = kHoverNone;
        std::fill(std::begin(m_infoParameters), std::end(m_infoParameters), nullptr);
        for (int32_t i = 0; i < m_bandCount; ++i) {
            const Velum::EQDisplayBand& band = m_bands[i];
            const CRect& handle = m_handleRects[size_t(i)];
            if (Velum::eqRingHit(handle, where)) {
                m_main = band.q;
                m_secondary = nullptr;
                m_infoParameters[0] = band.frequency;
                m_infoParameters[1] = band.gain;
                m_infoParameters[2] = band.q;
                m_infoBand = m_hoveredBand = i;
                m_hoveredPart = kHoverRing;
            }
            if (Velum::eqHandleHit(handle, where)) {
                m_main = band.frequency;
                m_secondary = band.gain;
                m_hoveredBand = i;
                m_hoveredPart = kHoverCentre;
            }
        }
    }
    if (m_main)
        Halyard::formatParameterPairText(m_main, m_secondary, m_readout, int32_t(sizeof m_readout));
    else
        m_readout[0] = 0;
    if (frame_) frame_->setReadoutText(m_readout);
    setDirty(true);
}

void CSweeplineEQDisplay::beginEdit(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->beginEdit(parameter);
}

void CSweeplineEQDisplay::openEdits(ParameterProperty* main, ParameterProperty* secondary) {
    m_edits[0] = main;
    m_edits[1] = secondary;
    beginEdit(main);
    beginEdit(secondary);
}

void CSweeplineEQDisplay::editPerformed(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->performEdit(parameter);
}

CMouseEventResult CSweeplineEQDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    m_pressPoint = where;
    for (int32_t i = 0; i < m_bandCount; ++i) {
        const Velum::EQDisplayBand& band = m_bands[i];
        const CRect& handle = m_handleRects[size_t(i)];
        const bool centre = Velum::eqHandleHit(handle, where);
        if (centre && leftHeld(buttons) && !(buttons & Velum::kControl)) {
            m_draggedBand = i;
            m_dragMode = kDragHandle;
            const CPoint c = handle.getCenter();
            m_grab = CPoint(where.x - c.x, where.y - c.y);
            m_lastPoint = CPoint(-1e9, -1e9);
            openEdits(band.frequency, band.gain);
            return onMouseMoved(where, buttons);
        }
        if (centre && (buttons & (Velum::kLButton | Velum::kMButton | Velum::kControl))) {
            openEdits(band.frequency, band.gain);
            if (band.gain) {
                band.gain->resetToDefault();
                editPerformed(band.gain);
            }
            updateHover(where, buttons);
            return Velum::kMouseEventHandled;
        }
        if (Velum::eqRingHit(handle, where)) {
            m_draggedBand = i;
            m_dragMode = kDragRing;
            if (band.q && leftHeld(buttons)) {
                m_startValue = band.q->getNormalizedValue();
                m_lastPoint = CPoint(-1e9, -1e9);
                openEdits(band.q, nullptr);
                return onMouseMoved(where, buttons);
            }
        }
    }
    updateHover(where, buttons);
    return Velum::kMouseEventNotHandled;
}

CMouseEventResult CSweeplineEQDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    if (!leftHeld(buttons) || m_draggedBand < 0 || m_draggedBand >= m_bandCount) return Velum::kMouseEventHandled;
    const Velum::EQDisplayBand& band = m_bands[m_draggedBand];
    if (m_dragMode == kDragHandle) {
        const double half = m_inner.getHeight() / 2;
        const double u = where.x - m_inner.left - m_grab.x;
        const double local = where.y - m_inner.top;
        const double m = (local > half ? local - 0.5 : local + 0.5) - m_grab.y;
        const CPoint applied(u, m);
        if (!(applied == m_lastPoint)) {
            if (band.frequency) band.frequency->setValue(Velum::eqDragFrequency(u, m_inner.getWidth()));
            if (band.gain) band.gain->setValue(Velum::eqDragGain(m, m_pressPoint.y, half));
            editPerformed(band.frequency);
            editPerformed(band.gain);
        }
        m_lastPoint = applied;
    } else {
        if (!band.q) return Velum::kMouseEventHandled;
        const float v = std::clamp(m_startValue + float(std::trunc(m_pressPoint.y - where.y)) * kRingStep, 0.0f, 1.0f);
        if (!(where == m_lastPoint)) {
            band.q->setNormalized(v);
            editPerformed(band.q);
        }
        m_lastPoint = where;
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CSweeplineEQDisplay::onMouseUp(CPoint& where, const CMouseButtons&) {
    for (ParameterProperty*& p : m_edits) {
        if (p) endEdit(p);
        p = nullptr;
    }
    m_draggedBand = -1;
    if (!size_.pointInside(where)) updateHover(where, 0);
    return Velum::kMouseEventNotHandled;
}

bool CSweeplineEQDisplay::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    if (!getMouseEnabled() || !hitTest(where, buttons)) return false;
    for (int32_t i = 0; i < m_bandCount; ++i) {
        ParameterProperty* q = m_bands[i].q;
        if (!q || !Velum::eqRingHit(m_handleRects[size_t(i)], where)) continue;
        const float v = Velum::eqWheelQ(q->getNormalizedValue(), distance, buttons);
        beginEdit(q);
        q->setNormalized(v);
        editPerformed(q);
        endEdit(q);
        setDirty(true);
        updateHover(where, buttons);
        return true;
    }
    return false;
}

bool CSweeplineEQDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CSweeplineEQDisplay") == 0 || CControl::isTypeOf(className);
}

Velum::CView* CSweeplineEQDisplay::newCopy() const { return new CSweeplineEQDisplay(*this); }

}  // namespace Sweepline
