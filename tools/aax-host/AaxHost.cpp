/*
 * Plays the host's side of AAX towards a plug-in module, so that what the plug-in registers and
 * calls back can be inspected. Module::startAndRegister hands a Collection to the module, which
 * fills in descriptors it gets from there; AddComponent and AddEffect copy their records upwards
 * into Collection::effects. An Instance is built over one of these records, initialized, given
 * buffers with setBlock and run with render, which passes the procedure pointers to the instances'
 * field tables. Instances refer to their EffectRecord in place and call into the library's code,
 * so they must be destroyed before the Collection and the Module.
 */
#include "tools/aax-host/AaxHost.h"

#include <dlfcn.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace aaxhost {

bool ComponentRecord::hasProperty(int32_t id) const {
    for (const auto& p : properties)
        if (p.first == id) return true;
    return false;
}

// Scans to the end instead of stopping at the first match, so the latest value wins: after (7, 1)
// and (7, 2), property(7) gives 2. A stored value equal to `missing` looks like an absent one;
// hasProperty tells them apart.
int32_t ComponentRecord::property(int32_t id, int32_t missing) const {
    int32_t value = missing;
    for (const auto& p : properties)
        if (p.first == id) value = p.second;
    return value;
}

// Aux stems are skipped so that one declared under the same index does not hide the field's own
// declaration. The pointer leads into `fields` and is good until that vector changes.
const FieldDecl* ComponentRecord::field(int32_t index) const {
    const FieldDecl* found = nullptr;
    for (const auto& f : fields)
        if (f.field == index && f.kind != "aux-out") found = &f;
    return found;
}

AAX_CProcPtr EffectRecord::proc(int32_t procId) const {
    AAX_CProcPtr found = nullptr;
    for (const auto& p : procs)
        if (p.first == procId) found = p.second;
    return found;
}

namespace {

// Keeps no storage of its own but writes through to its descriptor's record. That record must keep
// its address, which holds because map and record belong to the same heap-allocated
// ComponentDescriptor.
class PropertyMap : public AAX_IPropertyMap {
public:
    explicit PropertyMap(ComponentRecord* record) : m_record(record) {}
    bool AddProperty(int32_t property, int32_t value) override {
        m_record->properties.emplace_back(property, value);
        return true;
    }

private:
    ComponentRecord* m_record;
};

FieldDecl decl(const char* kind, AAX_CFieldIndex field, int32_t size = 0, int32_t type = 0, const char* name = "",
               uint32_t mask = 0) {
    FieldDecl d;
    d.kind = kind;
    d.field = field;
    d.size = size;
    d.type = type;
    // A std::string cannot be built from a null pointer, so a missing name becomes an empty one.
    d.name = name ? name : "";
    d.mask = mask;
    return d;
}

class ComponentDescriptor : public AAX_IComponentDescriptor {
public:
    explicit ComponentDescriptor(const Collection& owner) : m_owner(owner) {}
    // Assigns over the record in place, so property maps handed out earlier stay usable and go on
    // writing into the emptied record, although hasPropertyMap is false again.
    AAX_Result Clear() override {
        record = ComponentRecord();
        return AAX_SUCCESS;
    }
    AAX_Result AddAudioIn(AAX_CFieldIndex f) override { return add(decl("audio-in", f)); }
    AAX_Result AddAudioOut(AAX_CFieldIndex f) override { return add(decl("audio-out", f)); }
    AAX_Result AddSideChainIn(AAX_CFieldIndex f) override { return add(decl("side-chain", f)); }
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex f) override { return add(decl("frames", f)); }
    AAX_Result AddSampleRate(AAX_CFieldIndex f) override { return add(decl("rate", f)); }
    AAX_Result AddDataInPort(AAX_CFieldIndex f, uint32_t size, int32_t type) override {
        return add(decl("data-in", f, int32_t(size), type));
    }
    AAX_Result AddPrivateData(AAX_CFieldIndex f, int32_t size, uint32_t) override {
        return add(decl("private", f, size));
    }
    AAX_Result AddMIDINode(AAX_CFieldIndex f, int32_t type, const char* name, uint32_t mask) override {
        return add(decl("midi", f, 0, type, name, mask));
    }
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex f, uint32_t stem, const char* name) override {
        return add(decl("aux-out", f, 0, int32_t(stem), name));
    }
    AAX_IPropertyMap* NewPropertyMap() override {
        // The flag is read through the owner at each request, so a test can switch it off after
        // the descriptor has been handed out.
        if (!m_owner.givePropertyMaps) return nullptr;
        record.hasPropertyMap = true;
        m_maps.push_back(std::make_unique<PropertyMap>(&record));
        return m_maps.back().get();
    }
    // The property map is not read here because AddProperty has already put its entries in the
    // record. A second call replaces the first procedure.
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap*) override {
        record.proc = proc;
        return AAX_SUCCESS;
    }

    ComponentRecord record;

private:
    AAX_Result add(FieldDecl decl) {
        record.fields.push_back(std::move(decl));
        return AAX_SUCCESS;
    }

    const Collection& m_owner;
    std::vector<std::unique_ptr<PropertyMap>> m_maps;
};

class EffectDescriptor : public AAX_IEffectDescriptor {
public:
    explicit EffectDescriptor(const Collection& owner) : m_owner(owner) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override {
        if (!m_owner.giveComponentDescriptors) return nullptr;
        m_components.push_back(std::make_unique<ComponentDescriptor>(m_owner));
        return m_components.back().get();
    }
    // Copies the record as it stands, so whatever is added to the descriptor afterwards does not
    // reach the effect. The cast is unchecked: the component must come from this host's
    // NewComponentDescriptor.
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override {
        if (!component) return AAX_ERROR_NULL_OBJECT;
        record.components.push_back(static_cast<ComponentDescriptor*>(component)->record);
        return AAX_SUCCESS;
    }
    AAX_Result AddName(const char* name) override {
        record.names.push_back(name ? name : "");
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory(uint32_t category) override {
        record.categories.push_back(category);
        return AAX_SUCCESS;
    }
    AAX_Result AddProcPtr(AAX_CProcPtr proc, int32_t id) override {
        record.procs.emplace_back(id, proc);
        return AAX_SUCCESS;
    }

    EffectRecord record;

private:
    const Collection& m_owner;
    std::vector<std::unique_ptr<ComponentDescriptor>> m_components;
};

}  // namespace

// Keeps the effect descriptors alive as long as the Collection, since the plug-in holds plain
// pointers to them and AddEffect does not take them over.
struct Collection::Impl {
    std::vector<std::unique_ptr<EffectDescriptor>> descriptors;
};

Collection::Collection() : m_impl(std::make_unique<Impl>()) {}
Collection::~Collection() = default;

AAX_IEffectDescriptor* Collection::NewDescriptor() {
    if (!giveDescriptors) return nullptr;
    m_impl->descriptors.push_back(std::make_unique<EffectDescriptor>(*this));
    return m_impl->descriptors.back().get();
}

// Takes a copy, so one descriptor can be added under two ids and yield two independent records.
// Growing `effects` can move the records, so build Instances after registration has finished.
AAX_Result Collection::AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) {
    if (!effectId || !effect) return AAX_ERROR_NULL_OBJECT;
    EffectRecord record = static_cast<EffectDescriptor*>(effect)->record;
    record.id = effectId;
    effects.push_back(std::move(record));
    return AAX_SUCCESS;
}

AAX_Result Collection::SetManufacturerName(const char* name) {
    manufacturer = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result Collection::AddPackageName(const char* name) {
    packages.push_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion(uint32_t v) {
    version = v;
    versionSet = true;
    return AAX_SUCCESS;
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, and not in the middle of a
    // later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    Entries e;
    bool complete = true;
    // The cast takes its type from the slot, so one lambda serves entry points of different types.
    // The search goes on after a miss; with two names missing, `error` ends up holding the later
    // one.
    auto find = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot) {
            complete = false;
            if (error) *error = std::string("missing entry point ") + name;
        }
    };
    find(e.startup, "ACFStartup");
    find(e.shutdown, "ACFShutdown");
    find(e.registerPlugin, "ACFRegisterPlugin");
    find(e.registerComponent, "ACFRegisterComponent");
    find(e.getClassFactory, "ACFGetClassFactory");
    find(e.canUnloadNow, "ACFCanUnloadNow");
    find(e.getSDKVersion, "ACFGetSDKVersion");
    if (!complete) {
        dlclose(handle);
        return nullptr;
    }
    auto module = std::make_unique<Module>(e);
    // The handle marks a module as loaded from a file. One built directly from Entries keeps null
    // here, and its destructor then neither shuts down nor unloads anything.
    module->m_handle = handle;
    return module;
}

Module::~Module() {
    if (!m_handle) return;
    // Must come before dlclose, which may unmap the code this pointer leads to. It runs whether or
    // not startAndRegister was called.
    if (m_entries.shutdown) m_entries.shutdown();
    dlclose(m_handle);
}

// A failed startup is returned as it is and registration is skipped. Both entry points are called
// unchecked; load guarantees them, while hand-made Entries must supply them.
AAX_Result Module::startAndRegister(Collection& collection) {
    const AAX_Result started = m_entries.startup(nullptr);
    if (started != AAX_SUCCESS) return started;
    return m_entries.registerPlugin(&collection);
}

AAX_Result Transport::GetCurrentTempo(double* bpm) const {
    if (fail) return AAX_ERROR_NULL_OBJECT;
    *bpm = tempo;
    return AAX_SUCCESS;
}

AAX_Result Transport::GetCurrentMeter(int32_t* num, int32_t* den) const {
    if (fail) return AAX_ERROR_NULL_OBJECT;
    *num = numerator;
    *den = denominator;
    return AAX_SUCCESS;
}

AAX_Result Transport::IsTransportPlaying(bool* p) const {
    if (fail) return AAX_ERROR_NULL_OBJECT;
    *p = playing;
    return AAX_SUCCESS;
}

AAX_Result Transport::GetCurrentNativeSampleLocation(int64_t* l) const {
    if (fail) return AAX_ERROR_NULL_OBJECT;
    *l = location;
    return AAX_SUCCESS;
}

// Rebuilds the one stream object from `packets` at each call. The buffer points into that vector,
// so adding packets calls for a new GetNodeBuffer; an empty list gives a null buffer and size 0.
AAX_CMidiStream* MidiNode::GetNodeBuffer() {
    m_stream.mBufferSize = uint32_t(packets.size());
    m_stream.mBuffer = packets.empty() ? nullptr : packets.data();
    return &m_stream;
}

AAX_Result ViewContainer::SetViewSize(AAX_Point& size) {
    sizes.push_back(size);
    return AAX_SUCCESS;
}

// The other constructor builds the context first, so the fields are in place when the create
// procedure runs. Without such a procedure m_effect stays null and initialize reports
// AAX_ERROR_NULL_OBJECT.
Instance::Instance(const EffectRecord& effect, int32_t component) : Instance(effect, component, nullptr) {
    if (AAX_CProcPtr create = effect.proc(kAAX_ProcPtrID_Create_EffectParameters))
        m_effect = static_cast<AAX_CEffectParameters*>(create());
}

// at() throws std::out_of_range for a bad component index; -1 becomes a huge size_t and is caught
// too. The table filled below points into this object, which is why an Instance cannot be copied.
Instance::Instance(const EffectRecord& effect, int32_t component, AAX_CEffectParameters* made)
    : m_record(effect), m_component(&effect.components.at(size_t(component))), m_effect(made) {
    transportNode.transport = &transport;
    // Converted to the interface type before going into the void* table, because a void* has to be
    // cast back to the type it came from.
    m_transportNode = &transportNode;
    m_midiNode = &midi;
    const FieldDecl* midiField = declared(6);
    m_fields[0] = &m_bypassPacket;
    m_fields[1] = nullptr;
    m_fields[2] = nullptr;
    m_fields[3] = &sidechainIndex;
    m_fields[4] = &m_frames;
    m_fields[5] = &m_rate;
    // Field 6 depends on the component: a MIDI declaration gets the node itself, anything else
    // gets the private integer. Field 3 makes a similar choice below, between side-chain index and
    // private data.
    m_fields[6] =
        midiField && midiField->kind == "midi" ? static_cast<void*>(m_midiNode) : static_cast<void*>(&m_private6);
    m_fields[7] = m_transportNode;
    m_fields[8] = m_wrapperBlock;
    const FieldDecl* sideField = declared(3);
    if (sideField && sideField->kind == "private") m_fields[3] = &m_private3;
}

Instance::~Instance() {
    // The GUI was given this controller and can reach the effect through GetEffectParameters, so
    // it goes first.
    destroyGui();
    delete m_effect;
}

const FieldDecl* Instance::declared(int32_t field) const { return m_component->field(field); }

AAX_Result Instance::initialize() {
    if (!m_effect) return AAX_ERROR_NULL_OBJECT;
    m_rate = sampleRate;
    const AAX_Result result = m_effect->Initialize(this);
    // Runs even when Initialize failed. The returned result is Initialize's own; those of the
    // resets are dropped.
    for (const auto& f : m_component->fields)
        if (f.kind == "private") resetField(f.field);
    return result;
}

AAX_Result Instance::resetField(int32_t field, int32_t size) {
    const FieldDecl* f = declared(field);
    if (!m_effect || !f) return AAX_ERROR_NULL_OBJECT;
    // A negative size means the declared one, so an explicit 0 is passed on as 0.
    const int32_t bytes = size >= 0 ? size : f->size;
    calls.push_back("ResetFieldData " + std::to_string(field));
    return m_effect->ResetFieldData(field, m_fields[field], uint32_t(bytes));
}

void Instance::clearWrapperField() { std::memset(m_wrapperBlock, 0, sizeof m_wrapperBlock); }

AAX_Result Instance::update(const char* id, double v, AAX_EUpdateSource source) {
    return m_effect->UpdateParameterNormalizedValue(id, v, source);
}

double Instance::value(const char* id) const {
    double v = 0.0;
    // NaN equals nothing, so a misspelt id cannot pass for a parameter that is really at 0.
    return m_effect->GetParameterNormalizedValue(id, &v) == AAX_SUCCESS ? v : std::nan("");
}

AAX_Result Instance::saveChunk(AAX_CTypeID id, std::vector<unsigned char>* record, bool askSize) {
    // Stays 0 when askSize is off, leaving GetChunk room for the header and four bytes. With a
    // size of 100 the buffer takes 56 + 100 + 4 = 160 bytes and is cut to 156 once GetChunk
    // succeeds; on failure the caller's record is left untouched.
    uint32_t size = 0;
    if (askSize) {
        const AAX_Result r = m_effect->GetChunkSize(id, &size);
        if (r != AAX_SUCCESS) return r;
    }
    // Header, data and the record's trailing byte, filled with a marker so that
    // unwritten bytes show.
    std::vector<unsigned char> bytes(kAAX_ChunkHeaderSize + size + 4, 0xA5);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    chunk->fChunkID = id;
    const AAX_Result r = m_effect->GetChunk(id, chunk);
    if (r != AAX_SUCCESS) return r;
    bytes.resize(kAAX_ChunkHeaderSize + size);
    *record = std::move(bytes);
    return AAX_SUCCESS;
}

AAX_Result Instance::loadChunk(AAX_CTypeID id, const std::vector<unsigned char>& record) {
    // A private copy with room for the record's trailing byte, aligned for the header.
    std::vector<uint64_t> aligned((record.size() + sizeof(AAX_SPlugInChunk)) / 8 + 1, 0);
    if (!record.empty()) std::memcpy(aligned.data(), record.data(), record.size());
    // The plug-in is told the record's true length, not the padded one. A record shorter than the
    // header is still backed by zeroed memory up to a full header.
    return m_effect->LoadChunk(id, aligned.data(), uint32_t(record.size()));
}

// Keeps the channel tables but not the samples, so the float buffers must live until render
// returns.
void Instance::setBlock(std::vector<float*> inputs, std::vector<float*> outputs, int32_t frames) {
    m_inputs = std::move(inputs);
    m_outputs = std::move(outputs);
    m_frames = frames;
    m_rate = sampleRate;
    // Moving in new vectors changes their storage, so the two table pointers are renewed for each
    // block.
    m_fields[1] = m_inputs.data();
    m_fields[2] = m_outputs.data();
}

void Instance::render(AAX_CProcessProc proc, const std::vector<Instance*>& batch) {
    // A context with an empty instance block stands for each null entry.
    static int32_t zeroInt = 0;
    static float zeroRate = 0.0f;
    alignas(8) static unsigned char emptyBlock[8] = {};
    void* empty[9] = {&zeroInt, nullptr, nullptr, &zeroInt, &zeroInt, &zeroRate, &zeroInt, nullptr, emptyBlock};
    std::vector<void*> contexts;
    for (Instance* i : batch) contexts.push_back(i ? i->context() : static_cast<void*>(empty));
    // The procedure gets a begin and a one-past-the-end pointer over an array of context pointers:
    // three instances give three entries, an empty batch gives begin equal to end. Null entries
    // share the one static context.
    proc(contexts.data(), contexts.data() + contexts.size());
}

// Replaces any earlier GUI, so pointers from previous gui() calls are dead afterwards. Returns
// null when no GUI procedure is registered or it gives nothing.
AAX_CEffectGUI* Instance::createGui() {
    destroyGui();
    if (AAX_CProcPtr create = m_record.proc(kAAX_ProcPtrID_Create_EffectGUI))
        m_gui = static_cast<AAX_CEffectGUI*>(create());
    if (m_gui) m_gui->Initialize(this);
    return m_gui;
}

void Instance::destroyGui() {
    delete m_gui;
    m_gui = nullptr;
}

void Instance::attachView(ViewContainer* container) {
    if (m_gui) m_gui->SetViewContainer(container);
}

// destroyGui does not do this itself; a GUI that should see its container withdrawn needs this
// call first.
void Instance::detachView() {
    if (m_gui) m_gui->SetViewContainer(nullptr);
}

AAX_Result Instance::timerWakeup() { return m_gui ? m_gui->TimerWakeup() : AAX_ERROR_NULL_OBJECT; }

void Instance::idle() {
    if (m_effect) m_effect->TimerWakeup();
    if (m_gui) m_gui->TimerWakeup();
}

// Returns the lock still held, so the caller's own push falls under the same lock as the name and
// thread. It must be kept in a named variable: a discarded result unlocks at once. The mutex is
// not recursive.
std::unique_lock<std::mutex> Instance::recordCall(const char* name) {
    std::unique_lock<std::mutex> hold(m_recordLock);
    controllerCalls.emplace_back(name, std::this_thread::get_id());
    return hold;
}

AAX_Result Instance::GetHostName(char* name, int32_t capacity) const {
    if (!name || capacity < 1) return AAX_ERROR_NULL_OBJECT;
    // One byte is reserved for the terminator: "Test Host" with capacity 5 gives "Test" and a
    // zero.
    const size_t n = std::min(hostName.size(), size_t(capacity - 1));
    std::memcpy(name, hostName.data(), n);
    name[n] = 0;
    return AAX_SUCCESS;
}

// Answers with the scripted rate at once, while the context's copy follows at the next initialize
// or setBlock.
AAX_Result Instance::GetSampleRate(AAX_CSampleRate* rate) const {
    if (!rate) return AAX_ERROR_NULL_OBJECT;
    *rate = sampleRate;
    return AAX_SUCCESS;
}

AAX_Result Instance::SetSignalLatency(int32_t samples) {
    const auto hold = recordCall("SetSignalLatency");
    latencies.push_back(samples);
    return AAX_SUCCESS;
}

void Instance::TouchParameter(AAX_CParamID id) {
    const auto hold = recordCall("TouchParameter");
    touched.push_back(id);
}

void Instance::ReleaseParameter(AAX_CParamID id) {
    const auto hold = recordCall("ReleaseParameter");
    released.push_back(id);
}

void Instance::SetParameterNormalizedValue(AAX_CParamID id, double v) {
    {
        // The inner scope releases the lock before the echo below. The plug-in may call the
        // controller again from inside that update, and would deadlock on a lock still held.
        const auto hold = recordCall("SetParameterNormalizedValue");
        sets.emplace_back(id, v);
    }
    if (echoSetParameter && m_effect) m_effect->UpdateParameterNormalizedValue(id, v, AAX_eUpdateSource_Parameter);
}

void Instance::PostPacket(AAX_CFieldIndex field, AAX_CParamID id, const void* data, uint32_t size) {
    const auto hold = recordCall("PostPacket");
    const auto* p = static_cast<const unsigned char*>(data);
    // Copies the bytes, so the plug-in may reuse its buffer as soon as the call returns.
    packets.push_back({field, id, std::vector<unsigned char>(p, p + size)});
}

}  // namespace aaxhost
