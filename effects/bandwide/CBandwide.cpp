/*
 * Splits a stereo signal into one to four bands, sets the mid, side and gain level of each and
 * mixes their sum with the unlevelled one. Setters only store atomics and post bits; process()
 * takes these up at the start of a call, so filters are redesigned there and not in the setter.
 * Each stretch of audio then runs through glideStep, splitBands, levelBand and sumAndMix, in that
 * order, with b.bands holding the split signal and b.work the levelled one. Levels and mix glide
 * per frame, split frequencies once per stretch.
 */
#include "effects/bandwide/CBandwide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/CopyStereoChannels.h"

namespace libFX {

using namespace Bandwide;

namespace {

// Keeps a value gliding to 0 out of the subnormal range: it comes to rest near 1e-19 / 0.005 =
// 2e-17. Beside ordinary levels the addition is lost in rounding.
constexpr double kGuard = 1e-19;
// Share of the remaining distance covered per frame; about 37 % of it is left after 200 frames.
constexpr float kLevelGlide = 0.005f;
// Share of the remaining distance a split covers per glideStep, which runs once per chunk and not
// per frame.
constexpr double kSplitGlide = 0.00685;
constexpr std::memory_order relaxed = std::memory_order_relaxed;
// Rates the filters can be designed for; others are ignored.
constexpr float kMaxRate = 1536000.0f;

// current + 1e-19 + (target - current) x factor: the difference and product in
// single precision, the sum in double.
inline float glide(float current, float target) {
    const float step = (target - current) * kLevelGlide;
    return float(double(current) + kGuard + double(step));
}

// True when a glide from current toward target stays where it is, as it then
// does at every step.
inline bool settled(float current, float target) { return glide(current, target) == current; }

// Four frames a step in the lanes of a Quad, the rest one by one: body<V>(i)
// for frames i .. i + 3 or frame i, with the arithmetic of one frame per lane.
using Quad = float __attribute__((vector_size(16)));

// memcpy because p + i need not be aligned to the 16 bytes a Quad asks for.
template <class V>
inline V loadAt(const float* p, int i) {
    V v;
    std::memcpy(&v, p + i, sizeof v);
    return v;
}
template <class V>
inline void storeAt(float* p, int i, V v) {
    std::memcpy(p + i, &v, sizeof v);
}

// Ten frames run as two Quads, then frames 8 and 9 singly. The body must not carry a value from
// one frame to the next, as four are computed at once.
template <class Body>
inline void eachFrame(int frames, Body body) {
    int i = 0;
    for (; i + 4 <= frames; i += 4) body.template operator()<Quad>(i);
    for (; i < frames; ++i) body.template operator()<float>(i);
}

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

// The pair (level, index) that a split drives.
struct SplitPair {
    int level;
    int index;
};
// Split 1, 2, 3 for 2, 3 and 4 bands; level -1 for a split the count leaves out.
SplitPair pairOfSplit(int bands, int split) {
    // From three bands on, split 2 takes level 0 and split 1 moves to level 1. Pair {0, 0}
    // therefore belongs to split 1 with two bands and to split 2 with three or four.
    if (bands == 2) return split == 0 ? SplitPair{0, 0} : SplitPair{-1, 0};
    if (bands == 3) return split == 0 ? SplitPair{1, 0} : split == 1 ? SplitPair{0, 0} : SplitPair{-1, 0};
    if (bands == 4) return split == 0 ? SplitPair{1, 0} : split == 1 ? SplitPair{0, 0} : SplitPair{1, 1};
    return {-1, 0};
}

}  // namespace

// The slope table is kept by pointer, so it must outlive this object. With a null table applySlope
// does nothing.
CBandwide::CBandwide(const int32_t* slopes, int32_t slopeCount) : m_slopeTable(slopes), m_slopeCount(slopeCount) {
    setMaxBlockSize(maxBlockSize);
}

// Gives 0 as long as no buffer set is there.
int CBandwide::bufferFrames() const {
    const Buffers* b = m_buffers.current();
    return b ? b->frames : 0;
}

// The negated range test also turns away NaN. sampleRate changes at once, but the filters follow
// at the next process(); of several rates posted before that, the last one counts.
void CBandwide::setSampleRate(float hz) {
    if (!(hz > 0.0f && hz <= kMaxRate)) return;
    sampleRate = hz;
    m_postedRate.store(hz, relaxed);
    post(kPostRate);
}

void CBandwide::reset() { post(kPostReset); }

void CBandwide::setMaxBlockSize(int frames) {
    // Every block writes what it reads of them, so buffers of that length serve
    // as they are, and new ones need no zeros.
    if (frames < 1 || frames == m_builtFrames) return;
    // If either allocation fails, the function returns before any size or buffer changes, so the
    // previous set stays in use.
    auto* fresh = new (std::nothrow) Buffers;
    if (!fresh) return;
    // One allocation serves both sets: the first kChannels stretches are the split bands, the rest
    // the levelled ones. The size is computed in size_t so that a long block cannot overflow int.
    fresh->block.reset(new (std::nothrow) float[size_t(2 * kChannels) * size_t(frames)]);
    if (!fresh->block) {
        delete fresh;
        return;
    }
    for (int c = 0; c < kChannels; ++c) {
        fresh->bands[c] = fresh->block.get() + size_t(c) * size_t(frames);
        fresh->work[c] = fresh->block.get() + size_t(kChannels + c) * size_t(frames);
    }
    fresh->frames = frames;
    maxBlockSize = frames;
    m_builtFrames = frames;
    // Offered last, once every pointer and the length are filled in, because process() may adopt
    // the set from here on.
    m_buffers.offer(fresh);
}

// True silences a band. The flag multiplies the gain target in levelBand, so a mute fades through
// the gain glide instead of cutting.
void CBandwide::setBandMutes(bool band1, bool band2, bool band3, bool band4) {
    const bool silenced[kMaxBands] = {band1, band2, band3, band4};
    for (int b = 0; b < kMaxBands; ++b) m_bands[b].enable.store(silenced[b] ? 0.0f : 1.0f, relaxed);
}

void CBandwide::setParameter(int index, float value) {
    // Keeps NaN and infinities out of the targets; a glide that took one in would not recover from
    // it.
    if (!std::isfinite(value)) return;
    // value + 0.02 toward zero, in double; held in int range.
    const double rounded = std::clamp(double(value) + 0.02, -1e6, 1e6);
    // The clamp above makes this cast defined for any finite float.
    const int n = int(rounded);
    switch (index) {
    case kMix: m_mixTarget.store(value, relaxed); return;
    case kSplitFreq1:
    case kSplitFreq2:
    case kSplitFreq3:
        m_splitTarget[index - kSplitFreq1].store(value, relaxed);
        // Stored after the target with release order; the acquire exchange in applyPosted then
        // sees the new target whenever it sees the flag.
        m_splitMoved.store(true, std::memory_order_release);
        return;
    case kBandCount:
        m_postedBandCount.store(n, relaxed);
        post(kPostBandCount);
        return;
    case kSlope:
        m_postedSlope.store(n, relaxed);
        post(kPostSlope);
        return;
    default: break;
    }
    if (index < kStLevel1 || index >= kParameterCount) return;
    // Three rows per band: kGain2 lies 5 past kStLevel1, so 5 / 3 = 1 is the second band and 5 % 3
    // = 2 its gain. The gain is used as a plain factor in levelBand, so it must arrive here
    // linear, not in decibels.
    BandLevels& band = m_bands[(index - kStLevel1) / 3];
    switch ((index - kStLevel1) % 3) {
    case 0: band.sideTarget.store(value, relaxed); break;
    case 1: band.midTarget.store(value, relaxed); break;
    default: band.gainTarget.store(value, relaxed); break;
    }
}

void CBandwide::applyPosted() {
    // Takes and clears all pending bits in one operation, so a bit posted meanwhile is kept for
    // the next call.
    const uint32_t posted = m_posted.exchange(0, std::memory_order_acquire);
    // A split that several of these change is designed once, for where they leave it.
    if (posted) m_crossover.holdDesigns();
    if (posted & kPostRate) {
        const float hz = m_postedRate.load(relaxed);
        m_crossover.setSampleRate(double(hz));
        // About one millisecond of frames: 44100 Hz gives 44. The lower limit of 1 keeps the chunk
        // loop in runBlock advancing at rates under 1000 Hz.
        m_chunkLength = std::max(1, int(double(hz) * 0.001));
    }
    if (posted & kPostSlope) applySlope(m_postedSlope.load(relaxed));
    if (posted & kPostBandCount) applyBandCount(m_postedBandCount.load(relaxed));
    // Comes last so that the reset works on the rate, slope and band count just applied.
    if (posted & kPostReset) applyReset();
    if (posted) m_crossover.releaseDesigns();
    if (m_splitMoved.exchange(false, std::memory_order_acquire)) m_gliding = true;
}

void CBandwide::designSplit(int split) {
    const SplitPair p = pairOfSplit(m_bandCount, split);
    if (p.level >= 0) m_crossover.setSplitFrequency(double(m_splitCurrent[split]), p.level, p.index);
}

// Skips the glide. Splits that the band count leaves out keep their current value.
void CBandwide::jumpSplitsToTargets() {
    for (int split = kSplits - 1; split >= 0; --split) {
        if (pairOfSplit(m_bandCount, split).level < 0) continue;
        m_splitCurrent[split] = m_splitTarget[split].load(relaxed);
        designSplit(split);
    }
}

// n is the number of bands itself, 1 .. 4. Any other count is stored but leaves the crossover
// alone, and processBands then writes silence.
void CBandwide::applyBandCount(int n) {
    m_bandCount = n;
    if (n < 1 || n > kMaxBands) return;
    m_crossover.setSplitActive(n >= 2 ? 1 : 0, 0, 0);
    m_crossover.setSplitActive(n >= 3 ? 1 : 0, 1, 0);
    m_crossover.setSplitActive(n == 4 ? 1 : 0, 1, 1);
    // A change of count can hand a pair to another split, so the frequencies are set at once
    // rather than glided from a value that belonged elsewhere.
    jumpSplitsToTargets();
}

void CBandwide::applySlope(int n) {
    if (!m_slopeTable || m_slopeCount < 1) return;
    // Out-of-range indices use the nearest end of the table: -1 gives the first slope, 9 of 4 the
    // last.
    const int index = n < 0 ? 0 : std::min(n, int(m_slopeCount) - 1);
    const int slope = m_slopeTable[index];
    // All three pairs get the slope, active or not, so a later change of band count finds it
    // already set.
    m_crossover.setSplitSlope(slope, 0, 0);
    m_crossover.setSplitSlope(slope, 1, 0);
    m_crossover.setSplitSlope(slope, 1, 1);
    m_crossover.reset();
}

// Puts every gliding value on its target, so the next block starts without a fade. m_gliding needs
// no change here: glideStep finds no distance left and clears it.
void CBandwide::applyReset() {
    silentFrames = 0;
    m_crossover.reset();
    for (BandLevels& band : m_bands) {
        band.sideCurrent = band.sideTarget.load(relaxed);
        band.midCurrent = band.midTarget.load(relaxed);
        band.gainCurrent = band.gainTarget.load(relaxed) * band.enable.load(relaxed);
    }
    m_mixCurrent = m_mixTarget.load(relaxed);
    for (int split = 0; split < kSplits; ++split) m_splitCurrent[split] = m_splitTarget[split].load(relaxed);
    jumpSplitsToTargets();
}

void CBandwide::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    Buffers* b = m_buffers.adopt();
    // Comes before the frame test, so a call with no frames still applies what was posted.
    applyPosted();
    if (frames < 1) return;
    // Without buffers there is nowhere to split into, so the input passes through unprocessed.
    if (!b) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // A call longer than the buffers runs in slices: 1000 frames with buffers of 512 give 512 and
    // 488.
    const int slice = b->frames;
    for (int done = 0; done < frames; done += slice) {
        const int n = std::min(slice, frames - done);
        runBlock(*b, in.left + done, in.right + done, out.left + done, out.right + done, n);
    }
}

// While a split glides, the block is cut into chunks of about a millisecond, since processBands
// moves the frequencies once per call. One long call would make a single coarse step.
void CBandwide::runBlock(Buffers& b, const float* inL, const float* inR, float* outL, float* outR, int frames) {
    if (!m_gliding) {
        processBands(b, inL, inR, outL, outR, frames);
        return;
    }
    for (int done = 0; done < frames;) {
        // Once the glide has ended the rest of the block runs whole, as its
        // chunks would run unchanged.
        const int n = m_gliding ? std::min(m_chunkLength, frames - done) : frames - done;
        processBands(b, inL + done, inR + done, outL + done, outR + done, n);
        done += n;
    }
}

void CBandwide::glideStep() {
    bool gliding = false;
    for (int split = 0; split < kSplits; ++split) {
        const float d = m_splitTarget[split].load(relaxed) - m_splitCurrent[split];
        // Distances are taken over all three splits, whether or not the band count uses them.
        gliding = gliding || double(std::fabs(d)) > 0.001;
    }
    m_gliding = gliding;
    if (!gliding) return;
    for (int split = kSplits - 1; split >= 0; --split) {
        if (pairOfSplit(m_bandCount, split).level < 0) continue;
        const float target = m_splitTarget[split].load(relaxed);
        const float d = target - m_splitCurrent[split];
        // Whole tenths of a hertz still to go. With 0.15 Hz left q is 1 and the split lands
        // exactly on its target; otherwise it covers 0.685 % of the distance, so from 1000 toward
        // 2000 Hz the first step adds 6.85 Hz.
        const int q = int(std::fabs(10.0f * d));
        if (q == 0) continue;
        m_splitCurrent[split] = q == 1 ? target : float(double(m_splitCurrent[split]) + kSplitGlide * double(d));
        designSplit(split);
    }
}

void CBandwide::processBands(Buffers& b, const float* inL, const float* inR, float* outL, float* outR, int frames) {
    glideStep();
    // Guards the calls below, which index arrays by band and take a count of 1 .. 4 for granted.
    if (m_bandCount < 1 || m_bandCount > kMaxBands) {
        // No layout: both sums are empty.
        std::fill(outL, outL + frames, 0.0f);
        std::fill(outR, outR + frames, 0.0f);
        return;
    }
    // The whole input is read into b.bands before any output is written, so the output arrays may
    // be the input arrays.
    splitBands(b, inL, inR, frames);
    for (int band = m_bandCount - 1; band >= 0; --band) levelBand(b, band, frames);
    sumAndMix(b, outL, outR, frames);
}

namespace {

using crossover_frame::Compensation;

using Pair = crossover_frame::lanes::Floats;

// Both channels of the bank read through its arrays, one after the other.
struct BankPair {
    CrossoverBank& bank;
    void twoBands(Pair x, Pair* bands) { run(x, bands, 2, crossover_frame::twoBands); }
    template <Compensation form>
    void threeBandsLower(Pair x, Pair* bands) {
        run(x, bands, 3, crossover_frame::threeBandsLower<form>);
    }
    template <Compensation form>
    void fourBands(Pair x, Pair* bands) {
        run(x, bands, 4, crossover_frame::fourBands<form>);
    }
    // Nothing to write back, as the layouts work on the bank itself; splitFrames calls it on every
    // kind of split.
    void store() {}

private:
    // A layout handles one sample of one channel, so its results are turned round here: band k of
    // channel c goes to lane c of bands[k].
    void run(Pair x, Pair* bands, int count, void (*layout)(CrossoverBank&, int, float, float*)) {
        for (int c = 0; c < 2; ++c) {
            float b[CBandwide::kMaxBands];
            layout(bank, c, x[c], b);
            for (int k = 0; k < count; ++k) bands[k][c] = b[k];
        }
    }
};

// The input into bands 0 .. count - 1, band k of channel c into out[2k + c].
template <class Split>
void splitFrames(Split& split, int count, const float* const* x, float* const* out, int frames) {
    Pair bands[CBandwide::kMaxBands];
    for (int i = 0; i < frames; ++i) {
        // A NaN or infinity let into a recursive filter would stay in its state and spoil all
        // later output, so such samples enter as 0.
        const Pair in{finiteOrZero(x[0][i]), finiteOrZero(x[1][i])};
        switch (count) {
        case 1: bands[0] = in; break;
        case 2: split.twoBands(in, bands); break;
        case 3: split.template threeBandsLower<Compensation::Double>(in, bands); break;
        default: split.template fourBands<Compensation::Single>(in, bands); break;
        }
        for (int k = 0; k < count; ++k) {
            out[2 * k][i] = bands[k][0];
            out[2 * k + 1][i] = bands[k][1];
        }
    }
    // A split that works on local copies of the filter state returns them to the bank here, ready
    // for the next call.
    split.store();
}

// With the cascades in locals where every one has N stages.
template <int N, int... More>
void splitFramesOf(CrossoverBank& bank, int count, const float* const* x, float* const* out, int frames) {
    // Tries each stage count in turn. A bank whose cascades fit none of them runs through
    // BankPair, which makes no assumption about their length.
    if (crossover_frame::LocalPair<N>::fits(bank)) {
        crossover_frame::LocalPair<N> split(bank);
        splitFrames(split, count, x, out, frames);
    } else if constexpr (sizeof...(More) > 0) {
        splitFramesOf<More...>(bank, count, x, out, frames);
    } else {
        BankPair split{bank};
        splitFrames(split, count, x, out, frames);
    }
}

}  // namespace

void CBandwide::splitBands(Buffers& b, const float* inL, const float* inR, int frames) {
    const float* in[2] = {inL, inR};
    // The slopes give one, two or four stages a cascade.
    splitFramesOf<1, 2, 4>(m_crossover, m_bandCount, in, b.bands, frames);
}

// Scales mid and side, then turns them back into left and right. Input 1 and 0 with mid 1 and side
// 2 gives m = 0.5 and s = 1, so the outputs are 1.5 and -0.5 before gain. Side 0 makes both
// channels equal.
void CBandwide::levelBand(Buffers& b, int band, int frames) {
    BandLevels& lv = m_bands[band];
    const float sideTarget = lv.sideTarget.load(relaxed);
    const float midTarget = lv.midTarget.load(relaxed);
    const float gainTarget = lv.gainTarget.load(relaxed) * lv.enable.load(relaxed);
    float side = lv.sideCurrent, mid = lv.midCurrent, gain = lv.gainCurrent;
    const float* l = b.bands[2 * band];
    const float* r = b.bands[2 * band + 1];
    float* outL = b.work[2 * band];
    float* outR = b.work[2 * band + 1];
    // A glide can stall slightly short of its target, within about 6e-6 when rising to 1, so the
    // test asks whether a further step would change anything. All three must rest before frames
    // can be taken four at a time.
    if (settled(side, sideTarget) && settled(mid, midTarget) && settled(gain, gainTarget)) {
        const float halfMid = 0.5f * mid, halfSide = 0.5f * side;
        eachFrame(frames, [&]<class V>(int i) {
            const V lv = loadAt<V>(l, i), rv = loadAt<V>(r, i);
            const V m = halfMid * (lv + rv);
            const V s = halfSide * (lv - rv);
            storeAt(outL, i, V((m + s) * gain));
            storeAt(outR, i, V((m - s) * gain));
        });
        return;
    }
    // Each level depends on the frame before, so these frames run one by one.
    for (int i = 0; i < frames; ++i) {
        side = glide(side, sideTarget);
        mid = glide(mid, midTarget);
        gain = glide(gain, gainTarget);
        const float m = (0.5f * mid) * (l[i] + r[i]);
        const float s = (0.5f * side) * (l[i] - r[i]);
        outL[i] = (m + s) * gain;
        outR[i] = (m - s) * gain;
    }
    // Written back so that the next chunk carries on from the last frame's levels without a jump.
    lv.sideCurrent = side;
    lv.midCurrent = mid;
    lv.gainCurrent = gain;
}

// The dry signal is the sum of the split bands, not the raw input. Both sides of the mix have thus
// passed the same filters and blend without cancelling through phase differences.
void CBandwide::sumAndMix(Buffers& b, float* outL, float* outR, int frames) {
    const float target = m_mixTarget.load(relaxed);
    float mix = m_mixCurrent;
    const float* const* wet = b.work;
    const float* const* dry = b.bands;
    const int bands = m_bandCount;
    // One body for both paths: V is a Quad when the mix rests and a float while it glides. Mix 0
    // gives the dry sum exactly.
    auto mixFrames = [&]<class V>(int i, float m) {
        V wetL{}, wetR{}, dryL{}, dryR{};
        for (int k = bands - 1; k >= 0; --k) {
            wetL += loadAt<V>(wet[2 * k], i);
            wetR += loadAt<V>(wet[2 * k + 1], i);
            dryL += loadAt<V>(dry[2 * k], i);
            dryR += loadAt<V>(dry[2 * k + 1], i);
        }
        storeAt(outL, i, V(dryL + (wetL - dryL) * m));
        storeAt(outR, i, V(dryR + (wetR - dryR) * m));
    };
    // A glide that has come to rest leaves the mix where it is.
    if (settled(mix, target)) {
        eachFrame(frames, [&]<class V>(int i) { mixFrames.template operator()<V>(i, mix); });
        return;
    }
    for (int i = 0; i < frames; ++i) {
        mix = glide(mix, target);
        mixFrames.template operator()<float>(i, mix);
    }
    // Only the gliding path needs this; at rest the value has not changed.
    m_mixCurrent = mix;
}

}  // namespace libFX
