/*
 * Runs a block of audio at a second sample rate: the channels are converted in, the caller works
 * on them there, and they are converted back to the block's original length. One buffer carries
 * both directions, converted input in its first half and the audio to convert back in its second.
 * convertIn comes first and records the frame counts and any refusal that convertOut then relies
 * on. Rate and block-size changes all end in prepare, which sizes the buffer and readies both sets
 * of converters.
 */
#include "dsp/SampleRateConvertBank.h"

#include <algorithm>
#include <cmath>

#include "CORE/CoreSampleVector.h"
#include "CORE/CoreTrace.h"

namespace {
// Largest channel or converter FIFO length the bank prepares; larger plans
// leave it unsized.
constexpr double kMaxFrames = 1 << 24;

// NaN fails the comparison and infinity the finite test, so neither can reach the divisions by a
// rate.
inline bool usableRate(float hz) { return hz > 1.0f && std::isfinite(hz); }

Core::TraceCounter g_blocksRefused("rate converter refused a block (no buffer, or above its maximum block)");
}  // namespace

// A count of zero or less becomes 2. The converters start at equal rates and not ready, so they
// copy until prepare has set them up.
CSampleRateConvertBank::CSampleRateConvertBank(int channelCount)
    : channels(channelCount > 0 ? channelCount : 2),
      inConverters(new libFX::CSampleRateConvert_32[static_cast<size_t>(channels)]),
      outConverters(new libFX::CSampleRateConvert_32[static_cast<size_t>(channels)]) {
    buffer.resize(1024, 2u * static_cast<unsigned>(channels));
}

CSampleRateConvertBank::CSampleRateConvertBank(int channelCount, float inputHz, float outputHz, int maxFrames,
                                               bool zeroedBuffer)
    : channels(channelCount > 0 ? channelCount : 2),
      inConverters(new libFX::CSampleRateConvert_32[static_cast<size_t>(channels)]),
      outConverters(new libFX::CSampleRateConvert_32[static_cast<size_t>(channels)]),
      m_zeroedBuffer(zeroedBuffer) {
    // Nothing has run through fresh converters.
    configure(inputHz, outputHz, maxFrames, true);
}

CSampleRateConvertBank::~CSampleRateConvertBank() {
    delete[] inConverters;
    delete[] outConverters;
}

// Both halves must be present, and each channel must hold the longer of the two block lengths,
// since either direction may be the longer one.
bool CSampleRateConvertBank::sized() const {
    return buffer.channels && buffer.channelCount >= 2u * static_cast<unsigned>(channels) &&
           buffer.frames >= std::max(maxInputFrames, maxOutputFrames);
}

int CSampleRateConvertBank::convertIn(const float* const* inputs, int frames) {
    // Stored before the refusal test because convertOut needs this length to write silence for a
    // refused block.
    lastInputFrames = std::max(frames, 0);
    lastOutputFrames = lastInputFrames;
    m_refused = !sized() || frames > maxInputFrames;
    if (m_refused) {
        g_blocksRefused.raise();
        lastOutputFrames = 0;
        // Negative marks a refusal, as 0 is a valid count for an empty block.
        return -1;
    }
    if (channels == 2) {
        lastOutputFrames = libFX::CSampleRateConvert_32::processPair(
            inConverters[0], inConverters[1], inputs[0], inputs[1], buffer.channels[0], buffer.channels[1], frames);
        return lastOutputFrames;
    }
    // The count kept is the last channel's. It holds for all, because the converters share rates
    // and block sizes and so step their positions alike.
    for (int c = 0; c < channels; ++c)
        lastOutputFrames = inConverters[c].process(inputs[c], buffer.channels[c], frames);
    return lastOutputFrames;
}

// Expects lastOutputFrames samples in the second half of the buffer and writes exactly
// lastInputFrames to each output. The per-block count from convertIn can vary, and the output FIFO
// absorbs the difference.
void CSampleRateConvertBank::convertOut(float* const* outputs) {
    if (m_refused || !sized()) {
        for (int c = 0; c < channels; ++c) clearFloats(outputs[c], lastInputFrames);
        return;
    }
    if (channels == 2) {
        libFX::CSampleRateConvert_32::processFixedPair(outConverters[0], outConverters[1], buffer.channels[2],
                                                       buffer.channels[3], outputs[0], outputs[1], lastOutputFrames,
                                                       lastInputFrames);
        return;
    }
    for (int c = 0; c < channels; ++c)
        outConverters[c].processFixed(buffer.channels[channels + c], outputs[c], lastOutputFrames, lastInputFrames);
}

void CSampleRateConvertBank::reset() {
    buffer.clear();
    // The anti-alias filters' states too: their recursion would keep a non-finite
    // sample circulating for good. Positions and coefficients stay.
    for (int c = 0; c < channels; ++c) {
        // Besides the filter states, this puts each output FIFO back to its zero prefill, so the
        // delay is unchanged.
        inConverters[c].reset();
        outConverters[c].reset();
    }
}

// An unusable rate keeps the previous one. Either way the converter setters clear `ready` and
// restart the positions, so prepare must follow before anything converts again.
void CSampleRateConvertBank::storeInputRate(float hz) {
    if (usableRate(hz)) inputRate = hz;
    for (int c = 0; c < channels; ++c) {
        inConverters[c].setInputRate(inputRate);
        outConverters[c].setOutputRate(inputRate);
    }
}

void CSampleRateConvertBank::storeOutputRate(float hz) {
    if (usableRate(hz)) outputRate = hz;
    for (int c = 0; c < channels; ++c) {
        inConverters[c].setOutputRate(outputRate);
        outConverters[c].setInputRate(outputRate);
    }
}

void CSampleRateConvertBank::setInputRate(float hz) {
    storeInputRate(hz);
    prepare();
}

void CSampleRateConvertBank::setOutputRate(float hz) {
    storeOutputRate(hz);
    prepare();
}

void CSampleRateConvertBank::setMaxBlockSize(int frames) {
    if (frames <= 0) return;
    maxInputFrames = frames;
    prepare();
}

// Stores both rates before the single prepare, so no buffers are made for a mix of old and new
// rates. heldOnlyZeros is the caller's word that the existing buffers contain nothing but zeros
// and may be kept.
void CSampleRateConvertBank::configure(float inputHz, float outputHz, int maxFrames, bool heldOnlyZeros) {
    storeInputRate(inputHz);
    storeOutputRate(outputHz);
    if (maxFrames > 0) maxInputFrames = maxFrames;
    prepare(heldOnlyZeros);
}

// In samples at the input rate. From 48000 to 96000 Hz, the way in adds 2, and the way back adds 1
// for the reader, 5 for the FIFO prefill and half the filter's peak position.
double CSampleRateConvertBank::getDelay() const {
    return (inConverters[0].delaySeconds(false) + outConverters[0].delaySeconds(true)) * double(inputRate);
}

// The 32 extra frames leave room for blocks that yield more than the plain quotient. For 512
// frames from 48000 to 44100 Hz, 470.4 + 32 truncates to 502; the FIFO lengths are 512 and 522, so
// needed is 522.
void CSampleRateConvertBank::prepare(bool heldOnlyZeros) {
    const float quotient = outputRate / inputRate;
    const double planned = std::trunc(maxInputFrames * static_cast<double>(quotient) + 32.0);
    // The longest channel or converter FIFO; each FIFO grows with the rate it writes at.
    double needed = std::max(planned, double(maxInputFrames));
    // Tested first so that planned is known to fit an int before the cast.
    if (needed <= kMaxFrames)
        needed = std::max({needed, libFX::CSampleRateConvert_32::fifoFrames(outputRate, static_cast<int>(planned)),
                           libFX::CSampleRateConvert_32::fifoFrames(inputRate, maxInputFrames)});
    // Written as a negation so that a NaN is refused as well.
    if (!(needed <= kMaxFrames)) {
        // Too large to hold: no buffer, converters stay unprepared.
        Core::trace("rate converter plan refused", "%d frames from %g Hz to %g Hz need %.0f frames, above %.0f",
                    maxInputFrames, double(inputRate), double(outputRate), needed, kMaxFrames);
        buffer.release();
        return;
    }
    maxOutputFrames = static_cast<int>(planned);
    // Long enough also for the pass-through copy of a converter left unprepared.
    const int length = std::max(maxInputFrames, maxOutputFrames);
    // Fresh channels come zeroed unless the bank is made without; its engine then writes every frame it reads.
    const bool keep = heldOnlyZeros && buffer.channels && buffer.frames == length &&
                      buffer.channelCount == 2u * static_cast<unsigned>(channels);
    if (!keep) buffer.resize(static_cast<unsigned>(length), 2u * static_cast<unsigned>(channels), m_zeroedBuffer);
    if (!sized()) {
        Core::trace("allocation failed", "rate converter buffer of %d channels of %d frames", 2 * channels, length);
        return;
    }
    bool ready = true;
    for (int c = 0; c < channels; ++c) {
        // The input side converts through process alone: it needs no FIFO.
        inConverters[c].ready = inConverters[c].setupBuffers(maxInputFrames, maxOutputFrames, heldOnlyZeros, false);
        // Sizes are swapped against the input side, and the FIFO is made because convertOut uses
        // processFixed. setupBuffers clears `ready` itself, so it is set here from the result.
        outConverters[c].ready = outConverters[c].setupBuffers(maxOutputFrames, maxInputFrames, heldOnlyZeros);
        ready = ready && inConverters[c].ready && outConverters[c].ready;
    }
    if (!ready)
        Core::trace("allocation failed", "rate converter filters for %d to %d frames; they copy instead",
                    maxInputFrames, maxOutputFrames);
}
