/*
 * Adds hum, rumble, crackles, scratches and noise to a stereo signal, colours the result with
 * equalisers, filters and distortions, and crossfades it with the input. Parameter and rate
 * setters store atomics and then post bits, or offer freshly built storage; the audio thread takes
 * up both at the start of a block, storage first, because a posted reset clears the buffers in
 * use. Each block is then cut into slices no longer than those buffers, and every slice reads its
 * settings once before running the stages in a fixed order. A countdown of quiet samples,
 * restarted by loud input or by certain parameters, fades the wet signal out when auto-off is on.
 */
#include "effects/groovewear/libFXVinylSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CORE/CoreSampleVector.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/AudioThread.h"
#include "halyard/ParameterNumbers.h"

namespace libFX {

using namespace Groovewear;

// setNoiseSeed indexes this table by a remainder of 64, so its length and that divisor have to
// change together.
const uint32_t kNoiseMultipliers[64] = {
    0x9e3779b1, 0xffe6cc59, 0x2109f6dd, 0x43977ab5, 0xba5703f5, 0xb495a877, 0xe1626741, 0x79695e6b,
    0xbc98c09f, 0xd5bee2b3, 0x287488f9, 0x3af18231, 0x9677cd4d, 0xbe3a6929, 0xadc6a877, 0xdcf0674b,
    0xbe4d6fe9, 0x5f15e201, 0x99afc3fd, 0xf3f16801, 0xe222cfff, 0x24ba5fdb, 0x0620452d, 0x79f149e3,
    0xc8b93f49, 0x972702cd, 0xb07dd827, 0x6c97d5ed, 0x085a3d61, 0x46eb5ea7, 0x3d9910ed, 0x2e687b5b,
    0x29609227, 0x6eb081f1, 0x0954c4e1, 0x9d114db9, 0x542acfa9, 0xb3e6bd7b, 0x0742d917, 0xe9f3ffa7,
    0x54581edb, 0xf2480f45, 0x0bb9288f, 0xef1affc7, 0x85fa0ca7, 0x3ccc14db, 0xe6baf34b, 0x343377f7,
    0x5ca19031, 0xe6d9293b, 0xf0a9f391, 0x5d2e980b, 0xfc411073, 0xc3749363, 0xb892d829, 0x3549366b,
    0x629750ad, 0xb98294e5, 0x892d9483, 0xc235baf3, 0x3d2402a3, 0x6bdef3c9, 0xbec333cd, 0x40c9520f,
};

// Entry 0 is the vibrato rate set at construction, matching an engine speed of 0; the speed is
// clamped to 0 .. 3, one step per entry.
const float kEngineRates[4] = {0.55f, 0.75f, 1.25f, 7.5f};

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
// A wow target below this skips the vibrato stage for the slice.
constexpr float kSilent = 1e-19f;
// Buffer length until setMaxBlockSize asks for another.
constexpr int kInitialFrames = 1024;

template <class T>
T now(const std::atomic<T>& v) {
    // Relaxed, so a load here orders nothing by itself; values that belong to a posted change are
    // read after applyPosted's acquiring exchange.
    return v.load(kRelaxed);
}

// One of the equaliser bands: cookbook type, frequency, bandwidth in octaves
// and the gain in dB per unit of its controlling parameter.
struct BandDesign {
    int type;
    float hz;
    float octaves;
    // Scaled by the parameter in setBandGains, so a negative entry cuts as the parameter rises:
    // -6.0 at a tone of 0.5 gives -3 dB.
    float gainPerUnit;
};

constexpr BandDesign kToneBands[4] = {
    {6, 327, 1.46f, 1.9f}, {6, 5500, 0.74f, -6.0f}, {6, 10000, 0.7f, 7.5f}, {6, 16000, 0.2f, 9.5f}};
constexpr BandDesign kHornBands[4] = {
    {7, 470, 0.9f, -7.1f}, {6, 1829, 0.64f, 15.0f}, {6, 1872, 0.5f, 9.0f}, {8, 6338, 0.18f, -15.0f}};
constexpr BandDesign kDistortionBands[4] = {
    {6, 65, 1.8f, 6.0f}, {6, 1035, 2.2f, -1.0f}, {6, 400, 1.6f, -2.0f}, {6, 16000, 0.58f, 4.0f}};

// The settings the setters would leave, designed once by the frequency's setter
// (which holds the frequency to the rate).
void setUpBands(CCookbookBiquad* filters, const BandDesign* bands, float rate) {
    for (int i = 0; i < 4; ++i) {
        // The fields are written directly and setFrequency comes last, since it does the one
        // design and needs the rate, bandwidth and gain already in place.
        CCookbookBiquad& f = filters[i];
        f.type = bands[i].type;
        f.gain = 0.0f;
        // The filters get a whole number of Hz; any fraction of the rate is dropped.
        f.sampleRate = float(int(rate));
        f.bandwidthMode = true;
        f.q = bands[i].octaves;
        f.setFrequency(bands[i].hz);
    }
}

// The frequency is set again so that it stays below the new Nyquist; one design.
void retuneBands(CCookbookBiquad* filters, const BandDesign* bands, float rate) {
    for (int i = 0; i < 4; ++i) {
        filters[i].sampleRate = float(int(rate));
        // The frequency comes from the band table and not from the filter, so a band held down at
        // a low rate returns to its place: 16000 Hz cannot stand at a rate of 22050, but is asked
        // for again at 48000.
        filters[i].setFrequency(bands[i].hz);
    }
}

void setBandGains(CCookbookBiquad* filters, const BandDesign* bands, float value) {
    // A value of 0 makes all four bands flat in gain, which is also how setUpBands leaves them.
    for (int i = 0; i < 4; ++i) filters[i].setGain(bands[i].gainPerUnit * value);
}

struct DistortionSetUp {
    // Filled by position in the constructor, so the order matters: the top cut stands before the
    // low cut.
    float mix, algorithm, bias, drive, topCut, lowCut, gain;
};

std::unique_ptr<libFXDistortion> makeDistortion(const DistortionSetUp& d, float rate, int block) {
    std::unique_ptr<libFXDistortion> fx(new (std::nothrow) libFXDistortion);
    // A failed allocation gives an empty pointer; every later use of the two distortions in the
    // setters and in applyRate and applyReset tests for it.
    if (!fx) return fx;
    // The rate goes in ahead of the cuts, which are given in Hz; the distortion's setSampleRate
    // does no more than store it.
    fx->setSampleRate(rate);
    fx->setMaxBlockSize(block);
    fx->setParameter(libFXDistortion::kMix, d.mix);
    fx->setParameter(libFXDistortion::kAlgorithm, d.algorithm);
    fx->setParameter(libFXDistortion::kBias, d.bias);
    fx->setParameter(libFXDistortion::kDrive, d.drive);
    fx->setParameter(libFXDistortion::kTopCut, d.topCut);
    fx->setParameter(libFXDistortion::kLowCut, d.lowCut);
    fx->setParameter(libFXDistortion::kGain, d.gain);
    return fx;
}

int steppedOf(float v, float add, int highest) {
    // Truncation with a small lift lets a value just under a step still reach it: 0.99 + 0.02
    // gives 1, while 0.99 + 0 gives 0. Values below 0 or past the last step are clamped, so the
    // result can be used as an offset or index.
    return std::clamp(Halyard::truncateToInt32(double(v + add)), 0, highest);
}

}  // namespace

// High-pass, two sections at 10 Hz.
libFXVinylSimulator::LowCut::LowCut() : left(8, 2, 1, 10.0), right(8, 2, 1, 10.0) {}

libFXVinylSimulator::libFXVinylSimulator() {
    // NaN marks a parameter that has not been received yet, and setParameter refuses NaN, so the
    // two cannot be confused.
    for (std::atomic<float>& v : m_received) v.store(std::nanf(""), kRelaxed);
    const float rate = getSampleRate();
    // Seeded per instance from the C library's generator, so what the noise starts from depends on
    // the calls to rand made before.
    setNoiseSeed(uint32_t(std::rand()));

    m_inputEq[0].setType(7);
    m_inputEq[0].setFrequency(250.0f);
    m_inputEq[0].setGain(-9.0f);
    m_inputEq[0].setQ(0.6f);
    m_inputEq[1].setType(8);
    m_inputEq[1].setFrequency(5000.0f);
    m_inputEq[1].setGain(6.0f);
    m_inputEq[1].setQ(0.4f);

    using MB = libFXMBDistortion;
    for (std::unique_ptr<MB>& mb : m_multiband) {
        mb.reset(new (std::nothrow) MB);
        // An effect that could not be allocated stays null and is passed over here and wherever
        // the setters, applyRate and applyReset walk the array.
        if (!mb) continue;
        // The solo and mute entries are not idle even though all are off: the band gates start at
        // 0, and it is the switch update run by these calls that opens them to 1. The gains are in
        // dB, so -15.8 becomes a factor of about 0.162.
        const std::pair<int, float> settings[] = {
            {MB::kMix, 0.0f},     {MB::kLowSplit, 4726.3f}, {MB::kHighSplit, 6616.8f}, {MB::kDrive0, 0.0f},
            {MB::kDrive1, 0.34f}, {MB::kDrive2, 0.255f},    {MB::kGain0, 0.0f},        {MB::kGain1, 2.7f},
            {MB::kGain2, -15.8f}, {MB::kSolo0, 0.0f},       {MB::kSolo1, 0.0f},        {MB::kSolo2, 0.0f},
            {MB::kMute0, 0.0f},   {MB::kMute1, 0.0f},       {MB::kMute2, 0.0f}};
        for (const auto& [index, value] : settings) mb->setParameter(index, value);
    }

    setUpBands(m_toneFilters, kToneBands, rate);
    setUpBands(m_hornFilters, kHornBands, rate);
    for (CutoffTableFilter& lane : m_ageLanes) lane.setSampleRate(rate);
    // Fully wet soft-table shaper with no drive, its cuts at 20 Hz and 22050 Hz.
    m_ageDistortion = makeDistortion({1.0f, 0.0f, 0.0f, 0.0f, 22050.0f, 20.0f, 0.0f}, rate, maxBlockSize);
    m_rateReducer.reset(new (std::nothrow) libFXBitcrusher);
    if (m_rateReducer) {
        m_rateReducer->setSampleRate(rate);
        m_rateReducer->setMaxBlockSize(maxBlockSize);
        m_rateReducer->setParameter(libFXBitcrusher::kMix, 1.0f);
        m_rateReducer->setParameter(libFXBitcrusher::kBits, 1.0f);
        m_rateReducer->setParameter(libFXBitcrusher::kRate, 44100.0f);
    }
    // Fully wet bounded clipper with a bias of -0.25, working on the band from 1715.8 to 3452.6
    // Hz; its drive stays 0 until kDistortion raises it.
    m_secondDistortion = makeDistortion({1.0f, 2.0f, -0.25f, 0.0f, 3452.6f, 1715.8f, 0.0f}, rate, maxBlockSize);
    setUpBands(m_distortionFilters, kDistortionBands, rate);
    m_wow.setSampleRate(rate);
    m_wow.setParameter(DSP::FX::CVibrato::kRate, kEngineRates[0]);
    m_wow.setParameter(DSP::FX::CVibrato::kDepth, 1.0f);

    for (CutoffTableFilter& lane : m_noiseHighPass) lane.setSampleRate(rate);
    // One-pole coefficients for 50 Hz. At 44100 Hz, a is about 0.99290 and 1 - a about 0.00710;
    // the difference is taken in double before rounding, since subtracting from a float so close
    // to 1 would lose digits.
    const double a = std::exp(-2.0 * M_PI * 50.0 / double(rate));
    m_brownOneMinusA = float(1.0 - a);
    m_brownA = float(a);

    // Offered and adopted at once, so the first block already has storage. If the allocation
    // fails, process passes the input through until buffers of some length are adopted.
    if (BlockBuffers* b = makeBlockBuffers(kInitialFrames)) {
        m_blocks.offer(b);
        m_offeredFrames = kInitialFrames;
    }
    m_inUseBlocks = m_blocks.adopt();
}

libFXVinylSimulator::~libFXVinylSimulator() = default;

void libFXVinylSimulator::setNoiseSeed(uint32_t r) {
    // The seed picks its own multiplier, and the product then picks the one kept for later. For r
    // = 65 the first index is 1; that entry leaves 25 modulo 64, so the product does too and the
    // second index is 25. The product wraps modulo 2^32.
    m_random = r * kNoiseMultipliers[r % 64];
    m_randomMultiplier = kNoiseMultipliers[m_random % 64];
}

// All or nothing: a set is returned only if all three buffers got their full length, otherwise it
// is freed here and null comes back. The caller owns the result until it hands it to m_blocks.
libFXVinylSimulator::BlockBuffers* libFXVinylSimulator::makeBlockBuffers(int frames) const {
    std::unique_ptr<BlockBuffers> b(new (std::nothrow) BlockBuffers);
    if (!b) return nullptr;
    for (Halyard::CNChannelBuffer* buffer : {&b->play, &b->dry, &b->wet}) {
        buffer->resize(unsigned(frames), 2);
        // A resize that failed shows as missing channels or as a different frame count.
        if (!buffer->channels || buffer->frames != frames) return nullptr;
    }
    b->frames = frames;
    return b.release();
}

void libFXVinylSimulator::setMaxBlockSize(int frames) {
    releaseRetired();
    if (frames <= 0) return;
    // The base keeps the full block size although the buffers are capped at kMaxSlice; process
    // makes up the difference by slicing.
    CFXBase::setMaxBlockSize(frames);
    // Buffers of the same length as the last ones serve as well.
    const int slice = std::min(frames, kMaxSlice);
    if (slice != m_offeredFrames)
        if (BlockBuffers* b = makeBlockBuffers(slice)) {
            m_blocks.offer(b);
            // Recorded only after success, so a failed allocation is tried again by the next call
            // with the same size.
            m_offeredFrames = slice;
        }
    for (CFXBase* fx : {static_cast<CFXBase*>(m_secondDistortion.get()), static_cast<CFXBase*>(m_multiband[0].get()),
                        static_cast<CFXBase*>(m_multiband[1].get()), static_cast<CFXBase*>(m_ageDistortion.get()),
                        static_cast<CFXBase*>(m_rateReducer.get())})
        if (fx) fx->setMaxBlockSize(frames);
}

void libFXVinylSimulator::setSampleRate(float hz) {
    releaseRetired();
    // Written as a negated range so that NaN is refused along with zero, negative and too high
    // rates.
    if (!(hz > 0.0f && hz <= kMaxRate)) return;
    CFXBase::setSampleRate(hz);
    m_rate.store(hz, kRelaxed);
    // Seconds to samples, 2 s at 44100 Hz being 88200. setAutoOffTime does the same product, so
    // the rate and the time may be set in either order.
    m_autoOffLength.store(Halyard::truncateToInt32(hz * now(m_autoOffSeconds)), kRelaxed);
    if (hz != m_recordingRate) {
        // Rates above kMaxRecordingRate are passed on as 0; setSample follows the same rule for a
        // player's rate.
        const float to = hz <= kMaxRecordingRate ? hz : 0.0f;
        std::unique_ptr<RecordingSet> set(new (std::nothrow) RecordingSet);
        if (set) set->made = m_recordingSource ? m_recordingSource(to) : convertRecordings(to);
        // If the set cannot be made, m_recordingRate keeps its old value: the recordings in use
        // stay, and another call with this rate tries again.
        if (set && set->made) {
            // wantPlayedSlots adds its bits before taking this lock. Either its bits are seen by
            // the load below, or it gets the lock later and finds the new set in m_offered, so a
            // slot wanted during a rate change is made in the new set both ways.
            std::lock_guard<std::mutex> guard(m_offeredLock);
            // Slots played before play on at the new rate from where they were.
            const unsigned wanted = m_wantedSlots.load(std::memory_order_acquire);
            for (int i = 0; i < kSlots; ++i)
                if (wanted & (1u << i)) set->made->make(i);
            m_offered = set->made;
            // m_offered shares ownership of the recordings, so they can still be filled in after
            // the set itself has gone to the exchange.
            m_recordings.offer(set.release());
            m_recordingRate = hz;
        }
    }
    // Stored before the bit is posted; the filters and inner effects change rate in applyRate at
    // the next block, not here.
    m_postedRate.store(hz, kRelaxed);
    post(kPostRate);
}

std::shared_ptr<const SampleRecordings> libFXVinylSimulator::convertRecordings(float rate) {
    std::shared_ptr<SampleRecordings> made(new (std::nothrow) SampleRecordings(true),
                                           [](SampleRecordings* r) { delete r; });
    // Null when the set cannot be allocated, which setSampleRate takes as a failed change.
    if (made)
        for (int i = 0; i < kSlots; ++i) m_players[i].convert(rate, made->recordings[i]);
    return made;
}

// One bit for each slot whose source has a gain above 0, so a silent source asks for no recording.
// The rumble type counts down from its slot while crackle and scratch types count up from theirs;
// the stepped ranges keep the shifts within each group.
unsigned libFXVinylSimulator::playedSlots() const {
    unsigned slots = 0;
    if (now(m_humGain) > 0.0f) slots |= 1u << now(m_humSlot);
    if (now(m_rumbleGain) > 0.0f) slots |= 1u << (kSlotLowRumble2 - now(m_rumbleType));
    if (now(m_crackleGain) > 0.0f) slots |= 1u << (kSlotCrackles4 + now(m_crackleType));
    if (now(m_scratchGain) > 0.0f) slots |= 1u << (kSlotScratches1 + now(m_scratchType));
    return slots;
}

void libFXVinylSimulator::wantPlayedSlots() {
    const unsigned played = playedSlots();
    // fetch_or returns the mask from before, so the new bits are added again to get the full set.
    // Bits are added here and not taken away when a gain returns to 0.
    const unsigned wanted = played | m_wantedSlots.fetch_or(played, std::memory_order_acq_rel);
    // The audio thread asks for them at its next block.
    if (!played || Halyard::onAudioThread()) return;
    std::lock_guard<std::mutex> guard(m_offeredLock);
    for (int i = 0; i < kSlots; ++i)
        if (m_offered && (wanted & (1u << i))) m_offered->make(i);
}

void libFXVinylSimulator::takeMadeSlots() {
    if (!m_inUseRecordings) return;
    // Wanted slots that no player holds yet: wanted 0110 with 0010 held leaves 0100. An unmade
    // slot stays missing, so it is looked at again each block until it is ready.
    const unsigned missing = m_wantedSlots.load(std::memory_order_acquire) & ~m_playerSlots;
    if (!missing) return;
    const SampleRecordings& set = *m_inUseRecordings->made;
    for (int i = 0; i < kSlots; ++i) {
        if (!(missing & (1u << i))) continue;
        if (set.isMade(i)) {
            m_players[i].use(&set.recordings[i]);
            m_playerSlots |= 1u << i;
        } else {
            set.request(i);
        }
    }
}

void libFXVinylSimulator::setSample(ISample* sample, int slot, bool play, bool fromLoopStart) {
    if (!sample || slot < 0 || slot >= kSlots) return;
    SamplePlayer& p = m_players[slot];
    p.sample = sample;
    // Stopped while its sample, rate and position are replaced; it starts again below only if play
    // is set.
    p.playing = false;
    int32_t start = 0;
    // Until a rate has been taken up there is nothing to prepare the player for.
    if (m_recordingRate != 0.0f) {
        p.rate = m_recordingRate <= kMaxRecordingRate ? m_recordingRate : 0.0f;
        p.position = 0;
        p.prepare();
    }
    if (play) {
        p.playing = true;
        // The loop start is used only when the loop is not empty and both ends are set; otherwise
        // playback begins at 0.
        if (fromLoopStart && p.loopBegin != p.loopEnd && p.loopBegin >= 0 && p.loopEnd >= 0) start = p.loopBegin;
    }
    p.position = start;
}

// Called from setters and not from process, so storage the audio thread has let go of is collected
// outside the block.
void libFXVinylSimulator::releaseRetired() {
    m_blocks.collect();
    m_recordings.collect();
}

void libFXVinylSimulator::setAutoOffTime(float seconds) {
    releaseRetired();
    if (!std::isfinite(seconds)) return;
    seconds = std::clamp(seconds, 0.0f, kMaxAutoOffSeconds);
    m_autoOffSeconds.store(seconds, kRelaxed);
    // A countdown already running is not shortened or extended; the new length is used at the next
    // loud slice or rearm.
    m_autoOffLength.store(Halyard::truncateToInt32(now(m_rate) * seconds), kRelaxed);
}

void libFXVinylSimulator::setParameter(int index, float v) {
    if (index < 0 || index >= kParameterCount || !std::isfinite(v)) return;
    // Kept as received, before any scaling, stepping or switching: a noise amount of 0.5 reads
    // back as 0.5 although the gain stored is 0.05.
    m_received[index].store(v, kRelaxed);
    const bool on = v > 0.5f;
    switch (index) {
    case kMix: m_mixTarget.store(v, kRelaxed); break;
    case kAutoOff:
        m_autoOffEnabled.store(on, kRelaxed);
        // Rearming cancels a fade and restarts the countdown, so a changed source amount is heard
        // even if the input has been quiet for long.
        post(kPostRearm);
        break;
    case kInput: m_inputEqOn.store(on, kRelaxed); break;
    case kHumAmount:
        m_humGain.store(v, kRelaxed);
        post(kPostRearm);
        break;
    case kHumType: m_humSlot.store(on ? kSlotHum50 : kSlotHum60, kRelaxed); break;
    case kHumPre: m_humBefore.store(on, kRelaxed); break;
    case kScratchAmount:
        m_scratchGain.store(v, kRelaxed);
        post(kPostRearm);
        break;
    case kScratchLowCut: m_scratchCutTarget.store(v, kRelaxed); break;
    case kScratchType: m_scratchType.store(steppedOf(v, 0.02f, 3), kRelaxed); break;
    case kScratchPre: m_scratchBefore.store(on, kRelaxed); break;
    case kCrackleAmount:
        m_crackleGain.store(v, kRelaxed);
        post(kPostRearm);
        break;
    case kCrackleLowCut: m_crackleCutTarget.store(v, kRelaxed); break;
    case kCrackleType:
        // Without the 0.02 the other stepped rows add.
        m_crackleType.store(steppedOf(v, 0.0f, 3), kRelaxed);
        break;
    case kCracklePre: m_crackleBefore.store(on ? 1.0f : 0.0f, kRelaxed); break;
    case kTone:
        m_tone.store(v, kRelaxed);
        if (m_multiband[0]) m_multiband[0]->setParameter(libFXMBDistortion::kMix, v);
        // The filters belong to the audio thread, so the new gains are posted and set at the next
        // block instead of here.
        post(kPostToneGains);
        break;
    case kHorn:
        m_horn.store(v, kRelaxed);
        post(kPostHornGains);
        break;
    case kDistortion:
        m_distortion.store(v, kRelaxed);
        // Full distortion drives the clipper at 0.1 of its 0 .. 1 range.
        if (m_secondDistortion) m_secondDistortion->setParameter(libFXDistortion::kDrive, 0.1f * v);
        post(kPostDistortionGains);
        break;
    case kVintage: m_vintage.store(v, kRelaxed); break;
    case kNoiseAmount:
        m_noiseGain.store(0.1f * v, kRelaxed);
        post(kPostRearm);
        break;
    case kNoiseType: m_noiseColour.store(v, kRelaxed); break;
    case kNoisePre: m_noiseBefore.store(on, kRelaxed); break;
    case kEngine: m_engine.store(v, kRelaxed); break;
    case kEngineSpeed: m_engineSpeed.store(steppedOf(v, 0.02f, 3), kRelaxed); break;
    case kAge:
        m_age.store(v, kRelaxed);
        post(kPostAgeTargets);
        break;
    case kAgeOffset:
        m_ageOffset.store(v, kRelaxed);
        post(kPostAgeTargets);
        break;
    case kRumble:
        m_rumbleGain.store(v, kRelaxed);
        post(kPostRearm);
        break;
    case kRumbleType: m_rumbleType.store(steppedOf(v, 0.02f, 1), kRelaxed); break;
    case kRumblePre: m_rumbleBefore.store(on, kRelaxed); break;
    default: break;
    }
    // A second switch, because playedSlots reads the gains and types that the first one has just
    // stored.
    switch (index) {
    case kHumAmount:
    case kHumType:
    case kScratchAmount:
    case kScratchType:
    case kCrackleAmount:
    case kCrackleType:
    case kRumble:
    case kRumbleType: wantPlayedSlots(); break;
    default: break;
    }
}

float libFXVinylSimulator::parameterValue(int index) const {
    return index >= 0 && index < kParameterCount ? now(m_received[index]) : std::nanf("");
}

void libFXVinylSimulator::reset() { post(kPostReset); }

void libFXVinylSimulator::adoptStorage() {
    BlockBuffers* blocks = m_blocks.adopt();
    if (blocks != m_inUseBlocks) m_inUseBlocks = blocks;
    RecordingSet* recordings = m_recordings.adopt();
    // On a new set every player is moved over, including to null where its slot is not made yet,
    // so none goes on reading the old recordings. m_playerSlots is rebuilt to match.
    if (recordings != m_inUseRecordings) {
        m_inUseRecordings = recordings;
        m_playerSlots = 0;
        for (int i = 0; i < kSlots; ++i) {
            const bool made = recordings && recordings->made->isMade(i);
            m_players[i].use(made ? &recordings->made->recordings[i] : nullptr);
            if (made) m_playerSlots |= 1u << i;
        }
    }
    // Run every block, since slots can be made in the set already in use.
    takeMadeSlots();
}

void libFXVinylSimulator::applyPosted() {
    // Takes and clears all bits in one step: several posts between blocks come to one update, and
    // a post that arrives later waits for the next block.
    const unsigned posted = m_posted.exchange(0, std::memory_order_acquire);
    if (!posted) return;
    // The rate goes first, as the rearm below copies the fade length it computes. The age targets
    // also come before the reset, which jumps to them.
    if (posted & kPostRate) applyRate(now(m_postedRate));
    if (posted & kPostAgeTargets) updateAgeTargets();
    if (posted & kPostToneGains) setBandGains(m_toneFilters, kToneBands, now(m_tone));
    if (posted & kPostHornGains) setBandGains(m_hornFilters, kHornBands, now(m_horn));
    if (posted & kPostDistortionGains) setBandGains(m_distortionFilters, kDistortionBands, now(m_distortion));
    if (posted & kPostReset) applyReset();
    if (posted & kPostRearm) {
        // The sum in single precision.
        m_holdCountdown = Halyard::truncateToInt32(now(m_rate) + float(now(m_autoOffLength)));
        m_fading = false;
        m_fadeCounter = m_fadeLength;
    }
}

void libFXVinylSimulator::applyRate(float hz) {
    // At least one sample: the fade divides by it.
    m_fadeLength = std::max(1, Halyard::truncateToInt32(0.05 * double(hz)));
    m_fadeCounter = m_fadeLength;
    for (auto& mb : m_multiband)
        if (mb) mb->setSampleRate(hz);
    if (m_secondDistortion) m_secondDistortion->setSampleRate(hz);
    retuneBands(m_distortionFilters, kDistortionBands, hz);
    retuneBands(m_toneFilters, kToneBands, hz);
    retuneBands(m_hornFilters, kHornBands, hz);
    for (LowCut* cut : {&m_crackleCut, &m_scratchCut}) {
        cut->left.setSampleRate(hz);
        cut->right.setSampleRate(hz);
    }
    for (CutoffTableFilter& lane : m_ageLanes) lane.setSampleRate(hz);
    m_wow.setSampleRate(hz);
    if (m_ageDistortion) m_ageDistortion->setSampleRate(hz);
    if (m_rateReducer) m_rateReducer->setSampleRate(hz);
}

void libFXVinylSimulator::applyReset() {
    silentFrames = 0;
    // Jumps to the target so that no glide from before the reset is heard; the wow depth is the
    // same product that processSlice uses as its target.
    m_mixCurrent = now(m_mixTarget);
    m_wowDepth = now(m_engine) * m_mixCurrent;
    if (m_inUseBlocks) {
        m_inUseBlocks->play.clear();
        m_inUseBlocks->dry.clear();
        m_inUseBlocks->wet.clear();
    }
    for (CCookbookBiquad& f : m_inputEq) f.reset();
    for (auto& mb : m_multiband)
        if (mb) mb->reset();
    for (CCookbookBiquad* group : {m_toneFilters, m_hornFilters, m_distortionFilters})
        for (int i = 0; i < 4; ++i) group[i].reset();
    for (CutoffTableFilter& lane : m_ageLanes) lane.reset();
    for (quill::BiquadArraysStereo& copy : m_ageAllpass) copy.reset();
    // Entries 0 and 1 are the limits in use, 2 and 3 their targets.
    m_ageLimits[0] = m_ageLimits[2];
    m_ageLimits[1] = m_ageLimits[3];
    for (CutoffTableFilter& lane : m_noiseHighPass) lane.reset();
    for (LowCut* cut : {&m_crackleCut, &m_scratchCut}) {
        cut->left.reset();
        cut->right.reset();
    }
    m_ageRefresh[0] = m_ageRefresh[1] = true;
    if (m_ageDistortion) m_ageDistortion->reset();
    if (m_rateReducer) m_rateReducer->reset();
    if (m_secondDistortion) m_secondDistortion->reset();
    m_wow.reset();
}

// Age narrows the band: 0.5 gives 164.95 and 12320.3 Hz. A positive offset raises both limits, an
// offset of 1 adding about 182.4 and 364.9 Hz there; a negative one lowers both, -1 taking off
// about 123.7 and 247.4 Hz. At age 0 the band is 0 to 22050 Hz and the offset has no effect, as
// both shifts scale with the distance age has moved a limit.
void libFXVinylSimulator::updateAgeTargets() {
    const float age = now(m_age), offset = now(m_ageOffset);
    const float low = float(329.9 * double(age));
    const float high = float(22050.0 - 19459.4 * double(age));
    if (offset > 0.0f) {
        const float m = float(double(22050.0f - high) * 0.75 * 0.05) * offset;
        m_ageLimits[2] = float(double(low) + 0.5 * double(m));
        m_ageLimits[3] = high + m;
    } else {
        const float o = offset * 0.75f * low;
        m_ageLimits[2] = low + o;
        m_ageLimits[3] = high + 2.0f * o;
    }
}

// One copy for a whole slice, so a setter running meanwhile cannot make two stages disagree about
// these values.
libFXVinylSimulator::Settings libFXVinylSimulator::readSettings() const {
    Settings s;
    s.mixTarget = now(m_mixTarget);
    s.humGain = now(m_humGain);
    s.scratchGain = now(m_scratchGain);
    s.crackleGain = now(m_crackleGain);
    s.noiseGain = now(m_noiseGain);
    s.noiseColour = now(m_noiseColour);
    s.tone = now(m_tone);
    s.horn = now(m_horn);
    s.distortion = now(m_distortion);
    s.vintage = now(m_vintage);
    s.engine = now(m_engine);
    s.age = now(m_age);
    s.rumbleGain = now(m_rumbleGain);
    s.scratchCutTarget = now(m_scratchCutTarget);
    s.crackleCutTarget = now(m_crackleCutTarget);
    s.crackleBefore = now(m_crackleBefore);
    s.humSlot = now(m_humSlot);
    s.scratchType = now(m_scratchType);
    s.crackleType = now(m_crackleType);
    s.engineSpeed = now(m_engineSpeed);
    s.rumbleType = now(m_rumbleType);
    s.autoOff = now(m_autoOffEnabled);
    s.inputEq = now(m_inputEqOn);
    s.humBefore = now(m_humBefore);
    s.scratchBefore = now(m_scratchBefore);
    s.noiseBefore = now(m_noiseBefore);
    s.rumbleBefore = now(m_rumbleBefore);
    return s;
}

void libFXVinylSimulator::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (frames <= 0 || !in.left || !in.right || !out.left || !out.right) return;
    // Posted changes and offered storage are left waiting while bypassed and taken up by the first
    // block after it.
    if (getBypass()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // Must precede applyPosted, so that a reset clears the buffers and settles the players this
    // block will really use.
    adoptStorage();
    applyPosted();
    BlockBuffers* b = m_inUseBlocks;
    if (!b || b->frames < 1) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // Slices of the buffers' length, so that a longer block cannot overrun them.
    for (int done = 0; done < frames;) {
        // With buffers of 1024, a block of 2500 runs as 1024, 1024 and 452.
        const int n = std::min(b->frames, frames - done);
        processSlice(*b, in.left + done, in.right + done, out.left + done, out.right + done, n);
        done += n;
    }
}

void libFXVinylSimulator::detectQuiet(const StereoBuffers& dry, int n, bool autoOff) {
    float left = 0.0f, right = 0.0f;
    getPeakLevel(dry.left, n, &left);
    getPeakLevel(dry.right, n, &right);
    // Either channel above the threshold counts as sound: the countdown restarts and a fade in
    // progress is dropped, returning to full level.
    if (std::max(left, right) > kSilenceThreshold) {
        m_holdCountdown = now(m_autoOffLength);
        m_fading = false;
        m_fadeCounter = m_fadeLength;
        return;
    }
    const int32_t c = m_holdCountdown;
    // Widened to 64 bits so the subtraction cannot overflow.
    const int64_t r = int64_t(c) - n;
    // The fade takes up the last m_fadeLength samples of the countdown. With 3000 left, a fade of
    // 2205 and a slice of 1024, 1976 remain afterwards, so it starts at 3000 - 2205 = 795; the
    // next slice is inside it and starts at 0. The start is below n whenever this branch is taken.
    if (r < m_fadeLength) {
        m_fading = autoOff;
        m_fadeStart = std::max(c - m_fadeLength, 0);
    }
    m_holdCountdown = r > 0 ? int32_t(r) : 0;
}

void libFXVinylSimulator::fadeStage(const StereoBuffers& wet, int n) {
    if (!m_fading || m_fadeStart == n) return;
    const float length = float(m_fadeLength);
    for (int i = m_fadeStart; i < n; ++i) {
        // Linear from 1 down to 0, with the counter carried across slices. Once it reaches 0 the
        // gain stays there, and processSlice stops adding the sources.
        const float g = float(m_fadeCounter) / length;
        wet.left[i] *= g;
        wet.right[i] *= g;
        if (m_fadeCounter > 0) --m_fadeCounter;
    }
}

void libFXVinylSimulator::processSlice(BlockBuffers& b, const float* inLeft, const float* inRight, float* outLeft,
                                       float* outRight, int n) {
    const Settings s = readSettings();
    const StereoBuffers dry{b.dry.channels[0], b.dry.channels[1]};
    const StereoBuffers wet{b.wet.channels[0], b.wet.channels[1]};
    StereoBuffers play{b.play.channels[0], b.play.channels[1]};
    // Everything works on copies, so the input may share memory with the output, and the wow stage
    // can alter the dry signal without touching the caller's input.
    std::memcpy(dry.left, inLeft, sizeof(float) * size_t(n));
    std::memcpy(dry.right, inRight, sizeof(float) * size_t(n));
    clearFloats(wet.left, n);
    clearFloats(wet.right, n);

    // Measured before the wow stage and ahead of the live test, so a loud slice brings the sources
    // back within that same slice.
    detectQuiet(dry, n, s.autoOff);
    const bool live = m_fadeCounter != 0;
    // Scaled by the mix reached so far, because the wow acts on the dry copy that also feeds the
    // output: at a mix of 0 the input stays unbent.
    const float wowTarget = m_mixCurrent * s.engine;
    if (wowTarget >= kSilent) wowStage(dry, n, wowTarget, s.engineSpeed);
    inputStage(dry, wet, n, s.inputEq);
    if (live) addSources(true, s, wet, play, n);
    hornStage(wet, n, s.horn);
    toneStage(wet, dry, n, s.tone);
    ageStage(wet, dry, n, s.age);
    vintageStage(wet, n, s.vintage);
    distortionStage(wet, n, s.distortion);
    if (live) addSources(false, s, wet, play, n);
    // After the second round of sources, so those fade too; the dry part of the output is not
    // faded.
    fadeStage(wet, n);

    float mix = m_mixCurrent;
    const double target = s.mixTarget;
    for (int i = 0; i < n; ++i) {
        // Moves 1% of the remaining way per sample, about 63% after 100 samples, and carries on
        // from there in the next slice.
        mix = float(double(mix) + (target - double(mix)) * 0.01);
        outLeft[i] = dry.left[i] + mix * (wet.left[i] - dry.left[i]);
        outRight[i] = dry.right[i] + mix * (wet.right[i] - dry.right[i]);
    }
    m_mixCurrent = mix;
}

}  // namespace libFX
