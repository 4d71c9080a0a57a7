/*
 * Connects the C record that a VST host calls to C++ effect objects, in both directions. The
 * constructor fills cEffect with static entry points and stores the object in it; those entry
 * points recover the object, drop bad arguments and forward the call. AudioEffectX's dispatcher
 * handles the extended opcodes and leaves the rest to AudioEffect's. Requests to the host go the
 * other way, as audioMaster opcodes through callHost.
 */
#include <vst2/audioeffectx.h>

#include <cstring>

namespace {

// The cast is valid because the constructor stores an AudioEffect pointer. Storing a pointer to a
// derived type in the field could give a wrong address here.
AudioEffect* objectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

// Texts the effect writes go to a scratch buffer first and reach the host's
// buffer cut at the size the host provides, always terminated.
constexpr VstInt32 kScratchSize = 512;
constexpr VstInt32 kParamTextSize = 64;

// size counts the terminator and must be at least 1. With size 24 a name of 30 characters keeps
// 23, and the source is not read past those, so it may lack a terminator.
void copyCut(char* destination, const char* source, VstInt32 size) {
    size_t n = strnlen(source, static_cast<size_t>(size - 1));
    memcpy(destination, source, n);
    destination[n] = 0;
}

// Runs fn on the scratch buffer and returns its result; a null host pointer skips fn and returns
// 0. The scratch starts zeroed, so an fn that writes nothing yields an empty text. fn itself must
// stay within kScratchSize bytes.
template <typename Fn>
VstIntPtr intoHostText(void* ptr, VstInt32 size, Fn&& fn) {
    if (!ptr) return 0;
    char scratch[kScratchSize] = {};
    VstIntPtr result = fn(scratch);
    scratch[kScratchSize - 1] = 0;
    copyCut(static_cast<char*>(ptr), scratch, size);
    return result;
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // Must come before the assignments, which it would otherwise wipe. Fields not set afterwards,
    // such as initialDelay and uniqueID, start at zero.
    memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
    canProcessReplacing(true);
}

// The effect owns its editor, so nobody else may delete it.
AudioEffect::~AudioEffect() { delete editor; }

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
    AudioEffect* object = objectOf(e);
    if (!object) return 0;
    // The object first handles the close while still whole and is then destroyed. The record's
    // object pointer is dead from here on, so effClose must be the host's last call.
    if (opcode == effClose) {
        object->dispatcher(opcode, index, value, ptr, opt);
        delete object;
        return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* object = objectOf(e);
    // An empty block or a missing channel table is dropped, leaving the outputs as they were.
    if (object && frames > 0 && inputs && outputs) object->processReplacing(inputs, outputs, frames);
}

void AudioEffect::processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
    AudioEffect* object = objectOf(e);
    if (object && frames > 0 && inputs && outputs) object->processDoubleReplacing(inputs, outputs, frames);
}

// Does nothing, but gives the record a callable pointer for the accumulating call.
void AudioEffect::processClass(AEffect*, float**, float**, VstInt32) {}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    AudioEffect* object = objectOf(e);
    // Valid indices run from 0 to numParams - 1; others are ignored here and read as 0 in
    // getParameterClass.
    if (object && index >= 0 && index < e->numParams) object->setParameter(index, value);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* object = objectOf(e);
    if (!object || index < 0 || index >= e->numParams) return 0.0f;
    return object->getParameter(index);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const bool parameterIndex = index >= 0 && index < cEffect.numParams;
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (ptr) {
            // The host's text is copied to a local buffer, so setProgramName receives at most 23
            // characters, always terminated.
            char name[kVstMaxProgNameLen];
            copyCut(name, static_cast<const char*>(ptr), kVstMaxProgNameLen);
            setProgramName(name);
        }
        return 0;
    case effGetProgramName:
        return intoHostText(ptr, kVstMaxProgNameLen, [&](char* t) {
            getProgramName(t);
            return 0;
        });
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return intoHostText(ptr, kParamTextSize, [&](char* t) {
            // A bad index leaves the scratch empty, so the host reads an empty text, not stale
            // bytes.
            if (!parameterIndex) return 0;
            if (opcode == effGetParamLabel) getParameterLabel(index, t);
            if (opcode == effGetParamDisplay) getParameterDisplay(index, t);
            if (opcode == effGetParamName) getParameterName(index, t);
            return 0;
        });
    case effSetSampleRate:
        // The comparison also rejects NaN.
        if (opt > 0.0f) setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // value is as wide as a pointer, so the range is tested before it is narrowed to 32 bits.
        if (value > 0 && value <= INT32_MAX) setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        // The host's pointer is cleared before the editor is asked, so without an editor it reads
        // null.
        if (!ptr) return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        return editor ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen: return editor ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effGetChunk:
        // Cleared first, as for the editor rectangle, in case getChunk sets nothing. A nonzero
        // index selects a single program, zero the whole bank.
        if (!ptr) return 0;
        *static_cast<void**>(ptr) = nullptr;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // A null pointer is accepted only with size 0. The size must fit 32 bits, as it is
        // narrowed in the call below.
        if (value < 0 || value > INT32_MAX || (!ptr && value > 0)) return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

VstInt32 AudioEffect::getMasterVersion() {
    VstInt32 version = static_cast<VstInt32>(callHost(audioMasterVersion));
    return version;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The effect takes the new value before the host hears of it, so a host that reads the
    // parameter back during the callback gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const bool parameterIndex = index >= 0 && index < cEffect.numParams;
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return parameterIndex ? canParameterBeAutomated(index) : 0;
    case effGetProgramNameIndexed:
        // An out-of-range program still goes through intoHostText, which empties the host's buffer
        // and returns 0.
        if (index < 0 || index >= cEffect.numPrograms)
            return intoHostText(ptr, kVstMaxProgNameLen, [](char*) { return 0; });
        // The program number arrives in index and the category in value, hence the swapped order
        // in the call.
        return intoHostText(ptr, kVstMaxProgNameLen, [&](char* t) {
            return static_cast<VstIntPtr>(getProgramNameIndexed(static_cast<VstInt32>(value), index, t));
        });
    case effGetInputProperties:
    case effGetOutputProperties: {
        if (!ptr || index < 0) return 0;
        auto* pin = static_cast<VstPinProperties*>(ptr);
        bool ok = opcode == effGetInputProperties ? getInputProperties(index, pin) : getOutputProperties(index, pin);
        // The effect writes straight into the host's record, so both labels are terminated here
        // even if it filled them completely.
        pin->label[sizeof(pin->label) - 1] = 0;
        pin->shortLabel[sizeof(pin->shortLabel) - 1] = 0;
        return ok;
    }
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
        // Two pointers are needed, so the input arrangement travels in value and the output
        // arrangement in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr));
    case effSetBypass: return setBypass(value != 0);
    case effGetEffectName: return intoHostText(ptr, kVstMaxEffectNameLen, [&](char* t) { return getEffectName(t); });
    case effGetVendorString: return intoHostText(ptr, kVstMaxVendorStrLen, [&](char* t) { return getVendorString(t); });
    case effGetProductString:
        return intoHostText(ptr, kVstMaxProductStrLen, [&](char* t) { return getProductString(t); });
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetParameterProperties:
        if (!ptr || !parameterIndex) return 0;
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr));
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor) return 0;
        // The key is spread over the call's arguments: character in index, virtual key in value,
        // modifier bits in the float opt, where 2.0 becomes 2.
        VstKeyCode key{static_cast<VstInt32>(index), static_cast<unsigned char>(value),
                       static_cast<unsigned char>(opt)};
        return opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
    }
    case effSetEditKnobMode: return editor ? editor->setKnobMode(static_cast<VstInt32>(value)) : 0;
    case effShellGetNextPlugin:
        return intoHostText(ptr, kVstMaxProductStrLen, [&](char* t) { return getNextShellPlugin(t); });
    case effBeginLoadBank: return ptr ? beginLoadBank(ptr) : 0;
    case effBeginLoadProgram: return ptr ? beginLoadProgram(ptr) : 0;
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume() {
    // A writable array, because canDo takes a non-const pointer and a string literal would not
    // convert.
    char text[] = "receiveVstMidiEvent";
    // A synth always asks for MIDI; another effect does so only if canDo answers exactly 1. An
    // override of resume that skips this also skips the request.
    if ((cEffect.flags & effFlagsIsSynth) || canDo(text) == 1) wantEvents();
}

// The host returns the address as an integer, and 0 becomes a null pointer that callers must test.
// The record belongs to the host.
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::wantEvents() { return callHost(audioMasterWantMidi, 0, 1) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

// The host writes directly into text with no cut, so the caller provides at least
// kVstMaxVendorStrLen bytes.
bool AudioEffectX::getHostVendorString(char* text) { return callHost(audioMasterGetVendorString, 0, 0, text) != 0; }

bool AudioEffectX::getHostProductString(char* text) { return callHost(audioMasterGetProductString, 0, 0, text) != 0; }

VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }

VstInt32 AudioEffectX::canHostDo(const char* text) {
    // The cast only satisfies the untyped pointer argument; the host is expected to read the text.
    return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

// Opens an edit gesture, to be closed by endEdit with the same index after the automated changes.
bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }
