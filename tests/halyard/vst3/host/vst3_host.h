// A small VST 3 host for tests: memory streams, parameter-change and event
// lists, a recording component handler, and a loader that opens a bundle
// through ModuleEntry and its factory and drives an instance's lifecycle.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vst3/vst.h>

namespace vst3host {

using namespace Steinberg;

// Objects of the host live on the stack or as members: counting is a no-op.
#define VST3HOST_UNCOUNTED                 \
    uint32 addRef() override { return 1; } \
    uint32 release() override { return 1; }

class MemoryStream : public IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes, bool seekable = true)
        : data(std::move(bytes)), seekable(seekable) {}
    tresult queryInterface(const TUID iid, void** obj) override;
    VST3HOST_UNCOUNTED
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    std::vector<uint8_t> data;
    size_t position = 0;
    bool seekable = true;
    int64 largestRead = 0;  // the biggest single read asked for
};

// Little-endian helpers for building state streams.
void appendInt32(std::vector<uint8_t>& bytes, int32 value);
int32 readInt32(const std::vector<uint8_t>& bytes, size_t at);

class ParamQueue final : public Vst::IParamValueQueue {
public:
    explicit ParamQueue(Vst::ParamID id) : id(id) {}
    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    VST3HOST_UNCOUNTED
    Vst::ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return int32(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override;

    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class ParameterChanges : public Vst::IParameterChanges {
public:
    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    VST3HOST_UNCOUNTED
    int32 getParameterCount() override { return int32(queues.size()); }
    Vst::IParamValueQueue* getParameterData(int32 index) override;
    Vst::IParamValueQueue* addParameterData(const Vst::ParamID& id, int32& index) override;
    // One point on the queue of id (made on first use).
    void add(Vst::ParamID id, int32 offset, double value);

    std::vector<ParamQueue> queues;
};

class EventList : public Vst::IEventList {
public:
    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    VST3HOST_UNCOUNTED
    int32 getEventCount() override { return int32(events.size()); }
    tresult getEvent(int32 index, Vst::Event& e) override;
    tresult addEvent(Vst::Event& e) override {
        events.push_back(e);
        return kResultOk;
    }
    std::vector<Vst::Event> events;
};

// Records every call as text: "begin 3", "perform 3 0.5", "end 3",
// "restart 20", "unitSelection 0", "programListChange 1349284724 -1", and the
// thread each came from; calls may come from several threads.
class ComponentHandler : public Vst::IComponentHandler, public Vst::IUnitHandler {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    VST3HOST_UNCOUNTED
    tresult beginEdit(Vst::ParamID id) override;
    tresult performEdit(Vst::ParamID id, Vst::ParamValue value) override;
    tresult endEdit(Vst::ParamID id) override;
    tresult restartComponent(int32 flags) override;
    tresult notifyUnitSelection(Vst::UnitID unitId) override;
    tresult notifyProgramListChange(Vst::ProgramListID listId, int32 programIndex) override;

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;  // by call
    bool withUnitHandler = true;
    // Called after the call is recorded, as a host acts on it.
    std::function<void(Vst::ParamID, Vst::ParamValue)> onPerformEdit;
    std::function<void(int32 flags)> onRestart;

private:
    void record(std::string call);
    std::mutex m_lock;
};

// The host's run loop, offered as the host context: the timers a component
// or view registers run on the host's thread at each idle.
class RunLoop : public Linux::IRunLoop {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    VST3HOST_UNCOUNTED
    tresult registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult unregisterTimer(Linux::ITimerHandler* handler) override;
    // One turn of the loop: every timer once.
    void runTimers();

    std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> timers;
};

// Stereo (or narrower) buses over owned channel storage.
struct Buses {
    Buses(const std::vector<int>& channelsPerBus, int frames);
    Buses(const Buses&) = delete;
    Buses& operator=(const Buses&) = delete;
    float* channel(int bus, int ch) { return storage[size_t(bus)][size_t(ch)].data(); }
    void fill(int bus, int ch, float value);

    std::vector<std::vector<std::vector<float>>> storage;
    std::vector<std::vector<float*>> pointers;
    std::vector<Vst::AudioBusBuffers> buffers;
};

// A loaded bundle: dlopen, ModuleEntry, GetPluginFactory.
class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // The .so inside "<name>.vst3/Contents/x86_64-linux/"; false with error set.
    bool load(const std::string& bundlePath);
    void unload();
    void* symbol(const char* name) const;
    IPluginFactory2* factory() const { return m_factory; }
    const std::string& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    IPluginFactory2* m_factory = nullptr;
    std::string m_error;
};

// One instance through its lifecycle; every step checks and records its answer.
class Instance {
public:
    // createInstance of the factory's class index as IComponent.
    Instance(IPluginFactory* factory, int32 classIndex);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return component && controller && processor; }
    // initialize, handler, setupProcessing, setActive(true): initialize() then setUp().
    tresult start(double sampleRate = 44100.0, int32 maxBlock = 1024);
    tresult initialize();
    tresult setUp(double sampleRate, int32 maxBlock);
    // setActive(false), terminate.
    tresult stop();
    // The host's UI thread idles: its run loop's timers run.
    void idle() { runLoop.runTimers(); }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    ComponentHandler handler;
    RunLoop runLoop;  // the host context initialize hands over
};

}  // namespace vst3host
