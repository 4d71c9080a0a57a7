// Single-channel sample-rate conversion: an anti-alias biquad and a
// Catmull-Rom reader over a four-sample history, with an optional output FIFO.
#pragma once

namespace libFX {

// Single-precision direct-form-II biquad; a coefficient change fades in over
// the next block: 10 samples of the old set, up to 30 blended, then the new.
class CBiQuad_32 {
public:
    CBiQuad_32() = default;
    virtual ~CBiQuad_32() = default;

    void setSampleRate(float hz);
    void setLowPass(float cutoff, float damping);
    void setHighPass(float cutoff, float damping);
    void setHighShelf(float corner, float gainDb);
    // a1 and a2 are added in the recursion (negated denominator terms).
    void setCoefficients(float b0, float b1, float b2, float a1, float a2);
    void beginCoefficientChange();
    void reset();
    // in and out may be the same block.
    void process(const float* in, float* out, int count);
    // Where the impulse response peaks, in samples: the delay that broadband
    // audio through the filter shows.
    double impulsePeak() const;

    float state1 = 0.0f;
    float state2 = 0.0f;
    float samplePeriod = 1.0f / 44100.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    int changePending = 0;
    float fadeBuffer[45] = {};
    float oldB0 = 1.0f, oldB1 = 0.0f, oldB2 = 0.0f, oldA1 = 0.0f, oldA2 = 0.0f;
    float oldState1 = 0.0f;
    float oldState2 = 0.0f;

private:
    // Bilinear k for a cutoff held at 0.499 of the rate.
    float warp(float cutoff) const;
};

class CSampleRateConvert_32 {
public:
    CSampleRateConvert_32();
    virtual ~CSampleRateConvert_32();
    CSampleRateConvert_32(const CSampleRateConvert_32&) = delete;
    CSampleRateConvert_32& operator=(const CSampleRateConvert_32&) = delete;

    void setInputRate(float hz);
    void setOutputRate(float hz);
    // Low-pass at half the lower rate, run at the higher; restarts the position.
    void updateFilter();
    // false when memory is short; the owner then leaves `ready` unset. With
    // keepZeroed (the owner knows they hold only zeros) buffers whose length
    // stays are kept rather than made anew. Without withFifo (an owner that
    // never calls processFixed) no output FIFO is made.
    bool setupBuffers(int maxInputFrames, int maxOutputFrames, bool keepZeroed = false, bool withFifo = true);
    // The output FIFO's length setupBuffers asks for at an output rate: it
    // grows with the rate, for owners that bound what they allocate.
    static double fifoFrames(float outputRate, int maxOutputFrames);
    void clearBuffers();
    void reset();
    // Returns the number of samples written to out.
    int process(const float* in, float* out, int frames);
    // Always writes outFrames samples, through the output FIFO; silence from a
    // converter without one.
    void processFixed(const float* in, float* out, int inFrames, int outFrames);
    // How late the output is, in seconds: the reader's history and the
    // anti-alias filter, and with `fixed` the output FIFO of processFixed.
    // 0 while the converter copies.
    double delaySeconds(bool fixed) const;

    // Two channels' converters in lock-step (same rates, position and filter,
    // no coefficient fade pending) may run in one pass, so that their
    // recursions overlap; the results equal two separate calls.
    static bool canPair(const CSampleRateConvert_32& a, const CSampleRateConvert_32& b);
    static int processPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA, const float* inB,
                           float* outA, float* outB, int frames);
    static void processFixedPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA, const float* inB,
                                 float* outA, float* outB, int inFrames, int outFrames);

    bool ready = false;  // converts only when set; the owner sets it

private:
    friend struct RateConvertTestAccess;
    bool copies() const { return inRate == outRate || !ready; }
    // Feeds the block into the history and interpolates; `put` takes each sample.
    template <typename Put>
    int convert(const float* in, int frames, Put put);
    // putFour takes four outputs of each channel at once, in two vectors.
    template <typename Put, typename PutFour>
    static int convertPair(CSampleRateConvert_32& a, CSampleRateConvert_32& b, const float* inA, const float* inB,
                           int frames, Put put, PutFour putFour);
    void drainFifo(float* out, int frames);
    void releaseBuffers();

    float inRate = 44100.0f;
    float outRate = 44100.0f;
    double ratio = 1.0;
    double position = 2.0;
    float* historyStore = nullptr;  // history with one guard sample before it
    float* history = nullptr;
    float* ring = nullptr;
    int ringLength = 0;
    int ringRoom = 0;  // floats allocated for the ring
    float* writePos = nullptr;
    float* readPos = nullptr;
    float* ringEnd = nullptr;
    int historyLength = 0;
    int maxOutFrames = 0;
    int prefill = 0;
    CBiQuad_32* filter = nullptr;
};

}  // namespace libFX
