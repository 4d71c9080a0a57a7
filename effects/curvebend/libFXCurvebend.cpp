/*
 * Bends stereo audio through two tables of output over magnitude, one for each sign, at the host
 * rate or at a multiple of it. process cuts a block into runs, and processRun sends a dry copy
 * through companion filters and converters of its own, so that it can be mixed with the wet signal
 * at the end. setParameter only stores atomics for the audio side to pick up. Rate and block size
 * change under m_dspLock, for which process does not wait. Tables being read are named in
 * m_reading, so that waitUntilUnread can tell when a replaced one is free.
 */
#include "effects/curvebend/libFXCurvebend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "dsp/BiquadRecurrence.h"
#include "dsp/ButterworthSplit.h"
#include "dsp/quill/IirDesigner.h"
#include "effects/curvebend/CurvebendParameters.h"

namespace libFX {

namespace {

using namespace Curvebend;

// Added to the filters' input so that their recursive states do not decay into denormal numbers,
// which many processors handle slowly.
constexpr double kDenormalGuard = 1e-19;
// Where each cutoff is sent while the filter setting works the other one, see kFilter in
// setParameter.
constexpr float kLowpassRest = 22050.0f;
constexpr float kHighpassRest = 20.0f;
// Share of the remaining distance a cutoff moves per millisecond.
constexpr double kGlideShare = 0.0185;

// Refuses NaN, infinity and rates of 1 Hz or less before they reach a filter design or a buffer
// size.
bool usableRate(float hz) { return std::isfinite(hz) && hz > 1.0f; }

// Does nothing when both are the same buffer, as with a host that processes in place; memmove also
// copes with partly overlapping ones.
void copyChannel(const float* from, float* to, int n) {
    if (from != to && n > 0) std::memmove(to, from, size_t(n) * sizeof(float));
}

// One dry sample through a low-pass and then a high-pass companion cascade.
float dryThrough(quill::BiquadArraysStereo& lowpass, quill::BiquadArraysStereo& highpass, float x) {
    using biquad_run::directFormI;
    using biquad_run::leftState;
    // Each companion cascade serves a single channel, so only its left state is used, for the
    // right channel too.
    const double a = directFormI(lowpass, leftState(lowpass), double(x) + kDenormalGuard);
    return float(directFormI(highpass, leftState(highpass), a + kDenormalGuard));
}

// dryThrough for both channels at once, the left in lane 0 of the pairs: the
// low-pass companions of N stages, then the high-pass ones of M.
template <int N, int M>
void dryPairsThrough(quill::BiquadArraysStereo* cascades, float* dryL, float* dryR, int n) {
    using biquad_run::DoublePair;
    using biquad_run::FloatPair;
    using biquad_run::leftState;
    // The guard goes in ahead of each cascade, as in dryThrough, so that a run may take either way
    // and the next one carry on from the same states.
    const DoublePair guard = {kDenormalGuard, kDenormalGuard};
    biquad_run::LocalCascadePair<N> lowpass;
    biquad_run::LocalCascadePair<M> highpass;
    lowpass.load(cascades[0], leftState(cascades[0]), cascades[1], leftState(cascades[1]));
    highpass.load(cascades[2], leftState(cascades[2]), cascades[3], leftState(cascades[3]));
    for (int j = 0; j < n; ++j) {
        const DoublePair a = lowpass.run(biquad_run::widened(FloatPair{dryL[j], dryR[j]}) + guard);
        const FloatPair y = biquad_run::single(highpass.run(a + guard));
        dryL[j] = y[0];
        dryR[j] = y[1];
    }
    // The loop worked on local copies of the states; without this the next run would resume from
    // those before this one.
    lowpass.store(leftState(cascades[0]), leftState(cascades[1]));
    highpass.store(leftState(cascades[2]), leftState(cascades[3]));
}

constexpr int kDryPairStages = 4;
using DryPairs = void (*)(quill::BiquadArraysStereo*, float*, float*, int);
// Indexed by stage counts, low-pass first and then high-pass. Entry 0 is null in both dimensions
// so that a count is its own index, and callers must check that both counts lie in 1 to
// kDryPairStages.
template <int N>
constexpr DryPairs kDryPairsOf[kDryPairStages + 1] = {nullptr, dryPairsThrough<N, 1>, dryPairsThrough<N, 2>,
                                                      dryPairsThrough<N, 3>, dryPairsThrough<N, 4>};
constexpr const DryPairs* kDryPairs[kDryPairStages + 1] = {nullptr, kDryPairsOf<1>, kDryPairsOf<2>, kDryPairsOf<3>,
                                                           kDryPairsOf<4>};

}  // namespace

// A choice outside the table counts as no oversampling; choice 3 gives 8.
int libFXCurvebend::factorOf(int choice) {
    static const int kFactors[kOversamplingChoices] = {1, 2, 4, 8, 16};
    return choice >= 0 && choice < kOversamplingChoices ? kFactors[choice] : 1;
}

namespace {

// Group delay in samples of a cascade at hz, from its phase on either side.
double groupDelay(const quill::BiquadArrays& c, double hz, double rate) {
    // The delay is minus the slope of the phase, taken across 2 * d radians per sample. A pure
    // delay of 10 samples turns the phase by -0.002 over that width, and 0.002 / 0.0002 gives 10
    // again.
    const double d = 1e-4, w = 2.0 * M_PI * hz / rate;
    const double omega[2] = {w - d, w + d};
    quill::Complex h[2];
    c.getComplexResponse(omega, h, 2, 0);
    double step = std::atan2(h[1].im, h[1].re) - std::atan2(h[0].im, h[0].re);
    // atan2 answers within half a turn either way, so a phase crossing that edge shows up as a
    // step wrong by a full turn: 6.281 becomes about -0.002.
    if (step > M_PI) step -= 2.0 * M_PI;
    if (step < -M_PI) step += 2.0 * M_PI;
    return -step / (2.0 * d);
}

// Both paths pass the all-pass companions of the tone filter's sections; at
// rest (low-pass at the lanes' upper limit, high-pass at 20 Hz) they delay the
// band by what their group delay at 5 kHz gives, rounded.
int designedRestingDelay(float hostRate) {
    double delay = 0.0;
    for (double hz : {22000.0, 20.0}) {
        quill::BiquadArrays first(12), second(12), allpass(12);
        butterworth_split::design(first, second, allpass, hostRate, 2, hz, quill::IirDesigner::LOWPASS);
        delay += groupDelay(allpass, 5000.0, hostRate);
    }
    // A design that gives no finite positive delay counts as 0. Otherwise adding 0.5 rounds to the
    // nearest sample, 3.6 to 4.
    return std::isfinite(delay) && delay > 0.0 ? int(delay + 0.5) : 0;
}

}  // namespace

// The delay depends on the rate alone: every engine shares the last few
// rates' (the rate's bits above, the delay plus one below; 0 is empty).
int libFXCurvebend::restingFilterDelay(float hostRate) {
    // Rate and delay share one atomic word, so a reader cannot pair one rate with another's delay,
    // and relaxed order is enough. A delay of 12 is stored as 13 and a delay of 0 as 1, which
    // keeps 0 free to mean empty.
    static std::atomic<uint64_t> known[4];
    static std::atomic<unsigned> next{0};
    uint32_t bits = 0;
    std::memcpy(&bits, &hostRate, sizeof bits);
    for (const std::atomic<uint64_t>& slot : known) {
        const uint64_t entry = slot.load(std::memory_order_relaxed);
        if (entry != 0 && uint32_t(entry >> 32) == bits) return int(uint32_t(entry)) - 1;
    }
    const int delay = designedRestingDelay(hostRate);
    // Slots are replaced in turn. Two threads that miss the same rate at once may both store it,
    // which costs a slot but gives the same answer.
    known[next.fetch_add(1, std::memory_order_relaxed) % 4].store(uint64_t(bits) << 32 | uint32_t(delay + 1),
                                                                  std::memory_order_relaxed);
    return delay;
}

// Read from the bank for factor 2, so that bank has to exist and be tuned to the current rate
// first.
int libFXCurvebend::converterDelay() const { return int(std::lround(m_wet[1]->getDelay())); }

libFXCurvebend::libFXCurvebend() {
    m_dspLock.create();
    m_builderLock.create();
    // Made tuned for the default rate and run.
    m_tunedRate = sampleRate;
    m_tunedRun = std::min(maxBlockSize, kMaxRun);
    // The bend writes every frame of a bank's buffer it reads, as does the dry
    // copy: the buffers need no zeros.
    for (int k = 1; k < kOversamplingChoices; ++k) {
        const float rate = float(factorOf(k)) * m_tunedRate;
        m_wet[k] = std::make_unique<CSampleRateConvertBank>(2, m_tunedRate, rate, m_tunedRun, false);
        m_dry[k] = std::make_unique<CSampleRateConvertBank>(2, m_tunedRate, rate, m_tunedRun, false);
    }
    // Each table a whole number of cache lines.
    constexpr size_t stride = (kTableStorage + 15) / 16 * 16;
    // One block holds the four tables and, behind them, the buffer m_render points to.
    constexpr size_t floats = 4 * stride + kTableSize;
    float* tables = m_tablePages.map(sizeof(float) * floats) ? static_cast<float*>(m_tablePages.data()) : nullptr;
    if (!tables) {
        // Taken when the pages cannot be mapped; the parentheses set the floats to zero.
        m_tableHeap.reset(new float[floats]());
        tables = m_tableHeap.get();
    }
    for (int k = 0; k < 4; ++k) m_tables[k] = tables + size_t(k) * stride;
    m_render = tables + 4 * stride;
    // Relaxed is enough here, since no other thread knows the object while it is being made.
    m_positive.table.store(m_tables[m_front[kPositive]], std::memory_order_relaxed);
    m_negative.table.store(m_tables[m_front[kNegative]], std::memory_order_relaxed);
    m_samplesPerMs = int(double(sampleRate) * 0.001);
    // Far above m_samplesPerMs, so the first gliding frame moves the cutoffs without waiting a
    // millisecond.
    m_glideCounter = int(sampleRate);

    // The lanes are made of two sections, the high-passes of their type: each
    // design below is one a setting changes.
    for (CutoffTableFilter& lane : m_highpass) {
        lane.setSampleRate(sampleRate);
        lane.setCutoff(m_highpassCurrent);
    }
    for (CutoffTableFilter& lane : m_lowpass) {
        lane.setSampleRate(sampleRate);
        lane.setCutoff(m_lowpassCurrent);
    }
    // Has to follow the cutoffs above, since it copies what those designs left in the lanes.
    copyDryCoefficients();

    for (CFixedTimeNPoint& curve : m_curves) {
        curve.setRanges(0.0f, 1.0f, 0.0f, 1000.0f, -0.1f, 0.1f);
        curve.setLoop(true);
        curve.insertPoint(-1, EnvelopePoint(1000.0, 1.0f, 0.0f, 1));
    }
    m_scratchCurve.reserveFor(kMaxCurvePoints + 1);
    m_shape.reserve(kMaxCurvePoints);

    // A run writes the dry copy before it reads it: it needs no zeros.
    m_dryCopy.resize(unsigned(m_tunedRun + 2), 2, false);
    // The compensation line makes up for the converters alone. The resting filter delay is only
    // added to the reported latency, as the filters cause it in the signal themselves.
    const int delay = converterDelay();
    m_latency.store(delay + restingFilterDelay(sampleRate), std::memory_order_relaxed);
    m_compensation.init(delay);
    m_compensation.setDelay(delay);
}

libFXCurvebend::~libFXCurvebend() {
    m_builderLock.destroy();
    m_dspLock.destroy();
}

// Call with m_dspLock held, since process uses these banks, and follow it with reset. The run is
// capped at kMaxRun because process cuts longer blocks into pieces.
void libFXCurvebend::tuneConverters() {
    const int run = std::min(maxBlockSize, kMaxRun);
    // Tuned for these already; the callers' reset clears them.
    if (sampleRate == m_tunedRate && run == m_tunedRun) return;
    m_tunedRate = sampleRate;
    m_tunedRun = run;
    for (int k = 1; k < kOversamplingChoices; ++k) {
        // Banks no block has run through since they were prepared or cleared
        // keep the zeroed buffers whose size stays.
        for (CSampleRateConvertBank* bank : {m_wet[k].get(), m_dry[k].get()})
            bank->configure(sampleRate, float(factorOf(k)) * sampleRate, run, !m_banksRan[k]);
        // Prepared banks hold only zeros.
        m_banksRan[k] = false;
    }
}

// Banks that have not run since they were last cleared hold zeros already, so clearing them again
// would be wasted work.
void libFXCurvebend::resetBanks(int k) {
    if (!m_banksRan[k]) return;
    m_wet[k]->reset();
    m_dry[k]->reset();
    m_banksRan[k] = false;
}

void libFXCurvebend::setSampleRate(float hz) {
    if (!usableRate(hz)) return;
    {
        CScopedLock guard(&m_dspLock);
        sampleRate = hz;
        // The converters come first because converterDelay below asks a bank for its delay at the
        // new rate.
        tuneConverters();
        m_glideCounter = int(float(m_factor) * hz);
        const int delay = converterDelay();
        // The line is set up anew only when it is too short for the delay; a shorter delay uses
        // part of what is there.
        if (delay > m_compensation.getCapacity()) m_compensation.init(delay);
        m_compensation.setDelay(delay);
        m_latency.store(delay + restingFilterDelay(hz), std::memory_order_relaxed);
        for (CFixedTimeNPoint& curve : m_curves) curve.setSampleRate(hz);
        for (CutoffTableFilter* lane : {&m_highpass[0], &m_highpass[1], &m_lowpass[0], &m_lowpass[1]})
            lane->setSampleRate(hz);
        m_samplesPerMs = int(double(hz) * 0.001);
        // reset enters m_dspLock again while it is held here, so the lock has to let its owner in
        // twice.
        reset();
    }
    // A rebuild left pending while the curves were being updated.
    if (m_rebuildPending.load(std::memory_order_relaxed)) rebuildTables();
}

void libFXCurvebend::setMaxBlockSize(int frames) {
    if (frames < 1) return;
    CScopedLock guard(&m_dspLock);
    maxBlockSize = frames;
    // Two frames more than the longest run; process takes the 2 off again to get the run length.
    const unsigned dryFrames = unsigned(std::min(frames, kMaxRun) + 2);
    if (!m_dryCopy.channels || unsigned(m_dryCopy.frames) != dryFrames) m_dryCopy.resize(dryFrames, 2, false);
    tuneConverters();
    reset();
}

// Cascades 0 and 1 follow the low-pass of the left and right channel, 2 and 3 the high-pass.
// applyToneFilter and dryPairsThrough rely on this order.
void libFXCurvebend::copyDryCoefficients() {
    m_dryCascades[0].copyCoefficients(m_lowpass[0].allpass);
    m_dryCascades[1].copyCoefficients(m_lowpass[1].allpass);
    m_dryCascades[2].copyCoefficients(m_highpass[0].allpass);
    m_dryCascades[3].copyCoefficients(m_highpass[1].allpass);
}

void libFXCurvebend::clearFilterStates() {
    for (CutoffTableFilter* lane : {&m_highpass[0], &m_highpass[1], &m_lowpass[0], &m_lowpass[1]}) lane->reset();
    for (quill::BiquadArraysStereo& c : m_dryCascades) c.reset();
}

// Lines nothing went into are left alone, their pages unwritten.
void libFXCurvebend::clearCompensation() { m_compensation.clear(); }

void libFXCurvebend::reset() {
    CScopedLock guard(&m_dspLock);
    // The cutoffs jump to their targets, so no glide is left over from before the reset.
    m_highpassCurrent = m_highpassTarget.load(std::memory_order_relaxed);
    m_lowpassCurrent = m_lowpassTarget.load(std::memory_order_relaxed);
    silentFrames = 0;
    for (CutoffTableFilter& lane : m_highpass) lane.setCutoff(m_highpassCurrent);
    for (CutoffTableFilter& lane : m_lowpass) lane.setCutoff(m_lowpassCurrent);
    copyDryCoefficients();
    clearFilterStates();
    for (int k = 1; k < kOversamplingChoices; ++k) resetBanks(k);
    clearCompensation();
}

// Takes no lock. Gains, mix, floors and filter targets are read by the next run, the oversampling
// choice at the start of the next process call. An unknown index is ignored.
void libFXCurvebend::setParameter(int index, float x) {
    switch (index) {
    case kMix: m_mix.store(x, std::memory_order_relaxed); break;
    case kOversampling: {
        // The small addition catches a value just under a whole number: 1.96 gives 2, while 1.9
        // stays 1. A choice out of range falls back to 0.
        const int choice = int(x + 0.05f);
        m_requestedChoice.store(choice >= 0 && choice < kOversamplingChoices ? choice : 0, std::memory_order_relaxed);
        break;
    }
    case kLinkCurves: {
        const bool on = x > 0.5f;
        m_curveLink.store(on, std::memory_order_relaxed);
        // Linking swaps the pointer to the whole polarity, so negative input takes the positive
        // table and noise floor together. The release pairs with the acquire in bend and
        // bendFrames.
        m_activeNegative.store(on ? &m_positive : &m_negative, std::memory_order_release);
        break;
    }
    case kSmoothPositive:
    case kSmoothNegative: {
        ShaperPolarity& own = index == kSmoothPositive ? m_positive : m_negative;
        // While linked, either control sets both effective values. The edited side's own value is
        // stored in both cases, for kSmoothLink to return to.
        if (m_smoothLink.load(std::memory_order_relaxed)) {
            m_positive.smoothing.store(x, std::memory_order_relaxed);
            m_negative.smoothing.store(x, std::memory_order_relaxed);
        } else {
            own.smoothing.store(x, std::memory_order_relaxed);
        }
        own.ownSmoothing.store(x, std::memory_order_relaxed);
        break;
    }
    case kSmoothLink: {
        const bool on = x > 0.5f;
        m_smoothLink.store(on, std::memory_order_relaxed);
        // With a positive value of 0.7 and an own negative one of 0.3, linking makes the negative
        // 0.7 and unlinking brings 0.3 back. The positive value stays as it is.
        m_negative.smoothing.store(on ? m_positive.smoothing.load(std::memory_order_relaxed)
                                      : m_negative.ownSmoothing.load(std::memory_order_relaxed),
                                   std::memory_order_relaxed);
        break;
    }
    case kPreGain: m_preGain.store(x, std::memory_order_relaxed); break;
    case kPostGain: m_postGain.store(x, std::memory_order_relaxed); break;
    case kFilter:
        // One control works two filters: -0.25 puts the low-pass at filterCutoff(0.25) and rests
        // the high-pass, 0.25 puts the high-pass at filterCutoff(0.75) and rests the low-pass.
        // Only targets change here; glideStep moves the cutoffs.
        if (x < 0.0f) {
            m_highpassTarget.store(kHighpassRest, std::memory_order_relaxed);
            m_lowpassTarget.store(std::max(20.0f, filterCutoff(-x)), std::memory_order_relaxed);
        } else {
            m_lowpassTarget.store(kLowpassRest, std::memory_order_relaxed);
            m_highpassTarget.store(std::max(20.0f, filterCutoff(1.0f - x)), std::memory_order_relaxed);
        }
        break;
    case kFilterPosPre: m_filterPre.store(x > 0.5f, std::memory_order_relaxed); break;
    case kNoisePositive:
    case kNoiseNegative: {
        ShaperPolarity& own = index == kNoisePositive ? m_positive : m_negative;
        // Unlike the smoothing, a floor set while linked leaves the own values alone, so unlinking
        // returns the negative side to the floor last set for it while unlinked.
        if (m_noiseLink.load(std::memory_order_relaxed)) {
            m_positive.noiseFloor.store(x, std::memory_order_relaxed);
            m_negative.noiseFloor.store(x, std::memory_order_relaxed);
        } else {
            own.noiseFloor.store(x, std::memory_order_relaxed);
            own.ownNoiseFloor.store(x, std::memory_order_relaxed);
        }
        break;
    }
    case kNoiseLink: {
        const bool on = x > 0.5f;
        m_noiseLink.store(on, std::memory_order_relaxed);
        m_negative.noiseFloor.store(on ? m_positive.noiseFloor.load(std::memory_order_relaxed)
                                       : m_negative.ownNoiseFloor.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
        break;
    }
    default: break;
    }
}

// Called by process with m_dspLock held, before the block is touched, so a factor does not change
// halfway through it.
void libFXCurvebend::applyOversamplingChoice() {
    const int choice = m_requestedChoice.load(std::memory_order_relaxed);
    if (choice == m_choice) return;
    m_choice = choice;
    m_factor = factorOf(choice);
    // The next gliding frame moves the cutoffs at once.
    m_glideCounter = int(float(m_factor) * sampleRate);
    // What the filters, the new banks and the compensation line hold belongs to the signal before
    // the switch and would otherwise sound in the new path.
    clearFilterStates();
    if (choice > 0) resetBanks(choice);
    clearCompensation();
}

namespace {

// Magnitude a (0..1) in table t with linear interpolation.
inline float lookup(const float* t, float a) {
    // For a = 0.5, p is 15999.5, the mean of entries 15999 and 16000.
    float p = 31999.0f * a;
    // Has to come before the cast to int, which is undefined for NaN.
    if (!(p >= 0.0f)) p = 0.0f;  // also NaN
    const int i = std::min(int(p), libFXCurvebend::kLastEntry);
    if (i + 1 < libFXCurvebend::kTableSize) return t[i] + (p - float(i)) * (t[i + 1] - t[i]);
    return t[libFXCurvebend::kLastEntry];
}

}  // namespace

// Below the noise floor the sample passes unchanged, above magnitude 1 it is clipped. Negative
// input is looked up by its magnitude and the result negated, so one table can serve both signs.
float libFXCurvebend::bend(float x) const {
    if (x >= 0.0f) {
        if (x < m_positive.noiseFloor.load(std::memory_order_relaxed)) return x;
        if (x > 1.0f) return 1.0f;
        return lookup(m_positive.table.load(std::memory_order_acquire), x);
    }
    const float a = -x;
    const ShaperPolarity* r = m_activeNegative.load(std::memory_order_acquire);
    if (a < r->noiseFloor.load(std::memory_order_relaxed)) return x;
    if (a > 1.0f) return -1.0f;
    return -lookup(r->table.load(std::memory_order_acquire), a);
}

// Names the table in slot, then reads source again. If source has moved on in between, the writer
// may have looked at the slot too early, so the new table is tried instead. This store followed by
// a load needs sequentially consistent order, as do the loads in waitUntilUnread.
const float* libFXCurvebend::holdTable(const std::atomic<const float*>& source, std::atomic<const float*>& slot) {
    const float* table = source.load(std::memory_order_seq_cst);
    for (;;) {
        slot.store(table, std::memory_order_seq_cst);
        const float* now = source.load(std::memory_order_seq_cst);
        if (now == table) return table;
        table = now;
    }
}

// Source must already point elsewhere, or a reader could take the table again right after this
// returns. Both slots are checked, as linked curves have the positive table in both.
void libFXCurvebend::waitUntilUnread(const float* table) const {
    while (m_reading[0].load(std::memory_order_seq_cst) == table ||
           m_reading[1].load(std::memory_order_seq_cst) == table)
        std::this_thread::yield();
}

bool libFXCurvebend::bendFrames(const float* inL, const float* inR, float* outL, float* outR, int m) const {
    // Settings and tables are taken once, so the whole run is bent with the same ones. The answer
    // tells whether the input stayed below 1e-10 before the gain, and is true for an empty run.
    const float pre = m_preGain.load(std::memory_order_relaxed);
    const float post = m_postGain.load(std::memory_order_relaxed);
    const float* positive = holdTable(m_positive.table, m_reading[0]);
    const ShaperPolarity* r = m_activeNegative.load(std::memory_order_acquire);
    const float* negative = holdTable(r->table, m_reading[1]);
    const float positiveFloor = m_positive.noiseFloor.load(std::memory_order_relaxed);
    const float negativeFloor = r->noiseFloor.load(std::memory_order_relaxed);
    const auto shape = [&](float x) {
        if (x >= 0.0f) {
            if (x < positiveFloor) return x;
            return x > 1.0f ? 1.0f : lookup(positive, x);
        }
        const float a = -x;
        if (a < negativeFloor) return x;
        return a > 1.0f ? -1.0f : -lookup(negative, a);
    };
    bool silent = true;
    for (int j = 0; j < m; ++j) {
        // Both inputs are read before either output is written, because at factor 1 they are the
        // same buffers.
        const float l = inL[j], rr = inR[j];
        if (silent && !(double(std::max(std::fabs(l), std::fabs(rr))) < 1e-10)) silent = false;
        outL[j] = shape(l * pre) * post;
        outR[j] = shape(rr * pre) * post;
    }
    // The release keeps the table reads above ahead of the slots being emptied, so a waiting
    // writer cannot start while they go on.
    m_reading[0].store(nullptr, std::memory_order_release);
    m_reading[1].store(nullptr, std::memory_order_release);
    return silent;
}

void libFXCurvebend::glideStep() {
    const float highTarget = m_highpassTarget.load(std::memory_order_relaxed);
    const float lowTarget = m_lowpassTarget.load(std::memory_order_relaxed);
    if (std::fabs(m_highpassCurrent - highTarget) > 1.0f) {
        // Going from 20 Hz to 1020 Hz, the first step adds 1000 * 0.0185 and lands on 38.5. Steps
        // shrink with the distance and end once it is 1 Hz or less.
        m_highpassCurrent = float(double(m_highpassCurrent) + (double(highTarget) - m_highpassCurrent) * kGlideShare);
        for (CutoffTableFilter& lane : m_highpass) lane.setCutoff(m_highpassCurrent);
        // The dry companions change in the same step as the wet filter they go with, or the two
        // would drift apart in phase while gliding.
        m_dryCascades[2].copyCoefficients(m_highpass[0].allpass);
        m_dryCascades[3].copyCoefficients(m_highpass[1].allpass);
    }
    if (std::fabs(m_lowpassCurrent - lowTarget) > 1.0f) {
        m_lowpassCurrent = float(double(m_lowpassCurrent) + (double(lowTarget) - m_lowpassCurrent) * kGlideShare);
        for (CutoffTableFilter& lane : m_lowpass) lane.setCutoff(m_lowpassCurrent);
        m_dryCascades[0].copyCoefficients(m_lowpass[0].allpass);
        m_dryCascades[1].copyCoefficients(m_lowpass[1].allpass);
    }
}

void libFXCurvebend::applyToneFilter(float* wetL, float* wetR, float* dryL, float* dryR, int n) {
    // Decided once for the whole run; if the glide ends within it, the remaining frames still go
    // one by one and glideStep leaves the cutoffs alone.
    const bool gliding = std::fabs(m_highpassCurrent - m_highpassTarget.load(std::memory_order_relaxed)) > 1.0f ||
                         std::fabs(m_lowpassCurrent - m_lowpassTarget.load(std::memory_order_relaxed)) > 1.0f;
    if (gliding) {
        for (int j = 0; j < n; ++j) {
            // At 48000 Hz m_samplesPerMs is 48, so the cutoffs move every 48th gliding frame.
            if (++m_glideCounter >= m_samplesPerMs) {
                glideStep();
                m_glideCounter = 0;
            }
            m_lowpass[0].process(wetL + j, wetL + j, 1);
            m_lowpass[1].process(wetR + j, wetR + j, 1);
            m_highpass[0].process(wetL + j, wetL + j, 1);
            m_highpass[1].process(wetR + j, wetR + j, 1);
            dryL[j] = dryThrough(m_dryCascades[0], m_dryCascades[2], dryL[j]);
            dryR[j] = dryThrough(m_dryCascades[1], m_dryCascades[3], dryR[j]);
        }
        return;
    }
    CutoffTableFilter::processPair(m_lowpass[0], m_lowpass[1], wetL, wetR, wetL, wetR, n);
    CutoffTableFilter::processPair(m_highpass[0], m_highpass[1], wetL, wetR, wetL, wetR, n);
    copyDryCoefficients();
    const int stages = m_dryCascades[0].numStages;
    // The pair routines run both channels through the same number of stages and exist for 1 to
    // kDryPairStages only. Other designs take the loop at the end, one channel after the other.
    const bool paired = stages >= 1 && stages <= kDryPairStages && m_dryCascades[1].numStages == stages &&
                        m_dryCascades[2].numStages == m_dryCascades[3].numStages && m_dryCascades[2].numStages >= 1 &&
                        m_dryCascades[2].numStages <= kDryPairStages;
    if (paired) {
        kDryPairs[stages][m_dryCascades[2].numStages](m_dryCascades, dryL, dryR, n);
        return;
    }
    for (int j = 0; j < n; ++j) {
        dryL[j] = dryThrough(m_dryCascades[0], m_dryCascades[2], dryL[j]);
        dryR[j] = dryThrough(m_dryCascades[1], m_dryCascades[3], dryR[j]);
    }
}

void libFXCurvebend::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (frames < 0) return;
    // Bypass is tested first, so that way never enters the lock. When another thread holds it, the
    // block passes unprocessed instead of making the audio thread wait.
    if (getBypass() || !m_dspLock.tryEnter()) {
        copyChannel(in.left, out.left, frames);
        copyChannel(in.right, out.right, frames);
        return;
    }
    applyOversamplingChoice();
    if (frames == 0) {
        detectSilence(out, 0);
    } else if (!m_dryCopy.channels) {
        copyChannel(in.left, out.left, frames);
        copyChannel(in.right, out.right, frames);
    } else {
        // A block of 1000 frames with a run of 256 gives three runs of 256 and one of 232.
        const int run = m_dryCopy.frames - 2;
        for (int done = 0; done < frames; done += run)
            processRun(in.left + done, in.right + done, out.left + done, out.right + done,
                       std::min(run, frames - done));
    }
    m_dspLock.leave();
}

void libFXCurvebend::processRun(const float* inL, const float* inR, float* outL, float* outR, int n) {
    float* dryL = m_dryCopy.channels[0];
    float* dryR = m_dryCopy.channels[1];
    // The dry copy is taken before anything is written to the output, which may be the input's own
    // buffer.
    copyChannel(inL, dryL, n);
    copyChannel(inR, dryR, n);
    // The wet signal is worked on in the output.
    copyChannel(inL, outL, n);
    copyChannel(inR, outR, n);

    const bool pre = m_filterPre.load(std::memory_order_relaxed);
    if (pre) applyToneFilter(outL, outR, dryL, dryR, n);

    bool silent;
    if (m_choice > 0) {
        // Marked before use, so that the next resetBanks or tuneConverters knows the buffers no
        // longer hold only zeros.
        m_banksRan[m_choice] = true;
        CSampleRateConvertBank& wet = *m_wet[m_choice];
        CSampleRateConvertBank& dry = *m_dry[m_choice];
        const float* wetIn[2] = {outL, outR};
        // A bank that cannot hold the block answers -1, and its convertOut gives silence.
        const int m = wet.convertIn(wetIn, n);
        float* const* w = wet.buffer.channels;
        // Channels 0 and 1 hold the converted input, 2 and 3 what convertOut takes back. A block
        // the bank refused counts as silent.
        silent = m < 0 || bendFrames(w[0], w[1], w[2], w[3], m);
        const float* dryIn[2] = {dryL, dryR};
        const int md = dry.convertIn(dryIn, n);
        float* const* d = dry.buffer.channels;
        if (md > 0) {
            // The dry signal goes up and down unbent, to pick up the same converter delay as the
            // wet one.
            copyChannel(d[0], d[2], md);
            copyChannel(d[1], d[3], md);
        }
        float* wetOut[2] = {outL, outR};
        wet.convertOut(wetOut);
        float* dryOut[2] = {dryL, dryR};
        dry.convertOut(dryOut);
    } else {
        silent = bendFrames(outL, outR, outL, outR, n);
    }

    if (!pre) applyToneFilter(outL, outR, dryL, dryR, n);

    const float mix = m_mix.load(std::memory_order_relaxed);
    for (int j = 0; j < n; ++j) {
        // A mix of 0 leaves the dry signal and 1 the wet one; dry 0.2 and wet 0.6 at 0.25 give
        // 0.3.
        outL[j] = dryL[j] + (outL[j] - dryL[j]) * mix;
        outR[j] = dryR[j] + (outR[j] - dryR[j]) * mix;
    }
    // Factor 1 skips the converters, so their delay is added here and the reported latency holds
    // for this choice too.
    if (m_choice == 0) m_compensation.process(outL, outR, outL, outR, n);

    StereoBuffers result{outL, outR};
    if (silent)
        detectSilence(result, n);
    else
        resetSilence();
}

CFixedTimeNPoint* libFXCurvebend::getCurve(int polarity) {
    return polarity == kPositive || polarity == kNegative ? &m_curves[polarity] : nullptr;
}

// Anything but kNegative answers with the positive table. The negative one is its own even while
// the curves are linked and bend uses the positive table for both signs.
const float* libFXCurvebend::getTable(int polarity) const {
    return polarity == kNegative ? m_negative.table.load(std::memory_order_acquire)
                                 : m_positive.table.load(std::memory_order_acquire);
}

}  // namespace libFX
