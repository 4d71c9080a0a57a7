// Runs an engine at a fixed processing rate: converts the host's channels into
// an internal buffer and the engine's output back to the host's block length.
#pragma once
#include "dsp/SampleRateConvert.h"
#include "dsp/CNChannelBuffer.h"

class CSampleRateConvertBank {
public:
    // A count of 0 or less gives 2 channels.
    explicit CSampleRateConvertBank(int channelCount);
    // Made and configured at once: configure(inputHz, outputHz, maxFrames)
    // without the default buffer the plain constructor makes first. Without
    // zeroedBuffer the buffer's channels are not cleared when made, for an
    // engine that writes every frame of them it reads (convertOut reads the
    // lastOutputFrames frames that follow a convertIn).
    CSampleRateConvertBank(int channelCount, float inputHz, float outputHz, int maxFrames, bool zeroedBuffer = true);
    ~CSampleRateConvertBank();
    CSampleRateConvertBank(const CSampleRateConvertBank&) = delete;
    CSampleRateConvertBank& operator=(const CSampleRateConvertBank&) = delete;

    // Converts into buffer channels 0 .. channels - 1; returns the frames written
    // per channel, or -1 when the bank cannot hold the block (its buffer could
    // not be made, or frames is above maxInputFrames): nothing is converted,
    // the buffer must not be read, and the next convertOut gives silence.
    int convertIn(const float* const* inputs, int frames);
    // Converts buffer channels channels .. 2 * channels - 1 back, writing
    // lastInputFrames frames into each output.
    void convertOut(float* const* outputs);
    // Silences the buffer, histories, FIFOs and filter states; positions and
    // filter coefficients stay.
    void reset();
    // Rates of 1 Hz or less (and non-finite ones) are not stored, but the
    // converters still restart.
    void setInputRate(float hz);
    void setOutputRate(float hz);
    // 0 or less is ignored.
    void setMaxBlockSize(int frames);
    // The three above in that order, preparing once at the end. With
    // heldOnlyZeros (nothing has run through the bank since it was last
    // prepared or reset) buffers whose size stays are kept, zeros as they are.
    void configure(float inputHz, float outputHz, int maxFrames, bool heldOnlyZeros = false);
    // How late convertOut's output is against convertIn's input, in samples
    // of the input rate, when the engine between them adds nothing.
    double getDelay() const;

    int channels;
    // Channels 0 .. channels - 1: the engine's input; the rest: its output.
    // Every channel holds max(maxInputFrames, maxOutputFrames) frames.
    Halyard::CNChannelBuffer buffer;
    float inputRate = 44100.0f;
    float outputRate = 44100.0f;
    int lastInputFrames = 512;
    int lastOutputFrames = 512;
    int maxInputFrames = 1024;
    int maxOutputFrames = 1024;
    libFX::CSampleRateConvert_32* inConverters;
    libFX::CSampleRateConvert_32* outConverters;

private:
    void storeInputRate(float hz);
    void storeOutputRate(float hz);
    void prepare(bool heldOnlyZeros = false);
    bool sized() const;

    bool m_refused = false;  // the last convertIn could not hold its block
    bool m_zeroedBuffer = true;
};
