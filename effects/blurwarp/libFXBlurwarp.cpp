/*
 * Shifts two frequency bands by separate intervals with a phase vocoder running at a fixed
 * internal rate. process takes over finished transforms and changed settings, then each piece is
 * converted to the internal rate, split into a dry and a wet copy, passed through the FFT engine,
 * delays, vibrato and EQs, mixed and converted back. The engine calls processFrame for each frame,
 * which analyses, moves and resynthesises the bins. Transforms of a new size are built on a shared
 * thread and change hands through m_ready and m_retired, so the audio thread neither allocates nor
 * frees them.
 */
#include "effects/blurwarp/libFXBlurwarp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

#include "dsp/PhaseMath.h"
#include "effects/blurwarp/BlurwarpParameters.h"
#include "dsp/CopyStereoChannels.h"
#include "ipps_cpu.h"

namespace libFX {

using namespace Blurwarp;

// Indexed by overlap index, in steps of 6 dB: 0.501 is 10^(-6/20) and 0.0631 is 10^(-24/20). More
// overlapped frames add up to a louder sum and need a smaller gain.
const float libFXBlurwarp::kOverlapGains[4] = {0.50118721f, 0.25118864f, 0.12589253f, 0.063095726f};

namespace {
constexpr int kSpectralPad = 8;
// Channel lengths in floats rounded up to whole cache lines.
constexpr int kLineFloats = 16;
// For the 128-point FFT, 64 + 8 = 72 floats become (72 + 15) / 16 = 5 lines, or 80 floats.
int lineFloats(int count) { return (count + kLineFloats - 1) / kLineFloats * kLineFloats; }
constexpr float kSemitoneUp = 1.0594631f;
constexpr float kSemitoneDown = 0.94387424f;
constexpr float kEqQ = 2.1f;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Turns a parameter value into a table index from 0 to last. The small offset absorbs rounding:
// 2.99 gives 3, while 2.9 gives 2. Clamping before the cast matters, because converting a float
// outside the range of int is undefined; with last = 5, a value of 1e9 becomes 6 and then 5. NaN
// and infinity give 0.
int tableIndex(float value, int last) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(int(std::clamp(value, -1.0f, float(last) + 1.0f) + 0.02f), 0, last);
}

// Twelve semitones up give about 2 and twelve down about 0.5. Zero gives exactly 1, which
// processFrame relies on when it compares the ratio with 1.0f to choose the in-place path.
float bandRatio(float semitones) {
    return semitones >= 0.0f ? std::pow(kSemitoneUp, semitones) : std::pow(kSemitoneDown, -semitones);
}

#if defined(QOR_PHASE_MATH)
// A cookbook section on the left and right samples in lanes 0 and 1, with the
// arithmetic of CCookbookBiquad::tick in each lane.
struct StereoSection {
    // Lanes 2 and 3 carry zeros throughout; one section serves both channels because they share
    // the coefficients.
    __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    // Works on a copy of the filter's state, so store must write it back once the run is over.
    explicit StereoSection(const CCookbookBiquad& eq)
        : b0(_mm_set1_ps(eq.b0)),
          b1(_mm_set1_ps(eq.b1)),
          b2(_mm_set1_ps(eq.b2)),
          a1(_mm_set1_ps(eq.a1)),
          a2(_mm_set1_ps(eq.a2)),
          x1(_mm_setr_ps(eq.left.x1, eq.right.x1, 0.0f, 0.0f)),
          x2(_mm_setr_ps(eq.left.x2, eq.right.x2, 0.0f, 0.0f)),
          y1(_mm_setr_ps(eq.left.y1, eq.right.y1, 0.0f, 0.0f)),
          y2(_mm_setr_ps(eq.left.y2, eq.right.y2, 0.0f, 0.0f)) {}
    __m128 tick(__m128 x) {
        const __m128 sum =
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2)),
                                  _mm_mul_ps(a1, y1)),
                       _mm_mul_ps(a2, y2));
        // A result above 1e-15 in size passes unchanged. A smaller one gets 1e-24 added, which
        // keeps the feedback from fading into denormal numbers, whose arithmetic can be very slow.
        const __m128 large = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sum), _mm_set1_ps(1e-15f));
        // Done in double precision for lanes 0 and 1; the conversion back sets lanes 2 and 3 to
        // zero.
        const __m128 lifted = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sum), _mm_set1_pd(1e-24)));
        const __m128 y = _mm_or_ps(_mm_and_ps(large, sum), _mm_andnot_ps(large, lifted));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    static float lane(__m128 v, int i) {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[i];
    }
    void store(CCookbookBiquad& eq) const {
        for (int c = 0; c < 2; ++c) {
            CCookbookBiquad::State& s = c == 0 ? eq.left : eq.right;
            s.x1 = lane(x1, c);
            s.x2 = lane(x2, c);
            s.y1 = lane(y1, c);
            s.y2 = lane(y2, c);
        }
    }
};
#endif
}  // namespace

// One thread builds for every DSP of the process: a DSP raises its flag and
// wakes it, and it serves each raised DSP in turn. Joined, not detached, when
// the last DSP goes: a module may be unloaded right after.
class libFXBlurwarp::Builder {
public:
    // The running builder, or a new one; null when no thread can be had.
    static std::shared_ptr<Builder> acquire();
    ~Builder();
    // False when memory is short.
    bool add(libFXBlurwarp* dsp);
    // Waits for a build for the DSP in progress; the builder serves it no more.
    void remove(libFXBlurwarp* dsp);
    // Any thread, the audio thread too: never blocks. The flag keeps the
    // semaphore's count at one.
    void wake();

private:
    void run();

    std::counting_semaphore<1> m_wake{0};
    // True from the first wake until run takes it; wakes in between add nothing to the semaphore.
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_quit{false};
    // Guards the list; held while a DSP is served.
    std::mutex m_lock;
    // Plain pointers that own nothing: a DSP has to call remove before its members go.
    std::vector<libFXBlurwarp*> m_dsps;
    std::thread m_thread;
};

namespace {
std::mutex g_builderLock;
// Weak, so that the DSPs alone keep the builder alive and the last one to let go ends it.
std::weak_ptr<libFXBlurwarp::Builder> g_builder;
}  // namespace

libFXBlurwarp::libFXBlurwarp()
    : m_vibrato(std::make_unique<DSP::FX::CVibrato>()),
      m_wantedSize(tableIndex(kBlurwarpParameters[kFFTSize].defaultValue, 5)),
      m_wantedOverlap(tableIndex(kBlurwarpParameters[kFFTOversample].defaultValue, 3)) {
    m_lock.create();
    resizeBuffers();
    m_wetDelay.init(kLatency);
    m_dryDelay.init(kLatency);
    // The dry delay is fixed at the full latency, while the wet delay is set in useTransform
    // according to the FFT size.
    m_dryDelay.setDelay(kLatency);
    m_builtSize = m_wantedSize.load();
    m_builtOverlap = m_wantedOverlap.load();
    // The first transform is built right here on the constructing thread, so audio need not wait
    // for the builder. If it fails, m_transform stays null and the wet path runs without an
    // engine.
    useTransform(buildTransform(m_builtSize, m_builtOverlap));
    const float frequencies[2] = {2000.0f, 4000.0f};
    for (int i = 0; i < 2; ++i) {
        CCookbookBiquad& eq = m_eq[i];
        eq.setSampleRate(kInternalRate);
        eq.setType(6);
        eq.setFrequency(frequencies[i]);
        eq.setGain(0.0f);
        eq.setQ(kEqQ);
        eq.setBandwidthMode(true);
        // The settings mirror the filters' starting values, because applySettings copies all three
        // together. Without this, changing just the gain would overwrite the frequency and Q.
        m_eqSettings[i].frequency = eq.frequency;
        m_eqSettings[i].gain = 0.0f;
        m_eqSettings[i].q = kEqQ;
        m_eqSettings[i].changed = false;
    }
    m_vibrato->setSampleRate(float(kInternalRate));
    // Without a builder the FFT size and overlap stay.
    m_builder = Builder::acquire();
    // Adding comes last: from here on the builder thread may call serviceBuild on this object.
    if (m_builder && !m_builder->add(this)) m_builder.reset();
}

libFXBlurwarp::~libFXBlurwarp() {
    // Must come first. It waits for a build in progress, and after it the builder no longer
    // touches the members freed below.
    if (m_builder) m_builder->remove(this);
    delete m_ready.exchange(nullptr);
    delete m_retired.exchange(nullptr);
    m_transform.reset();
    m_lock.destroy();
    // The last DSP to go joins the thread.
    m_builder.reset();
}

void libFXBlurwarp::Transform::restart() {
    if (!memory) return;
    // The stored phases start from a pseudo-random sequence and not from zero. The seed is fixed,
    // so each restart gives the same values, and both channels share them.
    float* const* phase = spectral[kLastPhase];
    uint32_t m = 1;
    for (int j = 0; j < binFrames; ++j) {
        m = m * 1103515245u + 12345u;
        // Scales 15 random bits to a phase from 0 to just under 2 pi, the factor being 2 pi /
        // 32768. The first step gives 16838 and so a phase of about 3.229.
        const float v = float((m >> 16) & 0x7FFFu) * 0.00019174759848570515f;
        phase[0][j] = v;
        phase[1][j] = v;
    }
    for (float* sum : spectral[kPhaseSum]) std::fill_n(sum, binFrames, 0.0f);
}

// Returns null if any allocation fails, and otherwise an object the caller owns. It writes to no
// member of the DSP, so the builder can run it while audio is playing.
libFXBlurwarp::Transform* libFXBlurwarp::buildTransform(int sizeIndex, int overlapIndex) {
    auto t = std::unique_ptr<Transform>(new (std::nothrow) Transform);
    if (!t) return nullptr;
    t->sizeIndex = sizeIndex;
    t->overlapIndex = overlapIndex;
    t->fftSize = kFFTSizes[sizeIndex];
    t->overlap = kOverlaps[overlapIndex];
    // The callback reads bins below half the FFT size.
    t->binFrames = t->fftSize / 2 + kSpectralPad;
    const int stride = lineFloats(t->binFrames);
    // One block holds six spectral buffers of two channels each, hence 12 strides. The loop below
    // hands out the pointers in order.
    t->memory.reset(new (std::nothrow) float[size_t(stride) * 12]);
    if (!t->memory) return nullptr;
    float* next = t->memory.get();
    for (auto& buffer : t->spectral)
        for (float*& channel : buffer) {
            channel = next;
            next += stride;
        }
    t->restart();
    // The engine's allocation reports failure by exception, unlike the two above; it is turned
    // into the same null result.
    try {
        t->engine = std::make_unique<libFXFFTEffect>(t->fftSize, t->overlap, kEngineBlock, libFXFFTEffect::kHann);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The callback gets the DSP and not the transform, and finds the transform through
    // m_transform. An engine must therefore run just while its transform is the one in use.
    t->engine->setFrameCallback(&libFXBlurwarp::processFrame, this);
    return t.release();
}

// The wet path tops the engine's own delay up to kLatency; the gain brings the
// overlapped frames back to unity.
void libFXBlurwarp::useTransform(Transform* transform) {
    // A failed build leaves the current transform, delay and gain as they are.
    if (!transform) return;
    m_transform.reset(transform);
    // The engine's delay of one FFT length plus this one always come to kLatency, so the reported
    // latency holds for each size and the wet signal stays lined up with the dry.
    m_wetDelay.setDelay(kLatency - transform->fftSize);
    m_wetGain.store(kOverlapGains[transform->overlapIndex], std::memory_order_relaxed);
}

void libFXBlurwarp::adoptTransform() {
    // The one taken out of use waits for the builder to free it; until the
    // builder has, the new one waits too.
    if (m_retired.load(std::memory_order_acquire) || !m_ready.load(std::memory_order_relaxed)) return;
    // The exchange takes ownership. The builder swaps in newer transforms by exchange as well, so
    // a given transform goes to one side only.
    Transform* ready = m_ready.exchange(nullptr, std::memory_order_acq_rel);
    if (!ready) return;
    // Releasing the old transform empties m_transform, so the reset in useTransform has nothing to
    // free on the audio thread.
    m_retired.store(m_transform.release(), std::memory_order_release);
    useTransform(ready);
    // Asks the builder to free the retired transform, which also clears the way for the next one.
    wakeBuilder();
}

void libFXBlurwarp::wakeBuilder() {
    // The DSP's own flag goes up before the builder is woken. The other way round, the builder
    // could look, find the flag down and go back to sleep with the request unserved.
    m_wakePending.store(true, std::memory_order_seq_cst);
    if (m_builder) m_builder->wake();
}

void libFXBlurwarp::serviceBuild() {
    // Freeing comes before the check for new settings, because adoptTransform wakes the builder
    // for this alone.
    if (Transform* retired = m_retired.exchange(nullptr, std::memory_order_acq_rel)) {
        delete retired;
        // The mutex is taken although m_retired changed outside it: a waiter in waitUntilBuilt
        // could otherwise test its condition just before the change and miss the notification.
        std::lock_guard<std::mutex> hold(m_builtMutex);
        m_built.notify_all();
    }
    const int size = m_wantedSize.load(std::memory_order_relaxed);
    const int overlap = m_wantedOverlap.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(m_builtMutex);
        // The wake was just for freeing, or the settings went back to what was built last.
        if (size == m_builtSize && overlap == m_builtOverlap) return;
    }
    Transform* built = buildTransform(size, overlap);
    // The built indices keep their old values, so the next wake for this DSP tries again.
    if (!built) return;
    // One the audio thread has not taken up yet is replaced.
    delete m_ready.exchange(built, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> hold(m_builtMutex);
        m_builtSize = size;
        m_builtOverlap = overlap;
    }
    m_built.notify_all();
    // Settings that changed meanwhile are built next.
    if (m_wantedSize.load(std::memory_order_relaxed) != size ||
        m_wantedOverlap.load(std::memory_order_relaxed) != overlap)
        wakeBuilder();
}

// The global lock covers both the look-up and the creation, so two DSPs constructed at once end up
// with the same builder.
std::shared_ptr<libFXBlurwarp::Builder> libFXBlurwarp::Builder::acquire() {
    std::lock_guard<std::mutex> hold(g_builderLock);
    if (std::shared_ptr<Builder> running = g_builder.lock()) return running;
    std::shared_ptr<Builder> fresh;
    try {
        fresh = std::make_shared<Builder>();
        // The thread holds a plain pointer. A shared one would keep the builder alive from its own
        // thread, and the destructor that ends the thread would not run.
        fresh->m_thread = std::thread([raw = fresh.get()] { raw->run(); });
    } catch (const std::exception&) {
        return nullptr;
    }
    // Published once the thread has started, so a failed start leaves nothing for others to find.
    g_builder = fresh;
    return fresh;
}

bool libFXBlurwarp::builderRunning() {
    std::lock_guard<std::mutex> hold(g_builderLock);
    return !g_builder.expired();
}

libFXBlurwarp::Builder::~Builder() {
    // Nothing to stop when acquire failed to start the thread.
    if (!m_thread.joinable()) return;
    // Set before the wake, so that run finds it as soon as it gets through the semaphore.
    m_quit.store(true, std::memory_order_release);
    wake();
    m_thread.join();
}

bool libFXBlurwarp::Builder::add(libFXBlurwarp* dsp) {
    std::lock_guard<std::mutex> hold(m_lock);
    try {
        m_dsps.push_back(dsp);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void libFXBlurwarp::Builder::remove(libFXBlurwarp* dsp) {
    // The builder holds this lock for a whole round, so the wait may include builds for other
    // DSPs.
    std::lock_guard<std::mutex> hold(m_lock);
    std::erase(m_dsps, dsp);
}

void libFXBlurwarp::Builder::wake() {
    // Just the caller that turns the flag from false to true releases. A second release at a count
    // of one would exceed the semaphore's maximum.
    if (!m_pending.exchange(true, std::memory_order_seq_cst)) m_wake.release();
}

void libFXBlurwarp::Builder::run() {
    for (;;) {
        // The count is back at zero before the flag is cleared, so a wake that arrives straight
        // after can release again and leads to another round.
        m_wake.acquire();
        // Taking the flags sees the settings of whoever raised them.
        m_pending.exchange(false, std::memory_order_seq_cst);
        if (m_quit.load(std::memory_order_acquire)) return;
        std::lock_guard<std::mutex> hold(m_lock);
        for (libFXBlurwarp* dsp : m_dsps)
            if (dsp->m_wakePending.exchange(false, std::memory_order_seq_cst)) dsp->serviceBuild();
    }
}

bool libFXBlurwarp::waitUntilBuilt(int ms) {
    std::unique_lock<std::mutex> hold(m_builtMutex);
    // Also waits for a retired transform to be freed, but not for the audio thread to take up the
    // new one. Returns false if the time runs out first.
    return m_built.wait_for(hold, std::chrono::milliseconds(ms), [this] {
        return m_builtSize == m_wantedSize.load(std::memory_order_relaxed) &&
               m_builtOverlap == m_wantedOverlap.load(std::memory_order_relaxed) &&
               !m_retired.load(std::memory_order_acquire);
    });
}

// Without memory both stay empty and the blocks give silence.
void libFXBlurwarp::resizeCopies(int frames) {
    // The old block is freed before the new one is requested, and pointers and length are cleared,
    // so a failed allocation leaves a state that processPiece recognises and answers with silence.
    m_copies.reset();
    m_dry[0] = m_dry[1] = m_wet[0] = m_wet[1] = nullptr;
    m_copyFrames = 0;
    const int stride = lineFloats(frames);
    // Two dry and two wet channels, each starting on a stride boundary.
    m_copies.reset(new (std::nothrow) float[size_t(stride) * 4]);
    if (!m_copies) return;
    float* const base = m_copies.get();
    m_dry[0] = base;
    m_dry[1] = base + stride;
    m_wet[0] = base + 2 * stride;
    m_wet[1] = base + 3 * stride;
    m_copyFrames = frames;
}

// Both hold the largest block the converter hands over, whatever the rates.
void libFXBlurwarp::resizeBuffers() { resizeCopies(std::max(m_converter.maxInputFrames, m_converter.maxOutputFrames)); }

void libFXBlurwarp::setSampleRate(float hz) {
    // Waits for a running process call. A process call that comes meanwhile does not wait but
    // copies its input through.
    CScopedLock guard(&m_lock);
    sampleRate = hz;
    // Before any block the converter holds only zeros: what keeps its size stays.
    m_converter.configure(hz, float(kInternalRate), maxBlockSize, !m_ran);
    // The new rate may change the converter's largest block, so the copies have to follow.
    resizeBuffers();
}

void libFXBlurwarp::setMaxBlockSize(int frames) {
    // Sizes below one are ignored and the previous setting stays.
    if (frames < 1) return;
    CScopedLock guard(&m_lock);
    // Prepared for this size already, and nothing ran through since.
    if (!m_ran && frames == maxBlockSize && frames == m_converter.maxInputFrames) return;
    maxBlockSize = frames;
    m_converter.setMaxBlockSize(frames);
    resizeBuffers();
}

// A band is heard if it is soloed or if the other one is not. With no solo both gains are 1, with
// lower alone they are 1 and 0, and with both on they are 1 and 1.
void libFXBlurwarp::updateSolo() {
    const bool lower = m_bands[0].solo, upper = m_bands[1].solo;
    m_anySolo = lower || upper;
    m_bands[0].soloGain = lower || !upper ? 1.0f : 0.0f;
    m_bands[1].soloGain = upper || !lower ? 1.0f : 0.0f;
}

void libFXBlurwarp::setParameter(int row, float value) {
    // Values are handed over as single atomic stores, so this method takes no lock and may run
    // alongside process.
    auto relaxed = [](auto& field, auto v) { field.store(v, std::memory_order_relaxed); };
    switch (row) {
    case kMix: relaxed(m_mix.target, value); break;
    case kFFTSize:
        // The exchange returns the previous index, so repeated notifications that map to the same
        // size do not wake the builder.
        if (m_wantedSize.exchange(tableIndex(value, 5), std::memory_order_relaxed) != tableIndex(value, 5))
            wakeBuilder();
        break;
    case kFFTOversample:
        if (m_wantedOverlap.exchange(tableIndex(value, 3), std::memory_order_relaxed) != tableIndex(value, 3))
            wakeBuilder();
        break;
    case kEQ1Frequency:
    case kEQ2Frequency: {
        EqSettings& s = m_eqSettings[row == kEQ1Frequency ? 0 : 1];
        relaxed(s.frequency, value);
        // Released after the value is stored; the matching acquire in applySettings then sees the
        // new value whenever it sees the mark.
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kEQ1Gain:
    case kEQ2Gain: {
        EqSettings& s = m_eqSettings[row == kEQ1Gain ? 0 : 1];
        relaxed(s.gain, value);
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kEQ1Q:
    case kEQ2Q: {
        EqSettings& s = m_eqSettings[row == kEQ1Q ? 0 : 1];
        // Maps 0 to 1 onto a Q of 0.1 to 4.1; the middle, 0.5, gives 2.1, the constructor's
        // starting value.
        relaxed(s.q, 4.0f * value + 0.1f);
        s.changed.store(true, std::memory_order_release);
        break;
    }
    case kSplitFrequency: relaxed(m_splitFrequency, value); break;
    case kSplitMode: relaxed(m_pre, value > 0.5f); break;
    case kLowerTranspose:
    // The band index is the distance from the lower row, here and in the cases below, so each
    // upper row must directly follow its lower one.
    case kUpperTranspose: relaxed(m_bands[row - kLowerTranspose].transpose.target, value); break;
    case kLowerFine:
    case kUpperFine: relaxed(m_bands[row - kLowerFine].fine, value); break;
    case kLowerSolo:
    case kUpperSolo:
        relaxed(m_bands[row - kLowerSolo].solo, value > 0.5f);
        updateSolo();
        break;
    case kLowerVolume:
    case kUpperVolume: relaxed(m_bands[row - kLowerVolume].volume, value); break;
    case kLowerPitchMod:
    case kUpperPitchMod: relaxed(m_bands[row - kLowerPitchMod].pitchModifier.target, value); break;
    case kVibratoRate:
    case kVibratoAmount:
        if (row == kVibratoRate)
            relaxed(m_vibratoRate, value);
        else
            relaxed(m_vibratoDepth, 0.5f * value);
        // One mark serves both rows, since applySettings passes rate and depth on together.
        m_vibratoChanged.store(true, std::memory_order_release);
        break;
    default: break;
    }
}

// Settings other threads left for the audio thread.
void libFXBlurwarp::applySettings() {
    for (int i = 0; i < 2; ++i) {
        EqSettings& s = m_eqSettings[i];
        // Clearing the mark before reading the values means a change made during the copy marks
        // the settings again and is picked up by the next block.
        if (!s.changed.exchange(false, std::memory_order_acquire)) continue;
        // Gain and Q are put in place first, so that all three new values are there when
        // setFrequency runs.
        m_eq[i].gain = s.gain.load(std::memory_order_relaxed);
        m_eq[i].q = s.q.load(std::memory_order_relaxed);
        m_eq[i].setFrequency(s.frequency.load(std::memory_order_relaxed));
    }
    if (m_vibratoChanged.exchange(false, std::memory_order_acquire)) {
        m_vibrato->setParameter(DSP::FX::CVibrato::kRate, m_vibratoRate.load(std::memory_order_relaxed));
        m_vibrato->setParameter(DSP::FX::CVibrato::kDepth, m_vibratoDepth.load(std::memory_order_relaxed));
    }
}

void libFXBlurwarp::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (frames < 1) return;
    // The audio thread does not wait: if a rebuild holds the lock, the block passes through
    // unprocessed and undelayed.
    if (bypass || !m_lock.tryEnter()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    // Done here, between blocks and under the lock, so a transform is not swapped while its engine
    // is running.
    adoptTransform();
    applySettings();
    m_ran = true;
    // The converter and the buffers hold blocks of up to maxBlockSize frames.
    const int piece = std::max(maxBlockSize, 1);
    // With a maximum of 512, a call for 1200 frames runs as pieces of 512, 512 and 176.
    for (int done = 0; done < frames; done += piece) {
        const int n = std::min(piece, frames - done);
        processPiece(in.left + done, in.right + done, out.left + done, out.right + done, n);
    }
    m_lock.leave();
}

void libFXBlurwarp::processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int frames) {
    const float* inputs[2] = {inLeft, inRight};
    // The count returned is in frames at the internal rate and can differ from the number passed
    // in.
    int n = m_converter.convertIn(inputs, frames);
    float* const* internal = m_converter.buffer.channels;
    // A bank that cannot hold the block (-1) gives silence for it.
    if (n < 0 || !internal || !m_copies) n = 0;
    // Keeps the copies below within the buffers of resizeCopies.
    n = std::min(n, m_copyFrames);
    for (int c = 0; c < 2 && n > 0; ++c) {
        std::memcpy(m_dry[c], internal[c], size_t(n) * sizeof(float));
        std::memcpy(m_wet[c], internal[c], size_t(n) * sizeof(float));
    }
    // Ratios are computed once per piece, before the engine runs, because processFrame reads them
    // from inside engine->process. The steps are taken even when there is nothing to process, so
    // the smoothing moves on.
    for (Band& b : m_bands) {
        // Transpose, fine and pitch modifier add up in semitones: 7 + 0.5 + 0 gives 7.5 and a
        // ratio of about 1.54.
        const float s = b.transpose.step() + b.fine.load(std::memory_order_relaxed) + b.pitchModifier.step();
        b.ratio = bandRatio(s);
    }
    if (n > 0) {
        float* dryL = m_dry[0];
        float* dryR = m_dry[1];
        float* wetL = m_wet[0];
        float* wetR = m_wet[1];
        // The engine works in place on the wet copy, in blocks of at most the size it was built
        // for. Without an engine the wet copy stays unshifted.
        if (libFXFFTEffect* engine = this->engine())
            for (int done = 0; done < n; done += kEngineBlock) {
                StereoBuffers wet{wetL + done, wetR + done};
                engine->process(wet, wet, std::min(kEngineBlock, n - done));
            }
        // Tells reset that the delay lines hold audio and need checking.
        m_delaysWritten = true;
        m_dryDelay.process(dryL, dryR, dryL, dryR, n);
        m_wetDelay.process(wetL, wetR, wetL, wetR, n);
        const float wetGain = m_wetGain.load(std::memory_order_relaxed);
        const bool anySolo = m_anySolo.load(std::memory_order_relaxed);
        // Channels 0 and 1 hold the converted input; the result goes to 2 and 3, from where
        // convertOut takes it.
        float* outL = internal[2];
        float* outR = internal[3];
        // The vibrato, the EQs and the mix each run on a state of their own:
        // the vibrato takes the piece first.
        for (int i = 0; i < n; ++i) m_vibrato->processStereo(wetL[i], wetR[i], &wetL[i], &wetR[i]);
#if defined(QOR_PHASE_MATH)
        // The filter state lives in these two objects during the loop; the store calls after it
        // carry the state into the next piece.
        StereoSection first(m_eq[0]), second(m_eq[1]);
        for (int i = 0; i < n; ++i) {
            const __m128 wet = second.tick(first.tick(_mm_setr_ps(wetL[i], wetR[i], 0.0f, 0.0f)));
            // Stepped once per sample, under solo too, so the mix is up to date when the solo
            // ends.
            const float mix = m_mix.step();
            // Under solo the mix is bypassed and just the wet signal is heard. With a mix of 0.3
            // and a gain of 0.5, the wet and dry factors are 0.15 and 0.7, and under solo 0.5 and
            // 0.
            const float wetFactor = anySolo ? wetGain : mix * wetGain;
            const float dryFactor = anySolo ? 0.0f : 1.0f - mix;
            const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(dryL[i], dryR[i], 0.0f, 0.0f), _mm_set1_ps(dryFactor)),
                                          _mm_mul_ps(wet, _mm_set1_ps(wetFactor)));
            outL[i] = _mm_cvtss_f32(out);
            outR[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
        }
        first.store(m_eq[0]);
        second.store(m_eq[1]);
#else
        // The same chain in scalar form: both filters in series for each channel, then the mix
        // with the same factors.
        for (int i = 0; i < n; ++i) {
            float l = wetL[i], r = wetR[i];
            for (CCookbookBiquad& eq : m_eq) {
                l = eq.tick(eq.left, l);
                r = eq.tick(eq.right, r);
            }
            const float mix = m_mix.step();
            const float wetFactor = anySolo ? wetGain : mix * wetGain;
            const float dryFactor = anySolo ? 0.0f : 1.0f - mix;
            outL[i] = dryL[i] * dryFactor + l * wetFactor;
            outR[i] = dryR[i] * dryFactor + r * wetFactor;
        }
#endif
    }
    float* outputs[2] = {outLeft, outRight};
    m_converter.convertOut(outputs);
}

// A reset while a rebuild holds the lock is left out: the rebuild starts afresh.
void libFXBlurwarp::reset() {
    if (!m_lock.tryEnter()) return;
    // Before a block has run there is nothing to clear.
    if (m_ran) {
        // The converter, the stored phases and the phase sums go back to their starting state
        // together; clearing m_ran then lets setSampleRate and setMaxBlockSize skip needless work.
        m_converter.reset();
        if (m_transform) m_transform->restart();
        m_ran = false;
    }
    if (m_transform && m_transform->engine) m_transform->engine->reset();
    for (CCookbookBiquad& eq : m_eq) eq.reset();
    // The delays and the vibrato keep what they hold, but nothing that is not
    // finite; before the first block they hold only zeros.
    if (m_delaysWritten) {
        m_wetDelay.dropNonFinite();
        m_dryDelay.dropNonFinite();
    }
    if (m_vibrato) m_vibrato->dropNonFinite();
    m_mix.settle();
    for (Band& b : m_bands) {
        b.transpose.settle();
        b.pitchModifier.settle();
    }
    m_lock.leave();
}

namespace {
// What the analysis and synthesis passes over bins 0 .. half - 1 need.
struct BinPass {
    // Half the FFT size. Both passes cover this many bins and leave the upper half of the spectrum
    // alone.
    int half;
    float expected;  // phase step of a bin-centred tone per hop
    int overlap;
    float binWidth;
};

#if defined(QOR_PHASE_MATH)
namespace bins_sse2 {
using V = DSP::PhaseMath::Sse2;
namespace pm = DSP::PhaseMath::sse2;
#include "effects/blurwarp/BlurwarpBinPasses.inc"
}  // namespace bins_sse2

// The same pass source is compiled twice, once per vector type, each in its own namespace. The AVX
// copy must be entered only after the run-time check in kAvx, or a processor without AVX would
// stop on an illegal instruction.
QOR_PHASE_MATH_AVX_BEGIN
namespace bins_avx {
using V = DSP::PhaseMath::Avx;
namespace pm = DSP::PhaseMath::avx;
#include "effects/blurwarp/BlurwarpBinPasses.inc"
}  // namespace bins_avx
QOR_PHASE_MATH_AVX_END

const bool kAvx = qor_cpu::hasAvx();

// Turns each bin into a magnitude and a true frequency in Hz, and stores the bin's phase in
// lastPhase for the next frame.
void analyse(const BinPass& pass, FFTFrame* frame, float* const* lastPhase, float* const* magnitude,
             float* const* frequency) {
    if (kAvx)
        bins_avx::analyseChannels(pass, frame, lastPhase, magnitude, frequency);
    else
        bins_sse2::analyseChannels(pass, frame, lastPhase, magnitude, frequency);
}

void synthesise(const BinPass& pass, FFTFrame* frame, float* const* phaseSum, float* const* magnitude,
                float* const* frequency) {
    if (kAvx)
        bins_avx::synthesiseChannels(pass, frame, phaseSum, magnitude, frequency);
    else
        bins_sse2::synthesiseChannels(pass, frame, phaseSum, magnitude, frequency);
}

// Every band in use at ratio 1: each bin stays where it is, placed as the bin
// loop places it (in the band its left frequency falls in, or 0), four at a time.
struct InPlace {
    float split;
    bool pre, lowerOn, upperOn;
    float lowerGain, upperGain;
};

void placeInPlace(const InPlace& b, int half, float* const* magnitude, float* const* frequency,
                  float* const* outMagnitude, float* const* outFrequency) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), split = _mm_set1_ps(b.split);
    // An on band gets all bits set and an off band none, so ANDing with the comparison drops the
    // bins of a band that is off.
    const __m128 lowerOn = _mm_castsi128_ps(_mm_set1_epi32(b.lowerOn ? -1 : 0));
    const __m128 upperOn = _mm_castsi128_ps(_mm_set1_epi32(b.upperOn ? -1 : 0));
    const __m128 lowerGain = _mm_set1_ps(b.lowerGain), upperGain = _mm_set1_ps(b.upperGain);
    // Steps of four need half to be a multiple of four; processFrame has checked for eight.
    for (int k = 0; k < half; k += 4) {
        const __m128 f = _mm_loadu_ps(frequency[0] + k);
        const __m128 moved = b.pre ? f : _mm_mul_ps(f, one);
        // The left frequency decides for both channels, so a bin is not split between bands across
        // the stereo image. At exactly the split frequency the bin belongs to the upper band.
        const __m128 lower = _mm_and_ps(lowerOn, _mm_cmplt_ps(moved, split));
        const __m128 upper = _mm_and_ps(upperOn, _mm_cmpge_ps(moved, split));
        const __m128 placed = _mm_or_ps(lower, upper);
        for (int c = 0; c < 2; ++c) {
            const __m128 m = _mm_loadu_ps(magnitude[c] + k);
            const __m128 low = _mm_and_ps(lower, _mm_add_ps(zero, _mm_mul_ps(m, lowerGain)));
            const __m128 sum = _mm_add_ps(low, _mm_mul_ps(m, upperGain));
            // Where the upper mask is set, the lower part is zero and the sum is just the upper
            // band's share. Bins in neither band get a magnitude of 0, and their frequency is
            // masked to 0 as well.
            _mm_storeu_ps(outMagnitude[c] + k, _mm_or_ps(_mm_and_ps(upper, sum), _mm_andnot_ps(upper, low)));
            _mm_storeu_ps(outFrequency[c] + k, _mm_and_ps(placed, _mm_mul_ps(_mm_loadu_ps(frequency[c] + k), one)));
        }
    }
}
#else
void analyse(const BinPass& pass, FFTFrame* frame, float* const* lastPhase, float* const* magnitude,
             float* const* frequency) {
    for (int c = 0; c < 2; ++c) {
        const float* bins = frame->spectra[c];
        for (int k = 0; k < pass.half; ++k) {
            const float re = bins[2 * k], im = bins[2 * k + 1];
            // Doubled because processFrame clears the upper half of the spectrum, which for real
            // input mirrors this half.
            magnitude[c][k] = 2.0f * std::sqrt(re * re + im * im);
            const float p = std::atan2(im, re);
            // What is left of the phase change once the advance of a tone at the bin's centre is
            // taken off; it shows how far the tone lies from the centre.
            double delta = p - lastPhase[c][k] - float(k) * pass.expected;
            lastPhase[c][k] = p;
            // Wraps the difference into -pi to pi by taking off an even number of half turns. For
            // 4.0 the quotient is 1, which is raised to 2, leaving 4.0 - 6.283 = -2.283.
            long q = long(delta / kPi);
            if (q % 2 != 0) q += q > 0 ? 1 : -1;
            delta -= double(q) * kPi;
            // Converts the phase difference to bins and then to Hz. With an overlap of 4, a
            // difference of pi / 2 is one bin, so bin 10 reports 11 bin widths.
            frequency[c][k] =
                (float(pass.overlap) * float(delta) / float(kTwoPi)) * pass.binWidth + float(k) * pass.binWidth;
        }
    }
}

void synthesise(const BinPass& pass, FFTFrame* frame, float* const* phaseSum, float* const* magnitude,
                float* const* frequency) {
    for (int c = 0; c < 2; ++c) {
        float* bins = frame->spectra[c];
        for (int k = 0; k < pass.half; ++k) {
            // Reverses the analysis: the distance from the bin's centre becomes a phase advance
            // per hop. One bin width above the centre at an overlap of 4 gives pi / 2 again.
            const double step =
                (double(frequency[c][k]) - double(k) * pass.binWidth) / pass.binWidth * kTwoPi / pass.overlap;
            // The phase runs on from frame to frame, so overlapping frames join up. The remainder
            // keeps it within -pi to pi, where a float stays precise however long the effect runs.
            phaseSum[c][k] =
                float(std::remainder(double(phaseSum[c][k]) + float(step) + double(float(k) * pass.expected), kTwoPi));
            bins[2 * k] = magnitude[c][k] * std::cos(phaseSum[c][k]);
            bins[2 * k + 1] = magnitude[c][k] * std::sin(phaseSum[c][k]);
        }
    }
}
#endif
}  // namespace

// Called by the engine from within processPiece, on the audio thread. It rewrites the frame's
// spectra in place; when a check fails, it returns and leaves the frame as it came.
void libFXBlurwarp::processFrame(FFTFrame* frame, void* user) {
    auto* d = static_cast<libFXBlurwarp*>(user);
    if (!d || !frame) return;
    Transform* t = d->m_transform.get();
    if (!t) return;
    const int n = frame->fftSize, half = n / 2, overlap = t->overlap;
    float* const(*spectral)[2] = t->spectral;
    // The passes take bins in eights: every FFT size here is a power of two from 128.
    if (overlap < 1 || half % 8 != 0 || t->binFrames < half || !t->memory) return;
    const float binWidth = float(kInternalRate) / float(n);
    // The second value is 2 pi times the hop over the FFT size. With 1024 points and an overlap of
    // 4, the hop is 256 and the step pi / 2 for each bin number.
    const BinPass pass{half, float(kTwoPi * double(n / overlap) / double(n)), overlap, binWidth};
    float* const* lastPhase = spectral[kLastPhase];
    float* const* phaseSum = spectral[kPhaseSum];
    float* const* magnitude = spectral[kAnalysisMagnitude];
    float* const* frequency = spectral[kAnalysisFrequency];
    float* const* outMagnitude = spectral[kSynthesisMagnitude];
    float* const* outFrequency = spectral[kSynthesisFrequency];

    analyse(pass, frame, lastPhase, magnitude, frequency);

    // Split and mode are loaded once, so one frame is divided the same way for all bins even if a
    // setting changes meanwhile.
    const float split = d->m_splitFrequency.load(std::memory_order_relaxed);
    const bool pre = d->m_pre.load(std::memory_order_relaxed);
    struct Placement {
        bool on;
        float ratio, gain;
    };
    // A band is on while its range is not empty. Volume and solo gain are combined here, so a band
    // silenced by the other's solo is still placed, but with a gain of 0.
    const Placement lower{
        split > 0.0f, d->m_bands[0].ratio,
        d->m_bands[0].volume.load(std::memory_order_relaxed) * d->m_bands[0].soloGain.load(std::memory_order_relaxed)};
    const Placement upper{
        split < kSplitOff, d->m_bands[1].ratio,
        d->m_bands[1].volume.load(std::memory_order_relaxed) * d->m_bands[1].soloGain.load(std::memory_order_relaxed)};
    // The bin loop writes only the bins it places to.
    auto placeBins = [&] {
        for (int c = 0; c < 2; ++c) {
            std::fill_n(outMagnitude[c], half, 0.0f);
            std::fill_n(outFrequency[c], half, 0.0f);
        }
        auto place = [&](const Placement& b, int k, int target) {
            for (int c = 0; c < 2; ++c) {
                // Several source bins can land on one target. At a ratio of 0.5, bins 10 and 11
                // both go to 5: their magnitudes add up, and the frequency is that of the last one
                // placed.
                outMagnitude[c][target] += magnitude[c][k] * b.gain;
                outFrequency[c][target] = frequency[c][k] * b.ratio;
            }
        };
        for (int k = 0; k < half; ++k) {
            const float f = frequency[0][k];
            const int lowerTarget = int(lower.ratio * float(k)), upperTarget = int(upper.ratio * float(k));
            const bool lowerFits = lower.on && lowerTarget < half, upperFits = upper.on && upperTarget < half;
            // Targets do not fall as k rises, so once neither band fits, no later bin can. At a
            // ratio of 2 with 512 bins, bin 256 is the first one out of range.
            if (!lowerFits && !upperFits) break;
            // The bands divide at the set split frequency.
            if (lowerFits && (pre ? f : f * lower.ratio) < split) place(lower, k, lowerTarget);
            // In pre mode the original frequency is compared, otherwise the shifted one. With a
            // split at 1000 Hz and a ratio of 2, a 600 Hz bin is left out in pre mode but placed
            // as 1200 Hz otherwise.
            if (upperFits && (pre ? f : f * upper.ratio) >= split) place(upper, k, upperTarget);
        }
    };
#if defined(QOR_PHASE_MATH)
    // A band that is off places nothing, whatever its ratio.
    if ((!lower.on || lower.ratio == 1.0f) && (!upper.on || upper.ratio == 1.0f))
        placeInPlace({split, pre, lower.on, upper.on, lower.gain, upper.gain}, half, magnitude, frequency, outMagnitude,
                     outFrequency);
    else
        placeBins();
#else
    placeBins();
#endif

    synthesise(pass, frame, phaseSum, outMagnitude, outFrequency);
    // Each bin is a pair of floats, so this clears bins half to n - 1, which still hold the
    // spectrum from before the shift and would otherwise leak into the output.
    for (int c = 0; c < 2; ++c) std::fill(frame->spectra[c] + 2 * half, frame->spectra[c] + 2 * n, 0.0f);
}

}  // namespace libFX
