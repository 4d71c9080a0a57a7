// A test host for AAX modules. It loads a module (or takes its entry points
// in-process), records everything the module registers, creates instances and
// GUI objects through the registered procedures and records every call the
// plug-in makes back.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AAX.h"
#include "AAX_CEffectGUI.h"
#include "AAX_CEffectParameters.h"
#include "AAX_Exports.h"

namespace aaxhost {

struct FieldDecl {
    std::string
        kind;  // "audio-in", "audio-out", "side-chain", "frames", "rate", "data-in", "private", "midi", "aux-out"
    int32_t field = -1;
    int32_t size = 0;   // private data bytes, data-in packet bytes
    int32_t type = 0;   // data-in port type, MIDI node type, aux stem format
    std::string name;   // MIDI node or aux stem name
    uint32_t mask = 0;  // MIDI channel mask
};

struct ComponentRecord {
    std::vector<FieldDecl> fields;                        // in call order
    std::vector<std::pair<int32_t, int32_t>> properties;  // in call order
    bool hasPropertyMap = false;
    AAX_CProcessProc proc = nullptr;

    bool hasProperty(int32_t id) const;
    // The last value given to the property; missing when it was never added.
    int32_t property(int32_t id, int32_t missing = INT_MIN) const;
    // The last declaration of a field, or null.
    const FieldDecl* field(int32_t index) const;
};

struct EffectRecord {
    std::string id;
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<int32_t, AAX_CProcPtr>> procs;
    std::vector<ComponentRecord> components;

    AAX_CProcPtr proc(int32_t procId) const;
};

class Collection : public AAX_ICollection {
public:
    Collection();
    ~Collection() override;

    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    // What the host hands out: turning one off makes its New* answer null.
    bool giveDescriptors = true;
    bool giveComponentDescriptors = true;
    bool givePropertyMaps = true;

    std::vector<EffectRecord> effects;  // added with AddEffect
    std::string manufacturer;
    std::vector<std::string> packages;
    uint32_t version = 0;
    bool versionSet = false;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The module's seven entry points.
struct Entries {
    ACFStartupProc startup = nullptr;
    ACFShutdownProc shutdown = nullptr;
    ACFRegisterPluginProc registerPlugin = nullptr;
    ACFRegisterComponentProc registerComponent = nullptr;
    ACFGetClassFactoryProc getClassFactory = nullptr;
    ACFCanUnloadNowProc canUnloadNow = nullptr;
    ACFGetSDKVersionProc getSDKVersion = nullptr;
};

class Module {
public:
    // Loads the shared library and finds its entry points; null with a reason
    // when that fails or an entry point is missing.
    static std::unique_ptr<Module> load(const std::string& path, std::string* error);
    explicit Module(const Entries& entries) : m_entries(entries) {}
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // ACFStartup, then ACFRegisterPlugin into the collection.
    AAX_Result startAndRegister(Collection& collection);
    const Entries& entries() const { return m_entries; }

private:
    Entries m_entries;
    void* m_handle = nullptr;
};

// The host's transport, scripted by the test.
class Transport : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* bpm) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const override;

    double tempo = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool playing = false;
    int64_t location = 0;
    bool fail = false;  // every call answers an error and writes nothing
};

class MidiNode : public AAX_IMIDINode {
public:
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_ITransport* GetTransport() override { return transport; }

    std::vector<AAX_CMidiPacket> packets;
    AAX_ITransport* transport = nullptr;

private:
    AAX_CMidiStream m_stream;
};

class ViewContainer : public AAX_IViewContainer {
public:
    ViewContainer(int32_t type, void* native) : m_type(type), m_native(native) {}
    int32_t GetType() override { return m_type; }
    void* GetPtr() override { return m_native; }
    AAX_Result SetViewSize(AAX_Point& size) override;

    std::vector<AAX_Point> sizes;  // every SetViewSize

private:
    int32_t m_type;
    void* m_native;
};

// One instance of one component: its effect-parameters object, its algorithm
// context and the controller the plug-in talks to.
class Instance : public AAX_IController {
public:
    // Creates the effect-parameters object through create procedure 0; call
    // initialize next.
    Instance(const EffectRecord& effect, int32_t component);
    // An instance over an effect-parameters object made elsewhere; takes ownership.
    Instance(const EffectRecord& effect, int32_t component, AAX_CEffectParameters* made);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AAX_CEffectParameters* effect() const { return m_effect; }
    const ComponentRecord& component() const { return *m_component; }
    // Initialize, then ResetFieldData of every private data field.
    AAX_Result initialize();
    // ResetFieldData of one field's private block (size given as declared unless overridden).
    AAX_Result resetField(int32_t field, int32_t size = -1);
    // Zeroes the instance block of field 8 as a host would before reset.
    void clearWrapperField();

    // Parameters.
    AAX_Result update(const char* id, double value, AAX_EUpdateSource source = AAX_eUpdateSource_Parameter);
    double value(const char* id) const;  // NaN when there is no such parameter

    // Chunks: the record as the host keeps it (56-byte header and data).
    AAX_Result saveChunk(AAX_CTypeID id, std::vector<unsigned char>* record, bool askSize = true);
    AAX_Result loadChunk(AAX_CTypeID id, const std::vector<unsigned char>& record);

    // Audio: channel tables and frame count of the next render.
    void setBlock(std::vector<float*> inputs, std::vector<float*> outputs, int32_t frames);
    // The nine field pointers, in field order.
    void* context() { return m_fields; }
    // Runs the procedure over the instances' contexts in order; a null entry
    // passes a context whose instance block is empty.
    static void render(AAX_CProcessProc proc, const std::vector<Instance*>& batch);

    // GUI.
    AAX_CEffectGUI* createGui();
    void destroyGui();
    AAX_CEffectGUI* gui() const { return m_gui; }
    void attachView(ViewContainer* container);
    void detachView();
    AAX_Result timerWakeup();
    // The host's main thread idles: the effect-parameters object's timer, then the GUI's.
    void idle();

    // AAX_IController
    AAX_Result GetHostName(char* name, int32_t capacity) const override;
    AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override;
    AAX_Result SetSignalLatency(int32_t samples) override;
    AAX_ITransport* GetTransport() override { return hasTransport ? &transport : nullptr; }
    AAX_CEffectParameters* GetEffectParameters() override { return m_effect; }
    void TouchParameter(AAX_CParamID id) override;
    void ReleaseParameter(AAX_CParamID id) override;
    void SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    void PostPacket(AAX_CFieldIndex field, AAX_CParamID id, const void* data, uint32_t size) override;

    struct Packet {
        int32_t field;
        std::string id;
        std::vector<unsigned char> data;
    };

    // Scripted host facts.
    std::string hostName = "Test Host";
    float sampleRate = 44100.0f;
    bool hasTransport = true;
    Transport transport;
    MidiNode midi;
    MidiNode transportNode;
    int32_t sidechainIndex = 0;
    // Deliver the update of a SetParameterNormalizedValue at once, inside the call.
    bool echoSetParameter = false;

    // Recorded calls; the plug-in's calls to the controller with the thread
    // each came from (they may come from several threads).
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::thread::id>> controllerCalls;
    std::vector<int32_t> latencies;
    std::vector<std::string> touched, released;
    std::vector<std::pair<std::string, double>> sets;
    std::vector<Packet> packets;

private:
    const FieldDecl* declared(int32_t field) const;
    // Locks the records for a controller call and notes its name and thread.
    std::unique_lock<std::mutex> recordCall(const char* name);
    std::mutex m_recordLock;

    const EffectRecord& m_record;
    const ComponentRecord* m_component;
    AAX_CEffectParameters* m_effect = nullptr;
    AAX_CEffectGUI* m_gui = nullptr;
    int32_t m_bypassPacket = 0;
    std::vector<float*> m_inputs, m_outputs;
    int32_t m_frames = 0;
    float m_rate = 44100.0f;
    int32_t m_private3 = 0;
    int32_t m_private6 = 0;
    alignas(8) unsigned char m_wrapperBlock[8] = {};
    AAX_IMIDINode* m_midiNode = nullptr;
    AAX_IMIDINode* m_transportNode = nullptr;
    void* m_fields[9] = {};
};

}  // namespace aaxhost
