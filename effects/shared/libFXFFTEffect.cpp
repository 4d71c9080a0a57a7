#include "effects/shared/libFXFFTEffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "dsp/FFTWrapper.h"
#include "dsp/SteppedAngles.h"
#include "effects/shared/SharedTables.h"

namespace libFX {

namespace {
constexpr double kPi = 3.141592653589793;

// Output scaling per window type, fitting an overlap count of 4.
constexpr uint32_t kGainBits[] = {
    0x3F00064Bu,  // sine
    0x3F2115DEu,  // Hamming
    0x3F2AC106u,  // Hann
    0x3F2AC001u,  // Bartlett
    0x3F50A29Cu,  // Blackman
    0x3F69E91Fu,  // Blackman-Harris
};
// Four overlapped rectangles sum to 4.
constexpr float kRectangularGain = 0.25f;

int orderOf(int n) {
    int order = 0;
    for (unsigned v = unsigned(n) - 1u; v; v >>= 1) ++order;
    return order;
}
}  // namespace

struct libFXFFTEffect::Window {
    struct Free {
        void operator()(float* p) const { ippsFree(p); }
    };
    std::unique_ptr<float[], Free> values;
    float gain = 0.0f;
};

namespace {

// Windows and transform tables of up to 4096 points stay for the program once
// made, small as they are: a sole engine's going would otherwise take them
// with it, for the next one to build again.
constexpr int kKeptOrder = 12;

template <class Table>
void keepForProgram(std::shared_ptr<const Table> table) {
    static std::mutex lock;
    static std::vector<std::shared_ptr<const Table>> kept;
    std::lock_guard<std::mutex> hold(lock);
    kept.push_back(std::move(table));
}

// A real transform's tables, shared by the engines of one order.
std::shared_ptr<const void> specFor(int order) {
    static SharedTables<int, void> specs;
    return specs.get(order, [order]() -> std::shared_ptr<const void> {
        // Each engine has its own work area.
        void* spec = nullptr;
        if (initRealFFTSpec(&spec, unsigned(order), IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, nullptr) != ippStsNoErr)
            return nullptr;
        std::shared_ptr<const void> made(spec, [](const void* p) { ippsFree(const_cast<void*>(p)); });
        if (order <= kKeptOrder) keepForProgram(made);
        return made;
    });
}

// Floats of each buffer rounded up to whole cache lines.
size_t lineFloats(long long count) { return size_t((count + 15) / 16 * 16); }

// Engines up to this size have their pages given at once; larger ones take
// memory only where written.
constexpr size_t kPopulatedBytes = 256 * 1024;

}  // namespace

std::shared_ptr<const libFXFFTEffect::Window> libFXFFTEffect::windowFor(int type, int n) {
    static SharedTables<std::pair<int, int>, Window> windows;
    return windows.get({type, n}, [type, n]() -> std::shared_ptr<const Window> {
        auto w = std::make_shared<Window>();
        w->values.reset(ippsMalloc_32f(n));
        if (!w->values) return nullptr;
        w->gain = buildWindow(type, w->values.get(), n);
        if (n <= 1 << kKeptOrder) keepForProgram<Window>(w);
        return w;
    });
}

libFXFFTEffect::libFXFFTEffect(int fftSize, int overlap, int blockSize, int windowType, bool snapshots)
    : m_size(fftSize), m_overlap(overlap), m_hop(overlap > 0 ? fftSize / overlap : 0), m_snapshots(snapshots) {
    if (fftSize < 1 || (fftSize & (fftSize - 1)) != 0 || fftSize > (1 << ippFftMaxOrder) || overlap < 1 ||
        fftSize % overlap != 0)
        throw std::bad_alloc();
    maxBlockSize = blockSize;
    m_order = orderOf(fftSize);

    const int n = m_size;
    int specSize = 0, initSize = 0, workSize = 0;
    if (ippsFFTGetSize_R_32f(m_order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &specSize, &initSize, &workSize) !=
        ippStsNoErr)
        throw std::bad_alloc();
    // Input: a frame; output: a hop; the accumulator a frame and the hop of
    // zeros its shift reads past it; the snapshots only where kept.
    const size_t snapshot = snapshots ? lineFloats(2 * (n + 2)) : 0;
    const size_t sizes[] = {lineFloats(n),         lineFloats(m_hop),       lineFloats(n + 2), lineFloats(n + 2),
                            lineFloats(n + m_hop), lineFloats(2 * (n + 2)), snapshot,          snapshot};
    size_t perChannel = 0;
    for (size_t s : sizes) perChannel += s;
    const size_t bytes = sizeof(float) * (kChannels * perChannel + lineFloats(workSize / 4 + 1));
    if (!m_memory.map(bytes)) throw std::bad_alloc();
    // A small engine writes most of its pages in its first frames.
    if (bytes <= kPopulatedBytes) m_memory.populateForWriting();
    float* next = static_cast<float*>(m_memory.data());
    for (Channel& c : m_channels) {
        float** buffers[] = {&c.input,       &c.output,   &c.analysis,         &c.synthesis,
                             &c.accumulator, &c.spectrum, &c.analysisSnapshot, &c.processedSnapshot};
        for (size_t i = 0; i < std::size(buffers); ++i) {
            *buffers[i] = sizes[i] ? next : nullptr;
            next += sizes[i];
        }
    }
    m_work = workSize > 0 ? next : nullptr;
    m_window = windowFor(windowType, n);
    m_spec = specFor(m_order);
    if (!m_window || !m_spec) throw std::bad_alloc();
    m_gain = m_window->gain;
    m_windowType.store(windowType, std::memory_order_relaxed);
    m_lock.create();
    m_frame.channelCount = kChannels;
    m_frame.fftSize = n;
    m_frame.spectra[0] = m_channels[0].spectrum;
    m_frame.spectra[1] = m_channels[1].spectrum;
    m_basePosition = m_position = n - m_hop;
}

libFXFFTEffect::~libFXFFTEffect() { m_lock.destroy(); }

float libFXFFTEffect::buildWindow(int type, float* w, int n) {
    ippsSet_32f(1.0f, w, n);
    const double last = double(std::max(n - 1, 1));
    auto fill = [&](auto value) {
        for (int i = 0; i < n; ++i) w[i] = static_cast<float>(value(double(i) / last));
    };
    switch (type) {
    case kSine: fill([](double t) { return std::sin(kPi * t); }); break;
    case kHamming: ippsWinHamming_32f_I(w, n); break;
    case kBartlett: ippsWinBartlett_32f_I(w, n); break;
    case kBlackman: {
        // From stepped cosines where they settle the float (the slope in c is
        // under 1); the window is even about its middle, so a settled value
        // stands for its mirror too.
        auto blackman = [](double c) { return 0.34 - 0.5 * c + 0.16 * c * c; };
        auto exact = [&](int i) { w[i] = static_cast<float>(blackman(std::cos(2.0 * kPi * (double(i) / last)))); };
        auto settle = [&](int first, int count, const double* c, const double*) {
            double v[SteppedAngles::kRun];
            for (int j = 0; j < count; ++j) v[j] = blackman(c[j]);
            float* const run = w + first;
            uint64_t doubt = SteppedAngles::doubtfulFloats(v, count, SteppedAngles::kError, run);
            // Every mirror first, then the rare values in doubt and theirs from the library.
            float* const mirror = w + (n - 1 - first);
            for (int j = 0; j < count; ++j) mirror[-j] = run[j];
            for (; doubt; doubt &= doubt - 1) {
                const int i = first + std::countr_zero(doubt);
                exact(i);
                exact(n - 1 - i);
            }
        };
        SteppedAngles::forEachRun(2.0 * kPi / last, (n + 1) / 2, settle);
        break;
    }
    case kBlackmanHarris:
        fill([](double t) {
            return 0.35875 - 0.48829 * std::cos(2.0 * kPi * t) + 0.14128 * std::cos(4.0 * kPi * t) -
                   0.01168 * std::cos(6.0 * kPi * t);
        });
        break;
    case kRectangular: return kRectangularGain;
    default: ippsWinHann_32f_I(w, n); return std::bit_cast<float>(kGainBits[kHann]);
    }
    return std::bit_cast<float>(kGainBits[type]);
}

void libFXFFTEffect::setWindowType(int type) {
    std::shared_ptr<const Window> window = windowFor(type, m_size);
    if (!window) return;
    CScopedLock guard(&m_lock);
    m_spareWindow = std::move(window);
    m_windowType.store(type, std::memory_order_relaxed);
    m_windowPending.store(true, std::memory_order_release);
}

// Only the audio thread swaps, and only under the lock, so the window a frame
// multiplies by is never rebuilt under it.
void libFXFFTEffect::applyPendingWindow() {
    if (!m_windowPending.load(std::memory_order_acquire) || !m_lock.tryEnter()) return;
    std::swap(m_window, m_spareWindow);
    m_gain = m_window->gain;
    m_windowPending.store(false, std::memory_order_relaxed);
    m_lock.leave();
}

void libFXFFTEffect::setFrameCallback(FFTFrameCallback callback, void* user) {
    m_callback = callback;
    m_user = user;
}

void libFXFFTEffect::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (frames < 1 || !in.left || !in.right || !out.left || !out.right) return;
    applyPendingWindow();
    if (!m_used.load(std::memory_order_relaxed)) m_used.store(true, std::memory_order_relaxed);
    const float* src[kChannels] = {in.left, in.right};
    float* dst[kChannels] = {out.left, out.right};
    const int n = m_size;
    int done = 0;
    while (done < frames) {
        const int chunk = std::min(n - m_position, frames - done);
        for (int c = 0; c < kChannels; ++c) {
            Channel& ch = m_channels[c];
            ippsCopy_32f(src[c] + done, ch.input + m_position, chunk);
            if (m_outputWritten) {
                ippsCopy_32f(ch.output + m_position - m_basePosition, dst[c] + done, chunk);
                ippsMulC_32f_I(m_gain, dst[c] + done, chunk);
            } else {
                ippsZero_32f(dst[c] + done, chunk);
            }
        }
        done += chunk;
        if (m_position + chunk < n) {
            m_position += chunk;
        } else {
            m_position = m_basePosition;
            runFrame();
        }
    }
}

void libFXFFTEffect::runFrame() {
    const int n = m_size, h = m_hop;
    auto* spec = static_cast<const IppsFFTSpec_R_32f*>(m_spec.get());
    auto* work = static_cast<Ipp8u*>(m_work);
    const float* window = m_window->values.get();
    for (Channel& c : m_channels) {
        ippsCopy_32f(c.input, c.analysis, n);
        ippsMul_32f_I(window, c.analysis, n);
        ippsFFTFwd_RToCCS_32f(c.analysis, c.spectrum, spec, work);
    }
    // The snapshots are for displays: a reader holding the lock costs them one frame.
    const bool snapshots = m_snapshots;
    if (snapshots && m_lock.tryEnter()) {
        for (Channel& c : m_channels) ippsCopy_32f(c.spectrum, c.analysisSnapshot, 2 * (n + 1));
        m_lock.leave();
    }
    if (m_callback) m_callback(&m_frame, m_user);
    for (Channel& c : m_channels) ippsFFTInv_CCSToR_32f(c.spectrum, c.synthesis, spec, work);
    if (snapshots && m_lock.tryEnter()) {
        for (Channel& c : m_channels) ippsCopy_32f(c.spectrum, c.processedSnapshot, 2 * (n + 1));
        m_lock.leave();
    }
    for (Channel& c : m_channels) {
        ippsMul_32f_I(window, c.synthesis, n);
        ippsAdd_32f_I(c.synthesis, c.accumulator, n);
        ippsCopy_32f(c.accumulator, c.output, h);
        ippsMove_32f(c.accumulator + h, c.accumulator, n);
        if (n > h) ippsMove_32f(c.input + h, c.input, n - h);
    }
    m_outputWritten = true;
    m_framed = true;
}

void libFXFFTEffect::reset() {
    m_basePosition = m_size - m_hop;
    m_position = m_basePosition;
    silentFrames = 0;
    m_outputWritten = false;
    if (!m_used.exchange(false, std::memory_order_relaxed)) return;
    for (Channel& c : m_channels) {
        ippsZero_32f(c.input, m_size);
        ippsZero_32f(c.output, m_hop);
        ippsZero_32f(c.analysis, m_size);
        ippsZero_32f(c.synthesis, m_size);
        ippsZero_32f(c.accumulator, m_size + m_hop);
    }
}

bool libFXFFTEffect::rewindUnframed() {
    if (m_framed || m_windowPending.load(std::memory_order_acquire)) return false;
    // Without a frame the blocks wrote only the input from the base position
    // on, which the blocks after this write again before a frame reads it.
    m_position = m_basePosition;
    silentFrames = 0;
    m_used.store(false, std::memory_order_relaxed);
    return true;
}

bool libFXFFTEffect::getSpectrum(int which, float** destinations, int count, int first, bool wait) {
    if ((which != kAnalysisSnapshot && which != kProcessedSnapshot) || count < 1 || !destinations) return false;
    if (!m_snapshots && which == kAnalysisSnapshot) return false;
    if (wait)
        m_lock.enter();
    else if (!m_lock.tryEnter())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!destinations[i]) continue;
        const Channel& c = m_channels[std::clamp(first + i, 0, kChannels - 1)];
        // The inverse transform leaves the spectra as the processed snapshot holds them.
        const float* snapshot = !m_snapshots                 ? c.spectrum
                                : which == kAnalysisSnapshot ? c.analysisSnapshot
                                                             : c.processedSnapshot;
        ippsCopy_32f(snapshot, destinations[i], 2 * m_size);
    }
    m_lock.leave();
    return true;
}

}  // namespace libFX
