#include "effects/shared/libFXFFTEffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "dsp/FFTWrapper.h"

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

void libFXFFTEffect::FloatFree::operator()(float* p) const { ippsFree(p); }

libFXFFTEffect::Floats libFXFFTEffect::allocate(int count) {
    Floats p(ippsMalloc_32f(count));
    if (!p) throw std::bad_alloc();
    ippsZero_32f(p.get(), count);
    return p;
}

libFXFFTEffect::libFXFFTEffect(int fftSize, int overlap, int blockSize, int windowType)
    : m_size(fftSize), m_overlap(overlap), m_hop(overlap > 0 ? fftSize / overlap : 0) {
    if (fftSize < 1 || (fftSize & (fftSize - 1)) != 0 || fftSize > (1 << ippFftMaxOrder) || overlap < 1 ||
        fftSize % overlap != 0)
        throw std::bad_alloc();
    maxBlockSize = blockSize;
    m_order = orderOf(fftSize);
    const long long need = (long long)fftSize + std::clamp(blockSize, 1, 1 << 20);
    m_fifoCapacity = 1;
    while (m_fifoCapacity < need) m_fifoCapacity <<= 1;

    const int n = m_size;
    for (Channel& c : m_channels) {
        c.input = allocate(m_fifoCapacity);
        c.output = allocate(m_fifoCapacity);
        c.analysis = allocate(n + 2);
        c.synthesis = allocate(n + 2);
        c.accumulator = allocate(2 * n + 2);
        c.spectrum = allocate(2 * (n + 2));
        c.analysisSnapshot = allocate(2 * (n + 2));
        c.processedSnapshot = allocate(2 * (n + 2));
    }
    m_window = allocate(n);
    m_spareWindow = allocate(n);
    m_gain = buildWindow(windowType, m_window.get(), n);
    m_windowType.store(windowType, std::memory_order_relaxed);
    if (initRealFFTSpec(&m_spec, unsigned(m_order), IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &m_work) != ippStsNoErr)
        throw std::bad_alloc();
    m_lock.create();
    m_frame.channelCount = kChannels;
    m_frame.fftSize = n;
    m_frame.spectra[0] = m_channels[0].spectrum.get();
    m_frame.spectra[1] = m_channels[1].spectrum.get();
    m_basePosition = m_position = n - m_hop;
}

libFXFFTEffect::~libFXFFTEffect() {
    ippsFree(m_spec);
    ippsFree(m_work);
    m_lock.destroy();
}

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
    case kBlackman:
        fill([](double t) {
            const double c = std::cos(2.0 * kPi * t);
            return 0.34 - 0.5 * c + 0.16 * c * c;
        });
        break;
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
    CScopedLock guard(&m_lock);
    m_spareGain = buildWindow(type, m_spareWindow.get(), m_size);
    m_windowType.store(type, std::memory_order_relaxed);
    m_windowPending.store(true, std::memory_order_release);
}

// Only the audio thread swaps, and only under the lock, so the window a frame
// multiplies by is never rebuilt under it.
void libFXFFTEffect::applyPendingWindow() {
    if (!m_windowPending.load(std::memory_order_acquire) || !m_lock.tryEnter()) return;
    std::swap(m_window, m_spareWindow);
    m_gain = m_spareGain;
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
    const float* src[kChannels] = {in.left, in.right};
    float* dst[kChannels] = {out.left, out.right};
    const int n = m_size;
    int done = 0;
    while (done < frames) {
        const int chunk = std::min(n - m_position, frames - done);
        for (int c = 0; c < kChannels; ++c) {
            Channel& ch = m_channels[c];
            ippsCopy_32f(src[c] + done, ch.input.get() + m_position, chunk);
            ippsCopy_32f(ch.output.get() + m_position - m_basePosition, dst[c] + done, chunk);
            ippsMulC_32f_I(m_gain, dst[c] + done, chunk);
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
    auto* spec = static_cast<const IppsFFTSpec_R_32f*>(m_spec);
    auto* work = static_cast<Ipp8u*>(m_work);
    const float* window = m_window.get();
    for (Channel& c : m_channels) {
        ippsCopy_32f(c.input.get(), c.analysis.get(), n);
        ippsMul_32f_I(window, c.analysis.get(), n);
        ippsFFTFwd_RToCCS_32f(c.analysis.get(), c.spectrum.get(), spec, work);
    }
    // The snapshots are for displays: a reader holding the lock costs them one frame.
    if (m_lock.tryEnter()) {
        for (Channel& c : m_channels) ippsCopy_32f(c.spectrum.get(), c.analysisSnapshot.get(), 2 * (n + 1));
        m_lock.leave();
    }
    if (m_callback) m_callback(&m_frame, m_user);
    for (Channel& c : m_channels) ippsFFTInv_CCSToR_32f(c.spectrum.get(), c.synthesis.get(), spec, work);
    if (m_lock.tryEnter()) {
        for (Channel& c : m_channels) ippsCopy_32f(c.spectrum.get(), c.processedSnapshot.get(), 2 * (n + 1));
        m_lock.leave();
    }
    for (Channel& c : m_channels) {
        ippsMul_32f_I(window, c.synthesis.get(), n);
        ippsAdd_32f_I(c.synthesis.get(), c.accumulator.get(), n);
        ippsCopy_32f(c.accumulator.get(), c.output.get(), h);
        ippsMove_32f(c.accumulator.get() + h, c.accumulator.get(), n);
        if (n > h) ippsMove_32f(c.input.get() + h, c.input.get(), n - h);
    }
}

void libFXFFTEffect::reset() {
    m_basePosition = m_size - m_hop;
    m_position = m_basePosition;
    silentFrames = 0;
    for (Channel& c : m_channels) {
        ippsZero_32f(c.input.get(), m_fifoCapacity);
        ippsZero_32f(c.output.get(), m_fifoCapacity);
        ippsZero_32f(c.analysis.get(), m_size);
        ippsZero_32f(c.synthesis.get(), m_size);
        ippsZero_32f(c.accumulator.get(), 2 * m_size);
    }
}

bool libFXFFTEffect::getSpectrum(int which, float** destinations, int count, int first, bool wait) {
    if ((which != kAnalysisSnapshot && which != kProcessedSnapshot) || count < 1 || !destinations) return false;
    if (wait)
        m_lock.enter();
    else if (!m_lock.tryEnter())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!destinations[i]) continue;
        const Channel& c = m_channels[std::clamp(first + i, 0, kChannels - 1)];
        const float* snapshot = which == kAnalysisSnapshot ? c.analysisSnapshot.get() : c.processedSnapshot.get();
        ippsCopy_32f(snapshot, destinations[i], 2 * m_size);
    }
    m_lock.leave();
    return true;
}

}  // namespace libFX
