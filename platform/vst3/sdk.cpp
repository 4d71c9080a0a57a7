/*
 * Supplies the working parts of a VST3 plug-in whose processor and edit controller are one object.
 * A factory holds registered classes, creates an instance through the stored create function and
 * hands over the interface the host asked for. The instance keeps its buses in four lists and its
 * parameters in a container until terminate empties them. Parameter values are stored normalized,
 * from 0 to 1, and are turned into plain values or text on request. Edit gestures go to the host
 * through the component handler, once one is set.
 */
#include "vst3/sdk.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace Steinberg {

// The new count is kept in a local because the members are gone after the delete. A caller that
// gets 0 back must not touch the object again.
uint32 FObject::releaseObject() {
    const uint32 left = --refCount_;
    if (left == 0) delete this;
    return left;
}

// Capacity counts units including the terminator, so 128 keeps at most 127 units and cuts the
// rest. A null source gives an empty string.
void copyString16(TChar* dst, const TChar* src, int32 capacity) {
    if (!dst || capacity <= 0) return;
    int32 i = 0;
    if (src)
        for (; i < capacity - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

// Going through uint8 stops a negative char from being sign-extended: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
std::u16string toString16(const char* ascii) {
    std::u16string out;
    if (ascii)
        for (; *ascii; ++ascii) out.push_back(char16(uint8(*ascii)));
    return out;
}

namespace {
// Units outside ASCII become one '?' each, which is enough for the number parsing in
// Parameter::fromString.
std::string narrow(const TChar* text) {
    std::string out;
    if (text)
        for (; *text; ++text) out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}
}  // namespace

namespace Vst {

// Each pass clears the lowest set bit, so the loop runs once per speaker: mask 0b11 gives 2, and
// an empty mask gives 0.
int32 getChannelCount(SpeakerArrangement arr) {
    int32 n = 0;
    for (; arr; arr &= arr - 1) ++n;
    return n;
}

// Clears the whole struct, so fields the other constructor does not set read as zero.
Parameter::Parameter() { std::memset(&info, 0, sizeof info); }

Parameter::Parameter(const TChar* title, ParamID id, const TChar* units, ParamValue defaultNormalized, int32 stepCount,
                     int32 flags, UnitID unitId)
    : Parameter() {
    info.id = id;
    copyString16(info.title, title, 128);
    copyString16(info.units, units, 128);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultNormalized;
    info.unitId = unitId;
    info.flags = flags;
    // The default is stored as given, without the clamp in setNormalized, so callers must pass a
    // value from 0 to 1.
    valueNormalized.store(defaultNormalized, std::memory_order_relaxed);
}

// Returns true only if the stored value changed. The comparison comes after the clamp, so setting
// 1.5 on a parameter already at 1.0 returns false. Relaxed order makes the value itself atomic but
// orders no other data around it.
bool Parameter::setNormalized(ParamValue v) {
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    if (v == valueNormalized.load(std::memory_order_relaxed)) return false;
    valueNormalized.store(v, std::memory_order_relaxed);
    return true;
}

// One step means a switch: 0.5 becomes plain 1 and prints On, 0.49 becomes plain 0 and prints Off.
// Other parameters print the plain value with the set number of decimals.
void Parameter::toString(ParamValue normalized, String128 string) const {
    char text[128];
    const ParamValue plain = toPlain(normalized);
    if (info.stepCount == 1)
        std::snprintf(text, sizeof text, "%s", plain > 0.5 ? "On" : "Off");
    else
        std::snprintf(text, sizeof text, "%.*f", precision, plain);
    copyString16(string, toString16(text).c_str(), 128);
}

// Only the leading number counts, so "12 dB" reads as 12. Text that does not start with a number
// returns false and leaves normalized untouched.
bool Parameter::fromString(const TChar* string, ParamValue& normalized) const {
    const std::string text = narrow(string);
    double plain = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &plain) != 1) return false;
    normalized = toNormalized(plain);
    return true;
}

ParamValue Parameter::toPlain(ParamValue normalized) const {
    if (info.stepCount > 0) return std::floor(std::min(double(info.stepCount), normalized * (info.stepCount + 1)));
    return normalized;
}

// The inverse of toPlain for whole steps: 2 of 3 steps gives 0.667, which maps back to floor(2.67)
// = 2. Nothing is clamped, so a plain value above stepCount gives a result above 1.
ParamValue Parameter::toNormalized(ParamValue plain) const {
    if (info.stepCount > 0) return plain / info.stepCount;
    return plain;
}

// A step count of -1 stands for an empty list; appendString keeps it at the number of entries
// minus one.
StringListParameter::StringListParameter(const TChar* title, ParamID id, const TChar* units, int32 flags, UnitID unitId)
    : Parameter(title, id, units, 0.0, -1, flags, unitId) {}

// Entries are numbered in the order they are added. Each new one also moves the bands: 1.0 selects
// entry 1 of two, but entry 2 once a third is added. A null string still takes up a number, as an
// empty entry.
void StringListParameter::appendString(const TChar* string) {
    strings_.emplace_back(string ? string : u"");
    info.stepCount = int32(strings_.size()) - 1;
}

void StringListParameter::toString(ParamValue normalized, String128 string) const {
    // For an empty list toPlain returns 0, which the range check below rejects, so the text comes
    // out empty.
    const int32 index = int32(toPlain(normalized));
    if (index >= 0 && index < entryCount())
        copyString16(string, strings_[size_t(index)].c_str(), 128);
    else
        string[0] = 0;
}

// Needs an exact match, and the first of two equal entries wins. Without a match normalized keeps
// its value.
bool StringListParameter::fromString(const TChar* string, ParamValue& normalized) const {
    if (!string) return false;
    for (int32 i = 0; i < entryCount(); ++i)
        if (strings_[size_t(i)] == string) {
            normalized = toNormalized(i);
            return true;
        }
    return false;
}

ParamValue StringListParameter::toPlain(ParamValue normalized) const {
    // An empty list and a single entry both have just one possible plain value.
    if (info.stepCount <= 0) return 0.0;
    return std::floor(std::min(double(info.stepCount), normalized * (info.stepCount + 1)));
}

ParamValue StringListParameter::toNormalized(ParamValue plain) const {
    // Avoids dividing by 0 for a single entry and by -1 for an empty list.
    if (info.stepCount <= 0) return 0.0;
    return plain / info.stepCount;
}

// The container stores the pointer without adding a reference: it takes over the caller's, and
// removeAll releases it. The caller must not release the parameter as well.
Parameter* ParameterContainer::addParameter(Parameter* p) {
    if (p) params_.push_back(p);
    return p;
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return params_[size_t(index)];
}

// A linear search in the order of adding, so with duplicate ids the first parameter hides the
// later ones.
Parameter* ParameterContainer::getParameter(ParamID id) const {
    for (Parameter* p : params_)
        if (p->getInfo().id == id) return p;
    return nullptr;
}

// The list is emptied before the first release, so code reached from a parameter's destructor
// cannot find entries that are being destroyed.
void ParameterContainer::removeAll() {
    std::vector<Parameter*> old;
    old.swap(params_);
    for (Parameter* p : old) p->releaseObject();
}

Unit::Unit(const TChar* name, UnitID id, UnitID parent, ProgramListID programList) {
    std::memset(&info, 0, sizeof info);
    info.id = id;
    info.parentUnitId = parent;
    copyString16(info.name, name, 128);
    info.programListId = programList;
}

// These values stand until setupProcessing accepts the host's own.
SingleComponentEffect::SingleComponentEffect() {
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

// Drops references still held when terminate was not called. After terminate both pointers are
// null, so nothing is released twice.
SingleComponentEffect::~SingleComponentEffect() {
    if (componentHandler) componentHandler->release();
    if (hostContext) hostContext->release();
}

tresult SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // FUnknown and IPluginBase are both answered through the IComponent base, so repeated queries
    // give the same pointer, which hosts may compare to tell objects apart.
    if (answerInterface<IComponent>(iid, FUnknown::iid, this, obj)) return kResultOk;
    if (answerInterface<IComponent>(iid, IPluginBase::iid, this, obj)) return kResultOk;
    if (answerInterface<IComponent>(iid, IComponent::iid, this, obj)) return kResultOk;
    if (answerInterface<IAudioProcessor>(iid, IAudioProcessor::iid, this, obj)) return kResultOk;
    if (answerInterface<IEditController>(iid, IEditController::iid, this, obj)) return kResultOk;
    if (answerInterface<IEditController2>(iid, IEditController2::iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

// A second call before terminate is refused, which keeps the context from being replaced while its
// reference is still held.
tresult SingleComponentEffect::initialize(FUnknown* context) {
    if (initialized) return kResultFalse;
    initialized = true;
    hostContext = context;
    if (hostContext) hostContext->addRef();
    return kResultOk;
}

// Clearing the lists ends the life of every Bus pointer from the add methods and drops the
// container's hold on its parameters. With the flag reset, initialize can run again and the buses
// and parameters must then be added anew.
tresult SingleComponentEffect::terminate() {
    parameters.removeAll();
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
    if (componentHandler) componentHandler->release();
    componentHandler = nullptr;
    if (hostContext) hostContext->release();
    hostContext = nullptr;
    initialized = false;
    return kResultOk;
}

// Returns the live list, not a copy, so activateBus can change it. An unknown type or direction
// gives null, which callers must check.
std::vector<Bus>* SingleComponentEffect::busList(MediaType type, BusDirection dir) {
    if (type == kAudio) return dir == kInput ? &audioInputs : (dir == kOutput ? &audioOutputs : nullptr);
    if (type == kEvent) return dir == kInput ? &eventInputs : (dir == kOutput ? &eventOutputs : nullptr);
    return nullptr;
}

int32 SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    const std::vector<Bus>* list = busList(type, dir);
    return list ? int32(list->size()) : 0;
}

tresult SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    const std::vector<Bus>* list = busList(type, dir);
    if (!list || index < 0 || index >= int32(list->size())) return kInvalidArgument;
    const Bus& bus = (*list)[size_t(index)];
    // Cleared only after the checks, so a failed call leaves the caller's struct alone.
    std::memset(&info, 0, sizeof info);
    info.mediaType = type;
    info.direction = dir;
    info.channelCount = bus.channelCount;
    copyString16(info.name, bus.name.c_str(), 128);
    info.busType = bus.busType;
    info.flags = bus.flags;
    return kResultTrue;
}

tresult SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    std::vector<Bus>* list = busList(type, dir);
    if (!list || index < 0 || index >= int32(list->size())) return kInvalidArgument;
    (*list)[size_t(index)].active = state != 0;
    return kResultTrue;
}

// The host must name exactly as many buses as exist. All checks run before the first write, so a
// refused call changes nothing. Null arrays pass only with a count of 0, and each channel count is
// derived again from its mask to stay in step.
tresult SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                  int32 numOuts) {
    if (numIns < 0 || numOuts < 0 || numIns != int32(audioInputs.size()) || numOuts != int32(audioOutputs.size()))
        return kResultFalse;
    if ((numIns && !inputs) || (numOuts && !outputs)) return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i) {
        audioInputs[size_t(i)].arrangement = inputs[i];
        audioInputs[size_t(i)].channelCount = getChannelCount(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i) {
        audioOutputs[size_t(i)].arrangement = outputs[i];
        audioOutputs[size_t(i)].channelCount = getChannelCount(outputs[i]);
    }
    return kResultTrue;
}

tresult SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    const std::vector<Bus>* list = busList(kAudio, dir);
    if (!list || index < 0 || index >= int32(list->size())) return kInvalidArgument;
    arr = (*list)[size_t(index)].arrangement;
    return kResultTrue;
}

tresult SingleComponentEffect::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultTrue : kResultFalse;
}

tresult SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // A refused sample size leaves the previous setup in force.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult SingleComponentEffect::getParameterInfo(int32 index, ParameterInfo& info) {
    Parameter* p = parameters.getParameterByIndex(index);
    if (!p) return kResultFalse;
    info = p->getInfo();
    return kResultTrue;
}

// Formats the value passed in, not the stored one, so the host can ask for the text of a value
// without setting it. The buffer must hold 128 units.
tresult SingleComponentEffect::getParamStringByValue(ParamID id, ParamValue v, String128 string) {
    Parameter* p = parameters.getParameter(id);
    if (!p || !string) return kResultFalse;
    p->toString(v, string);
    return kResultTrue;
}

tresult SingleComponentEffect::getParamValueByString(ParamID id, TChar* string, ParamValue& v) {
    Parameter* p = parameters.getParameter(id);
    if (!p || !string) return kResultFalse;
    return p->fromString(string, v) ? kResultTrue : kResultFalse;
}

// With an unknown id the value comes back unconverted, as it does in plainParamToNormalized.
ParamValue SingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue v) {
    Parameter* p = parameters.getParameter(id);
    return p ? p->toPlain(v) : v;
}

ParamValue SingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plain) {
    Parameter* p = parameters.getParameter(id);
    return p ? p->toNormalized(plain) : plain;
}

ParamValue SingleComponentEffect::getParamNormalized(ParamID id) {
    Parameter* p = parameters.getParameter(id);
    return p ? p->getNormalized() : 0.0;
}

// Success means the id exists, even if the clamped value was already set. The component handler is
// not told, so a value coming from the host is not echoed back as an edit.
tresult SingleComponentEffect::setParamNormalized(ParamID id, ParamValue v) {
    Parameter* p = parameters.getParameter(id);
    if (!p) return kResultFalse;
    p->setNormalized(v);
    return kResultTrue;
}

tresult SingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
    // Without this early return, releasing the old handler first could destroy the very object
    // about to be stored again.
    if (handler == componentHandler) return kResultTrue;
    if (componentHandler) componentHandler->release();
    componentHandler = handler;
    if (componentHandler) componentHandler->addRef();
    return kResultTrue;
}

tresult SingleComponentEffect::beginEdit(ParamID id) {
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}

// Only passes the edit to the host and does not store the value in the parameter; beginEdit and
// endEdit likewise just forward. Without a handler all three return kResultFalse.
tresult SingleComponentEffect::performEdit(ParamID id, ParamValue v) {
    return componentHandler ? componentHandler->performEdit(id, v) : kResultFalse;
}

tresult SingleComponentEffect::endEdit(ParamID id) {
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}

// The final false makes a new bus inactive until activateBus is called. The null check is needed
// because a string cannot be built from a null pointer.
static Bus makeBus(const TChar* name, MediaType type, BusDirection dir, BusType busType, uint32 flags, int32 channels,
                   SpeakerArrangement arr) {
    return Bus{name ? std::u16string(name) : std::u16string(), type, dir, busType, flags, channels, arr, false};
}

// The pointer leads into the vector, so adding another audio input may move the buses and leave it
// dangling. The other add methods follow the same rule with their own lists.
Bus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type, uint32 flags) {
    audioInputs.push_back(makeBus(name, kAudio, kInput, type, flags, getChannelCount(arr), arr));
    return &audioInputs.back();
}

Bus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type, uint32 flags) {
    audioOutputs.push_back(makeBus(name, kAudio, kOutput, type, flags, getChannelCount(arr), arr));
    return &audioOutputs.back();
}

// An event bus has no speaker mask to count, so the channel number is given directly and the
// arrangement is 0.
Bus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type, uint32 flags) {
    eventInputs.push_back(makeBus(name, kEvent, kInput, type, flags, channels, 0));
    return &eventInputs.back();
}

}  // namespace Vst

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : info_(info) {}

tresult CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (answerInterface<IPluginFactory2>(iid, FUnknown::iid, this, obj)) return kResultOk;
    if (answerInterface<IPluginFactory2>(iid, IPluginFactory::iid, this, obj)) return kResultOk;
    if (answerInterface<IPluginFactory2>(iid, IPluginFactory2::iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = info_;
    return kResultOk;
}

// Fills the older, smaller struct from the stored PClassInfo2. The sizes are those of the
// destination arrays, so the copies cannot overrun it.
tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& c = classes_[size_t(index)].info;
    std::memcpy(info->cid, c.cid, 16);
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof info->category);
    std::memcpy(info->name, c.name, sizeof info->name);
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes_[size_t(index)].info;
    return kResultOk;
}

// The class id is compared as 16 raw bytes, not as text, and the first matching entry is used.
tresult CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const ClassEntry& c : classes_) {
        if (std::memcmp(c.info.cid, cid, 16) != 0) continue;
        FUnknown* instance = c.create(c.context);
        if (!instance) return kOutOfMemory;
        const tresult r = instance->queryInterface(iid, obj);
        // Drops the reference from creation. After a successful query the caller's reference keeps
        // the object alive; after a failed one this release lets it go.
        instance->release();
        if (r != kResultOk) *obj = nullptr;
        return r;
    }
    return kNoInterface;
}

// The info is copied, but the context is kept as a bare pointer and must stay valid for as long as
// createInstance may be called.
bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context) {
    if (!info || !create) return false;
    classes_.push_back(ClassEntry{*info, create, context});
    return true;
}

CPluginView::CPluginView(const ViewRect* r) {
    if (r) rect = *r;
}

tresult CPluginView::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (answerInterface<IPlugView>(iid, FUnknown::iid, this, obj)) return kResultOk;
    if (answerInterface<IPlugView>(iid, IPlugView::iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CPluginView::attached(void* parent, FIDString) {
    systemWindow = parent;
    return kResultOk;
}

tresult CPluginView::removed() {
    systemWindow = nullptr;
    return kResultOk;
}

tresult CPluginView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect;
    return kResultTrue;
}

tresult CPluginView::onSize(ViewRect* newSize) {
    if (newSize) rect = *newSize;
    return kResultTrue;
}

// No reference is added, so the frame must outlive its use here or be reset with null.
tresult CPluginView::setFrame(IPlugFrame* frame) {
    plugFrame = frame;
    return kResultTrue;
}

}  // namespace Steinberg
