#include "effects/sibilcut/CDetectionDisplay.h"

#include <ipps.h>
#include <ipps_fft.h>
#include <ipps_spectral.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/FFTWrapper.h"
#include "effects/sibilcut/CFXSibilcut.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Sibilcut {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

namespace {
constexpr double kLn102 = 0.01980261;     // ln 1.02
constexpr double kAxisStart = 299.30026;  // log base 1.02 of 375
constexpr double kAxisSteps = 59.778503;  // log base 1.02 of 1225 / 375
constexpr float kDecibelsPerNeper = 8.685889638065037f;
constexpr float kAnalysisOffsetDb = 40.0f;
constexpr double kWindowStep = 0.0061419211156675604;  // 2 pi / 1023
constexpr double kDecay = 0.06;

constexpr CColor kGridColour(161, 163, 193, 60);
constexpr CColor kGridLabelColour(161, 163, 193, 120);
constexpr CColor kBandColour(162, 152, 43, 100);
constexpr CColor kHandleColour(162, 152, 43, 225);
constexpr CColor kActiveHandleColour(243, 228, 64, 225);
constexpr CColor kBorderColour(161, 163, 193, 200);

constexpr int32_t kReadoutFlags = Halyard::kFormatUnit | Halyard::kFormatName;

}  // namespace

CDetectionDisplay::CDetectionDisplay(const CRect& size, CFXSibilcut* effect) : CView(size), effect_(effect) {
    plot_ = CRect(size.left + 1.0, size.top + 1.0, size.right - 1.0, size.bottom - 13.0);
    displayed_.resize(kFFTSize, 1);
    for (Halyard::CNChannelBuffer* b : {&fftBuffer_, &fresh_, &capture_, &analysisCopy_}) b->resize(2 * kFFTSize, 1);
    window_.resize(kFFTSize, 1);
    if (window_.channels && window_.channels[0]) {
        for (int32_t i = 0; i < kFFTSize; ++i) {
            const double c = std::cos(double(i) * kWindowStep);
            window_.channels[0][i] = float(0.34 - 0.5 * c + 0.16 * c * c);
        }
    }
    initComplexFFTSpec(&fftSpec_, kFFTOrder, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &fftWork_);
    displayLock_.create();
    if (effect_) {
        low_ = effect_->getParameter(kLowFrequency);
        high_ = effect_->getParameter(kHighFrequency);
    }
    for (Halyard::ParameterProperty* p : {low_, high_})
        if (p) p->addListener(this, true);
    Velum::registerTimerClient(this, 25, false);
}

CDetectionDisplay::~CDetectionDisplay() {
    for (Halyard::ParameterProperty* p : {low_, high_})
        if (p) p->removeListener(this);
    ippsFree(fftSpec_);
    ippsFree(fftWork_);
    displayLock_.destroy();
    Velum::unregisterTimerClient(this);
}

double CDetectionDisplay::xOfFrequency(double hz) const {
    const double f = std::min(std::max(hz, kLowestShown), kHighestShown);
    return plot_.left + plot_.getWidth() / kAxisSteps * (std::log(0.1 * f) / kLn102 - kAxisStart);
}

double CDetectionDisplay::frequencyAtX(double x) const {
    const double w = plot_.getWidth();
    return w > 0.0 ? kLowestShown * std::pow(1.02, kAxisSteps * (x - plot_.left) / w) : kLowestShown;
}

void CDetectionDisplay::pushSamples(const float* const* channels, int32_t frames) {
    if (!channels || !channels[0] || !channels[1] || frames < 1 || !capture_.channels || !capture_.channels[0]) return;
    float* capture = capture_.channels[0];
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, kFFTSize - capturePosition_);
        float* at = capture + capturePosition_;
        ippsCopy_32f(channels[0] + done, at, n);
        ippsAdd_32f_I(channels[1] + done, at, n);
        ippsMulC_32f_I(0.5f, at, n);
        capturePosition_ += n;
        done += n;
        if (capturePosition_ < kFFTSize) continue;
        if (analysisCopy_.channels && analysisCopy_.channels[0])
            ippsCopy_32f(capture, analysisCopy_.channels[0], kFFTSize);
        // The timer holds the display lock only for its 512-bin update; a busy
        // lock skips this analysis rather than wait.
        if (displayLock_.tryEnter()) {
            if (analysisCopy_.tryLock()) {
                analyse();
                analysisCopy_.unlock();
            }
            displayLock_.leave();
        }
        capturePosition_ = 0;
        redrawPending_.store(true, std::memory_order_release);
    }
}

void CDetectionDisplay::analyse() {
    if (!fftSpec_ || !fresh_.channels || !fftBuffer_.channels || !analysisCopy_.channels || !window_.channels) return;
    float* levels = fresh_.channels[0];
    const float* x = analysisCopy_.channels[0];
    const float* w = window_.channels[0];
    auto* values = reinterpret_cast<Ipp32fc*>(fftBuffer_.channels[0]);
    ippsZero_32f(levels, kFFTSize);
    for (int32_t i = 0; i < kFFTSize; ++i) values[i] = Ipp32fc{x[i] * w[i], 0.0f};
    ippsFFTFwd_CToC_32fc_I(values, static_cast<const IppsFFTSpec_C_32fc*>(fftSpec_), static_cast<Ipp8u*>(fftWork_));
    ippsMagnitude_32fc(values, levels, kFFTSize);
    for (int32_t i = 0; i < kFFTSize; ++i) {
        const float dB = std::log(levels[i]) * kDecibelsPerNeper + kAnalysisOffsetDb;
        levels[i] = dB > kFloorDb ? std::min(dB, kCeilingDb) : kFloorDb;
    }
}

void CDetectionDisplay::timerFired(int32_t) {
    if (redrawPending_.exchange(false, std::memory_order_acq_rel)) setDirty(true);
    if (!displayLock_.tryEnter()) return;
    if (displayed_.channels && fresh_.channels) {
        float* shown = displayed_.channels[0];
        const float* fresh = fresh_.channels[0];
        for (int32_t i = 0; i < kBins; ++i) {
            if (fresh[i] > shown[i])
                shown[i] = fresh[i];
            else
                shown[i] = float(double(shown[i]) + 1e-19 + double(fresh[i] - shown[i]) * kDecay);
        }
    }
    displayLock_.leave();
}

int32_t CDetectionDisplay::columnAlpha(float levelDb) {
    const float c = std::clamp(-(levelDb + 48.0f) / 192.0f, 0.0f, 1.0f);
    return int32_t(255.0f * (1.0f - 36.0f * c / (35.0f * c + 1.0f)));
}

float CDetectionDisplay::columnLevel(int32_t column, double plotWidth, double rate) const {
    const float* shown = displayed_.channels[0];
    const double binWidth = rate / double(kFFTSize);
    auto binAt = [&](int32_t c) {
        const double f = kLowestShown * std::pow(1.02, kAxisSteps * double(c) / plotWidth);
        return std::min(int32_t(f / binWidth), kBins - 1);
    };
    const int32_t first = binAt(column), second = binAt(column + 1);
    if (first == second) return shown[first];
    float level = kFloorDb;
    for (int32_t b = first; b < second; ++b) level = std::max(level, shown[b]);
    return level;
}

void CDetectionDisplay::draw(Velum::CDrawContext* context) {
    if (!context) return;
    // Grid of whole kilohertz with their labels below the plot.
    context->setLineWidth(1.0);
    context->setFrameColor(kGridColour);
    context->setFont(Velum::getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(kGridLabelColour);
    for (int32_t f = 4000; f <= 12000; f += 1000) {
        const double x = std::floor(xOfFrequency(f)) + 0.5;
        context->drawLine(x, std::floor(plot_.top) + 0.5, x, std::floor(plot_.bottom) + 2.5);
        char label[16];
        std::snprintf(label, sizeof label, "%ik", int32_t(f * 0.001));
        context->drawString(label, CRect(x - 10.0, size_.bottom - 12.0, x + 10.0, size_.bottom), true, 1);
    }

    // One column a pixel, opaque from -48 dB up.
    const double w = plot_.getWidth();
    if (displayed_.channels && w > 0.0) {
        const double rate = getSampleRate() > 0.0f ? getSampleRate() : 44100.0;
        for (int32_t c = 0; c < w; ++c) {
            CColor colour = kGridColour;
            colour.alpha = uint8_t(columnAlpha(columnLevel(c, w, rate)));
            context->setFrameColor(colour);
            const double x = std::floor(plot_.left + c) + 0.5;
            context->drawLine(x, std::floor(plot_.top) + 5.5, x, std::floor(plot_.bottom) - 4.5);
        }
    }

    if (low_ && high_) {
        const float lo = low_->getValue(), hi = high_->getValue();
        const double xl = std::floor(xOfFrequency(lo)) + 0.5, xh = std::floor(xOfFrequency(hi)) + 0.5;
        const double xc = std::floor(xOfFrequency((lo + hi) * 0.5)) + 0.5;
        const double top = std::floor(plot_.top) + 1.5, bottom = std::floor(plot_.bottom) - 1.5;
        const double cy = plot_.getCenter().y;
        context->setFillColor(kBandColour);
        context->drawRect(CRect(xl, plot_.top + 5.5, xh, plot_.bottom - 4.5), Velum::kDrawFilled);
        auto handleStyle = [&](Handle h) {
            const CColor& c = active_ == h ? kActiveHandleColour : kHandleColour;
            context->setFrameColor(c);
            context->setFillColor(c);
            context->setLineWidth(active_ == h ? 2.0 : 1.0);
        };
        handleStyle(kLowHandle);
        context->drawLine(xl, top, xl, bottom);
        handleStyle(kHighHandle);
        context->drawLine(xh, top, xh, bottom);
        handleStyle(kCentreHandle);
        context->drawEllipse(CRect(xc - 2.5, cy - 2.0, xc + 2.5, cy + 3.0), Velum::kDrawFilledAndStroked);
        handles_[kLowHandle] = CRect(xl - 5.0, top, xl + 5.0, bottom);
        handles_[kHighHandle] = CRect(xh - 5.0, top, xh + 5.0, bottom);
        handles_[kCentreHandle] = CRect(xc - 7.5, cy - 9.5, xc + 7.5, cy + 5.5);
    }

    context->setLineWidth(1.0);
    context->setFrameColor(kBorderColour);
    context->drawRect(Velum::onPixelCentres(size_), Velum::kDrawStroked);
    setDirty(false);
}

void CDetectionDisplay::pickHandle(const CPoint& where) {
    active_ = kNone;
    for (Handle h : {kLowHandle, kHighHandle, kCentreHandle}) {
        if (handles_[h].pointInside(where)) {
            active_ = h;
            return;
        }
    }
}

void CDetectionDisplay::setCursorForHandle() {
    if (frame_) frame_->setCursor(active_ != kNone ? Velum::kCursorWestEast : Velum::kCursorDefault);
}

void CDetectionDisplay::showReadout() {
    if (!frame_ || !low_ || !high_) return;
    char text[Halyard::kDisplayTextSize] = "";
    switch (active_) {
    case kLowHandle: low_->formatValue(low_->getValue(), text, kReadoutFlags); break;
    case kHighHandle: high_->formatValue(high_->getValue(), text, kReadoutFlags); break;
    case kCentreHandle:
        std::snprintf(text, sizeof text, "Low: %.1fHz, High: %.1fHz", low_->getValue(), high_->getValue());
        break;
    default: break;
    }
    frame_->setReadoutText(text);
}

Velum::CMouseEventResult CDetectionDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    pickHandle(where);
    setCursorForHandle();
    showReadout();
    if ((buttons & Velum::kLButton) && active_ != kNone && low_ && high_) {
        dragging_ = true;
        dragStart_ = where;
        dragStartValue_ = active_ == kLowHandle    ? low_->getValue()
                          : active_ == kHighHandle ? high_->getValue()
                                                   : high_->getValue() - low_->getValue();
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CDetectionDisplay::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    if (dragging_ && low_ && high_) {
        const float e = float(frequencyAtX(where.x));
        if (active_ == kLowHandle) {
            const float ceiling = high_->getValue() - kHandleGap;
            low_->setValue(e > ceiling ? ceiling : std::max(e, kLowestFrequency));
        } else if (active_ == kHighHandle) {
            const float floor = low_->getValue() + kHandleGap;
            high_->setValue(e > kHighestFrequency ? kHighestFrequency : std::max(e, floor));
        } else if (active_ == kCentreHandle) {
            const float half = dragStartValue_ * 0.5f;
            const float m =
                e > kHighestFrequency - half ? kHighestFrequency - half : std::max(e, kLowestFrequency + half);
            // The edge moving away from the other first, so that the effect's
            // order rule never meets the band turned over.
            if (m - half >= high_->getValue()) {
                high_->setValue(m + half);
                low_->setValue(m - half);
            } else {
                low_->setValue(m - half);
                high_->setValue(m + half);
            }
        }
    } else {
        pickHandle(where);
        setCursorForHandle();
    }
    showReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CDetectionDisplay::onMouseUp(CPoint& where, const Velum::CMouseButtons& buttons) {
    active_ = kNone;
    dragging_ = false;
    return onMouseMoved(where, buttons);
}

Velum::CMouseEventResult CDetectionDisplay::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    if (!dragging_) active_ = kNone;
    showReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

void CDetectionDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter && (parameter == low_ || parameter == high_)) redrawPending_.store(true, std::memory_order_release);
}

}  // namespace Sibilcut
