/*
 * Connects a VST 2.4 host to one plug-in object, with calls running in both directions.
 * Construction picks a description, creates the plug-in and then sizes pins, channels and buffers
 * from it; if that stops early the plug-in pointer stays null, which the forwarding methods check
 * for. Audio arrives in blocks that are cut to the buffers' length, and MIDI events and queued
 * host changes are handed over ahead of the sound they belong to. Host calls raised on the audio
 * thread are left as flags, and a later dispatcher call makes them. Per-thread marks keep a change
 * that came from the host from being reported back to it.
 */
#include "halyard/vst2/HalyardVST.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "CORE/CoreStdString.h"
#include "halyard/AudioThread.h"
#include "halyard/BindingRules.h"
#include "halyard/HostLimits.h"
#include "halyard/ParameterText.h"
#include "halyard/vst2/CHalyardVST2_Editor.h"

using Halyard::HalyardOS;
using Halyard::MidiEventRecord;
using Halyard::ParameterProperty;

namespace {

// Also the limit for processEvents, which drops events once the vector's capacity is used up.
constexpr int32_t kPendingMidiReserve = 256;

constexpr char kSidechainLabel[] = "Sidechain";
constexpr char kSidechainShortLabel[] = "SC";

// size must be at least 1, because size - 1 is unsigned. A null source gives an empty text. With
// size 4, "Gain" becomes "Gai" and its terminator.
void copyCut(char* destination, const char* source, size_t size) {
    if (!source) source = "";
    size_t n = strnlen(source, size - 1);
    memcpy(destination, source, n);
    destination[n] = 0;
}

// Asks a parameter for a text of unknown length and hands on at most size - 1
// characters of it.
template <typename Fn>
void cutText(char* text, size_t size, Fn&& fn) {
    // fn must keep within these 512 bytes. The terminator forced into the last byte gives copyCut
    // an end to find even when fn filled the array.
    char scratch[512] = {};
    fn(scratch);
    scratch[sizeof(scratch) - 1] = 0;
    copyCut(text, scratch, size);
}

// Decides the MIDI output answers too: getNumMidiOutputChannels and "sendVstMidiEvent" in canDo
// both ask here.
bool hasMidiInput(const PluginDescription& d) {
    return d.kind == kPluginKindMidiEffect || d.kind == kPluginKindInstrument;
}

}  // namespace

// Both counters run freely and are reduced to a slot only on access. The unsigned difference stays
// right when they wrap: tail 3 and head 4294967290 give 9 waiting entries. The capacity must
// divide 2^32, or the slots would jump at the wrap.
bool HostChangeRing::push(ParameterProperty* parameter, float value) {
    const uint32_t tail = m_tail.load(std::memory_order_relaxed);
    // The acquire pairs with the release in pop: a slot counts as free only after the consumer has
    // copied it out.
    if (tail - m_head.load(std::memory_order_acquire) >= kCapacity) return false;
    m_entries[tail % kCapacity] = Entry{parameter, value};
    // Published after the entry is written, so a consumer that sees the new tail also sees the
    // whole entry.
    m_tail.store(tail + 1, std::memory_order_release);
    return true;
}

bool HostChangeRing::pop(Entry& out) {
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    if (head == m_tail.load(std::memory_order_acquire)) return false;
    out = m_entries[head % kCapacity];
    // Moved on after the copy; the other order would let push overwrite the slot while it is being
    // read.
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

HalyardVST::HalyardVST(audioMasterCallback audioMaster, DescriptionFiller fill) : AudioEffectX(audioMaster, 0, 0) {
    // Room is made here so that collecting events for a block needs no allocation.
    m_pendingMidi.reserve(kPendingMidiReserve);
    m_defaultTime.tempo = 120.0;
    m_defaultTime.sampleRate = 44100.0;
    fill(m_descriptions);
    // Without a description there is no plug-in to create; the object remains usable as an empty
    // effect.
    if (m_descriptions.count() < 1) return;
    const PluginDescription* chosen = m_descriptions.get(0);
    m_description = *chosen;
    int32_t id = getCurrentUniqueId();
    bool subPlugin = false;
    // A module with one description is no shell, so the id asked of the host is replaced by that
    // description's own.
    if (m_descriptions.count() == 1) {
        m_plugin = createPlugin(this, chosen->uniqueId);
        id = chosen->uniqueId;
    } else {
        setUniqueID(0);
        // A host that knows shells keeps the id it named, and 0 means it wants the list of names.
        // Another host could not choose, so it gets the first description.
        if (canHostDo("shellCategory") == 1)
            subPlugin = true;
        else
            id = chosen->uniqueId;
        m_category = id == 0 ? kPlugCategShell : kPlugCategUnknown;
        if (id != 0) {
            m_plugin = createPlugin(this, id);
            for (int32_t i = 0; i < m_descriptions.count(); ++i) {
                if (m_descriptions.get(i)->uniqueId == id) {
                    chosen = m_descriptions.get(i);
                    subPlugin = true;
                    break;
                }
            }
        }
    }
    // A shell that is only being listed ends here, as does a failed creation: no pins, parameters
    // or editor are set up.
    if (!m_plugin || id == 0) return;
    setUp(*chosen, subPlugin);
}

// Needs m_plugin to be set. The buffers come last because their size follows from the channel
// counts set on the way.
void HalyardVST::setUp(const PluginDescription& description, bool subPlugin) {
    m_description = description;
    m_category = kPlugCategUnknown;
    setInitialDelay(m_plugin->getLatency());
    const int32_t hostCount = m_plugin->getHostParameterCount();
    // From here on, changes to these parameters arrive in parameterChanged.
    for (int32_t j = 0; j < hostCount; ++j)
        if (ParameterProperty* p = m_plugin->getHostParameter(j)) p->addListener(this, false);
    // Replaces the 0 that the constructor sets for a module of several descriptions.
    setUniqueID(m_description.uniqueId);
    m_inputPairs = m_description.inputPairs;
    m_outputPairs = m_description.outputPairs;
    // The side-chain is one more stereo pair after the main inputs: one main pair gives two pairs,
    // so 4 pins, with 2 and 3 the side-chain. One host product below version 7000 does not get it;
    // the name must match in full, apart from case.
    if (m_description.sidechainInput) {
        char product[256] = {};
        AudioEffectX::getHostProductString(product);
        product[sizeof(product) - 1] = 0;
        std::string lower(product);
        toLowerCase(lower);
        if (lower != "cubase" || AudioEffectX::getHostVendorVersion() >= 7000) ++m_inputPairs;
    }
    setNumInputs(2 * m_inputPairs);
    setNumOutputs(2 * m_outputPairs);
    m_inputChannels = 2 * m_inputPairs;
    m_outputChannels = 2 * m_outputPairs;
    if (m_description.kind == kPluginKindInstrument && !subPlugin) {
        isSynth(true);
        m_category = kPlugCategSynth;
    }
    programsAreChunks(true);
    canDoubleReplacing(false);
    // The base class was constructed with zero programs and parameters, as the description was not
    // known then. The counts must be in place before the host receives the AEffect.
    cEffect.numParams = hostCount;
    cEffect.numPrograms = m_description.programCount;
    m_defaultTime = VstTimeInfo{};
    m_defaultTime.tempo = 120.0;
    m_defaultTime.sampleRate = 44100.0;
    if (m_plugin->getEditor()) {
        m_editorWindow = CHalyardVST2_Editor::create(this, m_plugin->getEditor());
        if (m_editorWindow) setEditor(m_editorWindow);
    }
    // Passes on the base class's current figures, so the plug-in has a rate and a block size
    // before the host sets its own.
    m_plugin->setSampleRate(getSampleRate());
    m_plugin->setBlockSize(getBlockSize());
    resizeBuffers();
}

HalyardVST::~HalyardVST() {
    // The window was created around the plug-in's editor, so it goes before the plug-in. The base
    // class deletes an editor it still holds, which is why setEditor(nullptr) must follow or the
    // window would be deleted twice.
    delete m_editorWindow;
    m_editorWindow = nullptr;
    setEditor(nullptr);
    delete m_plugin;
    m_plugin = nullptr;
    m_inputBuffer.release();
    m_outputBuffer.release();
    m_descriptions.clear();
}

void HalyardVST::editorIdle() {
    if (m_plugin && m_plugin->getEditor()) m_plugin->getEditor()->idle();
}

void HalyardVST::suspend() {
    if (m_plugin) m_plugin->reset();
}

void HalyardVST::resume() {
    if (m_plugin) m_plugin->reset();
    AudioEffectX::resume();
}

void HalyardVST::setSampleRate(float rate) {
    // A refused rate leaves both the base class and the plug-in at the previous one.
    if (!Halyard::isUsableSampleRate(rate)) return;
    AudioEffectX::setSampleRate(rate);
    if (m_plugin) m_plugin->setSampleRate(rate);
}

void HalyardVST::setBlockSize(VstInt32 frames) {
    // The base class, the plug-in and the buffers all get the size that comes out of this call, so
    // they agree with each other.
    frames = Halyard::heldBlockSize(frames);
    if (frames <= 0) return;
    AudioEffectX::setBlockSize(frames);
    if (m_plugin) m_plugin->setBlockSize(frames);
    resizeBuffers();
}

// Each side has at least two channels and at least the description's main pairs, whatever the host
// arranged. A mono input with one main pair gives max(2, 1, 2) = 2, so processPiece can fill
// channel 1.
void HalyardVST::resizeBuffers() {
    const unsigned inputs = static_cast<unsigned>(std::max({2, m_inputChannels, 2 * m_description.inputPairs}));
    const unsigned outputs = static_cast<unsigned>(std::max({2, m_outputChannels, 2 * m_description.outputPairs}));
    m_inputBuffer.resize(static_cast<unsigned>(getBlockSize()), inputs);
    m_outputBuffer.resize(static_cast<unsigned>(getBlockSize()), outputs);
}

void HalyardVST::setParameter(VstInt32 index, float value) {
    if (!m_plugin) return;
    if (index < 0 || index >= m_plugin->getParameterCount()) return;
    if (m_ownAutomation.isMarked()) return;  // the host's echo of this thread's report
    ParameterProperty* p = m_plugin->getHostParameter(index);
    if (!p) return;
    value = static_cast<float>(Halyard::finiteNormalized(value));
    // With quantisation on, the change waits in the ring until drainHostChanges hands it to the
    // plug-in at the start of the next piece. With 256 already waiting, this one is lost.
    if (m_plugin->getQuantizeIndex() != -1) {
        m_hostChanges.push(p, value);
        return;
    }
    // Automation the host plays on the thread that processes is audio work.
    const bool onProcessThread = m_audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    // Optional so that the scope, once entered, lasts to the end of the method and covers
    // setNormalized as well.
    std::optional<Halyard::AudioThreadScope> audio;
    if (onProcessThread) audio.emplace();
    // Must be open before the value is set: parameterChanged asks it whether the notification is
    // this very change.
    Halyard::HostSetting::Scope setting(m_hostSetting, p, value);
    p->setNormalized(value);
}

float HalyardVST::getParameter(VstInt32 index) {
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    return p ? p->getNormalizedValue() : 0.0f;
}

VstInt32 HalyardVST::getProgram() { return m_plugin ? m_plugin->getProgram() : 0; }

void HalyardVST::setProgram(VstInt32 program) {
    if (m_plugin) m_plugin->setProgram(program);
}

void HalyardVST::setProgramName(char* name) {
    if (m_plugin) m_plugin->setProgramName(name);
}

// Emptied first, so a missing plug-in leaves a valid empty text; the other text getters do the
// same.
void HalyardVST::getProgramName(char* name) {
    *name = 0;
    if (m_plugin) cutText(name, kProgramNameSize, [&](char* t) { m_plugin->getProgramName(t); });
}

void HalyardVST::getParameterLabel(VstInt32 index, char* text) {
    *text = 0;
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    if (p) cutText(text, kParameterTextSize, [&](char* t) { p->copyUnit(t); });
}

void HalyardVST::getParameterDisplay(VstInt32 index, char* text) {
    *text = 0;
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    if (p) Halyard::formatParameterText(p, text, true, false, true, kParameterTextSize);
}

void HalyardVST::getParameterName(VstInt32 index, char* text) {
    *text = 0;
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    if (p) cutText(text, kParameterTextSize, [&](char* t) { p->copyShortName(t); });
}

// The plug-in stores the address of its data through the pointer, and the size is returned.
// isPreset chooses between one program and the whole bank.
VstInt32 HalyardVST::getChunk(void** data, bool isPreset) {
    if (!m_plugin) return 0;
    const void** out = const_cast<const void**>(data);
    return isPreset ? m_plugin->getChunk(out) : m_plugin->getBankChunk(out);
}

VstInt32 HalyardVST::setChunk(void* data, VstInt32 size, bool isPreset) {
    if (!m_plugin || size < 0) return 0;
    // The plug-in's change queue belongs to the audio thread and is empty
    // between blocks; host changes still waiting for it are dropped there.
    m_discardHostChanges.store(true, std::memory_order_release);
    // The discard flag is raised before the load, so changes queued earlier cannot overwrite the
    // values the chunk brings.
    const bool accepted = isPreset ? m_plugin->setChunk(data, size) : m_plugin->setBankChunk(data, size);
    // Calls the base class directly, past the deferring override, so the host is asked at once to
    // refresh.
    AudioEffectX::updateDisplay();
    // A refused chunk changed nothing: the host is told with 0.
    return accepted ? size : 0;
}

AEffEditor* HalyardVST::getEditor() { return m_editorWindow; }

bool HalyardVST::canParameterBeAutomated(VstInt32 index) {
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    return p && p->getHostFlag();
}

bool HalyardVST::getParameterProperties(VstInt32 index, VstParameterProperties* props) {
    // Cleared ahead of the checks, so an unknown index returns false with a zeroed structure.
    memset(props, 0, sizeof(*props));
    ParameterProperty* p = m_plugin && index >= 0 ? m_plugin->getHostParameter(index) : nullptr;
    if (!p) return false;
    cutText(props->label, sizeof(props->label), [&](char* t) { p->copyName(t); });
    // Cut from the full name, unlike getParameterName, which uses the plug-in's short name. The
    // field has 8 bytes, so "Resonance" becomes "Resonan".
    copyCut(props->shortLabel, props->label, sizeof(props->shortLabel));
    props->displayIndex = static_cast<VstInt16>(index);
    props->flags = 0;
    return true;
}

bool HalyardVST::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    *text = 0;
    if (!m_plugin) return false;
    bool ok = false;
    // The plug-in's own answer is carried out of the lambda through ok, since cutText returns
    // nothing.
    cutText(text, kProgramNameSize, [&](char* t) { ok = m_plugin->getProgramNameIndexed(0, index, t); });
    return ok;
}

// 1 tells the host that the bank can be loaded; beginLoadProgram answers the same for a program.
VstInt32 HalyardVST::beginLoadBank(void*) { return 1; }

VstInt32 HalyardVST::beginLoadProgram(void*) { return 1; }

bool HalyardVST::getInputProperties(VstInt32 index, VstPinProperties* p) {
    // The pins past the main inputs are the side-chain pair.
    if (index < 0 || index >= 2 * m_inputPairs) return false;
    // Indices count single pins, not pairs. With one main pair and a side-chain, 0 and 1 keep the
    // label the caller passed, 2 and 3 are labelled here, and 4 has been refused above.
    if (index >= 2 * m_description.inputPairs) {
        copyCut(p->label, kSidechainLabel, sizeof(p->label));
        copyCut(p->shortLabel, kSidechainShortLabel, sizeof(p->shortLabel));
    }
    p->flags = kVstPinIsActive | kVstPinIsStereo;
    p->arrangementType = kSpeakerArrStereo;
    return true;
}

bool HalyardVST::getOutputProperties(VstInt32 index, VstPinProperties* p) {
    if (index < 0 || index >= 2 * m_description.outputPairs) return false;
    copyCut(p->label, m_description.name, sizeof(p->label));
    p->flags = kVstPinIsActive | kVstPinIsStereo;
    p->arrangementType = kSpeakerArrStereo;
    return true;
}

bool HalyardVST::setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) {
    // An input arrangement short of the side-chain pins would read the main
    // input as the side-chain: refused, and the pins stay as they are.
    if (in && m_inputPairs > m_description.inputPairs && in->numChannels < 2 * m_inputPairs) return false;
    // More channels than the context has buses for would only be allocated, never used.
    constexpr VstInt32 kMaxChannels = 2 * Halyard::kMaxBuses;
    // A null arrangement leaves its side unchanged. The pin counts the host sees are not touched;
    // processPiece uses the smaller of pins and channels.
    if (in) m_inputChannels = std::clamp(in->numChannels, 0, kMaxChannels);
    if (out) m_outputChannels = std::clamp(out->numChannels, 0, kMaxChannels);
    resizeBuffers();
    return true;
}

// The plug-in is reset before the switch. The answer is true even without a plug-in.
bool HalyardVST::setBypass(bool on) {
    suspend();
    if (m_plugin) m_plugin->setBypass(on);
    return true;
}

VstInt32 HalyardVST::getNumMidiInputChannels() { return hasMidiInput(m_description) ? m_description.midiChannels : 0; }

VstInt32 HalyardVST::getNumMidiOutputChannels() { return hasMidiInput(m_description) ? m_description.midiChannels : 0; }

bool HalyardVST::getEffectName(char* text) {
    copyCut(text, m_description.name, kEffectNameSize);
    return true;
}

bool HalyardVST::getVendorString(char* text) {
    copyCut(text, m_description.vendor, kVendorSize);
    return true;
}

bool HalyardVST::getProductString(char* text) {
    copyCut(text, m_description.suite, kVendorSize);
    return true;
}

VstInt32 HalyardVST::getVendorVersion() { return m_description.versionCode; }

VstIntPtr HalyardVST::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    (void)ptr;
    // Clearing bit 0x20 makes the last letter's case irrelevant: 0x61 becomes 0x41. The wheel
    // movement comes in opt.
    if (value == 0x57686565 && (index & ~0x20) == 0x73744341) {  // 'Whee' with 'stCA' or 'stCa'
        if (!m_plugin || !m_editorWindow) return 0;
        m_editorWindow->wheel(opt);
        return 1;
    }
    if (value == 0x6B525354 && index == 0x734E726B) {  // 'kRST', 'sNrk'
        if (!m_plugin) return 0;
        m_plugin->reset();
        return 1;
    }
    return 0;
}

// 0 is the protocol's "don't know", not a firm no, which would be -1.
VstInt32 HalyardVST::canDo(char* text) {
    if (!text) return 0;
    if (!strcmp(text, "receiveVstEvents") || !strcmp(text, "receiveVstMidiEvent") || !strcmp(text, "sendVstMidiEvent"))
        return hasMidiInput(m_description) ? 1 : 0;
    if (!strcmp(text, "receiveVstTimeInfo") || !strcmp(text, "bypass")) return 1;
    return 0;
}

VstPlugCategory HalyardVST::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : m_category;
}

// Gives one description per call, and its id. After the last one it returns 0 with an empty name
// and rewinds, so two descriptions answer id, id, 0 and then start again.
VstInt32 HalyardVST::getNextShellPlugin(char* name) {
    m_category = kPlugCategUnknown;
    if (m_shellIndex >= m_descriptions.count()) {
        m_shellIndex = 0;
        *name = 0;
        return 0;
    }
    const PluginDescription* d = m_descriptions.get(m_shellIndex++);
    copyCut(name, d->name, kVendorSize);
    return d->uniqueId;
}

void HalyardVST::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The cast holds because setUp registers this listener on ParameterProperty objects.
    auto* p = static_cast<ParameterProperty*>(parameter);
    // The host's own change, applied on this thread; those it causes are reported.
    if (m_hostSetting.isEcho(p)) return;
    if (!m_plugin || !p->getHostFlag()) return;
    const int32_t hostIndex = m_plugin->getHostParameterIndex(p);
    if (hostIndex < 0 || !audioMaster) return;
    // A host may call setParameter from inside this call. The mark makes that call return early,
    // so the value is not applied a second time.
    CThreadMarks::Scope reporting(m_ownAutomation);
    callHost(audioMasterAutomate, hostIndex, 0, nullptr, p->getNormalizedValue());
}

void HalyardVST::hostIdle() { masterIdle(); }

bool HalyardVST::getHostVendorString(char* text) { return AudioEffectX::getHostVendorString(text); }

bool HalyardVST::getHostProductString(char* text) { return AudioEffectX::getHostProductString(text); }

int32_t HalyardVST::getHostVendorVersion() { return AudioEffectX::getHostVendorVersion(); }

// The processing mark settles it inside a block. Otherwise the thread id decides, except within
// the dispatcher: a host that uses one thread for both can be called directly there.
bool HalyardVST::onAudioThread() const {
    if (m_processing.isMarked()) return true;
    return !m_dispatching.isMarked() && std::this_thread::get_id() == m_audioThread.load(std::memory_order_relaxed);
}

void HalyardVST::runDeferredHostCalls() {
    const uint32_t calls = m_deferred.take();
    // The delay is written before ioChanged, which prompts the host to read it again. Latency and
    // I/O waiting together (4 | 2 = 6) lead to a single ioChanged.
    if (calls & kDeferredLatency) setInitialDelay(m_deferredLatency.load(std::memory_order_relaxed));
    if (calls & kDeferredDisplay) AudioEffectX::updateDisplay();
    if (calls & (kDeferredIo | kDeferredLatency)) AudioEffectX::ioChanged();
}

VstIntPtr HalyardVST::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    CThreadMarks::Scope dispatching(m_dispatching);
    // Deferred calls are made before the opcode itself is handled, and only for these opcodes;
    // others leave them waiting.
    switch (opcode) {
    case effEditIdle:
    case effIdle:
    case effMainsChanged:
    case effGetChunk:
    case effSetChunk: runDeferredHostCalls(); break;
    default: break;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

// On the audio thread true means the request was noted; the host hears of it at a later dispatcher
// call.
bool HalyardVST::updateDisplay() {
    if (!onAudioThread()) return AudioEffectX::updateDisplay();
    m_deferred.post(kDeferredDisplay);
    return true;
}

bool HalyardVST::ioChanged() {
    if (!onAudioThread()) return AudioEffectX::ioChanged();
    m_deferred.post(kDeferredIo);
    return true;
}

bool HalyardVST::setInputPairs(int32_t pairs) {
    m_inputPairs = pairs;
    setNumInputs(2 * pairs);
    // Goes through the override, so a change made on the audio thread notifies the host later.
    return ioChanged();
}

bool HalyardVST::setOutputPairs(int32_t pairs) {
    m_outputPairs = pairs;
    setNumOutputs(2 * pairs);
    return ioChanged();
}

bool HalyardVST::setLatency(int32_t samples) {
    // Also what a deferred change applies, so the newest figure wins.
    m_deferredLatency.store(samples, std::memory_order_relaxed);
    // Here the delay in the AEffect is left alone as well; runDeferredHostCalls writes it from the
    // stored figure.
    if (onAudioThread()) {
        m_deferred.post(kDeferredLatency);
        return true;
    }
    setInitialDelay(samples);
    return ioChanged();
}

// A negative index stands for a parameter the host does not know: nothing is sent, yet the answer
// is true. endEdit follows the same rule.
bool HalyardVST::beginEdit(int32_t hostIndex) {
    if (hostIndex >= 0) AudioEffectX::beginEdit(hostIndex);
    return true;
}

bool HalyardVST::endEdit(int32_t hostIndex) {
    if (hostIndex >= 0) AudioEffectX::endEdit(hostIndex);
    return true;
}

void HalyardVST::performEdit(int32_t hostIndex, float normalized) {
    if (audioMaster && hostIndex >= 0) {
        // Marked as in parameterChanged, so the host's echo of this edit is ignored.
        CThreadMarks::Scope reporting(m_ownAutomation);
        callHost(audioMasterAutomate, hostIndex, 0, nullptr, normalized);
    }
}

float HalyardVST::getTempo() {
    const VstTimeInfo* ti = getTimeInfo(kVstTempoValid);
    // Falls back to 120 when the host gives no time information.
    return static_cast<float>(ti ? ti->tempo : m_defaultTime.tempo);
}

void HalyardVST::notifyParametersChanged() {
    updateDisplay();
    ioChanged();
}

// Only collects; the next processReplacing hands the events over. It returns 1 even for an empty
// list.
VstInt32 HalyardVST::processEvents(VstEvents* events) {
    if (!events || events->numEvents <= 0) return 1;
    // The table holds numEvents entries, however long its declaration is.
    VstEvent* const* table = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = table[i];
        if (!e || e->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
        MidiEventRecord r;
        r.sampleOffset = midi->deltaFrames;
        // midiData holds plain chars, which may be signed; the cast keeps 0x93 from turning
        // negative.
        r.status = static_cast<uint8_t>(midi->midiData[0]);
        r.data1 = static_cast<uint8_t>(midi->midiData[1]);
        r.data2 = static_cast<uint8_t>(midi->midiData[2]);
        // Drops the channel: status 0x93 gives kind 0x90. A data2 of 64 gives a velocity of 64 /
        // 127, about 0.504.
        r.kind = r.status & 0xF0;
        r.velocity = static_cast<float>(r.data2 & 0x7F) / 127.0f;
        // Past the reserved room an event is dropped rather than allocated for.
        if (m_pendingMidi.size() < m_pendingMidi.capacity()) m_pendingMidi.push_back(r);
    }
    return 1;
}

void HalyardVST::drainHostChanges() {
    HostChangeRing::Entry entry;
    // Read and cleared once per drain. The ring is emptied either way; the flag only decides
    // whether its entries reach the plug-in.
    const bool discard = m_discardHostChanges.exchange(false, std::memory_order_acquire);
    while (m_hostChanges.pop(entry))
        if (!discard) m_plugin->enqueueParameterChange(entry.parameter, entry.value, 0);
}

void HalyardVST::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    if (!m_plugin || frames <= 0) return;
    const Halyard::AudioThreadScope audio;
    // Stored again for each block, as a host may change threads. setParameter and onAudioThread
    // compare against it.
    m_audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    CThreadMarks::Scope processing(m_processing);
    // Handed over once for the whole block, so sample offsets count from the block's start, not
    // from a piece's. clear keeps the capacity, so later events still need no allocation.
    if (!m_pendingMidi.empty()) {
        m_plugin->processMidi(m_pendingMidi);
        m_pendingMidi.clear();
    }
    // Bounded by the size of the pointer arrays below.
    const VstInt32 outputCount = std::clamp(cEffect.numOutputs, 0, 2 * Halyard::kMaxBuses);
    const VstInt32 inputCount = std::clamp(cEffect.numInputs, 0, 2 * Halyard::kMaxBuses);
    if (m_inputBuffer.channelCount < 2 || m_outputBuffer.channelCount < 2 || m_inputBuffer.frames < 1 ||
        m_outputBuffer.frames < 1) {
        // The buffers could not be allocated: the host hears silence.
        for (VstInt32 c = 0; c < outputCount; ++c)
            if (outputs[c]) memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    // A block longer than the buffers (longer than the host's block size) runs
    // in pieces of their length: nothing is allocated here.
    const VstInt32 piece = std::min(m_inputBuffer.frames, m_outputBuffer.frames);
    float* in[2 * Halyard::kMaxBuses];
    float* out[2 * Halyard::kMaxBuses];
    // With buffers of 512 frames, a block of 1200 runs as 512, 512 and 176, at offsets 0, 512 and
    // 1024.
    for (VstInt32 done = 0; done < frames; done += piece) {
        const VstInt32 n = std::min(piece, frames - done);
        // A null channel stays null instead of becoming null plus an offset.
        for (VstInt32 c = 0; c < inputCount; ++c) in[c] = inputs[c] ? inputs[c] + done : nullptr;
        for (VstInt32 c = 0; c < outputCount; ++c) out[c] = outputs[c] ? outputs[c] + done : nullptr;
        processPiece(in, inputCount, out, outputCount, n, done);
    }
}

void HalyardVST::processPiece(float* const* inputs, VstInt32 inputCount, float* const* outputs, VstInt32 outputCount,
                              VstInt32 frames, VstInt32 offset) {
    const VstTimeInfo* hostTime = getTimeInfo(0xFFFF);
    // A copy, because later pieces shift the position and the host's structure must stay as it is.
    VstTimeInfo ti = hostTime ? *hostTime : m_defaultTime;
    // The time information is that of the block's start; a later piece moves on from it.
    if (offset > 0) {
        ti.samplePos += offset;
        // 60 / tempo * rate is the number of samples in a quarter note: 22050 at 120 and 44100 Hz,
        // so an offset of 512 adds about 0.023. The check on the tempo avoids dividing by zero.
        if (ti.tempo > 0.0) ti.ppqPos += offset / (60.0 / ti.tempo * getSampleRate());
    }

    m_inputBuffer.write(inputs, static_cast<uint64_t>(std::min(inputCount, m_inputChannels)), frames);
    // With fewer than two input channels the first is doubled, so the plug-in still gets a stereo
    // pair. Channel 1 exists because processReplacing has checked for it.
    if (m_inputChannels < 2) memcpy(m_inputBuffer.channels[1], m_inputBuffer.channels[0], sizeof(float) * frames);

    Halyard::ProcessContext context(m_inputBuffer.channels, static_cast<int32_t>(m_inputBuffer.channelCount / 2),
                                    m_outputBuffer.channels, static_cast<int32_t>(m_outputBuffer.channelCount / 2),
                                    frames);
    Halyard::TransportInfo& t = context.transport;
    const float sampleRate = getSampleRate();
    t.samplePosition = ti.samplePos;
    t.musicalPosition = ti.ppqPos;
    t.barStart = ti.barStartPos;
    t.tempo = static_cast<float>(ti.tempo);
    t.samplesToNextBeat = Halyard::samplesToNextBeat(static_cast<float>(ti.tempo), ti.ppqPos, sampleRate);
    t.transportChanged = (ti.flags & kVstTransportChanged) != 0;
    t.playing = (ti.flags & kVstTransportPlaying) != 0;
    t.cycleActive = (ti.flags & kVstTransportCycleActive) != 0;
    t.recording = (ti.flags & kVstTransportRecording) != 0;
    t.automationWriting = (ti.flags & kVstAutomationWriting) != 0;
    t.automationReading = (ti.flags & kVstAutomationReading) != 0;

    // Queued host changes must be in the plug-in's queue before scheduling, or they would miss
    // this piece.
    drainHostChanges();
    m_plugin->scheduleParameterChanges(t, frames);

    Halyard::SubBlockOptions options;
    options.hostSetting = &m_hostSetting;  // queued host changes are the host's, not echoes
    Halyard::runSubBlocks(*m_plugin, context, sampleRate, options);
    // Leaves the queue empty between blocks, which setChunk counts on.
    m_plugin->clearParameterChanges();
    m_outputBuffer.read(outputs, static_cast<uint64_t>(std::min(outputCount, m_outputChannels)), frames);
}
