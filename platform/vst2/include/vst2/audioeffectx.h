// The effect base classes over the VST 2.4 record: a static dispatcher that
// maps the host's opcodes onto virtual operations, the editor base, and the
// helpers that ask the host through its callback.
#pragma once
#include <vst2/aeffectx.h>

class AudioEffect;

// The window pointer is the whole open state: open stores it, close clears it, and isOpen just
// tests it. A derived editor that overrides open or close without calling these must keep
// systemWindow up to date itself, or isOpen reports the wrong state.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;
    virtual AudioEffect* getEffect() { return effect; }
    // Writes through rect without a check, so the caller must pass a valid address. The null
    // rectangle and false together say that there is no size to offer yet.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // The window is stored even though the result is false, so after this default runs with a real
    // window isOpen returns true. An override that succeeds has to return true itself.
    virtual bool open(void* window) {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    // false means that the key was not used, which leaves the event to the host.
    virtual bool onKeyDown(VstKeyCode& key) {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key) {
        (void)key;
        return false;
    }
    virtual bool onWheel(float distance) {
        (void)distance;
        return false;
    }
    virtual bool setKnobMode(VstInt32 mode) {
        (void)mode;
        return false;
    }

protected:
    // Borrowed pointer: the defaulted destructor does not delete it, and it may be null when the
    // editor is built without an effect.
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

class AudioEffect {
public:
    // Reported by getSampleRate until the first setSampleRate, so code that runs before the host
    // has set a rate still divides by a sensible number.
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr VstInt32 kDefaultBlockSize = 1024;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    // Copying is barred because the host holds the address of the cEffect inside this very object.
    // A copied record would still carry the object pointer of the first effect.
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The host's view of the object; AEffect::object leads back to it.
    AEffect* getAeffect() { return &cEffect; }
    // Static, so it has the shape of a plain C function with no hidden this pointer. The record
    // passed as e is what identifies the instance.
    static VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt);

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // An override must call this or store sampleRate itself, otherwise getSampleRate keeps
    // returning the old rate. The same holds for setBlockSize and getBlockSize.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize = frames; }
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;
    // The default leaves the output buffers untouched, so override it before announcing double
    // precision with canDoubleReplacing(true).
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) {
        (void)inputs;
        (void)outputs;
        (void)frames;
    }
    virtual void setParameter(VstInt32 index, float value) {
        (void)index;
        (void)value;
    }
    virtual float getParameter(VstInt32 index) {
        (void)index;
        return 0.0f;
    }
    virtual VstInt32 getProgram() { return curProgram; }
    // No check against numPrograms happens here. An override that loads a program should also
    // update curProgram, since getProgram reads nothing else.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name) { (void)name; }
    // Writes just the terminator, giving an empty text, so name must point to at least one
    // writable byte. The three parameter text defaults below do the same.
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32 index, char* text) {
        (void)index;
        *text = 0;
    }
    virtual void getParameterDisplay(VstInt32 index, char* text) {
        (void)index;
        *text = 0;
    }
    virtual void getParameterName(VstInt32 index, char* text) {
        (void)index;
        *text = 0;
    }
    // Returns a size of 0 and leaves *data unset, so a caller must look at the size before using
    // the pointer. An effect that turns on programsAreChunks needs its own version of this and of
    // setChunk.
    virtual VstInt32 getChunk(void** data, bool isPreset) {
        (void)data;
        (void)isPreset;
        return 0;
    }
    virtual VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) {
        (void)data;
        (void)size;
        (void)isPreset;
        return 0;
    }
    virtual AEffEditor* getEditor() { return editor; }

    // Helpers over the effect record and the host.
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    // Changes the record alone and sends nothing to the host. The same goes for the other setters
    // in this group that write to cEffect.
    virtual void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    virtual void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    virtual void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    // Pointer and flag change together, so the record never announces an editor that is null:
    // passing nullptr clears effFlagsHasEditor again.
    virtual void setEditor(AEffEditor* e) {
        editor = e;
        setFlag(effFlagsHasEditor, e != nullptr);
    }
    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual void setParameterAutomated(VstInt32 index, float value);

protected:
    // Touches just the given bits. With flags at 5 and flag 4, false leaves 1, and a following
    // true brings back 5.
    void setFlag(VstInt32 flag, bool state) {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }
    // Without a callback the answer is 0, the same value a host may return itself, so callers
    // cannot tell a missing host from a refusal. The address of cEffect goes along so that the
    // host knows which effect is asking.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
    }

    float sampleRate = kDefaultSampleRate;
    AEffEditor* editor = nullptr;
    // May be null; callHost tests it, so go through that helper instead of calling the pointer
    // directly.
    audioMasterCallback audioMaster;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    VstInt32 blockSize = kDefaultBlockSize;
    // Held by value, so the address given out by getAeffect is valid exactly as long as this
    // object lives.
    AEffect cEffect;

private:
    // These five take the record in place of this, which lets them match C callback signatures
    // that cannot point to member functions.
    static void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 frames);
    static void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void setParameterClass(AEffect* e, VstInt32 index, float value);
    static float getParameterClass(AEffect* e, VstInt32 index);
};

// Many of the defaults here answer false or 0, meaning not supported, so a concrete effect
// overrides just what it offers.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}

    // A further override should pass on the opcodes it does not handle, or the virtual operations
    // behind them are no longer reached.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Asks the host for MIDI when the effect is a synth or receives MIDI.
    void resume() override;

    virtual bool canParameterBeAutomated(VstInt32 index) {
        (void)index;
        return true;
    }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* p) {
        (void)index;
        (void)p;
        return false;
    }
    // Unlike getProgramName, this leaves text untouched, so its content means nothing when the
    // result is false.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
        (void)category;
        (void)index;
        (void)text;
        return false;
    }
    virtual VstInt32 beginLoadBank(void* info) {
        (void)info;
        return 0;
    }
    virtual VstInt32 beginLoadProgram(void* info) {
        (void)info;
        return 0;
    }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* p) {
        (void)index;
        (void)p;
        return false;
    }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* p) {
        (void)index;
        (void)p;
        return false;
    }
    // Refuses the request and leaves numInputs and numOutputs in the record as they were.
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) {
        (void)in;
        (void)out;
        return false;
    }
    virtual bool setBypass(bool on) {
        (void)on;
        return false;
    }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual VstInt32 processEvents(VstEvents* events) {
        (void)events;
        return 0;
    }
    virtual bool getEffectName(char* text) {
        (void)text;
        return false;
    }
    virtual bool getVendorString(char* text) {
        (void)text;
        return false;
    }
    virtual bool getProductString(char* text) {
        (void)text;
        return false;
    }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        (void)index;
        (void)value;
        (void)ptr;
        (void)opt;
        return 0;
    }
    // Uses the same scale as canHostDo: the default 0 says unknown, which is weaker than a clear
    // no of -1.
    virtual VstInt32 canDo(char* text) {
        (void)text;
        return 0;
    }
    virtual VstInt32 getVstVersion() { return 2400; }
    // Derived from the record's flag, so the answer becomes synth once isSynth(true) has been
    // called.
    virtual VstPlugCategory getPlugCategory() {
        return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
    }
    // The empty name with ID 0 ends the host's listing of sub-plug-ins at the first call.
    virtual VstInt32 getNextShellPlugin(char* name) {
        *name = 0;
        return 0;
    }

    // Helpers over the effect record and the host.
    virtual void isSynth(bool state) { setFlag(effFlagsIsSynth, state); }
    // Callers must be ready for null, since a host need not supply time information.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool wantEvents();
    virtual bool ioChanged();
    virtual bool updateDisplay();
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    // 1 yes, -1 no, 0 unknown.
    virtual VstInt32 canHostDo(const char* text);
    // Opens an edit gesture that endEdit closes for the same index; setParameterAutomated calls
    // belong between the two, so that the host can record them as one movement.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
};
