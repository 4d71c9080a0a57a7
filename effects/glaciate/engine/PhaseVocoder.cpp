/*
 * Turns overlapping stereo frames into hop-sized pieces of output whose spectrum can be held and
 * smeared. processFrame transforms the mono sum to measure phases and their advance, then
 * transforms the left and right pair, whose magnitudes and phases are rebuilt and overlap-added.
 * Both passes use the same scratch arrays, so mono results must be used or copied before the
 * second pass starts. Synthesis phases, held magnitudes and overlap-add channels carry over, so
 * frames must come in order. No frame gives output until allocate() has succeeded.
 */
#include "effects/glaciate/engine/PhaseVocoder.h"

#include <ipps.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "dsp/SteppedAngles.h"
#include "effects/glaciate/engine/GlaciateRandom.h"

namespace Glaciate {

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
}

// The analysis window of one frame size and hop, then its negation.
struct VocoderWindows {
    int size = 0;
    int hop = 0;
    std::unique_ptr<float[]> values;
};

namespace {
// Made once for a size and hop and shared while a vocoder holds it; null when memory is short.
std::shared_ptr<const VocoderWindows> sharedWindows(int n, int hop) {
    static std::mutex guard;
    // Remembers just the latest set, and weakly, so its memory goes with the last vocoder holding
    // it; another size or hop replaces the entry.
    static std::weak_ptr<const VocoderWindows> last;
    std::lock_guard<std::mutex> hold(guard);
    if (std::shared_ptr<const VocoderWindows> held = last.lock())
        if (held->size == n && held->hop == hop) return held;
    std::shared_ptr<VocoderWindows> made;
    try {
        made = std::make_shared<VocoderWindows>();
        made->values = std::make_unique_for_overwrite<float[]>(2 * size_t(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    made->size = n;
    made->hop = hop;
    float* window = made->values.get();
    float* negatedWindow = window + n;
    // Scaled so that the squared window, summed over the overlapping frames, gives 1. With n =
    // 1024 and hop = 256 the squared scale is 2/3, and four overlapping squared Hann values add up
    // to 1.5. That sum is constant only from three hops per frame upward.
    const double scale = (1.0 / std::sqrt(1.5)) * 2.0 * std::sqrt(static_cast<double>(hop)) / std::sqrt(double(n));
    // From stepped cosines where they settle the float (the slope in c is under 1),
    // up to the middle; the rest mirrors it, as the cosine does.
    auto hann = [scale](double c) { return (0.5 - 0.5 * c) * scale; };
    const int middle = n / 2;
    SteppedAngles::forEachRun(2.0 * M_PI / n, middle + 1, [&](int first, int count, const double* c, const double*) {
        double v[SteppedAngles::kRun];
        bool doubt[SteppedAngles::kRun];
        for (int j = 0; j < count; ++j) v[j] = hann(c[j]);
        if (SteppedAngles::sureFloats(v, count, SteppedAngles::kError, window + first, doubt))
            for (int j = 0; j < count; ++j)
                if (doubt[j]) window[first + j] = static_cast<float>(hann(std::cos(2.0 * M_PI * (first + j) / n)));
    });
    std::reverse_copy(window + 1, window + (n - middle), window + middle + 1);
    for (int i = 0; i < n; ++i) negatedWindow[i] = -window[i];
    last = made;
    return made;
}
}  // namespace

std::atomic<uint32_t>& randomState() {
    static std::atomic<uint32_t> state{1u};
    return state;
}

PhaseVocoder::PhaseVocoder(int size, int overlap)
    : frameSize(size), hop(overlap > 0 ? size / overlap : size), half(size / 2), fft(size) {
    allocate();
}

PhaseVocoder::~PhaseVocoder() { ippsFree(block); }

bool PhaseVocoder::allocate() {
    // An overlap above the frame size gives hop 0 by integer division and is refused here.
    if (frameSize < 4 || hop < 1 || hop > frameSize) return false;
    const int n = frameSize, h = half;
    std::shared_ptr<const VocoderWindows> shared = sharedWindows(n, hop);
    if (!shared) return false;
    // mono, 4 separated spectra, 2 transform buffers, 2 overlap-add channels: 9 n;
    // 5 phase arrays, 2 channel and 3 held magnitudes, 2 random arrays: 12 h;
    // mono magnitude h + 2.
    const int total = 9 * n + 12 * h + (h + 2);
    float* fresh = ippsMalloc_32f(total);
    if (!fresh) return false;
    // Members change only from here on, with both window and block in hand, so a failure above
    // leaves the old arrays usable.
    windows = std::move(shared);
    ippsFree(block);
    block = fresh;

    float* p = block;
    auto take = [&p](int count) {
        float* q = p;
        p += count;
        return q;
    };
    // What carries from frame to frame starts at zero: the synthesis phases, the
    // held magnitudes and the overlap-add channels, zeroed here in one go. The
    // rest is written within a frame before that frame reads it.
    synthesisPhase = take(h);
    heldMono = take(h);
    heldLeft = take(h);
    heldRight = take(h);
    overlapAdd[0] = take(n);
    overlapAdd[1] = take(n);
    // Clears just what has been taken so far, so an array that must start at zero belongs above
    // this line.
    ippsZero_32f(block, int(p - block));
    onlySilence = true;
    mono = take(n);
    analysisPhase = take(h);
    phaseA = take(h);
    phaseB = take(h);
    increment = take(h);
    monoMagnitude = take(h + 2);
    leftMagnitude = take(h);
    rightMagnitude = take(h);
    leftRe = take(n);
    leftIm = take(n);
    rightRe = take(n);
    rightIm = take(n);
    transRe = take(n);
    transIm = take(n);
    random1 = take(h);
    random2 = take(h);
    window = windows->values.get();
    negatedWindow = window + n;
    return true;
}

// An amount of 0.5 gives a factor of 0.25. At 0 the factor is 1 and nothing is held or smeared; at
// 1 it is 0, so peaks stay and phases become random.
void PhaseVocoder::setHold(float amount) {
    const float r = 1.0f - amount;
    holdFactor = r * r;
}

void PhaseVocoder::separate(float* aRe, float* aIm, float* bRe, float* bIm) {
    const int n = frameSize;
    aRe[0] = 1.5f * transRe[0];
    aIm[0] = 0.0f;
    bRe[0] = 1.5f * transIm[0];
    bIm[0] = 0.0f;
    for (int k = 1; k < half; ++k) {
        const float zr = transRe[k], zi = transIm[k];
        const float cr = transRe[n - k], ci = transIm[n - k];
        aRe[k] = 0.75f * (zr + cr);
        aIm[k] = 0.75f * (zi - ci);
        bRe[k] = 0.75f * (zi + ci);
        bIm[k] = -0.75f * (zr - cr);
    }
}

// Fills both halves of the spectrum with a + i b, so the inverse transform returns a in transRe
// and b in transIm. Bins 0 and half are left out of both signals.
void PhaseVocoder::pack(const float* aRe, const float* aIm, const float* bRe, const float* bIm) {
    const int n = frameSize;
    transRe[0] = transIm[0] = 0.0f;
    transRe[half] = transIm[half] = 0.0f;
    for (int k = 1; k < half; ++k) {
        transRe[k] = aRe[k] - bIm[k];
        transIm[k] = aIm[k] + bRe[k];
        transRe[n - k] = aRe[k] + bIm[k];
        transIm[n - k] = bRe[k] - aIm[k];
    }
}

void PhaseVocoder::hold(const float* magnitude, float* held) const {
    const float f = holdFactor;
    for (int k = 0; k < half; ++k) {
        const float m = magnitude[k], h = held[k];
        held[k] = m >= h ? m : h + (m - h) * f;
    }
}

// Gives a peak's two neighbours the peak's offset between synthesis and analysis phase if their
// increments agree within 1 percent. Peaks are sought in the lower half of the bins; a zero
// increment is skipped because the ratio divides by it.
void PhaseVocoder::lockNarrow(const float* m) {
    for (int j = 1; j + 1 <= frameSize / 4; ++j) {
        if (!(m[j] > m[j - 1] && m[j] > m[j + 1]) || increment[j] == 0.0f) continue;
        const float d = synthesisPhase[j] - phaseA[j];
        for (int nb : {j - 1, j + 1}) {
            if (std::fabs(increment[nb] / increment[j] - 1.0f) < 0.01f) synthesisPhase[nb] = phaseA[nb] + d;
        }
    }
}

// From each strict peak the walk goes down both slopes until the magnitude stops falling. A valley
// bin reached from two peaks keeps the offset of the higher-numbered one, visited last. No walk
// reaches another peak, so each d comes from the peak's own phase.
void PhaseVocoder::lockRegions(const float* m) {
    for (int k = 1; k <= half - 2; ++k) {
        if (!(m[k] > m[k - 1] && m[k] > m[k + 1])) continue;
        const float d = synthesisPhase[k] - phaseA[k];
        for (int j = k - 1; j >= 1 && m[j] < m[j + 1]; --j) synthesisPhase[j] = phaseA[j] + d;
        for (int j = k + 1; j < half - 1 && m[j] < m[j - 1]; ++j) synthesisPhase[j] = phaseA[j] + d;
    }
}

bool PhaseVocoder::silentFrame(float* outL, float* outR) {
    if (!onlySilenceSoFar() || !outL || !outR) return false;
    // What the frame would draw for its smear, and its silence.
    randomState().store(skipRandom(randomState().load(std::memory_order_relaxed), 2u * unsigned(half)),
                        std::memory_order_relaxed);
    ippsZero_32f(outL, hop);
    ippsZero_32f(outR, hop);
    return true;
}

void PhaseVocoder::processFrame(float* inL, float* inR, float* outL, float* outR, bool lockPhases, bool narrowLocking,
                                bool followInput) {
    if (!isReady() || !inL || !inR || !outL || !outR) return;
    const int n = frameSize, h = half;

    // Analysis of the mono frame and of the same frame one sample later.
    ippsThreshold_LTAbsVal_32f_I(inL, n, 1e-11f, 0.0f);
    ippsThreshold_LTAbsVal_32f_I(inR, n, 1e-11f, 0.0f);
    if (onlySilence) {
        auto silent = [n](const float* x) { return std::all_of(x, x + n, [](float v) { return v == 0.0f; }); };
        if (silent(inL) && silent(inR) && silentFrame(outL, outR)) return;
        onlySilence = false;
    }
    ippsAdd_32f(inL, inR, mono, n);
    ippsMul_32f(mono, window, transRe, n);
    // The later frame lacks its last sample, which lies beyond the input, so that product is set
    // to zero below.
    ippsMul_32f(mono + 1, window, transIm, n - 1);
    transIm[n - 1] = 0.0f;
    fft.forward(transRe, transIm, transRe, transIm);
    separate(leftRe, leftIm, rightRe, rightIm);

    ippsMagnitude_32f(leftRe, leftIm, monoMagnitude, h);
    hold(monoMagnitude, heldMono);
    ippsCopy_32f(heldMono, monoMagnitude, h);
    ippsPhase_32f(leftRe, leftIm, phaseA, h);
    ippsPhase_32f(rightRe, rightIm, phaseB, h);
    // The difference may be off by a whole turn. Multiplied by the integer hop, that error is
    // still a whole number of turns and doesn't change the angle.
    ippsSub_32f(phaseA, phaseB, increment, h);
    ippsMulC_32f_I(static_cast<float>(hop), increment, h);
    ippsAdd_32f_I(increment, synthesisPhase, h);
    for (int k = 0; k < h; ++k) {
        float& s = synthesisPhase[k];
        if (s > kTwoPi)
            s -= kTwoPi;
        else if (s < -kTwoPi)
            s += kTwoPi;
    }
    if (lockPhases) {
        if (narrowLocking)
            lockNarrow(monoMagnitude);
        else
            lockRegions(monoMagnitude);
    }
    ippsCopy_32f(phaseA, analysisPhase, h);

    // Resynthesis of the stereo frame.
    for (int c = 0; c < 2; ++c) {
        float* acc = overlapAdd[c];
        ippsMove_32f(acc + hop, acc, n - hop);
        ippsZero_32f(acc + n - hop, hop);
    }
    ippsMul_32f(inL, window, transRe, n);
    ippsMul_32f(inR, window, transIm, n);
    fft.forward(transRe, transIm, transRe, transIm);
    separate(leftRe, leftIm, rightRe, rightIm);
    ippsMagnitude_32f(leftRe, leftIm, leftMagnitude, h);
    ippsMagnitude_32f(rightRe, rightIm, rightMagnitude, h);
    ippsPhase_32f(leftRe, leftIm, phaseA, h);
    ippsPhase_32f(rightRe, rightIm, phaseB, h);

    // Smear: phase := r + (phase - r) * factor, two draws per bin.
    uint32_t state = randomState().load(std::memory_order_relaxed);
    const float toPhase = kTwoPi / 32768.0f;
    for (int k = 0; k < h; ++k) {
        random1[k] = static_cast<float>(nextRandom(state)) * toPhase;
        random2[k] = static_cast<float>(nextRandom(state)) * toPhase;
    }
    randomState().store(state, std::memory_order_relaxed);
    const float f = holdFactor;
    for (int k = 0; k < h; ++k) {
        phaseA[k] = random1[k] + (phaseA[k] - random1[k]) * f;
        phaseB[k] = random2[k] + (phaseB[k] - random2[k]) * f;
    }

    if (followInput) {
        // The synthesis phase is set to the input's, so a later frame that stops following
        // continues from there without a jump.
        ippsCopy_32f(analysisPhase, synthesisPhase, h);
    } else {
        for (int k = 0; k < h; ++k) {
            // Keeps each channel's phase offset from the mono sum while the sum itself moves to
            // the synthesis phase, which preserves the stereo relation.
            phaseA[k] = phaseA[k] - analysisPhase[k] + synthesisPhase[k];
            phaseB[k] = phaseB[k] - analysisPhase[k] + synthesisPhase[k];
        }
    }
    hold(leftMagnitude, heldLeft);
    hold(rightMagnitude, heldRight);
    ippsPolarToCart_32f(heldLeft, phaseA, leftRe, leftIm, h);
    ippsPolarToCart_32f(heldRight, phaseB, rightRe, rightIm, h);
    pack(leftRe, leftIm, rightRe, rightIm);
    fft.inverse(transRe, transIm, transRe, transIm);

    ippsMul_32f_I(negatedWindow, transRe, n);
    ippsMul_32f_I(negatedWindow, transIm, n);
    ippsAdd_32f_I(transRe, overlapAdd[0], n);
    ippsAdd_32f_I(transIm, overlapAdd[1], n);
    // These first hop samples are complete, since the next frame shifts the channels by hop before
    // it adds anything.
    ippsCopy_32f(overlapAdd[0], outL, hop);
    ippsCopy_32f(overlapAdd[1], outR, hop);
}

}  // namespace Glaciate
