// The streaming short-time FFT engine of the spectral effects: two channels cut
// into overlapping windowed frames, each frame's spectra handed to the owner's
// callback, then transformed back, windowed again and overlap-added. The output
// lags the input by the FFT size.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"
#include "dsp/ZeroPages.h"

namespace libFX {

// The spectra of one frame: bins 0 .. N/2 packed as (real, imaginary) pairs,
// bin k at floats 2k and 2k + 1; the rest of each buffer is scratch.
struct FFTFrame {
    int32_t channelCount;
    int32_t fftSize;
    float* spectra[2];
};

using FFTFrameCallback = void (*)(FFTFrame* frame, void* user);

class libFXFFTEffect : public CFXBase {
public:
    static constexpr int kChannels = 2;

    enum WindowType : int32_t {
        kSine = 0,
        kHamming = 1,
        kHann = 2,
        kBartlett = 3,
        kBlackman = 4,
        kBlackmanHarris = 5,
        kRectangular = 6,
    };
    enum Snapshot : int32_t { kAnalysisSnapshot = 0, kProcessedSnapshot = 1 };

    // fftSize a power of two (up to 2^20), overlap dividing it, blockSize the
    // largest block a call brings, windowType the window in use from the first
    // block. Anything else, or short memory, throws std::bad_alloc. Windows and
    // transform tables are shared with the other engines of the same size.
    // Without snapshots no frame copies any: getSpectrum reads the processed
    // spectra where the last frame left them and has no analysis ones, for an
    // owner whose readers never overlap a block.
    libFXFFTEffect(int fftSize, int overlap, int blockSize, int windowType = kBlackmanHarris, bool snapshots = true);
    ~libFXFFTEffect() override;
    libFXFFTEffect(const libFXFFTEffect&) = delete;
    libFXFFTEffect& operator=(const libFXFFTEffect&) = delete;

    // Any frame count; input and output may be the same buffers.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Clears the audio history (nothing to clear before the first block);
    // spectra and snapshots keep their contents.
    void reset() override;
    void setParameter(int, float) override {}
    // Where no frame has run since the engine was made and no window waits,
    // the state of a fresh engine again, with nothing to clear. False, and
    // nothing changed, otherwise.
    bool rewindUnframed();

    // Null turns the callback off. Set it while no block runs.
    void setFrameCallback(FFTFrameCallback callback, void* user);
    // Builds the window aside under the lock; the next block swaps it in.
    void setWindowType(int type);
    // Copies N complex values of a snapshot per channel (first + i, held to
    // 0..1) into destinations[i]. Without wait, a lock held elsewhere makes it
    // copy nothing and answer false; so does an analysis snapshot of an engine
    // without snapshots.
    bool getSpectrum(int which, float** destinations, int count, int first, bool wait);

    int getFFTSize() const { return m_size; }
    int getOverlap() const { return m_overlap; }
    int getHop() const { return m_hop; }
    int getWindowType() const { return m_windowType.load(std::memory_order_relaxed); }
    // The output scaling of the window in use.
    float getGainFactor() const { return m_gain; }
    // Guards the window build and the snapshots; process only ever tries it.
    CCriticalSection& lock() { return m_lock; }

private:
    struct Window;
    struct Channel {
        float *input, *output, *analysis, *synthesis, *accumulator, *spectrum, *analysisSnapshot, *processedSnapshot;
    };

    static float buildWindow(int type, float* window, int n);
    static std::shared_ptr<const Window> windowFor(int type, int n);
    void applyPendingWindow();
    void runFrame();

    int m_size;
    int m_overlap;
    int m_hop;
    int m_order = 0;
    int m_basePosition;
    int m_position;
    Channel m_channels[kChannels];
    FFTFrame m_frame{};
    FFTFrameCallback m_callback = nullptr;
    void* m_user = nullptr;

    std::shared_ptr<const Window> m_window;
    std::shared_ptr<const Window> m_spareWindow;
    float m_gain = 0.0f;
    std::atomic<int32_t> m_windowType{kBlackmanHarris};
    std::atomic<bool> m_windowPending{false};
    // Set by a block, cleared by reset: whether the history holds anything.
    std::atomic<bool> m_used{false};
    // Set by a frame, cleared by reset: until then the output is silence, given
    // without reading the untouched pages that hold it.
    bool m_outputWritten = false;
    bool m_snapshots = true;
    // Set by the first frame, never cleared.
    bool m_framed = false;

    // The buffers and the transform's work area on fresh zero pages.
    ZeroPages m_memory;
    std::shared_ptr<const void> m_spec;
    void* m_work = nullptr;
    CCriticalSection m_lock;
};

}  // namespace libFX
