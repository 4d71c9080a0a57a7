/*
 * Supplies neutral defaults for a derived effect to override, forwards edits, latency and bus
 * changes to the callback if there is one, decodes MIDI records and runs the queue of host
 * parameter changes. A change goes from enqueueParameterChange to scheduleParameterChanges, which
 * settles its offset in the block, and then to applyDueParameterChanges, which cuts the block into
 * sub-blocks. An applied entry stays in m_changes with a null parameter until it is cleared. The
 * queue takes no lock, while the quantise index is one atomic shared by all instances in the
 * process.
 */
#include "halyard/HalyardOS.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace Halyard {

namespace {

// Process-wide note value of the quantised changes; -1 is off.
std::atomic<int32_t> g_quantizeIndex{-1};

// Note types of samplesToNextNote by quantise index.
int32_t noteTypeOfQuantizeIndex(int32_t index) {
    static const int32_t kTypes[] = {5, 4, 3, 0};
    return index >= 0 && index <= 3 ? kTypes[index] : 2;
}

}  // namespace

HalyardOS::HalyardOS(HalyardCallback* callback) : m_callback(callback) {}

HalyardOS::~HalyardOS() {
    delete m_editor;
    m_editor = nullptr;
}

void HalyardOS::parameterChanged(IPluginParameter*) {}
void HalyardOS::setProgramName(const char*) {}

int32_t HalyardOS::getProgramName(char* text) {
    if (text) text[0] = '\0';
    return 0;
}

bool HalyardOS::getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
ParameterProperty* HalyardOS::findParameterByName(const char*) { return nullptr; }
ParameterProperty* HalyardOS::getParameter(int32_t) { return nullptr; }
ParameterProperty* HalyardOS::findParameterById(int32_t) { return nullptr; }
ParameterProperty* HalyardOS::getHostParameter(int32_t hostIndex) { return getParameter(hostIndex); }

std::string HalyardOS::getHostParameterIdentity(int32_t hostIndex) {
    ParameterProperty* p = hostIndex >= 0 ? getHostParameter(hostIndex) : nullptr;
    if (!p) return {};
    if (*p->getId()) return p->getId();
    const std::string shortName = p->getShortName();
    // An empty short name counts as taken and leads straight to the numbered name: host index 4
    // gives "Parameter5". The scan may meet the parameter itself, but its empty ID cannot equal a
    // non-empty short name.
    bool taken = shortName.empty();
    for (int32_t i = 0; i < getHostParameterCount() && !taken; ++i)
        if (ParameterProperty* other = getHostParameter(i)) taken = shortName == other->getId();
    return taken ? "Parameter" + std::to_string(hostIndex + 1) : shortName;
}

// Matches on parameterCode, not on the pointer, so another object with the same code is found too;
// the first match wins.
int32_t HalyardOS::getHostParameterIndex(ParameterProperty* parameter) {
    if (!parameter) return -1;
    const int32_t count = getHostParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        ParameterProperty* p = getHostParameter(i);
        if (p && p->parameterCode == parameter->parameterCode) return i;
    }
    return -1;
}

int32_t HalyardOS::getParameterCount() { return 0; }
int32_t HalyardOS::getHostParameterCount() { return getParameterCount(); }
void HalyardOS::process(ProcessContext*) {}
void HalyardOS::setSampleRate(float rate) { m_sampleRate = rate; }
float HalyardOS::getSampleRate() { return m_sampleRate; }
void HalyardOS::setBlockSize(int32_t frames) { m_blockSize = frames; }
int32_t HalyardOS::getBlockSize() { return m_blockSize; }
void HalyardOS::onMidiEvent(MidiEventRecord*) {}

void HalyardOS::processMidi(std::vector<MidiEventRecord>& events) {
    const size_t n = events.size();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        MidiEventRecord& e = events[i];
        // Read before the switch, because a note-on of velocity 0 has its status replaced by a
        // bare 0x80 without channel bits.
        e.channel = e.status & 0x0F;
        const int32_t d1 = e.data1 & 0x7F;
        const int32_t d2 = e.data2 & 0x7F;
        bool moveForward = false;
        switch (e.status & 0xF0) {
        case 0x90:
            e.note = d1;
            e.kind = kMidiNoteOn;
            e.velocity = static_cast<float>(d2 / 127.0);
            if (e.velocity == 0.0f) {
                e.kind = kMidiNoteOff;
                e.status = 0x80;
            }
            break;
        case 0x80:
            e.note = d1;
            e.kind = kMidiNoteOff;
            e.velocity = static_cast<float>(d2 / 127.0);
            break;
        case 0xE0: {
            e.kind = kMidiPitchBend;
            // Joins the two 7-bit halves into 0 to 16383 and centres them: d2 = 64, d1 = 0 gives
            // 0, and d2 = 0, d1 = 0 gives -8192, which becomes -1. One step either side of the
            // centre reads as the centre.
            float v = static_cast<float>((d2 * 128 + d1) - 8192);
            if (v > -2.0f && v < 2.0f) v = 0.0f;
            e.value = v > 0.0f ? v / 8152.0f : v / 8192.0f;
            break;
        }
        case 0xB0:
            e.kind = kMidiController;
            e.controller = d1;
            e.value = static_cast<float>(d2 / 127.0);
            if (d1 == 123) {
                e.kind = kMidiAllNotesOff;
                moveForward = true;
            } else if (d1 == 120) {
                e.kind = kMidiAllSoundOff;
            }
            break;
        default:
            // Here the binding's preset kind and velocity decide, under the same velocity 0 and
            // controller 123 and 120 rules; note and controller are left as the binding set them.
            if (e.kind == kMidiNoteOn) {
                if (e.velocity == 0.0f) {
                    e.kind = kMidiNoteOff;
                    e.status = 0x80;
                }
            } else if (e.kind == kMidiController) {
                if (d1 == 123) {
                    e.kind = kMidiAllNotesOff;
                    moveForward = true;
                } else if (d1 == 120) {
                    e.kind = kMidiAllSoundOff;
                }
            } else if (e.kind == kMidiAllNotesOff) {
                moveForward = true;
            }
            break;
        }
        // With note-on A, note-on B and then all-notes-off at one offset, the order becomes
        // all-notes-off, A, B, so both notes arrive after it. All-sound-off keeps its place.
        if (moveForward) {
            // Swapping with each earlier event of the same offset in turn puts
            // this one first and shifts those events on, keeping their order.
            for (size_t j = 0; j < i; ++j)
                if (events[j].sampleOffset == events[i].sampleOffset) std::swap(events[i], events[j]);
        }
    }
    // Delivery waits for the whole list, because a later all-notes-off may still move ahead. The
    // pointer refers into the vector, so an override must not resize events.
    for (size_t i = 0; i < n; ++i) onMidiEvent(&events[i]);
}

int32_t HalyardOS::getChunk(const void**) { return 0; }
bool HalyardOS::setChunk(const void*, int32_t) { return false; }
int32_t HalyardOS::getBankChunk(const void** data) { return getChunk(data); }
bool HalyardOS::setBankChunk(const void* data, int32_t size) { return setChunk(data, size); }
void HalyardOS::setProgram(int32_t program) { m_program = program; }
int32_t HalyardOS::getProgram() { return m_program; }

bool HalyardOS::setLatency(int32_t samples) {
    m_latency = samples;
    return m_callback ? m_callback->setLatency(samples) : false;
}

int32_t HalyardOS::getLatency() { return m_latency; }
int32_t HalyardOS::reserved0() { return 0; }
void HalyardOS::resume() {}
void HalyardOS::suspend() {}

void HalyardOS::reset() {
    suspend();
    resume();
}

// True means only that the parameter is one the host knows, not that the callback accepted the
// edit; the overload by index returns the callback's own answer.
bool HalyardOS::beginEdit(ParameterProperty* parameter) {
    if (!parameter || !parameter->getHostFlag()) return false;
    if (m_callback) m_callback->beginEdit(getHostParameterIndex(parameter));
    return true;
}

bool HalyardOS::beginEdit(int32_t hostIndex) { return m_callback ? m_callback->beginEdit(hostIndex) : false; }

bool HalyardOS::endEdit(ParameterProperty* parameter) {
    if (!parameter || !parameter->getHostFlag()) return false;
    if (m_callback) m_callback->endEdit(getHostParameterIndex(parameter));
    return true;
}

bool HalyardOS::endEdit(int32_t hostIndex) { return m_callback ? m_callback->endEdit(hostIndex) : false; }

bool HalyardOS::performEdit(ParameterProperty* parameter) {
    if (!parameter || !parameter->getHostFlag()) return false;
    if (m_callback) m_callback->performEdit(getHostParameterIndex(parameter), parameter->getNormalizedValue());
    return true;
}

void HalyardOS::performEdit(int32_t hostIndex, float normalized) {
    if (m_callback) m_callback->performEdit(hostIndex, normalized);
}

void HalyardOS::reserved1() {}
void HalyardOS::reserved2() {}

// The flag is stored first, so a suspend or resume override that asks isBypassed sees the new
// state. Setting the same state again still runs suspend or resume.
void HalyardOS::setBypass(bool on) {
    m_bypass.store(on, std::memory_order_relaxed);
    if (on)
        suspend();
    else
        resume();
}

bool HalyardOS::isBypassed() { return m_bypass.load(std::memory_order_relaxed); }

void HalyardOS::setInputPairs(int32_t pairs) {
    m_inputPairs = pairs;
    if (m_callback) m_callback->setInputPairs(pairs);
}

void HalyardOS::setOutputPairs(int32_t pairs) {
    m_outputPairs = pairs;
    if (m_callback) m_callback->setOutputPairs(pairs);
}

int32_t HalyardOS::getInputPairs() { return m_inputPairs; }
int32_t HalyardOS::getOutputPairs() { return m_outputPairs; }

void HalyardOS::hostIdle() {
    if (m_callback) m_callback->hostIdle();
}

float HalyardOS::getHostTempo() { return m_callback ? m_callback->getTempo() : 10.0f; }
int32_t HalyardOS::getSubBlockSize() { return -1; }

const char* HalyardOS::getHostFormatName() {
    static const char* const kNames[] = {"-", "VST2", "VST3", "RTAS", "AU", "AAX", "Halyard"};
    if (!m_callback) return "NO_CALLBACK";
    const int32_t index = m_callback->getHostFormat();
    return index >= 0 && index <= 6 ? kNames[index] : "";
}

bool HalyardOS::applyScheduledParameter(int32_t, float, ParameterProperty*) { return false; }
void HalyardOS::setQuantizeIndex(int32_t index) { g_quantizeIndex.store(index, std::memory_order_relaxed); }
int32_t HalyardOS::getQuantizeIndex() { return g_quantizeIndex.load(std::memory_order_relaxed); }

namespace {
// Offsets are worked out in 64 bits so that hosts' extreme values cannot wrap.
int32_t clampedOffset(int64_t offset) {
    return static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
}
}  // namespace

bool HalyardOS::enqueueParameterChange(ParameterProperty* parameter, float normalized, int32_t offset) {
    const bool quantized = getQuantizeIndex() != -1;
    if (!parameter) return quantized;
    const float target = static_cast<float>(parameter->normalizedToPlain(normalized));
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        // Applied entries hold a null parameter and cannot match, so a parameter changed again
        // after that gets a new entry.
        if (it->parameter == parameter) {
            it->offset = offset;
            it->target = target;
            return quantized;
        }
    }
    if (m_changes.size() == m_changes.capacity())
        m_changes.reserve(std::max(m_changes.size() + 1, m_changes.capacity() + m_changes.capacity() / 2));
    m_changes.push_back({offset, target, normalized, parameter});
    return quantized;
}

void HalyardOS::scheduleParameterChanges(const TransportInfo& transport, int32_t frames) {
    const int32_t index = getQuantizeIndex();
    // Without quantisation each change keeps its own offset, held to the last frame: in a block of
    // 256, 300 becomes 255 and 40 stays. Negative offsets remain and count as due.
    if (index == -1) {
        for (QueuedParameterChange& c : m_changes)
            c.offset = clampedOffset(std::min<int64_t>(c.offset, int64_t(frames) - 1));
        return;
    }
    if (m_changes.empty()) return;
    int32_t d =
        samplesToNextNote(transport.samplePosition, transport.tempo, m_sampleRate, noteTypeOfQuantizeIndex(index));
    if (d > frames || !transport.playing) d = 0;
    // Under quantisation the whole queue shares one offset: d = 100 in a playing block of 256 puts
    // every change at frame 100. A stopped transport gives 0, the start of the block.
    for (QueuedParameterChange& c : m_changes) c.offset = d < 0 ? 0 : d;
}

// Clearing the parameter first marks the entry applied before any override runs. The plain target
// is set only if applyScheduledParameter declines the change, and the host mark covers both calls.
// The entry is read again after the override, which must therefore not grow or clear m_changes.
void HalyardOS::applyChange(QueuedParameterChange& change, HostSetting* setting) {
    ParameterProperty* p = change.parameter;
    change.parameter = nullptr;
    std::optional<HostSetting::Scope> hosts;
    if (setting) hosts.emplace(*setting, p, change.normalized);
    if (!applyScheduledParameter(getHostParameterIndex(p), change.normalized, p)) p->setValue(change.target);
}

void HalyardOS::applyDueParameterChanges(int32_t& frames, HostSetting* setting) {
    if (m_changes.empty()) return;
    int32_t f = frames;
    for (const QueuedParameterChange& c : m_changes)
        if (c.parameter && c.offset >= 0 && c.offset < f) f = c.offset;
    // A change at 64 in 128 frames makes the first call return 64 and counts the offset down to 0;
    // the next call applies it. That offset of 0 is also the nearest one, so this sub-block is a
    // single frame, and the call after it can take the remaining 63.
    if (f < 1) f = 1;
    // Runs from newest to oldest, the reverse of applyParameterChangesNow. Offsets of applied
    // entries are counted down as well.
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        if (it->parameter && it->offset <= 0) applyChange(*it, setting);
        it->offset = clampedOffset(int64_t(it->offset) - f);
    }
    frames = f;
}

void HalyardOS::applyParameterChangesNow(HostSetting* setting) {
    for (QueuedParameterChange& c : m_changes)
        if (c.parameter) applyChange(c, setting);
    m_changes.clear();
}

void HalyardOS::clearParameterChanges() { m_changes.clear(); }

void HalyardOS::clearAppliedParameterChanges() {
    std::erase_if(m_changes, [](const QueuedParameterChange& c) { return c.parameter == nullptr; });
}

// The position is an index into parameterChanges(); later entries move down by one, and a position
// out of range is ignored.
void HalyardOS::removeParameterChange(int32_t position) {
    if (position >= 0 && position < static_cast<int32_t>(m_changes.size()))
        m_changes.erase(m_changes.begin() + position);
}

void HalyardOS::reserveParameterChanges(int32_t count) {
    if (count > 0) m_changes.reserve(static_cast<size_t>(count));
}

}  // namespace Halyard
