// Helper classes over the VST 3 interfaces: a reference-counted object, the
// single-component effect base with its buses and parameter list, parameter,
// list parameter and unit objects, the class factory and the plug-in view base.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "vst3/vst.h"

namespace Steinberg {

// Reference counting and the FUnknown answer for one-interface objects.
class FObject {
public:
    FObject() = default;
    // Virtual, so deleting through an FObject pointer also runs the destructor of the derived
    // object.
    virtual ~FObject() = default;
    // A copy would need a count of its own, since references belong to one object and not to its
    // content.
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    uint32 addRefObject() { return ++refCount_; }
    uint32 releaseObject();
    // A snapshot: another thread may change the count before the caller looks at the result, so
    // base no ownership decision on it.
    uint32 refCount() const { return refCount_; }

private:
    // Starts at 1 because the creator already holds a reference and must give it up with a release
    // or hand it over. Atomic, so threads can take and drop references without losing a count.
    std::atomic<uint32> refCount_{1};
};

// Copies an interface pointer into obj with a reference when iid matches.
template <class I>
bool answerInterface(const TUID iid, const FUID& id, I* self, void** obj) {
    // On a mismatch obj stays untouched, which lets a queryInterface try several interfaces in
    // turn. The caller has to null *obj itself when none of them fits.
    if (!id.matches(iid)) return false;
    // The reference is taken before the pointer is handed out, and the receiver owes one release.
    // The pointer is stored as I*, which matters under multiple inheritance, where every base can
    // sit at a different address.
    self->addRef();
    *obj = self;
    return true;
}

// UTF-16 text helpers for the fixed fields.
void copyString16(TChar* dst, const TChar* src, int32 capacity);
std::u16string toString16(const char* ascii);

namespace Vst {

class Parameter : public FObject {
public:
    Parameter();
    // The defaults describe a continuous, automatable parameter in the root unit; a stepCount
    // above 0 makes it discrete.
    Parameter(const TChar* title, ParamID id, const TChar* units = nullptr, ParamValue defaultNormalized = 0.0,
              int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitId);
    const ParameterInfo& getInfo() const { return info; }
    // The writable form reaches the live record, so changes made after the host has read the
    // parameter information are not announced by themselves.
    ParameterInfo& getInfo() { return info; }
    // Clamps to 0..1; true when the value changed.
    virtual bool setNormalized(ParamValue v);
    // Relaxed order is enough because the reader needs one whole value and draws no conclusion
    // about other memory from it.
    virtual ParamValue getNormalized() const { return valueNormalized.load(std::memory_order_relaxed); }
    // The argument hides the member of the same name: the text describes the value passed in, not
    // the current one, so a host can ask for any position.
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const;
    virtual ParamValue toNormalized(ParamValue plainValue) const;
    int32 getPrecision() const { return precision; }
    void setPrecision(int32 p) { precision = p; }

protected:
    ParameterInfo info;
    // Written by the audio thread for queued host changes, read by the host's main thread.
    std::atomic<ParamValue> valueNormalized{0.0};
    int32 precision = 4;
};

// Entries shown as texts; the plain value is the entry index.
class StringListParameter : public Parameter {
public:
    StringListParameter(const TChar* title, ParamID id, const TChar* units = nullptr,
                        int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                        UnitID unitId = kRootUnitId);
    // The order of these calls gives the entries their indexes, so changing it later alters which
    // text a stored value selects.
    void appendString(const TChar* string);
    int32 entryCount() const { return int32(strings_.size()); }
    void toString(ParamValue valueNormalized, String128 string) const override;
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

private:
    std::vector<std::u16string> strings_;
};

// The owning, ordered parameter list; lookups by ID go through the list.
class ParameterContainer {
public:
    // The vector holds raw pointers and would not release anything by itself, hence the explicit
    // call.
    ~ParameterContainer() { removeAll(); }
    // Takes over the caller's reference.
    Parameter* addParameter(Parameter* p);
    // Lends the pointer without a reference for the caller. Take one with addRefObject if the
    // parameter must outlive its place in the list.
    Parameter* getParameterByIndex(int32 index) const;
    // Index and ID are different keys: getParameterInfo on the effect takes an index, while the
    // value and text calls take an ID.
    Parameter* getParameter(ParamID id) const;
    int32 getParameterCount() const { return int32(params_.size()); }
    void removeAll();

private:
    std::vector<Parameter*> params_;
};

class Unit : public FObject {
public:
    // The defaults of -1 mean no parent and no program list. A unit below the root passes
    // kRootUnitId, which is 0, as its parent.
    Unit(const TChar* name, UnitID id, UnitID parent = kNoParentUnitId, ProgramListID programList = kNoProgramListId);
    const UnitInfo& getInfo() const { return info; }

private:
    UnitInfo info;
};

// The numeric fields have no initialisers, so whoever creates a bus must fill in every one of
// them.
struct Bus {
    std::u16string name;
    MediaType mediaType;
    BusDirection direction;
    BusType busType;
    uint32 flags;
    // Must agree with the arrangement on an audio bus, for example 2 with kStereo. Event buses
    // have no speakers and carry just this number.
    int32 channelCount;
    SpeakerArrangement arrangement;
    // The current state, separate from the kDefaultActive bit in flags, which describes how the
    // bus starts out.
    bool active;
};

// Processor and controller in one object.
class SingleComponentEffect : public IComponent,
                              public IAudioProcessor,
                              public IEditController,
                              public IEditController2,
                              public FObject {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // FUnknown is inherited along four interface paths, so a direct cast to it is ambiguous. The
    // code must choose one path and keep to it, because the FUnknown pointer serves as the
    // object's identity.
    tresult queryInterface(const TUID iid, void** obj) override;
    // This one override serves the four interface bases, so they share a single count and the
    // object lives until the last reference to any of them is gone.
    uint32 addRef() override { return addRefObject(); }
    uint32 release() override { return releaseObject(); }

    // IPluginBase: a second initialize is refused.
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;

    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    tresult setupProcessing(ProcessSetup& setup) override;

    // Forwards to the container, so a parameter is visible to the host only when it was added to
    // parameters.
    int32 getParameterCount() override { return parameters.getParameterCount(); }
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;

    // Edit gestures to the component handler; kResultFalse without one.
    tresult beginEdit(ParamID id);
    // Carries a change from the plug-in's own interface to the host; setParamNormalized is the
    // opposite direction. Calls belong between beginEdit and endEdit for the same ID.
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);

    IComponentHandler* getComponentHandler() const { return componentHandler; }
    FUnknown* getHostContext() const { return hostContext; }
    const ProcessSetup& getProcessSetup() const { return processSetup; }

protected:
    // Buses are stored by value in vectors, so a returned pointer can become invalid when another
    // bus is added to the same list. Set what is needed at once and do not keep it.
    Bus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                       uint32 flags = BusInfo::kDefaultActive);
    Bus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                        uint32 flags = BusInfo::kDefaultActive);
    Bus* addEventInput(const TChar* name, int32 channels, BusType type = kMain, uint32 flags = BusInfo::kDefaultActive);
    // The two media types and two directions select among the four lists below; kEvent with
    // kInput, for instance, belongs to eventInputs.
    std::vector<Bus>* busList(MediaType type, BusDirection dir);

    bool initialized = false;
    FUnknown* hostContext = nullptr;
    // Null until the host supplies a handler, so code that uses getComponentHandler must test the
    // pointer.
    IComponentHandler* componentHandler = nullptr;
    ParameterContainer parameters;
    ProcessSetup processSetup;
    std::vector<Bus> audioInputs;
    std::vector<Bus> audioOutputs;
    std::vector<Bus> eventInputs;
    // No add helper is declared for this list, so a subclass with event outputs has to fill the
    // vector itself.
    std::vector<Bus> eventOutputs;
};

// Channels of a speaker arrangement.
int32 getChannelCount(SpeakerArrangement arr);

}  // namespace Vst

// The module's class factory.
class CPluginFactory : public IPluginFactory2, public FObject {
public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    ~CPluginFactory() override = default;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefObject(); }
    uint32 release() override { return releaseObject(); }

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override { return int32(classes_.size()); }
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    // Indexes run from 0 to countClasses() - 1 and mean the same class here as in getClassInfo,
    // which fills the shorter record.
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;

    // The context is kept as a bare pointer for the create function, so what it points to must
    // stay alive as long as instances can be created.
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);

private:
    struct ClassEntry {
        // Held by value, so the record given to registerClass need not outlive that call.
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    PFactoryInfo info_;
    std::vector<ClassEntry> classes_;
};

// The plug-in view base: rectangle, parent window and host frame.
class CPluginView : public IPlugView, public FObject {
public:
    explicit CPluginView(const ViewRect* rect = nullptr);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefObject(); }
    uint32 release() override { return releaseObject(); }

    // No window type is accepted by default; a concrete view must override this before a host will
    // try to attach it.
    tresult isPlatformTypeSupported(FIDString) override { return kNotImplemented; }
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    // kResultFalse reports the event as not used, so the host can treat it as its own. The key and
    // focus defaults answer alike.
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override;
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool) override { return kResultFalse; }
    tresult setFrame(IPlugFrame* frame) override;
    // Views have a fixed size unless this is overridden, and checkSizeConstraint then needs an
    // override too.
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultFalse; }

    const ViewRect& getRect() const { return rect; }
    void* getSystemWindow() const { return systemWindow; }
    IPlugFrame* getFrame() const { return plugFrame; }

protected:
    ViewRect rect;
    // Belongs to the host; null means that the view is not attached to a window.
    void* systemWindow = nullptr;
    // Null until setFrame, so test getFrame before asking for a resize or a run loop.
    IPlugFrame* plugFrame = nullptr;
};

}  // namespace Steinberg
