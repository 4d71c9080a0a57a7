/*
 * Gives effects their shared behaviour: saved state, preset loads, bypass, editor ownership,
 * latency and the hand-over of parameter changes to the audio thread. applyParameterNames writes
 * the instance and variant into the parameter IDs, and the converter rewrites stored pad IDs to
 * the same numbers, so setChunk can match state saved under others. Between beginPresetLoad and
 * endPresetLoad, setChunk leaves parameters whose IDs start with '_' untouched, and bypass is put
 * back at the end. handOverParameter posts changes that ProcessScope applies at the top of a
 * block.
 */
#include "halyard/CInsertFX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "CORE/CoreRegistry.h"

using namespace Halyard;

namespace {

const char kBypassId[] = "kBypass";
const char kPadPrefix[] = "#FX#kPad";

// Appends count characters without a terminator among them to out (capacity
// size, used length len), cutting at size - 1.
void appendRun(char* out, int32_t size, int32_t& len, const char* text, size_t count) {
    // Needs len to be size - 1 at most, or the room left turns negative and becomes huge as a
    // size_t. With size 8 and len 5, two more characters fit.
    const size_t taken = std::min(count, size_t(size - 1 - len));
    std::memcpy(out + len, text, taken);
    len += int32_t(taken);
    out[len] = '\0';
}

// The same for at most count characters of text, up to its end.
void appendBounded(char* out, int32_t size, int32_t& len, const char* text, size_t count) {
    appendRun(out, size, len, text, strnlen(text, count));
}

void appendNumber(char* out, int32_t size, int32_t& len, long long value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    appendRun(out, size, len, digits, size_t(end - digits));
}

}  // namespace

int32_t substituteNumbers(const char* pattern, const int32_t* numbers, int32_t count, char* out, int32_t size) {
    if (!out || size < 1) return 0;
    int32_t len = 0;
    out[0] = '\0';
    if (!pattern) return 0;
    int32_t next = 0;
    for (const char* p = pattern; *p;) {
        if (p[0] == '%' && (p[1] == 'i' || p[1] == 'd') && next < count) {
            appendNumber(out, size, len, numbers[next++]);
            p += 2;
            continue;
        }
        // The literal text up to the next '%' in one piece.
        const char* end = p + 1;
        while (*end && *end != '%') ++end;
        // A '%' that starts no directive, or finds no number left, goes out as text, since end
        // begins one past p. "Pad%iFX%d" with 1 and 0 gives "Pad1FX0".
        appendRun(out, size, len, p, size_t(end - p));
        p = end;
    }
    return len;
}

CInsertFX::CInserFXPPIDConverter::CInserFXPPIDConverter(int32_t variant, int32_t instance, bool dropFrameworkIds)
    : m_variant(variant), m_instance(instance), m_dropFrameworkIds(dropFrameworkIds) {
    m_result[0] = '\0';
}

// With instance 0 and variant 0, "#FX#kPad3FX12_Cut" becomes "#FX#kPad1FX0_Cut": this instance's
// numbers replace the stored ones and the tail is kept.
const char* CInsertFX::CInserFXPPIDConverter::convertId(const char* storedId) {
    m_result[0] = '\0';
    if (!storedId) return m_result;
    if (m_dropFrameworkIds && storedId[0] == '_') return m_result;
    int32_t len = 0;
    if (storedId[0] != '#') {
        appendBounded(m_result, kResultSize, len, storedId, std::strlen(storedId));
        return m_result;
    }
    // Pad IDs: the stored text with a literal "%i" after the prefix read as 0.
    const std::string id = std::strncmp(storedId, "#FX#kPad%i", 10) == 0 ? std::string("#FX#kPad0") + (storedId + 10)
                                                                         : std::string(storedId);

    appendBounded(m_result, kResultSize, len, kPadPrefix, sizeof kPadPrefix);
    appendNumber(m_result, kResultSize, len, static_cast<long long>(m_instance) + 1);
    // Searching from 3 passes over the "FX" in the leading "#FX#", so the match is the one after
    // the pad number.
    const size_t fx = id.size() > 3 ? id.find("FX", 3) : std::string::npos;
    if (fx == std::string::npos) {
        // The prefix and pad number are already written; clearing them gives the empty text that
        // skips the value.
        m_result[0] = '\0';
        return m_result;
    }
    const char* number = id.c_str() + fx + 2;
    const long stored = std::strtol(number, nullptr, 10);
    appendBounded(m_result, kResultSize, len, "FX", 2);
    appendNumber(m_result, kResultSize, len, m_variant);
    // The stored number counts as one digit below 10 and two otherwise.
    const size_t skip = std::min(std::strlen(number), static_cast<size_t>(stored < 10 ? 1 : 2));
    const char* rest = number + skip;
    appendBounded(m_result, kResultSize, len, rest, std::strlen(rest));
    return m_result;
}

// Cuts at the first '_' of the converted ID, so "#FX#kPad1FX0_Cut" gives "Cut". The answer points
// into m_result or is that buffer itself, so the next call overwrites it.
const char* CInsertFX::CPadNameConverter::convertId(const char* storedId) {
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    if (id[0] == '#')
        if (const char* underscore = std::strchr(id, '_')) return underscore + 1;
    return id;
}

const char* CInsertFX::CPadPrefixConverter::convertId(const char* storedId) {
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    if (id[0] != '#') return id;
    return std::strlen(id) > kPrefixLength ? id + kPrefixLength : "";
}

CInsertFX::CInsertFX() = default;

// A derived effect's members are gone by now, so one whose views read them calls releaseEditor in
// its own destructor; the second call then deletes null, which does nothing.
CInsertFX::~CInsertFX() { releaseEditor(); }

IEffectEditor* CInsertFX::makeEditor() { return nullptr; }

namespace {

// The effect's own copy of the preset name: a state load writes it on the
// host's thread while the GUI thread may be making the editor from it.
std::mutex& presetNameLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

IEffectEditor* CInsertFX::createEditor() {
    IEffectEditor* made = m_editor.load(std::memory_order_acquire);
    if (made) return made;
    IEffectEditor* fresh = makeEditor();
    if (!fresh) return nullptr;
    char name[kPresetNameSize];
    {
        const std::lock_guard<std::mutex> guard(presetNameLock());
        std::memcpy(name, m_presetName, sizeof name);
    }
    fresh->setPresetName(name);
    // When two threads get here together, one stores its editor. The other's failed exchange loads
    // the stored one into made, so it deletes its own and answers the one kept.
    if (m_editor.compare_exchange_strong(made, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return made;
}

void CInsertFX::releaseEditor() { delete m_editor.exchange(nullptr, std::memory_order_acq_rel); }

void CInsertFX::processSidechain(const StereoBuffers&, const StereoBuffers&, StereoBuffers&, const TransportInfo*,
                                 int32_t) {}
void CInsertFX::process(const StereoBuffers&, StereoBuffers&, const TransportInfo*, int32_t) {}
bool CInsertFX::isCounterRunning() { return m_counter < m_counterLimit; }
void CInsertFX::stopCounter() { m_counter = m_counterLimit; }
void CInsertFX::setSampleRate(float rate) { m_sampleRate = rate; }
float CInsertFX::getSampleRate() { return m_sampleRate; }
void CInsertFX::setBlockSize(int32_t frames) { m_blockSize = frames; }
int32_t CInsertFX::getBlockSize() { return m_blockSize; }

void CInsertFX::getChunk(const void** data, uint32_t* size) {
    const uint8_t* block = nullptr;
    const int32_t length = m_properties.saveChunk(&block);
    if (data) *data = block;
    if (size) *size = static_cast<uint32_t>(length < 0 ? 0 : length);
}

bool CInsertFX::setChunk(const void* data, int32_t size) {
    // Refused before anything is reset, so a damaged, empty or foreign block loses nothing.
    CInserFXPPIDConverter converter(m_variant, m_instance, m_presetLoading);
    if (!m_properties.isOwnChunk(data, size, &converter)) return false;
    m_properties.suspendNotifications();
    if (m_presetLoading) {
        for (int32_t i = 0; i < m_properties.getParameterCount(); ++i) {
            ParameterProperty* p = m_properties.getParameter(i);
            // The converter drops stored values for '_' IDs during a preset load, so resetting
            // these parameters would lose their current values with nothing to replace them.
            if (p && p->getId()[0] != '_') p->resetToDefault();
        }
    } else {
        m_properties.resetToDefaults();
    }
    m_properties.loadChunk(data, size, &converter);
    m_properties.resumeNotifications();
    reset();
    return true;
}

void CInsertFX::setBypass(bool on) {
    const bool was = m_bypass.exchange(on, std::memory_order_acq_rel);
    // Resets only on the change from off to on; the exchange lets just one of two simultaneous
    // calls see that change.
    if (on && !was) reset();
}

bool CInsertFX::isBypassed() { return m_bypass; }
void CInsertFX::reset() {}
CPropertyManager* CInsertFX::getPropertyManager() { return &m_properties; }
int32_t CInsertFX::getParameterCount() { return 0; }
const char* CInsertFX::getEffectName() { return "GenericFX"; }

// At most 64 characters are compared, so a name that fills all 64 needs no terminator.
bool CInsertFX::isOwnPreset(const char* header) { return header && std::strncmp(header, getEffectName(), 64) == 0; }

ParameterProperty* CInsertFX::getParameter(int32_t index) { return m_properties.getParameter(index); }
void CInsertFX::applyParameter(ParameterProperty*) {}
void CInsertFX::setTempo(float bpm) { m_tempo = bpm; }

void CInsertFX::loadDefaultPreset() {
    std::string path = getContentLocation(getEffectName());
    path += "/";
    path += getDefaultPresetName();
    path += ".fxPreset";
    const auto read = Halyard::shellHooks().readSinglePresetFile;
    if (read && read(this, path.c_str())) return;
    m_properties.suspendNotifications();
    m_properties.resetToDefaults();
    m_properties.resumeNotifications();
}

void CInsertFX::reserved0() {}
int32_t CInsertFX::getLatency() { return 0; }
double CInsertFX::getLatencyRate() { return 0.0; }
double CInsertFX::getConverterDelay() { return 0.0; }

int32_t CInsertFX::getHostLatency() {
    const double rate = getLatencyRate();
    const double frames = getLatency();
    // 512 frames at 44100 under a host at 88200 make 1024 samples; the converter's delay is
    // already in host samples and is added unscaled.
    double samples = (rate > 0.0 ? frames * double(m_sampleRate) / rate : frames) + getConverterDelay();
    // Held to what a host and the delay lines can take.
    if (!(samples > 0.0)) return 0;
    // The negated test before this also sends NaN to 0, so lround only sees a positive value below
    // the limit.
    return samples < double(1 << 28) ? int32_t(std::lround(samples)) : 1 << 28;
}

void CInsertFX::notifyLatencyChanged() {
    if (m_hostCallback) m_hostCallback->latencyChanged();
}
const char* CInsertFX::getDefaultPresetName() { return "Default Preset"; }
bool CInsertFX::hasFactoryPresets() { return true; }

void CInsertFX::beginPresetLoad() {
    m_presetLoading = true;
    m_rememberedBypass = isBypassed();
    // Where the parameter exists, its value wins over the flag. It is read before the load because
    // its ID has no leading '_', so setChunk resets it.
    if (ParameterProperty* p = m_properties.findParameterByName(kBypassId)) m_rememberedBypass = p->getBoolValue();
}

void CInsertFX::endPresetLoad() {
    m_presetLoading = false;
    setBypass(m_rememberedBypass);
    if (ParameterProperty* p = m_properties.findParameterByName(kBypassId))
        p->setValue(m_rememberedBypass ? 1.0f : 0.0f);
}

int32_t CInsertFX::getSubBlockSize() { return -1; }

bool CInsertFX::handOverParameter(ParameterProperty* parameter) {
    if (!parameter || inProcess()) return false;
    // Indices past the hand-over's capacity are applied where they arrive.
    const int32_t index = parameter->parameterCode;
    // False leaves the caller to apply the change itself. The code posted here comes back through
    // getParameter in ProcessScope, so the effect's lookup must give the same parameter for it.
    return index < getParameterCount() && m_handOver.postParameter(index);
}

void CInsertFX::applyHandedOver(ParameterProperty* parameter) { applyParameter(parameter); }

CInsertFX::ProcessScope::ProcessScope(CInsertFX& effect)
    : m_effect(effect),
      m_outer(effect.m_processThread.exchange(std::this_thread::get_id(), std::memory_order_acq_rel)) {
    // The thread is marked before this, so a listener run from here finds inProcess true and does
    // not post the change again. Several posts of one parameter since the last take share a bit
    // and are applied once.
    m_effect.m_handOver.take([this](int32_t index) {
        if (ParameterProperty* p = m_effect.getParameter(index)) m_effect.applyHandedOver(p);
    });
}

// Putting back the earlier thread ID lets scopes nest: when an inner one ends, the outer one is
// still marked.
CInsertFX::ProcessScope::~ProcessScope() { m_effect.m_processThread.store(m_outer, std::memory_order_release); }

void CInsertFX::applyParameterNames(int32_t instance, int32_t variant) {
    m_instance = instance;
    m_variant = variant;
    char text[256];
    for (int32_t i = 0; i < getParameterCount(); ++i) {
        ParameterProperty* p = getParameter(i);
        if (!p) continue;
        const ParameterDescriptor* d = getParameterDescriptor(p->parameterCode);
        if (!d) continue;
        const int32_t idNumbers[] = {instance + 1, variant};
        // Instance 0 and variant 2 turn "#FX#kPad%iFX%i_Cut" into "#FX#kPad1FX2_Cut", the form the
        // converter gives stored pad IDs.
        substituteNumbers(d->id.c_str(), idNumbers, 2, text, sizeof text);
        p->setId(text);
        substituteNumbers(d->name.c_str(), &variant, 1, text, sizeof text);
        p->setName(text);
        if (p->notifyFlag.load(std::memory_order_relaxed)) p->notifyListeners();
    }
}

// Without an editor the answer is the effect's own buffer, not a copy, so a later setPresetName
// overwrites it.
const char* CInsertFX::getPresetName() {
    IEffectEditor* editor = madeEditor();
    return editor ? editor->getPresetName() : m_presetName;
}

void CInsertFX::setPresetName(const char* text) {
    if (!text) text = "";
    {
        const std::lock_guard<std::mutex> guard(presetNameLock());
        std::snprintf(m_presetName, sizeof m_presetName, "%s", text);
    }
    // The effect's copy, cut to 127 characters, is written first for an editor made later; one
    // already made is told outside the lock.
    if (IEffectEditor* editor = madeEditor()) editor->setPresetName(text);
}
