// What the effect computes: band curves, the recording of the long-term
// spectrum, the delta and its application to every FFT frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "ipps.h"

namespace Tonematch {

namespace {

constexpr int32_t kShapeSize = 65535;
constexpr int32_t kLastBin = kBinCount - 1;  // 8192
// 10^(0.05 g) = e^(g * kDbToNeper)
constexpr float kDbToNeper = 0.115129254649702f;

// Raised cosine from 0 to 1 over the table.
struct ShapeTable {
    float values[kShapeSize];
    ShapeTable() {
        for (int32_t i = 0; i < kShapeSize; ++i)
            values[i] = (1.0f - std::cos(3.1415927f * float(i) / float(kShapeSize))) / 2.0f;
    }
};

// The table is built once, on the first call, and later calls share it.
const float* shapeTable() {
    static const ShapeTable table;
    return table.values;
}

// Truncates to the bin below and clamps, so 22050 Hz cannot index past kLastBin.
int32_t binOf(float hz) { return std::clamp(int32_t(hz / kBinWidth), 0, kLastBin); }

// Zero has no logarithm, so it becomes the silence level instead of minus infinity.
float toDb(float magnitude) { return magnitude > 0.0f ? 20.0f * std::log10(magnitude) : kSilence; }

}  // namespace

// 882 is 22050 / 25, so n steps of this ratio lead from 25 Hz to 22050 Hz.
float CFXTonematch::bandRatio(int32_t n) { return n > 0 ? std::pow(882.0f, 1.0f / float(n)) : 0.0f; }

// Writes n + 2 edges, which bound n + 1 bands. For n = 2 the ratio is about 29.7 and the edges are
// 0, 25, about 742 and 22050 Hz.
bool CFXTonematch::bandEdges(int32_t n, float* edges) {
    if (n < 1 || n > kMaxBands || !edges) return false;
    const float ratio = bandRatio(n);
    edges[0] = 0.0f;
    edges[1] = 25.0f;
    double product = 25.0;
    for (int32_t k = 1; k < n; ++k) {
        product *= ratio;
        edges[k + 1] = float(product);
    }
    // Set directly rather than by one more multiplication, so rounding cannot move the upper end.
    edges[n + 1] = 22050.0f;
    return true;
}

// Works in two passes over the same array: first each band is filled with its loudest bin, then
// the steps are blended from band centre to band centre. An unusable n leaves the record
// untouched.
void CFXTonematch::computeBandCurve(FingerprintRecord& record, int32_t n) {
    float edges[kMaxBands + 2];
    if (!bandEdges(n, edges)) return;
    const float* shape = shapeTable();

    float* curve = record.bandCurve;
    // The bands below tile bins 0 .. kLastBin - 1 from 0 Hz to 22050 Hz.
    ippsSet_32f(kSilence, curve + kLastBin, kFFTSize - kLastBin);
    // Keeps the DC bin from setting the level of the lowest band.
    record.magnitudes[0] = kSilence;
    for (int32_t k = 1; k <= n + 1; ++k) {
        const int32_t lo = binOf(edges[k - 1]), hi = binOf(edges[k]);
        float level = kSilence;
        // A narrow low band can start and end in the same bin; it then has no bins to search or
        // fill.
        if (hi > lo) ippsMax_32f(record.magnitudes + lo, hi - lo, &level);
        level = std::max(level, kSilence);
        if (hi > lo) ippsSet_32f(level, curve + lo, hi - lo);
    }

    float previous = curve[0];
    int32_t start = 0;
    for (int32_t k = 1; k <= n + 1; ++k) {
        const int32_t centre = binOf((edges[k - 1] + edges[k]) * 0.5f);
        // Blending writes only below the current centre, so this bin still holds the flat level
        // from the first pass. Blending further ahead would corrupt the levels read later.
        const float level = curve[centre];
        if (k <= n) record.bandValues[k - 1] = level;
        const int32_t span = centre - start;
        // Centres sharing a bin give span 0, which must not reach the division. Equal levels need
        // no blend.
        if (span > 0 && level != previous) {
            for (int32_t j = 0; j < span; ++j) {
                const float t = std::clamp(float(j) / float(span), 0.0f, 1.0f);
                curve[std::min(start + j, kFFTSize - 1)] =
                    shape[int32_t(t * float(kShapeSize - 1))] * (level - previous) + previous;
            }
        }
        previous = level;
        start = centre;
    }
    record.bandCount = n;
}

void CFXTonematch::processFrame(libFX::FFTFrame* frame, void* user) {
    if (frame && user) static_cast<CFXTonematch*>(user)->runFrame(*frame);
}

// While recording, frames pass through unchanged and only feed the analysis. The frame that
// completes the recording goes on to apply the new delta.
void CFXTonematch::runFrame(libFX::FFTFrame& frame) {
    float* left = frame.spectra[0];
    float* right = frame.spectra[1];
    if (!left || !right || frame.fftSize != kFFTSize) return;
    if (m_recording.load(std::memory_order_acquire)) {
        // The exchange consumes the request, so one restart clears the working record once, before
        // this frame is added.
        if (m_restartPending.exchange(false, std::memory_order_acq_rel))
            ippsSet_32f(kSilence, m_work.magnitudes, kRecordSize);
        if (!m_stopRequested.load(std::memory_order_acquire)) {
            accumulate(left, right);
            return;
        }
        // The records are busy: the recording ends at a later frame.
        if (!finishRecording()) return;
    }
    takeFreshDelta();
    applyDelta(left, right);
}

// Fast rise, slow fall towards the louder channel's level.
void CFXTonematch::accumulate(const float* left, const float* right) {
    ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(left), m_levelLeft, kBinCount);
    ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(right), m_levelRight, kBinCount);
    ippsMaxEvery_32f_I(m_levelRight, m_levelLeft, kBinCount);
    float* work = m_work.magnitudes;
    for (int32_t k = 0; k < kBinCount; ++k) {
        const float m = m_levelLeft[k];
        const float d = m > 1e-9f ? 20.0f * std::log10(m) : kSilence;
        const float a = work[k];
        // Works in dB. From -40, a frame at -20 moves the value to -30, while a frame at -60 moves
        // it only to -40.002.
        work[k] = a + (d < a ? 1e-4f : 0.5f) * (d - a);
    }
}

// Only tries the lock, so frame processing does not wait for it. On failure the recording flags
// stay set and the next frame tries again.
bool CFXTonematch::finishRecording() {
    if (!tryLockRecords()) return false;
    float peak = kSilence;
    ippsMax_32f(m_work.magnitudes, kLastBin, &peak);
    // Shifts the loudest bin to 0 dB, so the fingerprint describes the spectrum's shape and not
    // the playback level.
    ippsAddC_32f_I(-peak, m_work.magnitudes, kLastBin);
    computeBandCurve(m_work, m_bandCount.load(std::memory_order_relaxed));
    std::memcpy(&m_current, &m_work, sizeof m_current);
    m_currentHasData.store(true, std::memory_order_relaxed);
    updateDeltaLocked();
    if (CFXTonematchEditor* e = editor()) e->setCurve(m_current.magnitudes, kSlotCurrent);
    m_recording.store(false, std::memory_order_release);
    m_stopRequested.store(false, std::memory_order_release);
    unlockRecords();
    return true;
}

void CFXTonematch::applyDelta(float* left, float* right) {
    CFXTonematchEditor* e = editor();
    // Must be taken before the gains, which change the spectrum in place. The display curves
    // follow the left channel only.
    if (e) ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(left), m_inputCurve, kLastBin);
    const float mix = m_mix.load(std::memory_order_relaxed);
    const float range = std::max(m_boostRange.load(std::memory_order_relaxed), 0.0f);
    // Mix 0 or range 0 makes every gain exactly 1.
    if (mix != 0.0f && range > 0.0f) {
        float* gains = m_gains;
        ippsMulC_32f(m_deltas.front().curve, mix, gains, kLastBin);
        // Limits the change after mixing: a 12 dB delta at mix 0.5 asks for 6 dB, and a range of 3
        // cuts it to 3 dB, a factor of about 1.41.
        ippsThreshold_LTValGTVal_32f(gains, gains, kLastBin, -range, -range, range, range);
        for (int32_t k = 0; k < kLastBin; ++k) gains[k] = std::exp(gains[k] * kDbToNeper);
        for (int32_t k = 0; k < kLastBin; ++k) {
            const float f = gains[k];
            // Real and imaginary parts get the same factor, which keeps the phase. The bin at
            // kLastBin is not scaled.
            left[2 * k] *= f;
            left[2 * k + 1] *= f;
            right[2 * k] *= f;
            right[2 * k + 1] *= f;
        }
    }
    if (!e) return;
    ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(left), m_outputCurve, kLastBin);
    for (int32_t k = 0; k < kLastBin; ++k) {
        m_inputCurve[k] = toDb(m_inputCurve[k]);
        m_outputCurve[k] = toDb(m_outputCurve[k]);
    }
    e->setCurve(m_inputCurve, kSlotInput);
    e->setCurve(m_outputCurve, kSlotOutput);
}

// Audio thread: the newest published delta becomes the one frames read.
void CFXTonematch::takeFreshDelta() { m_deltas.take(); }

void CFXTonematch::updateDelta() {
    lockRecords();
    updateDeltaLocked();
    unlockRecords();
}

// The caller must hold the records lock. Unless both fingerprints have data, the delta is flat and
// the automatic gain 0.
void CFXTonematch::updateDeltaLocked() {
    float gain = 0.0f;
    float* delta = m_delta.bandCurve;
    if (currentHasData() && targetHasData()) {
        // ippsSub subtracts its first source from its second, so this is target minus current:
        // positive where the input needs a boost.
        ippsSub_32f(m_current.bandCurve, m_target.bandCurve, delta, kBinCount);
        float sum = 0.0f;
        ippsSum_32f(delta, kBinCount, &sum, ippAlgHintFast);
        // Offsets an average boost only: a mean delta of +3 dB gives -3, a negative mean gives 0.
        gain = -std::max(sum, 0.0f) / float(kBinCount);
    } else {
        ippsZero_32f(delta, kBinCount);
    }
    DeltaSlot& slot = m_deltas.back();
    ippsCopy_32f(delta, slot.curve, kBinCount);
    slot.autoGain = gain;
    // The slot must be filled before it is published, since the audio thread may pick it up from
    // here on.
    m_deltas.publish();
    m_autoGain.store(gain, std::memory_order_relaxed);
    if (CFXTonematchEditor* e = editor()) e->setCurve(delta, kSlotDelta);
}

void CFXTonematch::restoreFlatFingerprint() {
    lockRecords();
    ippsZero_32f(m_current.magnitudes, kBinCount);
    ippsZero_32f(m_current.bandCurve, kBinCount);
    // Bin 0 as every band-curve computation leaves it, so that the state
    // reads back as it was stored.
    m_current.magnitudes[0] = kSilence;
    // Has to be set before the delta update, which reads this flag.
    m_currentHasData.store(true, std::memory_order_relaxed);
    updateDeltaLocked();
    if (CFXTonematchEditor* e = editor()) {
        e->setCurve(m_current.magnitudes, kSlotCurrent);
        e->setDirty(true);
    }
    unlockRecords();
}

}  // namespace Tonematch
