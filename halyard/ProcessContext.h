// One audio block as the bindings hand it to the plug-in object: up to 24
// stereo input and output buses, the frame count and the host's transport.
#pragma once
#include <cstdint>

namespace Halyard {

// One stereo bus: two channel pointers, a length and an ownership state.
class StereoBuffer {
public:
    enum : int32_t { kEmpty = -1, kBorrowed = 0, kOwned = 1 };

    StereoBuffer() = default;
    // A borrowing bus over the given channels.
    StereoBuffer(float* l, float* r, int32_t n) { borrow(l, r, n); }
    ~StereoBuffer() { release(); }
    StereoBuffer(const StereoBuffer&) = delete;
    StereoBuffer& operator=(const StereoBuffer&) = delete;

    void borrow(float* l, float* r, int32_t n);
    // Two new zeroed channels of n samples (null below 1 sample).
    void allocate(int32_t n);
    void release();
    // Zeroes the first n samples of both channels; 0 means the whole length.
    void clear(int32_t n);
    // Moves a borrowing bus n samples on; owned and empty buses stay.
    void advance(int32_t n);
    bool isChannelSilent(int32_t channel, int32_t n) const;
    bool isSilent(int32_t n) const;

    float* left = nullptr;
    float* right = nullptr;
    int32_t frames = 0;
    int32_t bytes = 0;
    int32_t ownership = kEmpty;
};

constexpr int32_t kMaxBuses = 24;

// The transport block of a context, from the sample position on; effects
// receive a pointer to it as their time information.
struct TransportInfo {
    double samplePosition = 0.0;
    double musicalPosition = 0.0;  // quarter notes
    double barStart = 0.0;         // quarter notes
    float tempo = 0.0f;            // BPM
    int32_t samplesToNextBeat = 0;
    bool transportChanged = false;
    bool playing = false;
    bool cycleActive = false;
    bool recording = false;
    bool automationWriting = false;
    bool automationReading = false;
    int32_t timeSignatureNumerator = 0;
    int32_t timeSignatureDenominator = 0;
};

class ProcessContext {
public:
    ProcessContext() = default;
    // Buses borrow channels 2i and 2i + 1 of the tables; pair counts are kept
    // as given, but at most 24 buses are ever filled or moved.
    ProcessContext(float* const* inputChannels, int32_t inputPairs, float* const* outputChannels, int32_t outputPairs,
                   int32_t frames);
    ProcessContext(const ProcessContext&) = delete;
    ProcessContext& operator=(const ProcessContext&) = delete;

    void advanceInputs(int32_t n);
    void advanceOutputs(int32_t n);
    // Pair counts limited to the buses that exist.
    int32_t validInputs() const;
    int32_t validOutputs() const;

    StereoBuffer inputs[kMaxBuses];
    StereoBuffer outputs[kMaxBuses];
    int32_t inputPairs = 0;
    int32_t outputPairs = 0;
    int32_t frames = 0;
    TransportInfo transport;
};

// Samples from a position in quarter notes to the next beat; a position on a
// beat gives a whole beat. The tempo is held at 10 BPM or above.
int32_t samplesToNextBeat(float tempo, double musicalPosition, double sampleRate);
// Samples from a sample position to the next boundary of a note value
// (0 whole, 1 half, 2 quarter, 3 eighth, 4 sixteenth, 5 thirty-second).
int32_t samplesToNextNote(double samplePosition, double tempo, double sampleRate, int32_t noteType);

}  // namespace Halyard
