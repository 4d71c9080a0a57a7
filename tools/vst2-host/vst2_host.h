// A small VST 2.4 host: loads a module (or takes an entry function), answers
// the plug-in's callback from a configuration, records every callback and runs
// audio through the effect in the usual open, set-up, resume, process,
// suspend, close order. The effect may call back from several threads at once
// (audio, automation, editor); process and the callback keep apart.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vst2/aeffectx.h>

#include "wav_file.h"

namespace vst2host {

using EntryFunction = AEffect* (*)(audioMasterCallback);

struct HostConfig {
    VstIntPtr version = 2400;
    std::string vendor = "QOR";
    std::string product = "qor-vst2-host";
    VstInt32 vendorVersion = 1000;
    VstInt32 currentId = 0;
    std::map<std::string, VstIntPtr> canDo;  // unknown texts answer 0
    bool timeInfo = true;
    double tempo = 120.0;
    VstInt32 timeFlags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
};

struct CallbackRecord {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    std::thread::id thread;  // the thread the effect called from
};

class Host {
public:
    explicit Host(HostConfig config = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // dlopen and VSTPluginMain (or main); false with a message on any failure.
    bool loadModule(const std::string& path, std::string& error);
    // The same through an entry function linked into the caller.
    bool loadEntry(EntryFunction entry, std::string& error);

    AEffect* effect() const { return m_effect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // effOpen, sample rate, block size, stereo arrangement, resume.
    void start(float sampleRate, VstInt32 blockSize);
    void stop();
    // Suspend, the new rate, resume.
    void changeRate(float sampleRate);
    // effClose; the effect record is gone afterwards.
    void close();

    // Runs the input through the effect in blocks; the output has the
    // effect's output count of channels and the input's length. A block is
    // cut where a timed parameter change falls, which is set at its frame.
    Audio render(const Audio& input, VstInt32 blockSize);
    void process(float** inputs, float** outputs, VstInt32 frames);
    void setPosition(double samples);

    std::string text(VstInt32 opcode, VstInt32 index = 0);
    // The index of the parameter the effect names so; -1 for none.
    VstInt32 parameterNamed(const std::string& name);
    std::vector<uint8_t> getChunk(bool preset);
    VstIntPtr setChunk(const std::vector<uint8_t>& data, bool preset);

    // Parameter changes render applies at a frame of its input.
    struct TimedParameter {
        size_t frame;
        VstInt32 index;
        float value;  // normalised
    };
    std::vector<TimedParameter> timedParameters;

    HostConfig config;
    // Read only while no other thread calls the effect.
    std::vector<CallbackRecord> calls;
    // Called for every audioMasterAutomate with the index and value.
    std::function<void(VstInt32, float)> onAutomate;
    // Called with true as every callback begins and with false as it ends, on
    // the calling thread, around the host's own work.
    std::function<void(bool)> aroundCallback;

    size_t callCount(VstInt32 opcode) const;

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    bool enter(EntryFunction entry, std::string& error);

    // Callbacks may come from the audio thread and the editor's at once.
    mutable std::recursive_mutex m_lock;
    void* m_module = nullptr;
    AEffect* m_effect = nullptr;
    VstTimeInfo m_time{};
    bool m_running = false;
};

}  // namespace vst2host
