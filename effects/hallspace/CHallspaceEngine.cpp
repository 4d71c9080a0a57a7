/*
 * Adds a hall reverb to a stereo signal in place. process advances two block-rate LFOs, then
 * passes chunks of up to 128 samples to processChunk. There the pre-delayed, low-passed input
 * splits: one branch gives the early taps, the other runs through nested allpasses and a short
 * modulated delay into an eight-line feedback network, and both are filtered and mixed with the
 * dry signal. Setters store targets or coefficients; size, diffusion and spread also recompute the
 * delay lengths. A count of written samples lets used rings be zeroed cheaply, so the storage can
 * serve another engine.
 */
#include "effects/hallspace/CHallspaceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "CORE/CoreSampleVector.h"
#include "ipps_cpu.h"

namespace Hallspace {

// Left/right pairs: taps 1-6, tail lines 1-8, early allpass, first tail allpass
// and its nested stage, second tail allpass and its nested stage.
const float kBaseLengths[kLengthCount] = {
    683,  717,  1149, 1263, 2253, 1983, 3183, 4103, 3849, 5349, 5853, 5997,  // taps
    2693, 1723, 3863, 4813, 6473, 5881, 6883, 7817,                          // tail lines 1-4
    2423, 1549, 3469, 4337, 5827, 5297, 6197, 7039,                          // tail lines 5-8
    263,  373,  373,  557,  383,  659,  571,  307,  541,  197,               // allpasses
};

namespace {

// Gains at full diffusion. setDiffusion multiplies them by 0.5x + 0.5, so at diffusion 0 the first
// tap falls from 0.6 to 0.3.
constexpr float kTapGains[6] = {0.6f, 0.6f, 0.55f, 0.5f, 0.4f, 0.4f};
// Cycles per sample, by type and then channel. Type 0 steps several cycles a sample, so only the
// remainder after the wrap counts: a block of 64 frames adds 254.016 and moves the left phase by
// 0.016. Its rate therefore depends on the block length.
constexpr float kTypeIncrements[2][2] = {{3.969f, 4.123f}, {0.00004f, 0.00004f}};
// Step per sample of the level and filter glides: after 1000 samples about 37 % of the original
// gap is left.
constexpr float kSmoothing = 0.001f;

// x moves toward t by c: the product in single, the sum in double precision.
inline float smooth(float x, float t, float c) { return float(double(x) + 1e-19 + double((t - x) * c)); }

// Brings r into [0, n) as long as it is below 2n; below zero any distance is handled. With n =
// 400, -1.5 becomes 398.5.
inline double wrapInto(double r, int n) {
    while (r < 0.0) r += n;
    // This also catches a tiny negative r that the addition rounded up to n itself: -1e-20 + 400
    // is 400.0 and must become 0, or the read would land past the ring's last cell.
    if (r >= n) r -= n;
    return r;
}

// A parabolic sine for theta in [-pi, pi].
inline float parabolicSine(float theta) {
    constexpr float kPi = 3.14159265f;
    while (theta > kPi) theta -= 2.0f * kPi;
    while (theta < -kPi) theta += 2.0f * kPi;
    // The parabola through 0 and both ends of the range, peaking at 1; the next line bends it
    // closer to a sine. For pi/6 the parabola gives 0.5556, and 0.5556 + 0.225 x (0.3086 - 0.5556)
    // gives 0.5.
    const float y =
        theta >= 0.0f ? (1.27323954f - 0.405284735f * theta) * theta : (1.27323954f + 0.405284735f * theta) * theta;
    return y + 0.225f * (y * std::fabs(y) - y);
}

// Odd numbers below kSieved that are prime, one bit each (bit n / 2).
constexpr int32_t kSieved = 1 << 16;
// A sieve worked out at compile time. Number n sits in word n / 128 at bit (n / 2) mod 64, so 131
// is bit 1 of word 1. Striking starts at p x p because smaller multiples have a smaller factor,
// and steps by 2p because even multiples have no bit of their own.
struct OddPrimes {
    uint64_t bits[kSieved / 128] = {};
    constexpr OddPrimes() {
        for (int32_t n = 3; n < kSieved; n += 2) bits[n >> 7] |= uint64_t(1) << ((n >> 1) & 63);
        for (int32_t p = 3; p * p < kSieved; p += 2)
            if (has(p))
                for (int32_t m = p * p; m < kSieved; m += 2 * p) bits[m >> 7] &= ~(uint64_t(1) << ((m >> 1) & 63));
    }
    // Valid only for odd n below kSieved: 4 shares its bit with 5 and would read as prime, which
    // is why isPrime deals with even numbers first.
    constexpr bool has(int32_t n) const { return (bits[n >> 7] >> ((n >> 1) & 63)) & 1u; }
};
constexpr OddPrimes kOddPrimes;

bool isPrime(int32_t n) {
    if (n < 2) return false;
    if (n < kSieved) return n == 2 || (n % 2 != 0 && kOddPrimes.has(n));
    // Beyond the table, trial division takes over; the product is formed in 64 bits so that d x d
    // cannot overflow for a large n.
    for (int32_t d = 2; int64_t(d) * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

}  // namespace

// Gives the first prime at or above n, except that 1 becomes 3. From 24 the search tries 25 and 27
// and returns 29.
int32_t roundUpToPrime(int32_t n) {
    if (n == 1) return 3;
    if (n == 2 || n == 3) return n;
    if (n > 3 && n % 2 == 0) ++n;
    while (!isPrime(n)) {
        // Stays on odd numbers, and the inner loop passes over multiples of five: from 33 it goes
        // to 35 and straight on to 37.
        n += 2;
        while (n % 5 == 0) n += 2;
    }
    return n;
}

CHallspaceAllpass::CHallspaceAllpass() { lowpass.set(0.1f); }

// With lines false the rings are left alone, for a caller that has cleared them already; the
// low-pass states are zeroed either way, down through the nested stage.
void CHallspaceAllpass::clear(bool lines) {
    if (lines) line.clear();
    lowpass.state = 0.0f;
    if (nested) nested->clear(lines);
}

CHallspaceEngine::CHallspaceEngine() {
    for (CHallspaceLowpass& lp : m_inputLowpass) lp.set(0.3f);
    // Even stages are left, odd stages right. Stages 0 and 1 follow the early taps and have no
    // nested stage; 2 to 5 lie ahead of the tail and each get one.
    for (int s = 2; s < 6; ++s) m_allpass[s].nested = &m_nested[s - 2];
    for (CHallspaceTailNetwork& network : m_tail) {
        // Starting phases run from 1/9 to 8/9, so the eight lines do not swing in step.
        for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k) network.lines[k].modPhase = float(k + 1) / 9.0f;
        network.setDamping(0.5f);
    }
    for (int c = 0; c < 2; ++c) {
        CHallspaceEarlyTaps& taps = m_early[c];
        taps.tapCount = 6;
        for (int k = 0; k < 6; ++k) {
            taps.gains[k] = kTapGains[k];
            taps.delays[k] = int32_t(kBaseLengths[2 * (kPairTap1 + k) + c]);
        }
    }
    // Spread and scale are kept in the same table as the lengths. Both must hold 1 before
    // setDiffusion below works out the lengths for the first time.
    m_lengths[kSpreadEntry] = 1.0f;
    m_lengths[kScaleEntry] = 1.0f;

    setMix(0.2f);
    m_decay = 0.7f;
    // The factor setSize(1) would give, matching the scale of 1 above.
    m_sizeFactor = 0.97f;
    for (CHallspaceTailNetwork& network : m_tail) network.setDamping(0.07f);
    m_earlyTarget = 1.3f;
    m_tailTarget = 1.0f;
    m_modDepth[0] = 25.0f;
    m_modDepth[1] = 125.0f;
    // Must follow the two depths just set, because it copies one of them into the LFO amplitudes.
    setModulationType(0);
    setLineModulation(m_tail[0], 1.0f, false);
    setLineModulation(m_tail[1], 1.0f, true);
    // Comes last: it recomputes the feedback from the decay and size factor, and the delay lengths
    // from spread and scale.
    setDiffusion(1.0f);
}

CHallspaceEngine::~CHallspaceEngine() {
    // The storage may serve the next engine: its rings go back to zeros.
    clearWrittenRings();
    // Repeated here because clearWrittenRings returns early when no block has run, while
    // modulatedDelay can write such a line without raising that flag.
    for (auto& line : m_modDelay) line.clear();
}

namespace {

// The storage of the last engine gone, its rings all zero, kept while other engines live.
struct SpareStorage {
    std::mutex lock;
    // Counts the storage blocks in use. A spare exists only while this is above zero; the last
    // delete frees both blocks.
    int32_t engines = 0;
    void* spare = nullptr;
};

SpareStorage& spareStorage() {
    static SpareStorage storage;
    return storage;
}

}  // namespace

// Storage comes zeroed from calloc or as the spare, whose rings the destructor has put back to
// zero, so the rings need no further clearing. The spare is handed out without a look at bytes:
// all requests must be for the same size.
void* CHallspaceEngine::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    SpareStorage& s = spareStorage();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (void* p = s.spare) {
            s.spare = nullptr;
            ++s.engines;
            return p;
        }
    }
    // Allocated outside the lock, so that zeroing a large block does not hold up other engines.
    void* p = std::calloc(1, bytes);
    if (!p) return nullptr;
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.engines;
    return p;
}

void* CHallspaceEngine::operator new(size_t bytes) {
    if (void* p = operator new(bytes, std::nothrow)) return p;
    throw std::bad_alloc();
}

// With two engines alive, deleting the first leaves one in use and keeps its block as the spare;
// deleting the second brings the count to zero and frees both. If a spare is already held, the
// block is freed at once.
void CHallspaceEngine::operator delete(void* p, size_t) noexcept {
    if (!p) return;
    SpareStorage& s = spareStorage();
    void* freed[2] = {p, nullptr};
    {
        std::lock_guard<std::mutex> hold(s.lock);
        --s.engines;
        if (s.engines > 0 && !s.spare) {
            s.spare = p;
            freed[0] = nullptr;
        } else if (s.engines <= 0) {
            freed[1] = s.spare;
            s.spare = nullptr;
        }
    }
    // Freed after the lock is gone; a null entry is harmless to free.
    for (void* f : freed) std::free(f);
}

// An equal-power crossfade over a quarter circle, with the wet side scaled by 0.45: mix 0 gives
// dry 1 and wet 0, mix 0.5 gives dry 0.707 and wet 0.318. process multiplies the wet gain in on
// top.
void CHallspaceEngine::setMix(float mix) {
    const float theta = mix * 1.5707964f;
    m_wetTarget = 0.45f * std::sin(theta);
    m_dryTarget = std::cos(theta);
}

void CHallspaceEngine::setDecay(float decay) {
    m_decay = decay;
    updateFeedback();
}

// Size 1 gives full lengths and a feedback factor of 0.97; size 0 shrinks the lengths to 15 % and
// raises the factor to 1.0. Each update call must follow the value it reads.
void CHallspaceEngine::setSize(float size) {
    m_sizeFactor = float(0.97 + 0.03 * (1.0 - double(size)));
    updateFeedback();
    m_lengths[kScaleEntry] = 0.85f * size + 0.15f;
    updateDelayLengths();
}

// Converts at 44100 samples a second, so 0.1 s becomes 4411. The extra sample matters at 0 s:
// processChunk reads the ring before writing it, and a delay of 0 would fetch the oldest sample
// instead of the newest.
void CHallspaceEngine::setPreDelay(float seconds) { m_preDelayTarget = seconds * 44100.0f + 1.0f; }

// Diffusion reaches beyond the gains: its complement also stretches the delays and lowers the
// feedback, hence the two updates at the end. At x = 0.5 the tap gains are multiplied by 0.75, the
// lengths by 2 and the feedback by 0.75.
void CHallspaceEngine::setDiffusion(float x) {
    const float b = 0.5f * x + 0.5f;
    for (CHallspaceEarlyTaps& taps : m_early)
        for (int k = 0; k < 6; ++k) taps.gains[k] = kTapGains[k] * b;
    for (int c = 0; c < 2; ++c) {
        m_allpass[c].gain = 0.46f * x;
        m_allpass[2 + c].gain = 0.352f * x;
        m_allpass[4 + c].gain = 0.424f * x;
        if (m_allpass[2 + c].nested) m_allpass[2 + c].nested->gain = 0.372f * x;
        if (m_allpass[4 + c].nested) m_allpass[4 + c].nested->gain = 0.48f * x;
    }
    m_oneMinusDiffusion = 1.0f - x;
    updateFeedback();
    updateDelayLengths();
}

// Coefficient of the one-pole high-pass at the output: c = 0 gives 1, which lets everything
// through, and c = 0.5 gives 0.875.
void CHallspaceEngine::setLowCut(float c) { m_lowCutTarget = 1.0f - c * c * c; }

// Coefficient of the one-pole low-pass at the output: h = 1 follows the signal exactly, and h =
// 0.5 gives 0.25.
void CHallspaceEngine::setHighCut(float h) { m_highCutTarget = h * h; }

void CHallspaceEngine::setDamping(float x) {
    for (CHallspaceTailNetwork& network : m_tail) network.setDamping(0.7f * x);
}

// Keeps the depths of both types up to date, so that setModulationType can switch later without
// knowing x. Only the current type's depth goes to the LFOs.
void CHallspaceEngine::setModulation(float x) {
    m_modDepth[0] = 25.0f * x;
    m_modDepth[1] = 125.0f * x;
    const float depth = m_modDepth[m_modulationType == 1 ? 1 : 0];
    for (CHallspaceBlockLFO& lfo : m_lfo) lfo.amplitude = depth;
    setLineModulation(m_tail[0], x, false);
    setLineModulation(m_tail[1], x, true);
}

void CHallspaceEngine::setWetGain(float gain) { m_wetGain = gain; }

// An immediate change also moves the current value and so skips the glide; level 1 stands for a
// gain of 1.3.
void CHallspaceEngine::setEarlyLevel(float level, bool immediate) {
    m_earlyTarget = 1.3f * level;
    if (immediate) m_earlyCurrent = 1.3f * level;
}

void CHallspaceEngine::setTailLevel(float level) { m_tailTarget = level; }

void CHallspaceEngine::setStereoSpread(float spread) {
    m_lengths[kSpreadEntry] = spread;
    updateDelayLengths();
}

// Restarts the phases half a cycle apart. In type 1 both channels advance equally and stay
// opposed, at 0.00004 x 44100 = 1.76 cycles a second; in type 0 their steps differ and they drift.
void CHallspaceEngine::setModulationType(int32_t type) {
    m_modulationType = type;
    const int t = type == 1 ? 1 : 0;
    m_lfo[0].increment = kTypeIncrements[t][0];
    m_lfo[1].increment = kTypeIncrements[t][1];
    m_lfo[0].phase = 0.0f;
    m_lfo[1].phase = 0.5f;
    for (CHallspaceBlockLFO& lfo : m_lfo) lfo.amplitude = float(m_modDepth[t]);
}

// Maps decay through 2d - d x d, so 0.7 becomes 0.91; with size factor 0.97 and full diffusion the
// feedback is 0.882 and the matrix gain 0.622.
void CHallspaceEngine::updateFeedback() {
    const float d = m_decay;
    const float shape = 2.0f * d - d * d;
    const double diffusion = 1.0 - double(float(m_oneMinusDiffusion));
    const float fb = float(double(shape) * (double(float(m_sizeFactor)) * 0.999 * (0.5 + 0.5 * diffusion)));
    // The eight-way mix raises energy by the square root of 8 and the line writes are halved, so
    // 0.705 x 0.5 x 2.828 = 0.997: the mix loop returns just under fb. For decay up to 1 that
    // keeps it below 1.
    const float g = 0.705f * fb;
    for (CHallspaceTailNetwork& network : m_tail) {
        network.matrixGain = g;
        network.negativeMatrixGain = -g;
    }
}

// Gives each line a swing of its own through the divisors and the power 1.5: for x = 1 the first
// left line gets 0.25 x 14 x (1/3)^1.5 = 0.674. The rates are 8.4 cycles a second on the left and
// 6 on the right at 44100 samples a second.
void CHallspaceEngine::setLineModulation(CHallspaceTailNetwork& network, float x, bool rightVariant) {
    static constexpr int32_t kDivisors[2][8] = {{3, 5, 3, 7, 3, 9, 13, 11}, {7, 3, 9, 3, 3, 11, 13, 5}};
    const float scale = rightVariant ? 0.48f : 0.25f;
    const float increment = rightVariant ? 6.0f / 44100.0f : 8.4f / 44100.0f;
    for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k) {
        const float ratio = x / float(kDivisors[rightVariant][k]);
        network.lines[k].modDepth = scale * (14.0f * ratio * std::sqrt(ratio));
        network.lines[k].modIncrement = increment;
    }
}

void CHallspaceEngine::updateDelayLengths() {
    // The same inputs give the same lengths.
    const float from[3] = {float(m_oneMinusDiffusion), float(m_lengths[kSpreadEntry]), float(m_lengths[kScaleEntry])};
    // A byte comparison of the three inputs; it skips the search for primes when a setter repeats
    // a value.
    if (m_lengthsKnown && std::memcmp(from, m_lengthsFrom, sizeof from) == 0) return;
    std::memcpy(m_lengthsFrom, from, sizeof from);
    m_lengthsKnown = true;
    float lengths[kLengthCount];
    vectorMultiplyConstant(kBaseLengths, 2.0f * m_oneMinusDiffusion + 1.0f, lengths, kLengthCount);
    const float spread = m_lengths[kSpreadEntry];
    const float scale = m_lengths[kScaleEntry];
    int32_t applied[kLengthCount];
    for (int p = 0; p < kLengthPairs; ++p) {
        const float l = lengths[2 * p], r = lengths[2 * p + 1];
        // Splits each pair into mean and half difference and scales only the difference by the
        // spread. For 683 and 717 a spread of 0 gives 700 on both sides, and a spread of 1 gives
        // the pair back.
        const float m = (l + r) * 0.5f;
        const float h = (l - r) * (spread * 0.5f);
        lengths[2 * p] = (m + h) * scale;
        lengths[2 * p + 1] = (m - h) * scale;
    }
    for (int i = 0; i < kLengthCount; ++i) {
        m_lengths[i] = lengths[i];
        // The table keeps the unrounded lengths while the rings get primes: 700 is applied as 701.
        // Lines of different prime lengths share no common factor, so their repeats seldom
        // coincide.
        applied[i] = roundUpToPrime(int32_t(lengths[i]));
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 6; ++k) m_early[c].delays[k] = applied[2 * (kPairTap1 + k) + c];
        m_allpass[c].setDelay(float(applied[2 * kPairEarlyAllpass + c]));
        m_allpass[2 + c].setDelay(float(applied[2 * kPairFirstTailAllpass + c]));
        m_allpass[4 + c].setDelay(float(applied[2 * kPairSecondTailAllpass + c]));
        if (m_allpass[2 + c].nested) m_allpass[2 + c].nested->setDelay(float(applied[2 * kPairFirstNested + c]));
        if (m_allpass[4 + c].nested) m_allpass[4 + c].nested->setDelay(float(applied[2 * kPairSecondNested + c]));
        // Only a target is set. The modulated read glides to it from the current delay, while the
        // plain read takes its whole part from the next chunk on.
        for (int k = 0; k < CHallspaceTailNetwork::kLines; ++k)
            m_tail[c].lines[k].targetDelay = float(applied[2 * (kPairTailLine1 + k) + c]);
    }
}

namespace {

// Zeroes the `written` cells before `position` in a ring of n cells.
void clearBehind(float* cells, int32_t n, int32_t position, int64_t written) {
    // Once the count reaches the ring's size every cell may hold a sample, and counting back from
    // position would lap the ring.
    if (written >= n) {
        std::fill(cells, cells + n, 0.0f);
        return;
    }
    const int32_t start = position - int32_t(written);
    if (start >= 0) {
        std::fill(cells + start, cells + position, 0.0f);
    } else {
        // The written stretch crosses the ring's start: with n = 100, position 10 and 30 written,
        // start is -20, and cells 0 to 9 and 80 to 99 are cleared.
        std::fill(cells, cells + position, 0.0f);
        std::fill(cells + n + start, cells + n, 0.0f);
    }
}

}  // namespace

template <int N>
void CHallspaceDelayLine<N>::clearWritten(int64_t written) {
    // The ring proper starts at buffer + 1. The guard cells on both sides lie outside the counted
    // stretch and are zeroed separately.
    clearBehind(buffer + 1, N, writePosition, written);
    buffer[0] = buffer[N + 1] = 0.0f;
}

void CHallspaceEngine::clearWrittenRings() {
    // Every block writes each ring once a sample; rings no block has written
    // since they were cleared hold zeros already.
    if (!m_ringsWritten) return;
    // The count is taken before it is reset. Write positions stay where they are, as clearBehind
    // works backward from them and the count starts anew from there.
    const int64_t written = m_samplesWritten;
    m_ringsWritten = false;
    m_samplesWritten = 0;
    for (auto& ring : m_preDelay) clearBehind(ring, kPreDelayCells, m_preDelayWrite, written);
    for (CHallspaceEarlyTaps& taps : m_early) clearBehind(taps.ring, taps.kCells, taps.writePosition, written);
    for (CHallspaceAllpass& stage : m_allpass) stage.line.clearWritten(written);
    for (CHallspaceAllpass& stage : m_nested) stage.line.clearWritten(written);
    for (CHallspaceTailNetwork& network : m_tail)
        for (auto& line : network.lines) line.clearWritten(written);
    for (auto& line : m_modDelay) line.clear();
}

// Silences the engine without touching its settings: targets, gliding levels, delays and LFO
// phases go on from where they are. The allpasses are told to leave their rings alone, since the
// first call has cleared them.
void CHallspaceEngine::reset() {
    clearWrittenRings();
    for (CHallspaceLowpass& lp : m_inputLowpass) lp.state = 0.0f;
    for (CHallspaceAllpass& stage : m_allpass) stage.clear(false);
    for (CHallspaceTailNetwork& network : m_tail)
        for (float& s : network.dampingStates) s = 0.0f;
    // The output's cut filters hold samples too.
    for (int c = 0; c < 2; ++c) m_highCutState[c] = m_lowCutOutput[c] = m_lowCutPrevious[c] = 0.0f;
}

// Both a delay of 0 or less and one of the full ring or more give the write position itself. As
// the caller reads before it writes, that cell holds the oldest sample.
int32_t CHallspaceEngine::preDelayReadIndex(int32_t writePosition, float delay) {
    int32_t d = 0;
    if (delay >= float(kPreDelayCells))
        d = kPreDelayCells;
    else if (delay > 0.0f)
        d = int32_t(delay);
    int32_t index = writePosition - d;
    if (index < 0) index += kPreDelayCells;
    return index;
}

namespace {

// Samples each stage runs over at once: the stages feed forward only.
constexpr int32_t kChunk = 128;
// The loops fetch once every 16 samples, which is 64 bytes of floats, so this distance lies three
// such steps ahead.
constexpr int32_t kPrefetchAhead = 48;

// Fetches ring[(at + kPrefetchAhead) mod n] ahead of its use.
inline void prefetchAhead(const float* ring, int32_t at, int32_t n) {
    at += kPrefetchAhead;
    while (at < 0) at += n;
    while (at >= n) at -= n;
    __builtin_prefetch(ring + at);
}

// A delay line's ring and write position held in locals over a run of
// samples, so that stores into the ring leave them in registers.
template <int N>
struct RingCursor {
    explicit RingCursor(CHallspaceDelayLine<N>& l) : line(l), cells(l.buffer + 1), position(l.writePosition) {}
    // The line learns its new position only here, so a line must not be used directly, or through
    // a second cursor, while one is alive.
    ~RingCursor() { line.writePosition = position; }
    RingCursor(const RingCursor&) = delete;
    RingCursor& operator=(const RingCursor&) = delete;

    // One correction is enough for delays up to N. Used before write, a delay of 1 returns the
    // newest sample and a delay of N the oldest.
    float tap(int32_t delay) const {
        int32_t i = position - delay;
        if (i < 0) i += N;
        return cells[i];
    }
    void prefetch(int32_t delay) const {
        prefetchAhead(cells, position - delay, N);
        prefetchAhead(cells, position, N);
    }
    void write(float v) {
        cells[position] = v;
        if (++position == N) {
            position = 0;
            // Keeps the guard cell equal to the ring's last cell, so that interpolation at index 0
            // can read the cell before it without a wrap.
            cells[-1] = cells[N - 1];
        }
    }
    // Linear interpolation at a position already wrapped into [0, N).
    float interpolate(double r) const {
        // The result lies between cells i - 1 and i: r = 0.25 takes three quarters of the guard
        // cell and one quarter of cell 0.
        const int32_t i = int32_t(r);
        const float f = float(r - double(i));
        const float before = cells[i - 1];
        return before + f * (cells[i] - before);
    }

    CHallspaceDelayLine<N>& line;
    float* const cells;
    int32_t position;
};

// A damped allpass over a run of samples: its gain, delay and low-pass state
// in locals.
struct AllpassRun {
    // Gain and delay are read once, with the delay cut to whole samples, so a setter's change is
    // heard from the next chunk on. The destructor hands back only the low-pass state, and the
    // cursor the position.
    explicit AllpassRun(CHallspaceAllpass& s)
        : stage(s), ring(s.line), lowpass(s.lowpass), gain(s.gain), delay(int32_t(float(s.line.targetDelay))) {}
    ~AllpassRun() { stage.lowpass.state = lowpass.state; }
    AllpassRun(const AllpassRun&) = delete;
    AllpassRun& operator=(const AllpassRun&) = delete;

    void prefetch() const { ring.prefetch(delay); }
    float step(float e) {
        // The delayed cell must be read before write moves the position on. The gain feeds e
        // forward and y back with opposite signs, which makes the stage an allpass when the
        // low-pass lets everything through.
        const float s = lowpass.step(ring.tap(delay));
        const float y = s + gain * e;
        ring.write(e - gain * y);
        return y;
    }

    CHallspaceAllpass& stage;
    RingCursor<CHallspaceAllpass::kCells> ring;
    CHallspaceLowpass lowpass;
    const float gain;
    const int32_t delay;
};

// The eight tail lines' modulated reads of one sample, with their smoothing
// and phase state. Positions in [0, N), each ring with its guard cell at -1;
// the caller copies its write positions in before each read.
struct ModulatedLines {
    static constexpr int kLines = CHallspaceTailNetwork::kLines;
    static constexpr int kCells = CHallspaceTailNetwork::kCells;
    alignas(32) float current[kLines];
    alignas(32) float target[kLines];
    alignas(32) float smoothing[kLines];
    alignas(32) float phase[kLines];
    alignas(32) float increment[kLines];
    alignas(32) float depth[kLines];
    alignas(32) int32_t position[kLines];
    float* cells[kLines];

    void read(float* o) {
        for (int k = 0; k < kLines; ++k) {
            current[k] = smooth(current[k], target[k], smoothing[k]);
            // A triangle that falls from 1 to 0 at phase 0.5 and rises again. It can only shorten
            // the delay for a positive depth: a line of 2693 samples with depth 0.674 reads about
            // 22 samples early at phase 0 and at its full length at phase 0.5.
            const float tri = std::fabs(2.0f * phase[k] - 1.0f);
            const double r =
                double(position[k]) - double(current[k]) + 0.0122 * double(current[k]) * double(tri * depth[k]);
            phase[k] += increment[k];
            if (phase[k] >= 1.0f) phase[k] -= std::floor(phase[k]);
            // Linear interpolation between the cell before and the cell at r.
            const double w = wrapInto(r, kCells);
            const int32_t i = int32_t(w);
            const float f = float(w - double(i));
            const float before = cells[k][i - 1];
            o[k] = before + f * (cells[k][i] - before);
        }
    }
};

// sums[j] += g x cells[j], four at a time where the core has the lanes.
inline void addScaled(float* sums, const float* cells, float g, int32_t n) {
    int32_t j = 0;
#if defined(__SSE2__)
    // Each lane multiplies and then adds, like the remainder loop below; unaligned loads are
    // needed because the cells start anywhere in the ring.
    const __m128 gain = _mm_set1_ps(g);
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps(sums + j, _mm_add_ps(_mm_loadu_ps(sums + j), _mm_mul_ps(gain, _mm_loadu_ps(cells + j))));
#endif
    for (; j < n; ++j) sums[j] += g * cells[j];
}

// One channel's early taps through their allpass.
struct EarlyRun {
    static constexpr int32_t kCells = CHallspaceEarlyTaps::kCells;
    EarlyRun(CHallspaceEarlyTaps& t, CHallspaceAllpass& s)
        : taps(t), allpass(s), ring(t.ring), count(t.tapCount), w(t.writePosition) {
        for (int k = 0; k < count; ++k) {
            gains[k] = t.gains[k];
            delays[k] = t.delays[k];
        }
    }
    ~EarlyRun() { taps.writePosition = w; }
    EarlyRun(const EarlyRun&) = delete;
    EarlyRun& operator=(const EarlyRun&) = delete;

    void prefetch() const {
        for (int k = 0; k < count; ++k) prefetchAhead(ring, w - delays[k], kCells);
        prefetchAhead(ring, w, kCells);
        allpass.prefetch();
    }
    // Reads all taps before storing x, so a tap delay counts back from the previous sample. The
    // taps are added from last to first, an order gather repeats because float sums depend on it.
    float step(float x) {
        float sum = x;
        for (int k = count - 1; k >= 0; --k) {
            int32_t i = w - delays[k];
            while (i < 0) i += kCells;
            if (i >= kCells) i -= kCells;
            sum += gains[k] * ring[i];
        }
        ring[w] = x;
        if (++w == kCells) w = 0;
        return allpass.step(sum);
    }
    // The tap sums of a run of samples at once, and their writes, where no tap
    // reaches a cell the run writes: each sum adds its taps in step's order.
    // False, and nothing done, otherwise.
    bool gather(const float* x, float* sums, int32_t frames) {
        for (int k = 0; k < count; ++k)
            if (delays[k] < frames || delays[k] > kCells) return false;
        for (int32_t n = 0; n < frames; ++n) sums[n] = x[n];
        for (int k = count - 1; k >= 0; --k) {
            const float g = gains[k];
            int32_t i = w - delays[k];
            if (i < 0) i += kCells;
            for (int32_t n = 0; n < frames;) {
                // Stops at the ring's end, and the next pass goes on at cell 0, so addScaled
                // always sees one unbroken stretch.
                const int32_t run = std::min(frames - n, kCells - i);
                addScaled(sums + n, ring + i, g, run);
                n += run;
                i = 0;
            }
        }
        // The input is stored only after all sums are done, since a tap as long as the ring reads
        // the very cells overwritten here.
        for (int32_t n = 0; n < frames;) {
            const int32_t run = std::min(frames - n, kCells - w);
            std::copy(x + n, x + n + run, ring + w);
            n += run;
            w += run;
            if (w == kCells) w = 0;
        }
        return true;
    }

    CHallspaceEarlyTaps& taps;
    AllpassRun allpass;
    float* const ring;
    const int32_t count;
    int32_t w;
    float gains[CHallspaceEarlyTaps::kMaxTaps];
    int32_t delays[CHallspaceEarlyTaps::kMaxTaps];
};

// An allpass with its nested stage in the feedback path, held in locals.
struct NestedRun {
    // Dereferences the nested pointer without a test; processChunk picks this type only when all
    // four tail stages have one.
    explicit NestedRun(CHallspaceAllpass& outer) : run(outer), nested(*outer.nested) {}

    void prefetch() const {
        run.prefetch();
        nested.prefetch();
    }
    // The outer delay's output passes through the nested stage and then the outer low-pass. The
    // steps of AllpassRun are therefore spelled out here, with the nested call between the tap and
    // the filter.
    float step(float x) {
        const float e = nested.step(run.ring.tap(run.delay));
        const float y = run.lowpass.step(e) + run.gain * x;
        run.ring.write(x - run.gain * y);
        return y;
    }

    AllpassRun run, nested;
};

// The same stage when its nested one may be missing, which then passes the
// delayed cells on; it works on the stages themselves.
struct SparseNestedRun {
    explicit SparseNestedRun(CHallspaceAllpass& s) : outer(s) {}
    void prefetch() const {}

    static float tap(CHallspaceAllpass& s) { return s.line.tap(int32_t(float(s.line.targetDelay))); }
    // Same arithmetic as NestedRun, but delays, gains and states are fetched from the stages for
    // every sample.
    float step(float x) {
        float e = tap(outer);
        if (CHallspaceAllpass* inner = outer.nested) {
            const float y = inner->lowpass.step(tap(*inner)) + inner->gain * e;
            inner->line.write(e - inner->gain * y);
            e = y;
        }
        const float y = outer.lowpass.step(e) + outer.gain * x;
        outer.line.write(x - outer.gain * y);
        return y;
    }

    CHallspaceAllpass& outer;
};

// The short delay whose length follows the block LFO.
struct ModulatedRun {
    explicit ModulatedRun(CHallspaceDelayLine<400>& l)
        : line(l), ring(l), current(l.currentDelay), target(l.targetDelay), smoothing(l.smoothing) {}
    ~ModulatedRun() { line.currentDelay = current; }
    ModulatedRun(const ModulatedRun&) = delete;
    ModulatedRun& operator=(const ModulatedRun&) = delete;

    float step(float v) {
        // Unlike the other stages, this one writes first. Position then lies one past the new
        // sample and interpolation starts from the cell before it, so a delay of 0 returns v
        // itself, through the guard cell when the ring has just wrapped.
        ring.write(v);
        current = smooth(current, target, smoothing);
        return ring.interpolate(wrapInto(double(float(float(ring.position) - current)), 400));
    }

    CHallspaceDelayLine<400>& line;
    RingCursor<400> ring;
    float current;
    const float target, smoothing;
};

// Both channels' early paths, and their diffusing stages up to the tail
// network in place, in one loop: each stage's recursion waits on itself only,
// so the channels' and stages' chains overlap.
template <class Nested>
void diffuse(CHallspaceEarlyTaps* taps, CHallspaceAllpass* allpass, CHallspaceDelayLine<400>* modDelay,
             float (*x)[kChunk], float (*early)[kChunk], int32_t frames) {
    EarlyRun earlyL(taps[0], allpass[0]), earlyR(taps[1], allpass[1]);
    Nested firstL(allpass[2]), firstR(allpass[3]), secondL(allpass[4]), secondR(allpass[5]);
    ModulatedRun modL(modDelay[0]), modR(modDelay[1]);
    float tapSums[2][kChunk];
    // A successful gather has stored the whole run and moved the write position, so for that
    // channel the loop must call only the allpass; calling step as well would store the input
    // twice.
    const bool gatheredL = earlyL.gather(x[0], tapSums[0], frames);
    const bool gatheredR = earlyR.gather(x[1], tapSums[1], frames);
    for (int32_t n = 0; n < frames; ++n) {
        if ((n & 15) == 0) {
            // The rings outgrow the core's cache.
            earlyL.prefetch();
            earlyR.prefetch();
            firstL.prefetch();
            firstR.prefetch();
            secondL.prefetch();
            secondR.prefetch();
        }
        early[0][n] = gatheredL ? earlyL.allpass.step(tapSums[0][n]) : earlyL.step(x[0][n]);
        early[1][n] = gatheredR ? earlyR.allpass.step(tapSums[1][n]) : earlyR.step(x[1][n]);
        // Overwrites the input in place and so must follow the early path, which may still read
        // x[0][n].
        x[0][n] = modL.step(secondL.step(firstL.step(x[0][n])));
        x[1][n] = modR.step(secondR.step(firstR.step(x[1][n])));
    }
}

// One tail network's state in locals over a run of samples: stores into the
// rings cannot touch it. The modulated reads keep theirs apart.
struct TailRun {
    static constexpr int kLines = CHallspaceTailNetwork::kLines;
    static constexpr int kCells = CHallspaceTailNetwork::kCells;

    // Copies the network's state in, and the destructor copies back what a run changes. The gains
    // and target delays are only read, so they are not written back.
    explicit TailRun(CHallspaceTailNetwork& n) : network(n) {
        for (int k = 0; k < kLines; ++k) {
            auto& line = n.lines[k];
            m.cells[k] = cells[k] = line.buffer + 1;
            m.target[k] = line.targetDelay;
            m.depth[k] = line.modDepth;
            m.increment[k] = line.modIncrement;
            m.smoothing[k] = line.smoothing;
            m.current[k] = line.currentDelay;
            m.phase[k] = line.modPhase;
            position[k] = line.writePosition;
            // Delay of the plain read, the target cut to whole samples; in the modulated case it
            // only steers the prefetch.
            tapDelay[k] = int32_t(m.target[k]);
            inputGains[k] = n.inputGains[k];
        }
        for (int j = 0; j < 4; ++j) damped[j] = n.dampingStates[j];
    }
    ~TailRun() {
        for (int k = 0; k < kLines; ++k) {
            auto& line = network.lines[k];
            line.currentDelay = m.current[k];
            line.modPhase = m.phase[k];
            line.writePosition = position[k];
        }
        for (int j = 0; j < 4; ++j) network.dampingStates[j] = damped[j];
    }
    TailRun(const TailRun&) = delete;
    TailRun& operator=(const TailRun&) = delete;

    // Holds while all lines are written once a sample from equal positions; the vector code
    // depends on it because it keeps a single write position for all eight.
    bool sharesPosition() const {
        for (int k = 1; k < kLines; ++k)
            if (position[k] != position[0]) return false;
        return true;
    }
    // True when no modulated read in the next `frames` samples can reach a
    // cell written in them, so all reads may run before all writes.
    bool readsStayBehind(int32_t frames) const {
        for (int k = 0; k < kLines; ++k) {
            // The gliding delay stays between its current value and its target, and the triangle
            // shifts it by at most swing times itself, so these bounds cover the run. A delay of
            // 2693 with a swing of 22 leaves 2671, well above 128 + 4; the 4 is a margin for
            // interpolation and rounding.
            const double low = std::min(m.current[k], m.target[k]), high = std::max(m.current[k], m.target[k]);
            const double swing = 0.0122 * std::fabs(double(m.depth[k]));
            if (!(low - low * swing > frames + 4.0) || !(high + high * swing + frames + 4.0 < kCells)) return false;
        }
        return true;
    }

    void plain(const float* v, float* out, int32_t frames, int32_t type);

    CHallspaceTailNetwork& network;
    ModulatedLines m;
    float* cells[kLines];
    int32_t position[kLines];
    float inputGains[kLines], damped[4];
    int32_t tapDelay[kLines];
    const float g = network.matrixGain;
    const float damping = network.dampingCoefficient;
    const float outputGain = network.outputGain;
};

void TailRun::plain(const float* v, float* out, int32_t frames, int32_t type) {
    for (int32_t n = 0; n < frames; ++n) {
        if ((n & 15) == 0) {
            // The lines outgrow the core's cache: fetch the cells a few samples ahead.
            for (int k = 0; k < kLines; ++k) {
                prefetchAhead(cells[k], position[k] - tapDelay[k], kCells);
                __builtin_prefetch(cells[k] + std::min(position[k] + kPrefetchAhead, kCells), 1);
            }
        }
        float o[kLines];
        if (type == 0) {
            // Positions are copied in for each sample, and all eight reads finish before any
            // write, since every line's input needs all eight outputs.
            for (int k = 0; k < kLines; ++k) m.position[k] = position[k];
            m.read(o);
        } else {
            for (int k = 0; k < kLines; ++k) {
                int32_t i = position[k] - tapDelay[k];
                if (i < 0) i += kCells;
                o[k] = cells[k][i];
            }
        }
        // Sylvester-Hadamard product in three butterfly stages.
        const float a0 = o[0] + o[1], a1 = o[0] - o[1], a2 = o[2] + o[3], a3 = o[2] - o[3];
        const float a4 = o[4] + o[5], a5 = o[4] - o[5], a6 = o[6] + o[7], a7 = o[6] - o[7];
        const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
        const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
        // h[0] is the sum of all eight reads; each of the others adds four and subtracts four.
        const float h[kLines] = {b0 + b4, b1 + b5, b2 + b6, b3 + b7, b0 - b4, b1 - b5, b2 - b6, b3 - b7};
        const float x = v[n];
        double sum = 0.0;
        for (int j = 0; j < kLines; ++j) {
            float u = inputGains[j] * x + g * h[j];
            // Only the first four lines are damped; the other four feed the mix back unfiltered.
            if (j < 4) {
                damped[j] = smooth(damped[j], u, damping);
                u = damped[j];
            }
            // The half stored here is part of the loop gain worked out in updateFeedback, while
            // damped[j] keeps the unhalved value.
            cells[j][position[j]] = 0.5f * u;
            if (++position[j] == kCells) {
                position[j] = 0;
                cells[j][-1] = cells[j][kCells - 1];
            }
            sum += double(o[j]);
        }
        // v and out may be the same buffer: the sample was taken into x before this store. The
        // output sums the raw reads, before mixing and damping.
        out[n] = outputGain * float(sum);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// smooth() on four lanes.
__attribute__((target("avx"))) inline __m128 smoothLanes(__m128 x, __m128 product) {
    // Expects the product already formed in single precision and does both additions in double, in
    // the order smooth uses, so that the rounding agrees.
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(x), _mm256_set1_pd(1e-19));
    return _mm256_cvtpd_ps(_mm256_add_pd(sum, _mm256_cvtps_pd(product)));
}

// The cells before and at an index, as the low half of a vector.
__attribute__((target("avx"))) inline __m128 cellPair(const float* at) {
    int64_t bits;
    // Copies eight bytes starting one cell early; for index 0 the first four come from the guard
    // cell.
    std::memcpy(&bits, at - 1, sizeof bits);
    return _mm_castsi128_ps(_mm_cvtsi64_si128(bits));
}

// out[n] = outputGain x the double sum of row n's eight lines, in line order;
// eight rows at a time through a transpose.
__attribute__((target("avx"))) void sumRows(const float* rows, float outputGain, float* out, int32_t frames) {
    int32_t n = 0;
    const __m256 gain = _mm256_set1_ps(outputGain);
    for (; n + 8 <= frames; n += 8) {
        const float* r = rows + 8 * n;
        __m256 t[8], c[8];
        for (int j = 0; j < 8; j += 2) {
            // Rows need 32-byte alignment for these loads. Two rounds of shuffles and a swap of
            // halves turn eight rows of lines into eight columns, one per line.
            t[j] = _mm256_unpacklo_ps(_mm256_load_ps(r + 8 * j), _mm256_load_ps(r + 8 * j + 8));
            t[j + 1] = _mm256_unpackhi_ps(_mm256_load_ps(r + 8 * j), _mm256_load_ps(r + 8 * j + 8));
        }
        for (int j = 0; j < 8; j += 4) {
            c[j] = _mm256_shuffle_ps(t[j], t[j + 2], _MM_SHUFFLE(1, 0, 1, 0));
            c[j + 1] = _mm256_shuffle_ps(t[j], t[j + 2], _MM_SHUFFLE(3, 2, 3, 2));
            c[j + 2] = _mm256_shuffle_ps(t[j + 1], t[j + 3], _MM_SHUFFLE(1, 0, 1, 0));
            c[j + 3] = _mm256_shuffle_ps(t[j + 1], t[j + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        // Column k: line k of the eight rows.
        __m256 column[8];
        for (int k = 0; k < 4; ++k) {
            column[k] = _mm256_permute2f128_ps(c[k], c[k + 4], 0x20);
            column[k + 4] = _mm256_permute2f128_ps(c[k], c[k + 4], 0x31);
        }
        __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
        for (int k = 0; k < 8; ++k) {
            lo = _mm256_add_pd(lo, _mm256_cvtps_pd(_mm256_castps256_ps128(column[k])));
            hi = _mm256_add_pd(hi, _mm256_cvtps_pd(_mm256_extractf128_ps(column[k], 1)));
        }
        const __m256 sum = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
        _mm256_storeu_ps(out + n, _mm256_mul_ps(gain, sum));
    }
    for (; n < frames; ++n) {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k) sum += double(rows[8 * n + k]);
        out[n] = outputGain * float(sum);
    }
}

// A tail network with one lane per line, for rings sharing one write
// position: the precisions and order of TailRun::plain, so the same bits.
template <bool kModulated>
struct TailLanes {
    static constexpr int32_t kCells = CHallspaceTailNetwork::kCells;

    __attribute__((target("avx"))) explicit TailLanes(TailRun& t)
        : run(t),
          cur(_mm256_load_ps(t.m.current)),
          phase(_mm256_load_ps(t.m.phase)),
          target(_mm256_load_ps(t.m.target)),
          smoothing(_mm256_load_ps(t.m.smoothing)),
          depth(_mm256_load_ps(t.m.depth)),
          increment(_mm256_load_ps(t.m.increment)),
          inputGains(_mm256_loadu_ps(t.inputGains)),
          g(_mm256_set1_ps(t.g)),
          damping(_mm_set1_ps(t.damping)),
          damped(_mm_loadu_ps(t.damped)),
          readAt(t.position[0]),
          writeAt(t.position[0]) {
        std::copy_n(t.cells, 8, cells);
        std::copy_n(t.tapDelay, 8, tapDelay);
        // Gives the first prefetch a valid position before any read has filled in the real ones.
        for (int k = 0; k < 8; ++k) index[k] = readAt;
    }
    // Has to be called by hand after the last write: it stores the vectors into the TailRun, whose
    // destructor then updates the network.
    __attribute__((target("avx"))) void finish() {
        _mm256_store_ps(run.m.current, cur);
        _mm256_store_ps(run.m.phase, phase);
        _mm_storeu_ps(run.damped, damped);
        for (int k = 0; k < 8; ++k) run.position[k] = writeAt;
    }

    // The lines outgrow the core's cache: fetch the cells a few samples ahead,
    // the reads from where they were.
    [[gnu::always_inline]] void prefetchReads() const {
        for (int k = 0; k < 8; ++k) prefetchAhead(cells[k], kModulated ? index[k] : readAt - tapDelay[k], kCells);
    }
    [[gnu::always_inline]] void prefetchWrites() const {
        for (int k = 0; k < 8; ++k) __builtin_prefetch(cells[k] + std::min(writeAt + kPrefetchAhead, kCells), 1);
    }

    // The eight lines' reads at the next read position.
    __attribute__((target("avx"), always_inline)) __m256 read() {
        __m256 o;
        if constexpr (kModulated) {
            const __m256 one = _mm256_set1_ps(1.0f);
            const __m256 product = _mm256_mul_ps(_mm256_sub_ps(target, cur), smoothing);
            cur = _mm256_insertf128_ps(
                _mm256_castps128_ps256(smoothLanes(_mm256_castps256_ps128(cur), _mm256_castps256_ps128(product))),
                smoothLanes(_mm256_extractf128_ps(cur, 1), _mm256_extractf128_ps(product, 1)), 1);
            // Clearing the sign bit takes the absolute value. The triangle uses the phase from
            // before the increment, as the scalar read does.
            const __m256 tri = _mm256_and_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), phase), one),
                                             _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
            const __m256 swing = _mm256_mul_ps(tri, depth);
            const __m256 next = _mm256_add_ps(phase, increment);
            phase = _mm256_blendv_ps(next, _mm256_sub_ps(next, _mm256_floor_ps(next)),
                                     _mm256_cmp_ps(next, one, _CMP_GE_OQ));
            const __m256d position = _mm256_set1_pd(double(readAt)), cells256 = _mm256_set1_pd(double(kCells));
            __m128 fraction[2];
            for (int h = 0; h < 2; ++h) {
                const __m256d cd = _mm256_cvtps_pd(h ? _mm256_extractf128_ps(cur, 1) : _mm256_castps256_ps128(cur));
                const __m256d sw = _mm256_cvtps_pd(h ? _mm256_extractf128_ps(swing, 1) : _mm256_castps256_ps128(swing));
                __m256d r = _mm256_add_pd(_mm256_sub_pd(position, cd),
                                          _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.0122), cd), sw));
                // Repeats until no lane is below zero, adding the ring size only where needed; the
                // line after brings lanes at or above the size back, like wrapInto.
                for (__m256d below = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ); _mm256_movemask_pd(below);
                     below = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ))
                    r = _mm256_blendv_pd(r, _mm256_add_pd(r, cells256), below);
                r = _mm256_blendv_pd(r, _mm256_sub_pd(r, cells256), _mm256_cmp_pd(r, cells256, _CMP_GE_OQ));
                const __m128i i = _mm256_cvttpd_epi32(r);
                _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * h), i);
                fraction[h] = _mm256_cvtpd_ps(_mm256_sub_pd(r, _mm256_cvtepi32_pd(i)));
            }
            // Pairs of lines as (before, at) pairs, then split into the two vectors.
            __m128 q[4];
            for (int h = 0; h < 4; ++h)
                q[h] =
                    _mm_movelh_ps(cellPair(cells[2 * h] + index[2 * h]), cellPair(cells[2 * h + 1] + index[2 * h + 1]));
            const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(q[0]), q[2], 1);
            const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(q[1]), q[3], 1);
            // With the pairs laid out as before, at, before, at, the even elements are the cells
            // before and the odd ones the cells at the index, both in line order 0 to 7.
            const __m256 before = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 at = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 f = _mm256_insertf128_ps(_mm256_castps128_ps256(fraction[0]), fraction[1], 1);
            o = _mm256_add_ps(before, _mm256_mul_ps(f, _mm256_sub_ps(at, before)));
        } else {
            alignas(32) float cell[8];
            for (int k = 0; k < 8; ++k) {
                int32_t i = readAt - tapDelay[k];
                if (i < 0) i += kCells;
                cell[k] = cells[k][i];
            }
            o = _mm256_load_ps(cell);
        }
        // Advances apart from writeAt, so that a whole run can be read before any of it is
        // written.
        if (++readAt == kCells) readAt = 0;
        return o;
    }

    // The Hadamard mix of the reads o with the input x into the rings.
    __attribute__((target("avx"), always_inline)) void write(__m256 o, float x) {
        const __m256 s1 = _mm256_permute_ps(o, _MM_SHUFFLE(2, 3, 0, 1));
        // Each butterfly swaps partners and keeps the sum in the first slot and the difference in
        // the second: slots 0 and 1 become o0 + o1 and o0 - o1. The next two stages do the same at
        // distances 2 and 4, matching plain.
        const __m256 a = _mm256_blend_ps(_mm256_add_ps(o, s1), _mm256_sub_ps(s1, o), 0xAA);
        const __m256 s2 = _mm256_permute_ps(a, _MM_SHUFFLE(1, 0, 3, 2));
        const __m256 b = _mm256_blend_ps(_mm256_add_ps(a, s2), _mm256_sub_ps(s2, a), 0xCC);
        const __m256 s3 = _mm256_permute2f128_ps(b, b, 1);
        const __m256 h = _mm256_blend_ps(_mm256_add_ps(b, s3), _mm256_sub_ps(s3, b), 0xF0);
        __m256 u = _mm256_add_ps(_mm256_mul_ps(inputGains, _mm256_set1_ps(x)), _mm256_mul_ps(g, h));
        // The first four lines through their damping low-pass.
        damped = smoothLanes(damped, _mm_mul_ps(_mm_sub_ps(_mm256_castps256_ps128(u), damped), damping));
        u = _mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_insertf128_ps(u, damped, 0));
        const __m128 low = _mm256_castps256_ps128(u), high = _mm256_extractf128_ps(u, 1);
        const int32_t p = writeAt;
        _mm_store_ss(cells[0] + p, low);
        _mm_store_ss(cells[1] + p, _mm_movehdup_ps(low));
        _mm_store_ss(cells[2] + p, _mm_unpackhi_ps(low, low));
        _mm_store_ss(cells[3] + p, _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3)));
        _mm_store_ss(cells[4] + p, high);
        _mm_store_ss(cells[5] + p, _mm_movehdup_ps(high));
        _mm_store_ss(cells[6] + p, _mm_unpackhi_ps(high, high));
        _mm_store_ss(cells[7] + p, _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3)));
        // All rings wrap at the same sample, so the eight guard cells are refreshed together.
        if (++writeAt == kCells) {
            writeAt = 0;
            for (int k = 0; k < 8; ++k) cells[k][-1] = cells[k][kCells - 1];
        }
    }

    TailRun& run;
    __m256 cur, phase;
    const __m256 target, smoothing, depth, increment, inputGains, g;
    const __m128 damping;
    __m128 damped;
    int32_t readAt, writeAt;
    float* cells[8];
    int32_t tapDelay[8];
    alignas(16) int32_t index[8];
};

// Both channels' tail networks in one loop, each a vector of eight lines. When
// the reads stay behind the writes, all reads run first: the loops are then
// short and carry one recursion each.
template <bool kModulated>
__attribute__((target("avx"))) void tailPairAvx(TailRun* runs, float (*io)[kChunk], int32_t frames) {
    alignas(32) float rows[2][kChunk * 8];
    TailLanes<kModulated> left(runs[0]), right(runs[1]);
    // Both channels must pass, because they share the loops. The test also covers plain taps,
    // whose delay is the target, one end of the range it checks.
    if (runs[0].readsStayBehind(frames) && runs[1].readsStayBehind(frames)) {
        for (int32_t n = 0; n < frames; ++n) {
            if ((n & 15) == 0) {
                left.prefetchReads();
                right.prefetchReads();
            }
            _mm256_store_ps(rows[0] + 8 * n, left.read());
            _mm256_store_ps(rows[1] + 8 * n, right.read());
        }
        for (int32_t n = 0; n < frames; ++n) {
            if ((n & 15) == 0) {
                left.prefetchWrites();
                right.prefetchWrites();
            }
            left.write(_mm256_load_ps(rows[0] + 8 * n), io[0][n]);
            right.write(_mm256_load_ps(rows[1] + 8 * n), io[1][n]);
        }
    } else {
        // Here a read may need a cell written earlier in this run, so each sample is written
        // before the next one is read.
        for (int32_t n = 0; n < frames; ++n) {
            if ((n & 15) == 0) {
                left.prefetchReads();
                right.prefetchReads();
                left.prefetchWrites();
                right.prefetchWrites();
            }
            const __m256 l = left.read(), r = right.read();
            _mm256_store_ps(rows[0] + 8 * n, l);
            _mm256_store_ps(rows[1] + 8 * n, r);
            left.write(l, io[0][n]);
            right.write(r, io[1][n]);
        }
    }
    left.finish();
    right.finish();
    // Runs after the writes have consumed io, which held the network input until now and takes the
    // output here.
    for (int c = 0; c < 2; ++c) sumRows(rows[c], runs[c].outputGain, io[c], frames);
}
#endif

// Both channels' tail networks over a run, in place.
void tailNetworks(CHallspaceTailNetwork* networks, float (*io)[kChunk], int32_t frames, int32_t type) {
    // Built in place, as TailRun cannot be copied. The destructors store the state back on both
    // ways out, including the early return.
    TailRun runs[2] = {TailRun(networks[0]), TailRun(networks[1])};
#if defined(__x86_64__) || defined(__i386__)
    // Without a shared write position or AVX the plain loop does the same work, one channel after
    // the other.
    if (runs[0].sharesPosition() && runs[1].sharesPosition() && qor_cpu::hasAvx()) {
        if (type == 0)
            tailPairAvx<true>(runs, io, frames);
        else
            tailPairAvx<false>(runs, io, frames);
        return;
    }
#endif
    for (int c = 0; c < 2; ++c) runs[c].plain(io[c], io[c], frames, type);
}

}  // namespace

// The temporary lives to the end of the statement; its destructors then store the position and the
// gliding delay back into the line.
float CHallspaceEngine::modulatedDelay(CHallspaceDelayLine<400>& line, float v) { return ModulatedRun(line).step(v); }

void CHallspaceEngine::process(float* left, float* right, int32_t frames) {
    m_ringsWritten = true;
    // Raised together with the flag before any ring is touched; clearWrittenRings relies on this
    // count to know how far back to zero.
    if (frames > 0) m_samplesWritten = m_samplesWritten + frames;
    const int32_t type = m_modulationType;
    const float depth = m_modDepth[type == 1 ? 1 : 0];
    for (int c = 0; c < 2; ++c) {
        CHallspaceBlockLFO& lfo = m_lfo[c];
        float phase = lfo.phase;
        // The LFO moves once per block by the whole block's length; the short delay then glides
        // toward the new target sample by sample.
        if (frames > 0) phase += float(frames) * lfo.increment;
        if (phase >= 1.0f) phase -= std::floor(phase);
        lfo.phase = phase;
        lfo.last = lfo.amplitude * parabolicSine(2.0f * 3.14159265f * phase - 3.14159265f);
        // Adding the depth lifts the sine above zero: at depth 25 the delay target runs from 0 at
        // phase 0.25 to 50 at phase 0.75. At depth 125 it reaches 250, still inside the 400 cells.
        m_modDelay[c].targetDelay = lfo.last + depth;
    }
    // Folding the wet gain into the target lets a gain change glide like a mix change.
    const float wetTarget = m_wetTarget * m_wetGain;
    // The work buffers hold kChunk samples, so 300 frames run as 128, 128 and 44.
    for (int32_t at = 0; at < frames; at += kChunk)
        processChunk(left + at, right + at, std::min(kChunk, frames - at), type, wetTarget);
}

void CHallspaceEngine::processChunk(float* left, float* right, int32_t frames, int32_t type, float wetTarget) {
    float* io[2] = {left, right};
    float x[2][kChunk], early[2][kChunk];

    // Each loop's state in locals: the stores into the rings and buffers
    // cannot touch them.
    float preDelay = m_preDelayCurrent;
    const double preDelayTarget = double(float(m_preDelayTarget));
    int32_t write = m_preDelayWrite;
    CHallspaceLowpass input[2] = {m_inputLowpass[0], m_inputLowpass[1]};
    for (int32_t n = 0; n < frames; ++n) {
        // A new pre-delay is approached gradually, so the read position slides through the ring
        // instead of jumping. Both channels use the same read cell.
        preDelay = float(double(preDelay) + 1e-19 + (preDelayTarget - double(preDelay)) * 0.001);
        const int32_t read = preDelayReadIndex(write, preDelay);
        for (int c = 0; c < 2; ++c) {
            const float delayed = m_preDelay[c][read];
            m_preDelay[c][write] = io[c][n];
            x[c][n] = input[c].step(delayed);
        }
        if (++write == kPreDelayCells) write = 0;
    }
    m_preDelayCurrent = preDelay;
    m_preDelayWrite = write;
    for (int c = 0; c < 2; ++c) m_inputLowpass[c].state = input[c].state;

    // One missing nested stage sends both channels through the slower form, since the type is
    // chosen once for all four stages.
    const bool nested = m_allpass[2].nested && m_allpass[3].nested && m_allpass[4].nested && m_allpass[5].nested;
    if (nested)
        diffuse<NestedRun>(m_early, m_allpass, m_modDelay, x, early, frames);
    else
        diffuse<SparseNestedRun>(m_early, m_allpass, m_modDelay, x, early, frames);
    // Turns x from the network's input into its output, while early keeps the other branch until
    // the mix below.
    tailNetworks(m_tail, x, frames, type);

    const float tailTarget = m_tailTarget, earlyTarget = m_earlyTarget, highCutTarget = m_highCutTarget;
    const float lowCutTarget = m_lowCutTarget, dryTarget = m_dryTarget;
    float tail = m_tailCurrent, highCut = m_highCutCurrent, lowCut = m_lowCutCurrent;
    float wet = m_wetCurrent, dry = m_dryCurrent;
    float highCutState[2] = {m_highCutState[0], m_highCutState[1]};
    float lowCutOutput[2] = {m_lowCutOutput[0], m_lowCutOutput[1]};
    float lowCutPrevious[2] = {m_lowCutPrevious[0], m_lowCutPrevious[1]};
    for (int32_t n = 0; n < frames; ++n) {
        tail = smooth(tail, tailTarget, kSmoothing);
        // The early level stays shared: an immediate setting lands at once.
        const float earlyLevel = smooth(m_earlyCurrent, earlyTarget, kSmoothing);
        m_earlyCurrent = earlyLevel;
        highCut = smooth(highCut, highCutTarget, kSmoothing);
        lowCut = smooth(lowCut, lowCutTarget, kSmoothing);
        wet = smooth(wet, wetTarget, kSmoothing);
        dry = smooth(dry, dryTarget, kSmoothing);
        for (int c = 0; c < 2; ++c) {
            // early and x are the two wet branches, each with its own gliding level; together they
            // pass the high cut and then the low cut.
            const float a = early[c][n] * earlyLevel + x[c][n] * tail;
            highCutState[c] = smooth(highCutState[c], a, highCut);
            const float hc = highCutState[c];
            // A one-pole high-pass over the high cut's output; with lowCut at 1 it follows that
            // output unchanged. The 1e-19 here and in smooth keeps states that fade in silence
            // from sinking into denormal numbers, which many processors handle slowly.
            lowCutOutput[c] = float(double((lowCutOutput[c] + hc - lowCutPrevious[c]) * lowCut) + 1e-19);
            lowCutPrevious[c] = hc;
            // io still holds the dry input up to this store, because all earlier stages worked in
            // x and early.
            io[c][n] = float(double(lowCutOutput[c] * wet) + double(io[c][n] * dry) + 1e-19);
        }
    }
    m_tailCurrent = tail;
    m_highCutCurrent = highCut;
    m_lowCutCurrent = lowCut;
    m_wetCurrent = wet;
    m_dryCurrent = dry;
    for (int c = 0; c < 2; ++c) {
        m_highCutState[c] = highCutState[c];
        m_lowCutOutput[c] = lowCutOutput[c];
        m_lowCutPrevious[c] = lowCutPrevious[c];
    }
}

}  // namespace Hallspace
