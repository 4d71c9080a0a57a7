/*
 * Plays the host's side of VST 3 inside one process, so that a plug-in can be loaded, driven and
 * observed. Module opens the shared object and yields the factory from which Instance creates a
 * component and queries its controller and processor. Instance then hands the plug-in its own
 * RunLoop and ComponentHandler, through which the plug-in calls back. The streams, parameter
 * queues, event lists and buses are plain in-memory containers behind the interfaces. Instances
 * need to be gone before their Module unloads, since releasing them runs the module's code.
 */
#include "vst3_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vst3host {

// Hands out the pointer without counting a reference, because the stream's owner alone decides its
// lifetime.
tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
    if (IBStream::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0 || (numBytes && !buffer)) return kInvalidArgument;
    // The size asked for is recorded before clamping, so a request far beyond the data still shows
    // up here.
    largestRead = std::max<int64>(largestRead, numBytes);
    // The inner min keeps the subtraction from wrapping when a seek has left position past the
    // end. With 10 bytes and position 8, a read of 4 yields 2; at position 12 it yields 0 and
    // still returns kResultOk.
    const size_t n = std::min(size_t(numBytes), data.size() - std::min(position, data.size()));
    if (n) std::memcpy(buffer, data.data() + position, n);
    position += n;
    if (numBytesRead) *numBytesRead = int32(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0 || (numBytes && !buffer)) return kInvalidArgument;
    // Grows only when the write passes the end; otherwise bytes are overwritten in place. A gap
    // left by seeking past the end is filled with zeros.
    if (data.size() < position + size_t(numBytes)) data.resize(position + size_t(numBytes));
    if (numBytes) std::memcpy(data.data() + position, buffer, size_t(numBytes));
    position += size_t(numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    if (!seekable) return kNotImplemented;
    // The end is the base for any other mode too, but the next line rejects unknown modes before
    // position changes. With 10 bytes, kIBSeekEnd and -4 give 6, while -11 gives -1 and is
    // refused. Going past the end is allowed.
    int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? int64(position) : int64(data.size()));
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    position = size_t(base + pos);
    if (result) *result = int64(position);
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (!seekable) return kNotImplemented;
    if (!pos) return kInvalidArgument;
    *pos = int64(position);
    return kResultOk;
}

// Lowest byte first, whatever the machine's byte order: 258 is appended as 02 01 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
void appendInt32(std::vector<uint8_t>& bytes, int32 value) {
    const uint32 v = uint32(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

int32 readInt32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32 v = 0;
    // at() throws std::out_of_range if fewer than four bytes remain.
    for (int i = 0; i < 4; ++i) v |= uint32(bytes.at(at + size_t(i))) << (8 * i);
    return int32(v);
}

tresult ParamQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    sampleOffset = points[size_t(index)].first;
    value = points[size_t(index)].second;
    return kResultOk;
}

// Points stay in the order of the calls and are not sorted by offset, so index is always the new
// last position.
tresult ParamQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
    index = getPointCount();
    points.emplace_back(sampleOffset, value);
    return kResultOk;
}

Vst::IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && index < getParameterCount() ? &queues[size_t(index)] : nullptr;
}

// Each id has at most one queue, and a repeated id gets the existing one. The returned pointer
// leads into the vector, so it holds only until a new id adds a queue, which may move them all.
Vst::IParamValueQueue* ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id) {
            index = int32(i);
            return &queues[i];
        }
    index = int32(queues.size());
    queues.emplace_back(id);
    return &queues.back();
}

void ParameterChanges::add(Vst::ParamID id, int32 offset, double value) {
    int32 index = 0;
    // index first receives the queue's position and then the point's; neither is needed here.
    addParameterData(id, index)->addPoint(offset, value, index);
}

tresult EventList::getEvent(int32 index, Vst::Event& e) {
    if (index < 0 || index >= getEventCount()) return kResultFalse;
    e = events[size_t(index)];
    return kResultOk;
}

tresult ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // FUnknown is answered through the IComponentHandler base, so the identity pointer is the same
    // whether or not withUnitHandler is set.
    if (Vst::IComponentHandler::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    if (withUnitHandler && Vst::IUnitHandler::iid.matches(iid)) {
        *obj = static_cast<Vst::IUnitHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void ComponentHandler::record(std::string call) {
    // One lock covers both vectors, so entry i of threads belongs to entry i of calls. It is
    // released on return, before callers invoke their callbacks, so a callback may trigger further
    // recorded calls.
    std::lock_guard<std::mutex> hold(m_lock);
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
}

tresult ComponentHandler::beginEdit(Vst::ParamID id) {
    record("begin " + std::to_string(id));
    return kResultOk;
}

tresult ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    char text[64];
    // %g keeps six significant digits: 0.123456789 is recorded as 0.123457, while onPerformEdit
    // gets the full value.
    std::snprintf(text, sizeof text, "perform %u %g", id, value);
    record(text);
    if (onPerformEdit) onPerformEdit(id, value);
    return kResultOk;
}

tresult ComponentHandler::endEdit(Vst::ParamID id) {
    record("end " + std::to_string(id));
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags) {
    record("restart " + std::to_string(flags));
    if (onRestart) onRestart(flags);
    return kResultOk;
}

tresult ComponentHandler::notifyUnitSelection(Vst::UnitID unitId) {
    record("unitSelection " + std::to_string(unitId));
    return kResultOk;
}

tresult ComponentHandler::notifyProgramListChange(Vst::ProgramListID listId, int32 programIndex) {
    record("programListChange " + std::to_string(listId) + " " + std::to_string(programIndex));
    return kResultOk;
}

tresult RunLoop::queryInterface(const TUID iid, void** obj) {
    if (Linux::IRunLoop::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (!handler) return kInvalidArgument;
    // The interval is only stored; runTimers() fires regardless of it. Registering a handler twice
    // makes it fire twice per turn.
    timers.emplace_back(handler, milliseconds);
    return kResultOk;
}

tresult RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    // Removes every entry of the handler, and succeeds even if there was none.
    std::erase_if(timers, [&](const auto& t) { return t.first == handler; });
    return kResultOk;
}

void RunLoop::runTimers() {
    // A timer may unregister itself or another while the turn runs.
    const auto due = timers;
    // Walks the copy but checks the live list, so a timer removed earlier in the turn is skipped
    // and one added during it waits for the next.
    for (const auto& t : due)
        if (std::find(timers.begin(), timers.end(), t) != timers.end()) t.first->onTimer();
}

Buses::Buses(const std::vector<int>& channelsPerBus, int frames) {
    storage.resize(channelsPerBus.size());
    pointers.resize(channelsPerBus.size());
    buffers.resize(channelsPerBus.size());
    for (size_t b = 0; b < channelsPerBus.size(); ++b) {
        storage[b].assign(size_t(channelsPerBus[b]), std::vector<float>(size_t(frames), 0.0f));
        // These pointers lead into storage, so the channel vectors must keep their size
        // afterwards. For {2, 1} and 64 frames, bus 0 gets two pointers and bus 1 one, each to 64
        // zeroed samples.
        for (auto& ch : storage[b]) pointers[b].push_back(ch.data());
        buffers[b].numChannels = channelsPerBus[b];
        buffers[b].channelBuffers32 = pointers[b].empty() ? nullptr : pointers[b].data();
    }
}

void Buses::fill(int bus, int ch, float value) {
    std::fill(storage[size_t(bus)][size_t(ch)].begin(), storage[size_t(bus)][size_t(ch)].end(), value);
}

Module::~Module() { unload(); }

bool Module::load(const std::string& bundlePath) {
    // Kept mapped after dlclose so that sanitizer reports can name the module's code.
    m_handle = dlopen(bundlePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        m_error = dlerror();
        return false;
    }
    using Entry = bool (*)(void*);
    // symbol() looks in m_handle, which therefore has to be set before this. The entry must
    // succeed before the factory is requested.
    auto entry = reinterpret_cast<Entry>(symbol("ModuleEntry"));
    if (!entry || !entry(m_handle)) {
        m_error = "ModuleEntry missing or refused";
        return false;
    }
    auto get = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
    IPluginFactory* f = get ? get() : nullptr;
    if (!f) {
        m_error = "no factory";
        return false;
    }
    void* f2 = nullptr;
    if (f->queryInterface(IPluginFactory2::iid.toTUID(), &f2) != kResultOk || !f2) {
        f->release();
        m_error = "factory without IPluginFactory2";
        return false;
    }
    // The successful query holds its own reference, so the first one can be dropped.
    f->release();
    m_factory = static_cast<IPluginFactory2*>(f2);
    return true;
}

void Module::unload() {
    // The factory goes first because its release runs module code, which must happen before
    // ModuleExit and dlclose. Clearing both pointers makes a second call, such as the
    // destructor's, do nothing.
    if (m_factory) m_factory->release();
    m_factory = nullptr;
    if (m_handle) {
        using Exit = bool (*)();
        if (auto exitFn = reinterpret_cast<Exit>(symbol("ModuleExit"))) exitFn();
        dlclose(m_handle);
    }
    m_handle = nullptr;
}

void* Module::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

// Any failure leaves the affected pointers null, so check valid() before start(), which
// dereferences them unchecked.
Instance::Instance(IPluginFactory* factory, int32 classIndex) {
    PClassInfo info;
    if (!factory || factory->getClassInfo(classIndex, &info) != kResultOk) return;
    void* obj = nullptr;
    if (factory->createInstance(info.cid, Vst::IComponent::iid.toTUID(), &obj) != kResultOk || !obj) return;
    component = static_cast<Vst::IComponent*>(obj);
    // The controller is queried from the component itself, so this suits classes that implement
    // both. Each successful query adds a reference, matched by a release in the destructor.
    if (component->queryInterface(Vst::IEditController::iid.toTUID(), &obj) == kResultOk)
        controller = static_cast<Vst::IEditController*>(obj);
    if (component->queryInterface(Vst::IAudioProcessor::iid.toTUID(), &obj) == kResultOk)
        processor = static_cast<Vst::IAudioProcessor*>(obj);
}

// Does not deactivate or terminate; that takes stop(). The handler and run loop are destroyed
// after this body, so the plug-in can still reach them while being released.
Instance::~Instance() {
    if (processor) processor->release();
    if (controller) controller->release();
    if (component) component->release();
}

tresult Instance::start(double sampleRate, int32 maxBlock) {
    const tresult r = initialize();
    return r != kResultOk ? r : setUp(sampleRate, maxBlock);
}

tresult Instance::initialize() { return component->initialize(&runLoop); }

tresult Instance::setUp(double sampleRate, int32 maxBlock) {
    tresult r = controller->setComponentHandler(&handler);
    if (r != kResultOk) return r;
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate};
    // Processing is set up while the component is still inactive, as VST 3 requires, with 32-bit
    // samples to match the float storage of Buses.
    if ((r = processor->setupProcessing(setup)) != kResultOk) return r;
    return component->setActive(1);
}

tresult Instance::stop() {
    const tresult r = component->setActive(0);
    // Terminates even if deactivation failed; the deactivation error takes precedence in the
    // result.
    const tresult t = component->terminate();
    return r != kResultOk ? r : t;
}

}  // namespace vst3host
