// The audio entry of the VST 3 component.
#include <algorithm>
#include <climits>
#include <cstring>

#include "halyard/AudioThread.h"
#include "halyard/BindingRules.h"
#include "halyard/HostLimits.h"
#include "halyard/vst3/Halyard_VST3.h"
#include "halyard/vst3/HalyardVST3Parameter.h"

namespace Halyard {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// value x scale truncated, held inside the int32 range (a host's NaN gives 0).
int32_t scaledTruncated(float value, float scale) {
    const float v = value * scale;
    // The negated comparison is also true for NaN, which v == v then sorts out as 0. The limits
    // are the float values next to the ends of the int32 range, so the final cast cannot overflow.
    // As an example, 0.5 x 127 = 63.5 gives 63.
    if (!(v > -2147483520.0f)) return v == v ? INT32_MIN : 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    return int32_t(v);
}
}  // namespace

void Halyard_VST3::addControllerEvent(ParamID id, ParamValue value, int32_t sampleOffset) {
    // Controller IDs run channel by channel from kMidiControllerBase, so the quotient is the
    // channel and the remainder the controller within it.
    const int32_t k = int32_t(id - kMidiControllerBase);
    const int32_t ch = k / kMidiControllersPerChannel;
    const int32_t c = k % kMidiControllersPerChannel;
    MidiEventRecord e;
    if (c == 129) {
        // Pitch bend has 14 bits, sent low seven first: 0.5 gives 8191, so data1 is 127 and data2
        // is 63.
        const int32_t v = int32_t(float(value) * 16383.0f);
        e.status = uint8_t(0xE0 | (ch & 15));
        e.data1 = uint8_t(v & 0x7F);
        e.data2 = uint8_t((v >> 7) & 0x7F);
    } else if (c != 128) {
        e.status = uint8_t(0xB0 | (ch & 15));
        e.data1 = uint8_t(c);
        e.data2 = uint8_t(int32_t(value * 127.0));
    }
    e.sampleOffset = sampleOffset;
    e.channel = uint8_t(ch);
    // Past the reserved room an event is dropped rather than allocated for.
    if (m_midiEvents.size() < m_midiEvents.capacity()) m_midiEvents.push_back(e);
}

// Reduces each queue to its last point, so a parameter gets one value and one offset per call.
// Controller IDs become MIDI events that readInputEvents delivers later; other changes wait in the
// plug-in until process applies or schedules them.
void Halyard_VST3::readParameterChanges(IParameterChanges* changes) {
    if (!changes || !m_plugin) return;
    const bool hasControllers =
        m_description.kind == kPluginKindMidiEffect || m_description.kind == kPluginKindInstrument;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        value = finiteNormalized(value);
        if (offset < 0) offset = 0;  // a host offset before the block is due now
        if (hasControllers && id >= kMidiControllerBase && id < kMidiControllerBase + ParamID(kMidiControllerCount)) {
            addControllerEvent(id, value, offset);
            continue;
        }
        // The bypass value is inverted: exactly 0 means active, anything else inactive. There is
        // no continue, so the ID can still match a parameter below.
        if (id == kMasterBypassId) setActive(value == 0.0);
        // The cast gives null both for an unknown ID and for a parameter of another class, so one
        // test covers the two cases.
        auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameter(id));
        if (!p || p->isBeingEdited() || p->isProgramChange()) continue;
        // A value the property already holds is not queued again.
        if (double(p->property()->getNormalizedValue()) == value) continue;
        m_plugin->enqueueParameterChange(p->property(), float(value), offset);
        p->storeNormalized(value);
    }
}

// Appends the host's events behind the controller events already collected by
// readParameterChanges, then hands all of them over in one call. The list is not sorted by offset
// here. Waiting controller events are delivered even when the host passes no event list.
void Halyard_VST3::readInputEvents(IEventList* events) {
    if (events && m_plugin) {
        const int32 count = events->getEventCount();
        for (int32 i = 0; i < count; ++i) {
            Event ev;
            // Fields the host leaves unset then read as zero.
            std::memset(&ev, 0, sizeof ev);
            if (events->getEvent(i, ev) != kResultOk) continue;
            MidiEventRecord e;
            e.sampleOffset = ev.sampleOffset;
            switch (ev.type) {
            case Event::kNoteOnEvent:
                // The status byte holds only the low four bits of the channel, while e.channel
                // keeps eight: channel 17 gives status 0x91 and e.channel 17.
                e.status = uint8_t(0x90 | (ev.noteOn.channel & 15));
                e.data1 = uint8_t(ev.noteOn.pitch);
                // The velocity is kept twice, as seven bits here and in full in e.velocity: 0.8
                // gives 101 here.
                e.data2 = uint8_t(scaledTruncated(ev.noteOn.velocity, 127.0f) & 0x7F);
                e.note = ev.noteOn.pitch;
                e.kind = kMidiNoteOn;
                e.velocity = ev.noteOn.velocity;
                e.channel = uint8_t(ev.noteOn.channel);
                break;
            case Event::kNoteOffEvent:
                e.status = uint8_t(0x80 | (ev.noteOff.channel & 15));
                e.data1 = uint8_t(ev.noteOff.pitch);
                e.note = ev.noteOff.pitch;
                e.kind = kMidiNoteOff;
                e.channel = uint8_t(ev.noteOff.channel);
                break;
            case Event::kDataEvent: {
                // Takes at most four bytes, and none from a null pointer; the rest stay zero. The
                // bytes 0x93, 0x3C, 0x64 give status 0x93, data3 0 and kind 0x90.
                const uint32 n = ev.data.bytes ? std::min<uint32>(ev.data.size, 4) : 0;
                uint8_t bytes[4] = {};
                if (n) std::memcpy(bytes, ev.data.bytes, n);
                e.status = bytes[0];
                e.data1 = bytes[1];
                e.data2 = bytes[2];
                e.data3 = bytes[3];
                e.kind = n ? (bytes[0] & 0xF0) : 0;  // the message type of the status byte
                break;
            }
            // Goes on with the next event of the loop, so other event types never reach the push
            // below.
            default: continue;
            }
            if (m_midiEvents.size() < m_midiEvents.capacity()) m_midiEvents.push_back(e);
        }
    }
    if (!m_midiEvents.empty() && m_plugin) {
        m_plugin->processMidi(m_midiEvents);
        // Clearing keeps the vector's capacity, which is the room that the push tests rely on.
        m_midiEvents.clear();
    }
}

// The order of the steps matters. Parameter changes are read first, because a flush must apply
// them and a normal block schedules them. The channel pointers are then set up, MIDI is delivered
// and the transport is filled in, all before the first piece runs.
tresult Halyard_VST3::process(ProcessData& data) {
    if (!m_plugin) return kResultOk;
    const AudioThreadScope audio;
    CThreadMarks::Scope processing(m_processing);
    readParameterChanges(data.inputParameterChanges);

    // A call without samples or buses is a flush: the changes it carries hold
    // before it returns, and nothing else runs.
    if (data.numSamples <= 0 || (data.numInputs <= 0 && m_description.inputPairs > 0) || data.numOutputs <= 0 ||
        (data.numInputs > 0 && !data.inputs) || !data.outputs) {
        m_plugin->applyParameterChangesNow(&m_hostSetting);
        // A negative sample count is reported as a failure, but only after its parameter changes
        // have been applied.
        return data.numSamples < 0 ? kResultFalse : kResultOk;
    }

    // Missing inputs read the silent scratch channel; discarded outputs go to
    // the other one, so nothing written ever reaches an input.
    float* silent = m_scratch.left;
    float* discard = m_scratch.right;
    float* in[2 * kMaxBuses];
    float* out[2 * kMaxBuses];
    // Every slot starts with a usable pointer, and the loops below replace only the channels the
    // host supplies. Bus b owns slots 2b and 2b + 1, so bus 1 uses 2 and 3.
    for (int32_t i = 0; i < 2 * kMaxBuses; ++i) {
        in[i] = silent;
        out[i] = discard;
    }
    const int32_t numIn = std::min<int32_t>(std::max<int32_t>(data.numInputs, 0), kMaxBuses);
    const int32_t numOut = std::min<int32_t>(data.numOutputs, kMaxBuses);
    for (int32_t b = 0; b < numIn; ++b) {
        const AudioBusBuffers& bus = data.inputs[b];
        if (!bus.channelBuffers32 || bus.numChannels <= 0) continue;
        float* l = bus.channelBuffers32[0] ? bus.channelBuffers32[0] : silent;
        in[2 * b] = l;
        // A mono bus feeds both sides from its own channel.
        in[2 * b + 1] = bus.numChannels >= 2 ? (bus.channelBuffers32[1] ? bus.channelBuffers32[1] : silent) : l;
    }
    for (int32_t b = 0; b < numOut; ++b) {
        const AudioBusBuffers& bus = data.outputs[b];
        if (!bus.channelBuffers32) continue;
        // A mono output bus receives the left channel alone; its right side stays on the discard
        // channel. The same happens to a null channel pointer.
        if (bus.numChannels >= 1 && bus.channelBuffers32[0]) out[2 * b] = bus.channelBuffers32[0];
        if (bus.numChannels >= 2 && bus.channelBuffers32[1]) out[2 * b + 1] = bus.channelBuffers32[1];
    }

    // Covers at least the inputs the plug-in describes, so a missing bus is read as silence: one
    // host bus with two described gives two pairs, the second silent.
    const int32_t inPairs = std::min<int32_t>(std::max<int32_t>(numIn, m_description.inputPairs), kMaxBuses);

    readInputEvents(data.inputEvents);

    TransportInfo t;
    // Stands only when the host sends no process context; the tempo is then 120 and the other
    // position fields keep their defaults.
    double rate = 44100.0;
    if (const Vst::ProcessContext* host = data.processContext) {
        t.samplePosition = double(host->projectTimeSamples);
        t.musicalPosition = host->projectTimeMusic;
        t.barStart = host->barPositionMusic;
        t.tempo = float(host->tempo);
        t.playing = (host->state & Vst::ProcessContext::kPlaying) != 0;
        t.cycleActive = (host->state & Vst::ProcessContext::kCycleActive) != 0;
        t.recording = (host->state & Vst::ProcessContext::kRecording) != 0;
        rate = host->sampleRate;
    } else {
        t.tempo = 120.0f;
    }
    t.transportChanged = true;
    t.automationWriting = true;
    t.automationReading = true;
    t.samplesToNextBeat = samplesToNextBeat(t.tempo, t.musicalPosition, processSetup.sampleRate);
    // Relaxed order is enough for a single value that publishes no other data.
    m_hostTempo.store(t.tempo, std::memory_order_relaxed);

    // Called once with the length of the whole block, before it is split, since the offsets queued
    // above count from the block's start. The changes are cleared only after the last piece.
    m_plugin->scheduleParameterChanges(t, data.numSamples);
    // A block longer than the largest piece (longer than the host announced)
    // runs in pieces; the host's channels move on, the silent and discard
    // channels stay.
    const int32_t piece = std::max(std::min(pieceFrames(), m_scratch.frames), int32_t(1));
    float* pieceIn[2 * kMaxBuses];
    float* pieceOut[2 * kMaxBuses];
    // With pieces of 512, a block of 1000 samples runs as 512 and 488. The piece length is at
    // least 1, because a step of 0 would never end this loop.
    for (int32_t done = 0; done < data.numSamples; done += piece) {
        const int32_t frames = std::min(piece, data.numSamples - done);
        for (int32_t i = 0; i < 2 * kMaxBuses; ++i) {
            // The scratch channels are reused from their start by each piece; adding done could
            // run past their end in a long block.
            pieceIn[i] = in[i] == silent ? silent : in[i] + done;
            pieceOut[i] = out[i] == discard ? discard : out[i] + done;
        }
        processPiece(pieceIn, inPairs, pieceOut, numOut, frames, t, rate);
    }
    m_plugin->clearParameterChanges();
    return kResultOk;
}

void Halyard_VST3::processPiece(float* const* in, int32_t inPairs, float* const* out, int32_t outPairs, int32_t frames,
                                TransportInfo& transport, double sampleRate) {
    ProcessContext context(in, inPairs, out, outPairs, frames);
    context.transport = transport;
    SubBlockOptions options;
    options.wholeBelowTwoSlices = true;
    options.hostSetting = &m_hostSetting;
    runSubBlocks(*m_plugin, context, sampleRate, options);
    // Passes the transport state left by the sub-blocks back to process, so the next piece
    // continues from it and does not start again at the block's first position.
    transport = context.transport;
}

}  // namespace Halyard
