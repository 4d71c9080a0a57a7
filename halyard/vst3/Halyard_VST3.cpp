/*
 * Connects a VST 3 host to one plug-in object. initialize builds the units, buses and parameter
 * rows that the rest relies on, and terminate takes them down so that initialize can run again.
 * Calls the plug-in makes towards the host go straight to the component handler, unless they come
 * from inside process: then they become bits in m_deferred, as do value changes reported by the
 * parameters. pumpHostCalls empties those bits on the UI thread, from a timer and at the start of
 * several controller calls. State and program loads mark their thread in m_hostAction, so that the
 * changes they cause count as the host's and not the user's.
 */
#include "halyard/vst3/Halyard_VST3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CORE/CoreTrace.h"
#include "halyard/BindingRules.h"
#include "halyard/HostLimits.h"
#include "halyard/vst3/HalyardVST3Parameter.h"
#include "halyard/vst3/Halyard_VST3_EditorView.h"

namespace Halyard {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// A starting capacity for m_midiEvents, not a limit.
constexpr int32_t kMidiReserve = 512;
// How often the host's run loop runs the pump.
constexpr Linux::TimerInterval kPumpTimerMs = 25;
}  // namespace

// Holds a plain pointer to the component, because a counted one would make a cycle with
// m_pumpTimer. The component must therefore unregister the timer before it goes, which
// detachRunLoop does.
class Halyard_VST3::PumpTimer : public Linux::ITimerHandler, public FObject {
public:
    explicit PumpTimer(Halyard_VST3* component) : m_component(component) {}
    tresult queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        // FUnknown is reached through both bases, so it is always answered as ITimerHandler to
        // keep the cast unambiguous and the identity stable.
        if (answerInterface<Linux::ITimerHandler>(iid, FUnknown::iid, this, obj) ||
            answerInterface<Linux::ITimerHandler>(iid, Linux::ITimerHandler::iid, this, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefObject(); }
    uint32 release() override { return releaseObject(); }
    void onTimer() override { m_component->pumpHostCalls(); }

private:
    Halyard_VST3* m_component;
};

Halyard_VST3::Halyard_VST3(int32_t classIndex, PluginMaker maker) : m_classIndex(classIndex), m_maker(maker) {
    m_views.reserve(10);
    m_units.reserve(10);
    m_midiEvents.reserve(kMidiReserve);
    PluginDescriptionList list;
    fillPluginDescription(list);
    // An index outside the list leaves the description at its defaults. The entry is copied
    // because the list is cleared on the next line.
    if (classIndex >= 0 && classIndex < list.count()) m_description = *list.get(classIndex);
    list.clear();
    m_programChange.setName("VST3PrgChange");
    m_programChange.setId("VST3PrgChange");
    m_programChange.setShortName("VST3PrgChange");
    m_programChange.parameterCode = int32_t(kProgramChangeId);
    m_programChange.setMin(0.0f);
    m_programChange.setMax(float(m_description.programCount));
    m_plugin = m_maker(this, m_description.uniqueId);
    m_scratch.allocate(kScratchFrames);
}

Halyard_VST3::~Halyard_VST3() {
    // Comes first so that no timer call can reach a component that is half destroyed.
    detachRunLoop();
    m_scratch.release();
    for (Unit* u : m_units) u->releaseObject();
    m_units.clear();
    // The parameter objects go with the base; none may stay on the record.
    for (int32 i = 0; i < parameters.getParameterCount(); ++i)
        if (auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(i)))
            if (p->property() == &m_programChange) m_programChange.removeListener(p);
    // After terminate this pointer is null and the delete does nothing.
    delete m_plugin;
}

tresult Halyard_VST3::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // The base answers first, so FUnknown keeps coming from one place; only interfaces it does not
    // know are tried below.
    if (SingleComponentEffect::queryInterface(iid, obj) == kResultOk) return kResultOk;
    if (answerInterface<IUnitInfo>(iid, IUnitInfo::iid, this, obj)) return kResultOk;
    if (answerInterface<IProgramListData>(iid, IProgramListData::iid, this, obj)) return kResultOk;
    if (answerInterface<IMidiMapping>(iid, IMidiMapping::iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult Halyard_VST3::initialize(FUnknown* context) {
    const tresult base = SingleComponentEffect::initialize(context);
    if (base != kResultOk) return base;
    // terminate deletes the plug-in made by the constructor, so a second initialize needs a new
    // one.
    if (!m_plugin) m_plugin = m_maker(this, m_description.uniqueId);
    if (!m_plugin) return kInternalError;

    m_units.push_back(new Unit(u"Root", kRootUnitId, kNoParentUnitId, ProgramListID(kProgramChangeId)));

    if (m_description.inputPairs > 0) addAudioInput(u"Stereo In", SpeakerArr::kStereo, kMain);
    if (m_description.sidechainInput) addAudioInput(u"Sidechain", SpeakerArr::kStereo, kAux);
    // Outputs are counted from 1: a plug-in named Foo with two pairs gets "Foo Stereo Out 1" and
    // "Foo Stereo Out 2".
    for (int32_t n = 1; n <= m_description.outputPairs; ++n) {
        char name[128];
        std::snprintf(name, sizeof name, "%s Stereo Out %i", m_description.name ? m_description.name : "", n);
        TChar wide[128];
        widenToField(wide, name, 128);
        addAudioOutput(wide, SpeakerArr::kStereo, kMain);
    }
    if (m_description.kind == kPluginKindMidiEffect || m_description.kind == kPluginKindInstrument)
        addEventInput(u"Midi In", m_description.midiChannels, kMain);

    bool bypassFound = false;
    const int32_t hostCount = m_plugin->getHostParameterCount();
    for (int32_t j = 0; j < hostCount; ++j) {
        ParameterProperty* p = m_plugin->getHostParameter(j);
        if (!p) continue;
        // Only the first matching parameter becomes the bypass; a later match stays an ordinary
        // row, since a host expects one bypass.
        const bool isBypass = !bypassFound && isBypassParameter(p->getId());
        if (isBypass) {
            bypassFound = true;
            m_bypassId = ParamID(j);
        }
        // The id is the plug-in's own host index, and beginEdit, endEdit and performEdit rely on
        // this when they cast a host index to a ParamID. One step makes the bypass a two-state
        // switch.
        auto* parameter = new HalyardVST3Parameter(p, ParamID(j), false, isBypass ? 1 : 0, isBypass);
        parameter->setReports(this);
        parameters.addParameter(parameter);
    }
    if (!bypassFound) {
        // A plug-in without a bypass of its own gets this list row. It is not a
        // HalyardVST3Parameter, so the casts elsewhere skip it and setParamNormalized leaves it to
        // the base.
        auto* list = new StringListParameter(u"Bypass", kMasterBypassId, nullptr,
                                             ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, kRootUnitId);
        list->appendString(u"Off");
        list->appendString(u"On");
        parameters.addParameter(list);
        m_bypassId = kMasterBypassId;
    }
    parameters.addParameter(
        new HalyardVST3Parameter(&m_programChange, kProgramChangeId, true, m_description.programCount, false));
    if (m_description.kind != kPluginKindEffect) addMidiControllerParameters();

    m_plugin->setSampleRate(float(processSetup.sampleRate));
    m_plugin->setBlockSize(pieceFrames());
    m_plugin->reserveParameterChanges(hostCount + 1);
    // Attached last, once the parameter table that the pump walks is complete.
    attachRunLoop();
    return kResultOk;
}

void Halyard_VST3::attachRunLoop() {
    void* loop = nullptr;
    // An existing loop is kept, so the timer is never registered twice. A host that offers no run
    // loop is no error: the pump then still runs from the controller calls.
    if (m_runLoop || !hostContext || hostContext->queryInterface(Linux::IRunLoop::iid.toTUID(), &loop) != kResultOk ||
        !loop)
        return;
    m_runLoop = static_cast<Linux::IRunLoop*>(loop);
    m_pumpTimer = new PumpTimer(this);
    m_runLoop->registerTimer(m_pumpTimer, kPumpTimerMs);
}

void Halyard_VST3::detachRunLoop() {
    if (!m_runLoop) return;
    // Unregistering comes before the releases, so the loop cannot call a timer whose component is
    // going away. The loop reference released next is the one queryInterface gave. A repeated
    // call, as from terminate and then the destructor, returns at the null test.
    m_runLoop->unregisterTimer(m_pumpTimer);
    m_runLoop->release();
    m_runLoop = nullptr;
    m_pumpTimer->release();
    m_pumpTimer = nullptr;
}

uint8_t Halyard_VST3::causeHere() const {
    return m_processing.isMarked() || m_hostAction.isMarked() ? ParameterReports::kByHost : ParameterReports::kByUser;
}

// Many changes fold into this one bit; which parameters moved is kept in their own cause bits.
void Halyard_VST3::reportOwed() { m_deferred.post(kDeferredValues); }

void Halyard_VST3::pumpHostCalls() {
    // The host may call back into the controller from performEdit or restartComponent, and
    // m_pumping turns such a nested run away; what it would have sent waits for the next one. The
    // process test stands first because a run that sets m_pumping must also reach the line that
    // clears it.
    if (m_processing.isMarked() || m_pumping.exchange(true, std::memory_order_acquire)) return;
    // Taken before the parameters are asked for their causes, so a change that arrives during the
    // walk posts again and is seen by the next run.
    const uint32_t calls = m_deferred.take();
    int32 flags = int32(calls & kRestartBits);
    if (calls & kDeferredUnits) notifyUnits();
    if (calls & kDeferredValues) {
        for (int32 i = 0; i < parameters.getParameterCount(); ++i) {
            auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(i));
            const uint8_t causes = p ? p->takeUnreported() : 0;
            if (causes & ParameterReports::kByHost) flags |= kParamValuesChanged;
            if (!(causes & ParameterReports::kByUser) || !componentHandler) continue;
            // A value the user moved through another one: an edit of its own.
            const ParamID id = p->getInfo().id;
            // During a drag the plug-in's beginEdit has already opened the gesture, so only the
            // value is sent and the gesture is left open.
            const bool gesture = !p->isBeingEdited();
            if (gesture) componentHandler->beginEdit(id);
            // Sends the value as it stands now, so several moves between two runs reach the host
            // as one edit.
            componentHandler->performEdit(id, p->getNormalized());
            if (gesture) componentHandler->endEdit(id);
        }
    }
    // One restart after the edits carries both the posted flags and the host-caused value changes.
    if (flags && componentHandler) componentHandler->restartComponent(flags);
    m_pumping.store(false, std::memory_order_release);
}

void Halyard_VST3::addMidiControllerParameters() {
    for (int32_t ch = 0; ch < 16; ++ch)
        for (int32_t c = 0; c < kMidiControllersPerChannel; ++c) {
            char title[128];
            std::snprintf(title, sizeof title, "kMidiCC%i-Channel %i", c, ch);
            TChar wide[128];
            widenToField(wide, title, 128);
            // VST 3 hosts deliver MIDI controllers as parameter changes, so each channel and
            // controller pair needs an id. Channel 2, controller 7 gets slot 2 * 130 + 7 = 267,
            // and getMidiControllerAssignment computes the same slot.
            const ParamID id = kMidiControllerBase + ParamID(ch * kMidiControllersPerChannel + c);
            parameters.addParameter(new Parameter(wide, id, u"", 0.0, 0, 0, kRootUnitId));
            m_midiControllers[ch * kMidiControllersPerChannel + c] = id;
        }
}

tresult Halyard_VST3::terminate() {
    detachRunLoop();
    std::vector<Halyard_VST3_EditorView*> views;
    // The list is moved out first, so a removeView call during closeEditor cannot disturb the
    // loop. The editors close while the plug-in still exists.
    views.swap(m_views);
    for (Halyard_VST3_EditorView* v : views) v->closeEditor();
    for (Unit* u : m_units) u->releaseObject();
    m_units.clear();
    // m_programChange outlives terminate, so it must not keep listeners that the base is about to
    // free.
    for (int32 i = 0; i < parameters.getParameterCount(); ++i)
        if (auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(i)))
            if (p->property() == &m_programChange) m_programChange.removeListener(p);
    delete m_plugin;
    m_plugin = nullptr;
    return SingleComponentEffect::terminate();
}

tresult Halyard_VST3::setActive(TBool state) {
    pumpHostCalls();
    if (m_plugin) {
        if (state) {
            m_plugin->resume();
            m_plugin->reset();
        } else {
            m_plugin->suspend();
        }
    }
    return kResultOk;
}

tresult Halyard_VST3::setupProcessing(ProcessSetup& setup) {
    // A rate out of range or a block size below 1 keeps the one in use; longer
    // blocks run in pieces of the largest.
    pumpHostCalls();
    // Corrections go into a copy; the host's own structure stays as it was passed.
    ProcessSetup held = setup;
    if (!isUsableSampleRate(held.sampleRate)) held.sampleRate = processSetup.sampleRate;
    if (held.maxSamplesPerBlock < 1) held.maxSamplesPerBlock = processSetup.maxSamplesPerBlock;
    if (held.sampleRate != processSetup.sampleRate && m_plugin) m_plugin->setSampleRate(float(held.sampleRate));
    const int32 pieces = std::max(heldBlockSize(held.maxSamplesPerBlock), int32(1));
    // pieceFrames still reads the old setup here, so this comparison has to come before
    // processSetup is replaced.
    if (pieces != pieceFrames()) {
        m_scratch.release();
        m_scratch.allocate(pieces);
        if (m_plugin) m_plugin->setBlockSize(pieces);
    }
    processSetup = held;
    return SingleComponentEffect::setupProcessing(held);
}

int32_t Halyard_VST3::pieceFrames() const {
    // The floor of 1 keeps a piece from being empty.
    return std::max(heldBlockSize(processSetup.maxSamplesPerBlock), int32_t(1));
}

tresult Halyard_VST3::getState(IBStream* state) {
    pumpHostCalls();
    if (!state || !m_plugin) return kResultFalse;
    int32 program = m_plugin->getProgram();
    const void* data = nullptr;
    // The chunk memory stays the plug-in's: it is written out below and neither kept nor freed.
    int32 size = m_plugin->getChunk(&data);
    if (size <= 0 || !data) return kResultFalse;
    int32 written = 0;
    // The layout is a 4-byte length, a 4-byte program number and then the chunk, in the machine's
    // byte order, so a 100-byte chunk makes 108 bytes. setState reads the same order.
    tresult r = state->write(&size, 4, &written);
    if (r != kResultOk || written != 4) return kResultFalse;
    r = state->write(&program, 4, &written);
    if (r != kResultOk || written != 4) return kResultFalse;
    r = state->write(const_cast<void*>(data), size, &written);
    if (r != kResultOk || written != size) return kResultFalse;
    return r;
}

tresult Halyard_VST3::setState(IBStream* state) {
    pumpHostCalls();
    // A state is read whole before anything is set: a refused one changes nothing.
    if (!state || !m_plugin) return kResultFalse;
    const auto refuse = [](const char* why) {
        Core::trace("VST3 state refused", "%s", why);
        return kResultFalse;
    };
    int32 length = 0, program = 0, got = 0;
    if (state->read(&length, 4, &got) != kResultOk || got != 4) return refuse("no length");
    if (state->read(&program, 4, &got) != kResultOk || got != 4) return refuse("no program number");
    if (length <= 0) return refuse("length 0 or less");
    // Never more than the stream still holds: a longer length is a cut state.
    int64 here = 0, end = 0;
    // The size counts as known only if all three calls succeed, the last of which puts the stream
    // back just behind the two header numbers.
    const bool sized = state->tell(&here) == kResultOk && state->seek(0, kIBSeekEnd, &end) == kResultOk &&
                       state->seek(here, kIBSeekSet, nullptr) == kResultOk;
    // With 100 bytes announced and 60 left, the state is refused before any memory is taken.
    if (sized && end - here < int64(length)) {
        Core::trace("VST3 state refused", "cut: %d bytes announced, %lld held", int(length),
                    static_cast<long long>(end - here));
        return kResultFalse;
    }
    std::vector<char> bytes;
    try {
        // Reserving the full length inside the try means the resize below needs no new memory and
        // cannot throw outside it.
        bytes.reserve(sized ? size_t(length) : 0);
    } catch (const std::bad_alloc&) {
        Core::trace("VST3 state refused", "no memory for %d bytes", int(length));
        return kResultFalse;
    }
    if (sized) {
        bytes.resize(size_t(length));
        got = 0;
        if (state->read(bytes.data(), length, &got) != kResultOk || got != length) return refuse("cut while read");
    } else {
        // A stream without a size: read in pieces, so memory follows what arrives,
        // and never more than a preset file may hold.
        if (length > kMaxUnsizedStateBytes) {
            Core::trace("VST3 state refused", "%d bytes announced by a stream without a size, more than %d",
                        int(length), int(kMaxUnsizedStateBytes));
            return kResultFalse;
        }
        constexpr int32 kPiece = 65536;
        while (int32(bytes.size()) < length) {
            // A length of 150000 is read as 65536, 65536 and 18928 bytes.
            const int32 want = std::min(kPiece, length - int32(bytes.size()));
            const size_t at = bytes.size();
            try {
                bytes.resize(at + size_t(want));
            } catch (const std::bad_alloc&) {
                Core::trace("VST3 state refused", "no memory for %d bytes", int(length));
                return kResultFalse;
            }
            got = 0;
            if (state->read(bytes.data() + at, want, &got) != kResultOk || got != want) return refuse("cut while read");
        }
    }
    // The plug-in traces why it refuses its chunk.
    CThreadMarks::Scope loading(m_hostAction);
    // The mark above lasts to the end of the call, so values moved by the chunk or the program are
    // reported as a restart and not as user edits. The program is set only after the chunk is
    // accepted, so a refused chunk leaves it alone.
    if (!m_plugin->setChunk(bytes.data(), length)) return kResultFalse;
    m_plugin->setProgram(program);
    // The controller shows the loaded values, also where the load notified nobody.
    for (int32 i = 0; i < parameters.getParameterCount(); ++i)
        if (auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(i)))
            if (!p->isProgramChange()) p->storeNormalized(double(p->property()->getNormalizedValue()));
    return kResultOk;
}

tresult Halyard_VST3::setParamNormalized(ParamID id, ParamValue value) {
    pumpHostCalls();
    value = finiteNormalized(value);
    if (id != kProgramChangeId) {
        // The controller's view only: the plug-in object's value comes through process.
        auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameter(id));
        // Rows of other types, such as the MIDI controllers and the added bypass list, are stored
        // by the base. For the rest, a value sent while the user drags is dropped, yet the host
        // still gets kResultOk.
        if (!p)
            SingleComponentEffect::setParamNormalized(id, value);
        else if (!p->isBeingEdited())
            p->storeNormalized(value);
        return kResultOk;
    }
    SingleComponentEffect::setParamNormalized(id, value);
    if (Parameter* p = parameters.getParameter(id)) {
        CThreadMarks::Scope loading(m_hostAction);
        // The plain value is cut to a whole number: with 8 programs and no skew, 0.25 gives 2.0
        // and 0.3 gives 2.4, and both choose program 2.
        if (m_plugin) m_plugin->setProgram(int32_t(p->toPlain(value)));
    }
    // One restart for the program and every value it moved.
    m_deferred.post(kParamValuesChanged);
    // The load's mark has ended by now, and the causes it left join the flag just posted.
    pumpHostCalls();
    return kResultOk;
}

IPlugView* Halyard_VST3::createView(FIDString name) {
    pumpHostCalls();
    if (!name || std::strcmp(name, "editor") != 0 || !m_plugin) return nullptr;
    return Halyard_VST3_EditorView::create(this);
}

// The views are not owned here; terminate closes those still listed.
void Halyard_VST3::addView(Halyard_VST3_EditorView* view) { m_views.push_back(view); }

void Halyard_VST3::removeView(Halyard_VST3_EditorView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

tresult Halyard_VST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    // Before initialize and after terminate the list is empty, so index 0 is refused as well.
    if (unitIndex < 0 || unitIndex >= int32(m_units.size())) return kResultFalse;
    info = m_units[size_t(unitIndex)]->getInfo();
    return kResultOk;
}

tresult Halyard_VST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    // Matches getProgramListCount, which reports no list for one program or none.
    if (listIndex != 0 || m_description.programCount <= 1) return kResultFalse;
    info.id = ProgramListID(kProgramChangeId);
    widenToField(info.name, "Presets", 128);
    info.programCount = m_description.programCount;
    return kResultOk;
}

tresult Halyard_VST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    if (listId != ProgramListID(kProgramChangeId) || !m_plugin || !name) return kResultFalse;
    // Zeroed so that a plug-in that writes nothing yields an empty name. Longer names are cut to
    // 127 characters when widened.
    char text[256] = {};
    m_plugin->getProgramNameIndexed(0, programIndex, text);
    text[255] = 0;
    widenToField(name, text, 128);
    return kResultOk;
}

tresult Halyard_VST3::getProgramInfo(ProgramListID, int32, CString attributeId, String128 attributeValue) {
    // The answer is the same for each program, so the list and the index are not looked at.
    if (!attributeId || !attributeValue || std::strcmp(attributeId, "MusicalInstrument") != 0) return kResultFalse;
    widenToField(attributeValue, "Musical FX|Other", 128);
    return kResultOk;
}

tresult Halyard_VST3::selectUnit(UnitID unitId) {
    m_selectedUnit = unitId;
    return unitId == kRootUnitId ? kResultOk : kResultFalse;
}

tresult Halyard_VST3::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber controller, ParamID& id) {
    // The limits keep the slot inside the table. Effects are refused because initialize never
    // fills the table for them.
    if (busIndex != 0 || controller < 0 || controller >= kMidiControllersPerChannel || channel < 0 || channel > 15 ||
        m_description.kind == kPluginKindEffect)
        return kResultFalse;
    id = m_midiControllers[channel * kMidiControllersPerChannel + controller];
    return kResultOk;
}

void Halyard_VST3::restart(int32 flags) {
    // The component handler belongs to the UI thread, so from inside process the flags are left
    // for the pump.
    if (m_processing.isMarked())
        m_deferred.post(uint32_t(flags) & kRestartBits);
    else if (componentHandler)
        componentHandler->restartComponent(flags);
}

bool Halyard_VST3::updateDisplay() {
    if (m_processing.isMarked())
        m_deferred.post(kDeferredUnits);
    else
        notifyUnits();
    return true;
}

void Halyard_VST3::notifyUnits() {
    if (componentHandler) {
        IUnitHandler* units = nullptr;
        // IUnitHandler is optional for a host; without it nothing is sent. The reference gained
        // here is released after the two calls.
        if (componentHandler->queryInterface(IUnitHandler::iid.toTUID(), reinterpret_cast<void**>(&units)) ==
                kResultOk &&
            units) {
            units->notifyUnitSelection(kRootUnitId);
            // An index of -1 tells the host that the whole list has changed, not one program.
            units->notifyProgramListChange(ProgramListID(kProgramChangeId), -1);
            units->release();
        }
    }
}

bool Halyard_VST3::ioChanged() {
    restart(kIoChanged | kLatencyChanged | kParamTitlesChanged);
    return true;
}

bool Halyard_VST3::setLatency(int32_t samples) {
    // The new value is in place before the restart, because the host may ask getLatencySamples
    // during it. Setting 64 twice restarts only once.
    if (m_latency.exchange(samples, std::memory_order_relaxed) != samples) restart(kLatencyChanged);
    return true;
}

bool Halyard_VST3::beginEdit(int32_t hostIndex) {
    auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(hostIndex));
    if (!p) return false;
    // Set before the host is told, so values it sends back during the gesture do not fight the
    // drag.
    p->setBeingEdited(true);
    return SingleComponentEffect::beginEdit(ParamID(hostIndex)) == kResultOk;
}

bool Halyard_VST3::endEdit(int32_t hostIndex) {
    auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(hostIndex));
    if (!p) return false;
    // Cleared before the host is told, so a value it sends in answer to the end of the gesture is
    // taken.
    p->setBeingEdited(false);
    return SingleComponentEffect::endEdit(ParamID(hostIndex)) == kResultOk;
}

void Halyard_VST3::performEdit(int32_t hostIndex, float normalized) {
    // The host hears this value now: nothing is owed for it any more.
    if (auto* p = dynamic_cast<HalyardVST3Parameter*>(parameters.getParameterByIndex(hostIndex))) p->takeUnreported();
    SingleComponentEffect::performEdit(ParamID(hostIndex), double(normalized));
}

// Values and titles are both flagged, so the host reads the names again as well as the numbers.
void Halyard_VST3::notifyParametersChanged() { restart(kParamValuesChanged | kParamTitlesChanged); }

}  // namespace Halyard
