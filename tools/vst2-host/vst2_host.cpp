#include "vst2_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vst2host {

namespace {

// The host that is waiting for its entry call; the effect record has no user
// field set until the entry returns.
thread_local Host* t_entering = nullptr;
// The time record handed to the effect, one per calling thread.
thread_local VstTimeInfo t_time{};

void copyText(void* ptr, const std::string& text, size_t size) {
    if (!ptr) return;
    size_t n = std::min(text.size(), size - 1);
    memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = 0;
}

}  // namespace

Host::Host(HostConfig c) : config(std::move(c)) {}

Host::~Host() {
    close();
    if (m_module) dlclose(m_module);
}

VstIntPtr Host::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    Host* host = effect && effect->user ? static_cast<Host*>(effect->user) : t_entering;
    if (!host) return opcode == audioMasterVersion ? 2400 : 0;
    return host->answer(effect, opcode, index, value, ptr, opt);
}

VstIntPtr Host::answer(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    struct Around {
        const std::function<void(bool)>& call;
        explicit Around(const std::function<void(bool)>& c) : call(c) {
            if (call) call(true);
        }
        ~Around() {
            if (call) call(false);
        }
    } around(aroundCallback);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    calls.push_back(CallbackRecord{opcode, index, value, opt, std::this_thread::get_id()});
    switch (opcode) {
    case audioMasterAutomate:
        if (onAutomate) onAutomate(index, opt);
        return 0;
    case audioMasterVersion: return config.version;
    case audioMasterCurrentId: return config.currentId;
    case audioMasterGetTime:
        if (!config.timeInfo) return 0;
        m_time.tempo = config.tempo;
        m_time.flags = config.timeFlags;
        m_time.ppqPos = m_time.samplePos / m_time.sampleRate * config.tempo / 60.0;
        t_time = m_time;
        return reinterpret_cast<VstIntPtr>(&t_time);
    case audioMasterGetVendorString: copyText(ptr, config.vendor, kVstMaxVendorStrLen); return 1;
    case audioMasterGetProductString: copyText(ptr, config.product, kVstMaxProductStrLen); return 1;
    case audioMasterGetVendorVersion: return config.vendorVersion;
    case audioMasterCanDo: {
        if (!ptr) return 0;
        auto it = config.canDo.find(static_cast<const char*>(ptr));
        return it == config.canDo.end() ? 0 : it->second;
    }
    case audioMasterGetSampleRate:
        return m_time.sampleRate >= 0.0 && m_time.sampleRate < 1e15 ? static_cast<VstIntPtr>(m_time.sampleRate) : 0;
    case audioMasterWantMidi:
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return 1;
    default: (void)value; return 0;
    }
}

bool Host::enter(EntryFunction entry, std::string& error) {
    m_time = VstTimeInfo{};
    m_time.sampleRate = 44100.0;
    t_entering = this;
    AEffect* e = entry(callback);
    t_entering = nullptr;
    if (!e) {
        error = "the plug-in entry answered no effect";
        return false;
    }
    if (e->magic != kEffectMagic) {
        error = "the plug-in entry answered a record without the 'VstP' magic";
        return false;
    }
    e->user = this;
    m_effect = e;
    return true;
}

bool Host::loadModule(const std::string& path, std::string& error) {
    close();
    if (m_module) dlclose(m_module);
    m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    void* symbol = dlsym(m_module, "VSTPluginMain");
    if (!symbol) symbol = dlsym(m_module, "main");
    if (!symbol) {
        error = path + " has no VSTPluginMain or main entry";
        return false;
    }
    EntryFunction entry;
    memcpy(&entry, &symbol, sizeof(entry));
    if (!enter(entry, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool Host::loadEntry(EntryFunction entry, std::string& error) {
    close();
    return enter(entry, error);
}

VstIntPtr Host::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return m_effect ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

void Host::start(float sampleRate, VstInt32 blockSize) {
    if (!m_effect) return;
    m_time.sampleRate = sampleRate;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    // The effect's every input: the main pair and, with a side-chain, its pair.
    VstSpeakerArrangement in{}, out{};
    in.numChannels = std::max<VstInt32>(2, m_effect->numInputs);
    in.type = in.numChannels == 2 ? kSpeakerArrStereo : kSpeakerArrUserDefined;
    out.type = kSpeakerArrStereo;
    out.numChannels = 2;
    dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
    dispatch(effMainsChanged, 0, 1);
    m_running = true;
}

void Host::changeRate(float sampleRate) {
    if (!m_effect) return;
    stop();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_time.sampleRate = sampleRate;
    }
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effMainsChanged, 0, 1);
    m_running = true;
}

void Host::stop() {
    if (m_effect && m_running) dispatch(effMainsChanged, 0, 0);
    m_running = false;
}

void Host::close() {
    if (!m_effect) return;
    stop();
    dispatch(effClose);
    m_effect = nullptr;
}

void Host::process(float** inputs, float** outputs, VstInt32 frames) {
    if (!m_effect) return;
    m_effect->processReplacing(m_effect, inputs, outputs, frames);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_time.samplePos += frames;
}

void Host::setPosition(double samples) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_time.samplePos = samples;
}

Audio Host::render(const Audio& input, VstInt32 blockSize) {
    Audio output;
    output.sampleRate = input.sampleRate;
    if (!m_effect || blockSize <= 0) return output;
    const size_t frames = input.frames();
    const size_t ins = static_cast<size_t>(std::max(0, m_effect->numInputs));
    const size_t outs = static_cast<size_t>(std::max(0, m_effect->numOutputs));
    output.channels.assign(outs, std::vector<float>(frames));
    std::vector<std::vector<float>> inBlock(ins, std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<std::vector<float>> outBlock(outs, std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<float*> inPtr(ins + 1), outPtr(outs + 1);
    for (size_t c = 0; c < ins; ++c) inPtr[c] = inBlock[c].data();
    for (size_t c = 0; c < outs; ++c) outPtr[c] = outBlock[c].data();
    std::vector<TimedParameter> pending = timedParameters;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TimedParameter& a, const TimedParameter& b) { return a.frame < b.frame; });
    size_t next = 0;
    for (size_t pos = 0, n = 0; pos < frames; pos += n) {
        for (; next < pending.size() && pending[next].frame <= pos; ++next)
            if (pending[next].index >= 0 && pending[next].index < m_effect->numParams)
                m_effect->setParameter(m_effect, pending[next].index, pending[next].value);
        n = std::min(frames - pos, static_cast<size_t>(blockSize));
        if (next < pending.size()) n = std::min(n, pending[next].frame - pos);
        for (size_t c = 0; c < ins; ++c) {
            // A mono input feeds the first pair; channels the input lacks stay silent.
            const size_t source = input.channels.size() == 1 && c < 2 ? 0 : c;
            if (source < input.channels.size())
                std::copy(input.channels[source].begin() + static_cast<std::ptrdiff_t>(pos),
                          input.channels[source].begin() + static_cast<std::ptrdiff_t>(pos + n), inBlock[c].begin());
            else
                std::fill(inBlock[c].begin(), inBlock[c].end(), 0.0f);
        }
        process(inPtr.data(), outPtr.data(), static_cast<VstInt32>(n));
        for (size_t c = 0; c < outs; ++c)
            std::copy(outBlock[c].begin(), outBlock[c].begin() + static_cast<std::ptrdiff_t>(n),
                      output.channels[c].begin() + static_cast<std::ptrdiff_t>(pos));
    }
    return output;
}

std::string Host::text(VstInt32 opcode, VstInt32 index) {
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

VstInt32 Host::parameterNamed(const std::string& name) {
    for (VstInt32 i = 0; m_effect && i < m_effect->numParams; ++i)
        if (text(effGetParamName, i) == name) return i;
    return -1;
}

std::vector<uint8_t> Host::getChunk(bool preset) {
    void* data = nullptr;
    VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (!data || size <= 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr Host::setChunk(const std::vector<uint8_t>& data, bool preset) {
    std::vector<uint8_t> copy(data);
    return dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data());
}

size_t Host::callCount(VstInt32 opcode) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const CallbackRecord& r) { return r.opcode == opcode; }));
}

}  // namespace vst2host
