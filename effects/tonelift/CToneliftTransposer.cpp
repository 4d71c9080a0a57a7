/*
 * Transposes by reading a delay line with two moving taps, half a window apart, whose
 * squared-cosine weights hide each tap's jump. For each sample processSample settles the window
 * target, reads the taps, writes input plus feedback, moves the tap and blends with a dry signal
 * delayed by half a window. With the formant stage on, the input is whitened before the lines and
 * the blend recoloured afterwards. The ring uses slots 1 to N - 1, with slot 0 as a mirror of the
 * last; linesWritten and writtenSlots record how much of it needs clearing.
 */
#include "effects/tonelift/CToneliftTransposer.h"

#include <algorithm>
#include <cmath>

namespace Tonelift {

namespace {
constexpr double kHalfPi = 1.57079632679489661923;
constexpr int32_t kFormantOrder = 128;
constexpr double kWindowSmoothing = 60.0;
// The rate the window is counted at, whatever the host's.
constexpr double kOwnRate = 44100.0;

// Shifts a history one place older and puts x in front.
void push(double* history, int32_t n, double x) {
    // The ranges overlap and move upwards, so the copy must run from the back; the oldest entry
    // drops out.
    std::copy_backward(history, history + n - 1, history + n);
    history[0] = x;
}

double squaredCos(double phase) {
    const double c = std::cos(phase);
    return c * c;
}

double dot(const double* a, const double* b, int32_t n) {
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k) sum += a[k] * b[k];
    return sum;
}
}  // namespace

FormantStage::FormantStage(int32_t order) : predictor(order) {
    for (int c = 0; c < 2; ++c) {
        inputHistory[c].reset(new double[size_t(predictor.capacity)]());
        outputHistory[c].reset(new double[size_t(predictor.capacity)]());
    }
}

void FormantStage::clear() {
    for (int c = 0; c < 2; ++c) {
        std::fill(inputHistory[c].get(), inputHistory[c].get() + predictor.capacity, 0.0);
        std::fill(outputHistory[c].get(), outputHistory[c].get() + predictor.capacity, 0.0);
        previousInput[c] = 0.0;
        deEmphasis[c] = 0.0;
    }
    predictor.reset();
}

double FormantStage::whiten(int c, double x) {
    const double emphasised = x - predictor.preEmphasis * previousInput[c];
    previousInput[c] = x;
    // Taken before the push, so the prediction rests on earlier samples only.
    const double prediction = dot(predictor.weights.get(), inputHistory[c].get(), predictor.order);
    push(inputHistory[c].get(), predictor.order, emphasised);
    return emphasised - prediction;
}

// The inverse of whiten: from cleared states and with the same weights, recolouring a whitened
// signal gives the input back. The history holds y before de-emphasis, matching the emphasised
// samples kept there.
double FormantStage::recolour(int c, double o) {
    double y = o + dot(predictor.weights.get(), outputHistory[c].get(), predictor.order);
    push(outputHistory[c].get(), predictor.order, y);
    y = y + predictor.preEmphasis * deEmphasis[c];
    deEmphasis[c] = y;
    return y;
}

CToneliftTransposer::CToneliftTransposer(ZeroPages* clearLines) : CTransposeDelay(clearLines), formant(kFormantOrder) {
    windowSmoother.setType(DualBiquad::kOnePoleLowPass);
    windowSmoother.setCascade(1);
    windowSmoother.setFrequency(kWindowSmoothing);
    windowSmoother.gain = 1.0;
    windowSmoother.design();
    windowSmoother.setSampleRate(sampleRate);
    tracker.setSampleRate(sampleRate);
    // The clear ring sounds the same from any slot; from the start of a page
    // a block of 512 writes touches one page of each line, not two.
    writePos = int32_t(ZeroPages::pageSize() / sizeof(double));
}

double CToneliftTransposer::setCents(double value) {
    cents = value;
    setSemitones(semitones);
    return delayStep;
}

double CToneliftTransposer::setMix(double percent) {
    mix = 0.01 * percent;
    // For the caller's use; processSample blends with mix alone. 25 percent gives mix 0.25 and
    // answers 0.75.
    dryGain = 1.0 - mix;
    return dryGain;
}

void CToneliftTransposer::setFeedback(double percent) { feedback = 0.01 * percent; }

void CToneliftTransposer::setPolarity(bool inverted) { directionSign = inverted ? -1.0 : 1.0; }

void CToneliftTransposer::setAntiAlias(bool on) {
    antiAlias = on;
    filterLeft.reset();
    filterRight.reset();
}

void CToneliftTransposer::setGrainSize(double ms) {
    if (!(ms >= 1.0 && 0.001 * ms * sampleRate < bufferLength - 10)) return;
    // Kept in the other modes as well, so a return to Fixed picks up the latest size.
    fixedWindowMs = ms;
    if (windowMode == kFixedWindow) setWindowLength(ms);
}

void CToneliftTransposer::setWindowMode(int32_t mode) {
    windowMode = mode;
    if (mode == kFixedWindow)
        setWindowLength(fixedWindowMs);
    else if (mode == kTempoWindow)
        setWindowLength(60.0 / tempo * beatsPerWindow * 1000.0);
}

void CToneliftTransposer::setFormantStage(bool on) {
    formantOn = on;
    formant.clear();
}

void CToneliftTransposer::setSampleRate(double hz) {
    update(kOwnRate);
    windowSmoother.setSampleRate(hz);
    tracker.setSampleRate(hz);
}

void CToneliftTransposer::resetClearingWritten() {
    if (linesWritten && writtenSlots < bufferLength - 1) {
        auto clear = [this](int32_t from, int32_t to) {
            for (double* line : {delayLeft, delayRight, dryLeft, dryRight}) std::fill(line + from, line + to, 0.0);
        };
        // The writes run back from the slot before writePos over slots 1 .. N - 1;
        // one that reached slot N - 1 wrote its mirror in slot 0 too.
        const int32_t first = writePos - writtenSlots;
        clear(std::max(first, 1), writePos);
        // With N = 1000, writePos 5 and 10 writes, first is -5: slots 1 to 4 are cleared above and
        // 994 to 999 here, ten in all, then the mirror.
        if (first < 1) {
            clear(first + bufferLength - 1, bufferLength);
            clear(0, 1);
        }
        linesWritten = false;
    }
    reset();
}

bool CToneliftTransposer::handOverClearLines(ZeroPages& to) {
    // The count means something only while linesWritten is set, since processSample restarts it at
    // 0 after a clear.
    if (linesWritten && writtenSlots > kHandOverSlots) return false;
    resetClearingWritten();
    handOverLines(to);
    return true;
}

double CToneliftTransposer::windowTarget(double xL, double xR) {
    switch (windowMode) {
    // The tracker advances only in this mode. A period of 0.005 s and 8 periods give a 40 ms
    // window.
    case kTrackedWindow: tracker.processSample(xL + xR); return periodsPerWindow * 1000.0 * tracker.acceptedPeriod;
    case kTempoWindow: return 60.0 / tempo * 1000.0 * beatsPerWindow;
    default: return fixedWindowMs;
    }
}

void CToneliftTransposer::advanceTap() {
    const double W = windowSamples;
    double d = delayA;
    if (delayStep == 0.0 && d != W) {
        // Untransposed: drift away from the centre until the second tap carries
        // the signal alone.
        d += d > halfWindow ? 0.1 : -0.1;
        if (d <= 0.0 || d > W) d = W;
    } else {
        // delayStep is 1 - ratio: an octave up gives -1, so the tap nears the write position and
        // reads two slots per sample. In reverse the delay grows by 1 + ratio, which moves the
        // reading point backwards at the same speed.
        d += reverse ? 1.0 + (1.0 - delayStep) : delayStep;
        if (d <= 0.0)
            d += W;
        else if (d > W)
            d -= W;
    }
    delayA = d;
}

StereoSample CToneliftTransposer::processSample(double xL, double xR) {
    const double target = windowTarget(xL, xR);
    if (target != targetWindowMs) setWindowLength(windowSmoother.processSample(target));

    // Two taps half a window apart, each silent where it jumps.
    const int32_t half = halfWindow;
    const double d1 = delayA;
    // With a window of 882 and half of 441, a first tap at 100 puts the second at 541, and one at
    // 600 puts it at 159.
    const double d2 = d1 >= half ? d1 - half : d1 + half;
    delayB = d2;
    const double windowTerm = kHalfPi * invWindow;
    // Taps at rest (untransposed, the window held) keep their weights.
    const double phase1 = (2.0 * d1 - windowSamples) * windowTerm;
    const double phase2 = (2.0 * d2 - windowSamples) * windowTerm;
    // The weight is 0 at either end of the window and 1 in its middle; half a window shifts the
    // phase by a quarter turn, so the two weights add up to 1. The stored phases start as NaN,
    // which equals nothing, so the first sample computes both.
    if (phase1 != m_phase[0]) m_weight[0] = squaredCos(m_phase[0] = phase1);
    if (phase2 != m_phase[1]) m_weight[1] = squaredCos(m_phase[1] = phase2);
    const double g1 = m_weight[0], g2 = m_weight[1];
    // A tap int(d) behind reads slots written d - 1 and d writes ago.
    if (!linesWritten) writtenSlots = 0;
    const double sL = g1 * writtenTap(delayLeft, d1) + g2 * writtenTap(delayLeft, d2);
    const double sR = g1 * writtenTap(delayRight, d1) + g2 * writtenTap(delayRight, d2);

    const double inL = formantOn ? formant.whiten(0, xL) : xL;
    const double inR = formantOn ? formant.whiten(1, xR) : xR;
    // Feedback joins after whitening and ahead of the filters, so each pass round the loop is
    // filtered again.
    double uL = inL + feedback * sL;
    double uR = inR + feedback * sR;
    if (antiAlias) {
        filterLeft.glideSubDivision();
        // The small offset keeps the recursive filter from decaying into slow denormal numbers in
        // silence.
        uL = filterLeft.processSample(uL + quill::EllipticSubBandFilter::kDenormalOffset);
        filterRight.glideSubDivision();
        uR = filterRight.processSample(uR + quill::EllipticSubBandFilter::kDenormalOffset);
    }
    const int32_t w = writePos;
    // Set only after the tap reads, which rely on the count having been restarted for clear lines.
    linesWritten = true;
    if (writtenSlots < bufferLength - 1) ++writtenSlots;
    delayLeft[w] = uL;
    delayRight[w] = uR;
    if (w == bufferLength - 1) {
        delayLeft[0] = uL;
        delayRight[0] = uR;
    }

    advanceTap();

    // The input as it entered half a window ago, over the same slots 1 .. N - 1.
    int32_t r = w - half;
    // With N = 1000, w = 100 and half = 441, r goes from -341 to 658, which is 441 writes back
    // when slot 0 is left out.
    if (r < 1) r += bufferLength - 1;
    dryLeft[w] = inL;
    dryRight[w] = inR;
    // Slot r was written `half` writes before w.
    const bool dryWritten = half < writtenSlots;
    const double dL = dryWritten ? dryLeft[r] : 0.0;
    const double dR = dryWritten ? dryRight[r] : 0.0;

    // Equals dry times 1 - mix plus wet times mix.
    StereoSample out{dL + mix * (sL - dL), dR + mix * (sR - dR)};
    if (formantOn) {
        out.left = formant.recolour(0, out.left);
        out.right = formant.recolour(1, out.right);
    }

    // Wraps to 1, as slot 0 is only the mirror.
    writePos = w + 1 >= bufferLength ? 1 : w + 1;

    const double gap = targetWindowMs - windowMs;
    // The window closes 0.05 percent of the gap per sample, so 20 ms heading for 40 first grows by
    // 0.01 ms. Within half a millisecond it stays put and updateWindow is spared.
    if (gap > 0.5 || gap < -0.5) {
        windowMs = windowMs + gap * 0.0005 + 1e-19;
        updateWindow();
    }
    return out;
}

}  // namespace Tonelift
