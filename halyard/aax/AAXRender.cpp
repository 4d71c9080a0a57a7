/*
 * Runs the plug-in object over a batch of AAX algorithm contexts. The three entry points walk the
 * host's array of context pointers and share one routine, which differs between them only in how
 * host channels map to stereo pairs. That routine turns host MIDI into plug-in events, reads the
 * transport, builds the channel pairs and then runs the plug-in in sub-blocks. The wrapper found
 * through the context supplies the plug-in object, the reserved MIDI buffer and the scratch right
 * sides. Its render mark stays set meanwhile, so latency and value reports raised during rendering
 * are deferred.
 */
#include <algorithm>
#include <vector>

#include "halyard/AudioThread.h"
#include "halyard/BindingRules.h"
#include "halyard/ProcessContext.h"
#include "halyard/aax/AAXAlgorithm.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"

namespace {

// Stereo uses two host channels per pair. MonoToStereo feeds one input channel to both sides but
// writes two outputs. Mono reads the same way and hands back only the left side.
enum class Stems { Stereo, MonoToStereo, Mono };

struct MonoOutputs {
    Halyard_AAX_Wrapper* wrapper;
    int32_t pairs;
};

void renderInstance(AAXAlgorithmContext& c, Stems stems) {
    Halyard_AAX_Wrapper* w = c.wrapper ? *c.wrapper : nullptr;
    if (!w) return;
    const Halyard::AudioThreadScope audio;
    CThreadMarks::Scope rendering(w->renderThreads());
    AAX_ITransport* transport = c.transport ? c.transport->GetTransport() : nullptr;
    const int32_t frames = c.frames ? *c.frames : 0;

    // Nothing is allocated here: the events fill the room reserved for them.
    std::vector<Halyard::MidiEventRecord>& midi = w->midiEvents();
    midi.clear();
    if (w->hasMidiInput() && c.midiIn) {
        if (const AAX_CMidiStream* stream = c.midiIn->GetNodeBuffer()) {
            // Packets beyond the reserved capacity are dropped, since a push_back past it would
            // reallocate.
            for (uint32_t i = 0; stream->mBuffer && i < stream->mBufferSize && midi.size() < midi.capacity(); ++i) {
                const AAX_CMidiPacket& packet = stream->mBuffer[i];
                Halyard::MidiEventRecord record;
                record.sampleOffset = int32_t(packet.mTimestamp);
                record.status = packet.mData[0];
                record.data1 = packet.mData[1];
                record.data2 = packet.mData[2];
                record.data3 = packet.mData[3];
                midi.push_back(record);
            }
        }
    }
    Halyard::HalyardOS* plugin = w->getPlugin();
    if (!plugin) return;
    if (!midi.empty()) plugin->processMidi(midi);

    // These values stand when there is no transport; 10 BPM matches the fallback in the wrapper's
    // getTempo.
    double tempo = 10.0;
    int32_t numerator = 4, denominator = 4;
    bool playing = false;
    int64_t location = 0;
    if (transport) {
        transport->GetCurrentTempo(&tempo);
        transport->GetCurrentMeter(&numerator, &denominator);
        transport->IsTransportPlaying(&playing);
        transport->GetCurrentNativeSampleLocation(&location);
    }
    const double position = location > 0 ? double(location) : 0.0;

    // Inputs are held to one pair fewer than the arrays have room for, because the sidechain may
    // be added at index n.
    const int32_t n = std::clamp(plugin->getInputPairs(), 0, Halyard::kMaxBuses - 1);
    const int32_t m = std::clamp(plugin->getOutputPairs(), 0, Halyard::kMaxBuses);
    float* const* in = c.inputs;
    float* const* out = c.outputs;
    float* inPairs[2 * Halyard::kMaxBuses] = {};
    float* outPairs[2 * Halyard::kMaxBuses] = {};
    int32_t inputCount = n;
    if (in) {
        for (int32_t k = 0; k < n; ++k) {
            inPairs[2 * k] = stems == Stems::Stereo ? in[2 * k] : in[k];
            inPairs[2 * k + 1] = stems == Stems::Stereo ? in[2 * k + 1] : in[k];
        }
        // Index 0 counts as no sidechain. The single sidechain channel feeds both sides of an
        // extra pair behind the main inputs: with n = 1 it fills slots 2 and 3, and inputCount
        // becomes 2.
        const int32_t sc = c.sidechainIndex ? *c.sidechainIndex : 0;
        if (w->getDescription().sidechainInput && sc != 0) {
            inPairs[2 * n] = inPairs[2 * n + 1] = in[sc];
            inputCount = n + 1;
        }
    }
    const bool mono = stems == Stems::Mono;
    const int32_t scratchPairs = mono ? std::min(m, w->monoScratchPairs()) : 0;
    if (out) {
        for (int32_t k = 0; k < m; ++k) {
            outPairs[2 * k] = mono ? out[k] : out[2 * k];
            // The mono output's right side is private, so the in-place gain and
            // the limiter act once on the one channel the host receives.
            outPairs[2 * k + 1] = mono ? (k < scratchPairs ? w->monoScratch(k) : nullptr) : out[2 * k + 1];
        }
    }
    // In mono each output pair needs its own scratch block, so a shortage skips the render instead
    // of passing on a null right side. The MIDI events have already been delivered by then.
    if (!in || !out || (mono && scratchPairs < m)) return;

    Halyard::ProcessContext context(inPairs, inputCount, outPairs, m, frames);
    const double rate = c.sampleRate ? double(*c.sampleRate) : 0.0;
    Halyard::TransportInfo& t = context.transport;
    // At 120 BPM and 48000 Hz a beat lasts 60 / 120 * 48000 = 24000 samples, so location 96000
    // gives musical position 4.
    const double samplesPerBeat = (60.0 / tempo) * rate;
    // A zero tempo makes the beat length infinite and a zero rate makes it 0; both fail this test,
    // which keeps the division below from giving infinity or NaN.
    const bool timed = samplesPerBeat > 0.0 && samplesPerBeat < 1e300;
    t.samplePosition = position;
    t.musicalPosition = timed ? position / samplesPerBeat : 0.0;
    t.barStart = timed ? 0.0 / samplesPerBeat : 0.0;
    t.tempo = static_cast<float>(tempo);
    t.timeSignatureNumerator = numerator;
    t.timeSignatureDenominator = denominator;
    t.playing = playing;
    t.samplesToNextBeat = Halyard::samplesToNextBeat(t.tempo, t.musicalPosition, rate);

    Halyard::SubBlockOptions options;
    // A sub-block must fit the scratch room that EffectInit sets aside per pair, which is this
    // same block size.
    options.maxFrames = kAAXBlockSize;
    // Has to live until runSubBlocks returns, because options.user points at it.
    MonoOutputs monoOutputs{w, m};
    if (mono) {
        // Each sub-block writes the private right sides from their start.
        options.afterSubBlock = [](Halyard::ProcessContext& context, void* user) {
            const auto* o = static_cast<const MonoOutputs*>(user);
            for (int32_t k = 0; k < o->pairs; ++k) context.outputs[k].right = o->wrapper->monoScratch(k);
        };
        options.user = &monoOutputs;
    }
    Halyard::runSubBlocks(*plugin, context, rate, options);
}

void renderBatch(void* const begin[], const void* end, Stems stems) {
    for (void* const* p = begin; p && static_cast<const void*>(p) < end; ++p)
        if (*p) renderInstance(*static_cast<AAXAlgorithmContext*>(*p), stems);
}

}  // namespace

void processStereo(void* const begin[], const void* end) { renderBatch(begin, end, Stems::Stereo); }
void processMonoToStereo(void* const begin[], const void* end) { renderBatch(begin, end, Stems::MonoToStereo); }
void processMono(void* const begin[], const void* end) { renderBatch(begin, end, Stems::Mono); }
