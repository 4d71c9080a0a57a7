// The VST 3 component, processor, controller, unit, MIDI-mapping and view
// interfaces with their records, in the interfaces' own method order.
#pragma once
#include "vst3/funknown.h"

namespace Steinberg {

// Stores edges, not a size: left 10 and right 110 give a width of 100. Nothing orders the edges,
// so swapped ones give a negative width or height.
struct ViewRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

class IPlugView;

class IPlugFrame : public FUnknown {
public:
    // A request from the view to the host. The host may refuse it, and when it agrees it reports
    // the new rectangle through the view's onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IPlugFrame, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline const FUID IPlugFrame::iid = IPlugFrame_iid;

// The host's event loop on Linux, asked from the plug-in frame: a view registers the
// descriptors it reads and the timers it needs, and the host calls them on its GUI thread.
namespace Linux {

using TimerInterval = uint64;
using FileDescriptor = int;

class IEventHandler : public FUnknown {
public:
    // The descriptor is passed along so that a handler registered for several of them can tell
    // which one has data.
    virtual void onFDIsSet(FileDescriptor fd) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline const FUID IEventHandler::iid = IEventHandler_iid;

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
    static const FUID iid;
};
QOR_VST3_IID(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline const FUID ITimerHandler::iid = ITimerHandler_iid;

class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes no descriptor, so a handler that serves several cannot name the one to drop. Use
    // separate handlers where descriptors come and go independently.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // The interval is in milliseconds: 500 asks for about two calls a second.
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    // Needed before the handler's work loses its meaning, for example when the view is removed;
    // until then the host goes on calling onTimer.
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline const FUID IRunLoop::iid = IRunLoop_iid;

}  // namespace Linux

// Compare these by content and not by address, since the host passes its own copy of the text.
inline constexpr FIDString kPlatformTypeHWND = "HWND";
// With this type the parent argument of attached carries the numeric X11 window ID in the pointer
// value, so it must be converted and never dereferenced.
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Bits of the modifiers argument in the key calls; shift with control gives 1 + 8 = 9.
enum KeyModifier : int16 { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

// A host first asks about the window type, sets the frame and then attaches. The frame thus has to
// be stored by the time attached runs, because on Linux the run loop is obtained from it.
class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    // The parent window may disappear after this returns, so child windows, timers and descriptor
    // handlers must be gone by then.
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // Works in place: the host proposes a rectangle and the view changes it to the nearest one it
    // can show.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline const FUID IPlugView::iid = IPlugView_iid;

namespace Vst {

using String128 = TChar[128];
using CString = const char8*;
using ParamID = uint32;
using ParamValue = double;
using UnitID = int32;
using ProgramListID = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using KnobMode = int32;
using CtrlNumber = int16;
using SpeakerArrangement = uint64;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;

// The values count up from 0, so kNumMediaTypes is 2 and can serve as an array size or loop limit.
enum MediaTypes : int32 { kAudio = 0, kEvent, kNumMediaTypes };
enum BusDirections : int32 { kInput = 0, kOutput };
enum BusTypes : int32 { kMain = 0, kAux };
// Decides which member of the union in AudioBusBuffers is the valid one.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch, kOffline };
inline constexpr UnitID kRootUnitId = 0;
// -1 and not 0, because 0 is already the ID of the root unit.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
// An arrangement has one bit per speaker, so the channel count is the number of set bits: one
// here, two for kStereo with its value 3. The int literal is wide enough for bit 19, but speakers
// from bit 31 upwards would need a 64-bit literal.
inline constexpr SpeakerArrangement kMono = 1 << 19;  // centre speaker
inline constexpr SpeakerArrangement kStereo = 3;      // left and right
}  // namespace SpeakerArr

struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

// Names one channel of one bus; getRoutingInfo uses a pair of these to relate an input to an
// output.
struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// The processing side of a plug-in: buses, activation and saved state. The audio calls are in
// IAudioProcessor, which the same object offers through queryInterface.
class IComponent : public IPluginBase {
public:
    // Leads the host to a separate controller class. An object that is processor and controller in
    // one has no such class to name.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // Comes after setupProcessing, so the sample rate and largest block are known and buffers can
    // be allocated here instead of in process.
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline const FUID IComponent::iid = IComponent_iid;

// Three 4-byte fields are followed by 4 bytes of padding, since the double has to start at offset
// 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper limit, not a fixed size: numSamples may be smaller and may change from block to
    // block.
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels = 0;
    // One bit per channel, set when that channel is silent: 5 marks channels 0 and 2. The
    // processor has to set the bits of its outputs to match what it wrote.
    uint64 silenceFlags = 0;
    // Both names share the same storage, so read just the one that symbolicSampleSize selects; the
    // other would treat the samples as the wrong type.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
    // The union has no default of its own, so the constructor clears it through one of its two
    // pointers.
    AudioBusBuffers() : channelBuffers32(nullptr) {}
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // The Valid bits say which fields below hold real values: tempo may be read when state
    // contains kTempoValid, which is 1024. kPlaying, kCycleActive and kRecording describe the
    // transport instead.
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    uint32 state;
    double sampleRate;
    // Neither this nor sampleRate has a validity bit in the enum above, unlike the musical
    // positions.
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    // Counts quarter notes, not samples. At tempo 120 and 48000 Hz a quarter lasts 48000 * 60 /
    // 120 = 24000 samples, so this grows by 1.0 in that span.
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    // Runs from 0 to 1, so a MIDI velocity of 127 corresponds to 1.0.
    float velocity;
    int32 length;
    int32 noteId;
};
// Not a shortened NoteOnEvent: velocity is at offset 4, where the note-on record has tuning.
// Reading an event through the wrong member gives plausible but false numbers.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
struct DataEvent {
    uint32 size;
    uint32 type;
    // Points to memory owned by the sender. Copy the bytes if they are needed after the process
    // call.
    const uint8* bytes;
};
struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};
// The text is a borrowed pointer with its length alongside, so copy it before the process call
// ends. Chord and scale events carry text the same way.
struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};
struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// A header common to the event kinds, followed by a union whose valid member is named by type.
// Pointers inside the union force 8-byte alignment, so it starts at 24 although the header ends at
// 20.
struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // The largest uint16 value, far from the consecutive types 0 to 7, so a table indexed by
        // type would not suit it.
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    // Counted from the start of the current block, so an event at offset 64 should take effect on
    // the 65th sample.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    // Test this before touching the union, and pass over values that are not handled.
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    // Fills a record supplied by the caller; its text or data pointers still lead to the sender's
    // memory.
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IEventList, 0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline const FUID IEventList::iid = IEventList_iid;

// The changes of one parameter within one block, as points of sample offset and normalised value.
// A processor that wants just the final value can read the last point.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // Returns the position of the new point through index.
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline const FUID IParamValueQueue::iid = IParamValueQueue_iid;

class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    // There is no result code, so null is the one way to report a missing queue, and callers must
    // test for it. The same applies to addParameterData.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline const FUID IParameterChanges::iid = IParameterChanges_iid;

// One block's worth of work. The pointers start as null, and a host may leave out what it does not
// use, so test parameter changes, events and context before following them.
struct ProcessData {
    int32 processMode = 0;
    int32 symbolicSampleSize = kSample32;
    // May be 0 when a host just wants to deliver parameter changes. Apply the changes then too,
    // and do not expect audio buffers.
    int32 numSamples = 0;
    int32 numInputs = 0;
    int32 numOutputs = 0;
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    IParameterChanges* inputParameterChanges = nullptr;
    IParameterChanges* outputParameterChanges = nullptr;
    IEventList* inputEvents = nullptr;
    IEventList* outputEvents = nullptr;
    ProcessContext* processContext = nullptr;
};

class IAudioProcessor : public FUnknown {
public:
    // A proposal: on kResultFalse the host asks getBusArrangement which layout the processor uses
    // instead.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    // A plain sample count and not a result code. When it changes, the controller reports it with
    // kLatencyChanged through restartComponent.
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // Runs on the audio thread against a deadline, so waiting on locks, allocating memory or file
    // access here can cause dropouts.
    virtual tresult process(ProcessData& data) = 0;
    // How long sound goes on after the input has fallen silent; 0 allows the host to stop calling
    // process at once.
    virtual uint32 getTailSamples() = 0;
    static const FUID iid;
};
QOR_VST3_IID(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline const FUID IAudioProcessor::iid = IAudioProcessor_iid;

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    // The lasting key of a parameter. Hosts store automation under it, so it must stay the same
    // between releases, while the list index may change.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, not of values: 0 is continuous, 1 is a switch, and 3 gives four values
    // at 0, 1/3, 2/3 and 1.
    int32 stepCount;
    // In the range 0 to 1 whatever the plain range is.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Bits that can be sent in one call: kIoChanged with kLatencyChanged gives 2 + 8 = 10.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture on one parameter. Each begin needs its endEdit, or the host goes on treating
    // the control as held and may keep overriding automation.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline const FUID IComponentHandler::iid = IComponentHandler_iid;

class IEditController : public IPluginBase {
public:
    // Receives the processor's saved state, so that the controller can show matching values. It
    // has to read the stream in the order in which the component's getState wrote it.
    virtual tresult setComponentState(IBStream* state) = 0;
    // Has the same signature as setState in IComponent, and so does getState. In a class that
    // inherits both interfaces one override answers both, and it cannot tell which side the host
    // meant.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The array parameter is a pointer to the caller's buffer of 128 UTF-16 units, so the text may
    // have 127 plus the terminator.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    // Returns the value directly, which leaves no way to report an unknown ID as an error.
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller receives one reference to the new view and must release it; null means that there
    // is no such view.
    virtual IPlugView* createView(FIDString name) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline const FUID IEditController::iid = IEditController_iid;

class IEditController2 : public FUnknown {
public:
    virtual tresult setKnobMode(KnobMode mode) = 0;
    // A nonzero onlyCheck asks whether help exists and must not open anything. openAboutBox works
    // the same way.
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IEditController2, 0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline const FUID IEditController2::iid = IEditController2_iid;

// Units form a tree through parentUnitId, which ends at the root with kNoParentUnitId.
// programListId is kNoProgramListId for a unit without programs.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IUnitHandler, 0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline const FUID IUnitHandler::iid = IUnitHandler_iid;

class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    // Takes a position in the list of lists, whereas the program calls below take the ID found in
    // the returned record. Both are int32, so the compiler will not notice a mix-up.
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
    // The first argument can be either kind of ID, as both are int32.
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IUnitInfo, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline const FUID IUnitInfo::iid = IUnitInfo_iid;

class IProgramListData : public FUnknown {
public:
    virtual tresult programDataSupported(ProgramListID listId) = 0;
    virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IProgramListData, 0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
inline const FUID IProgramListData::iid = IProgramListData_iid;

class IMidiMapping : public FUnknown {
public:
    // Controller input reaches the plug-in as changes of the parameter named here and not as
    // events. Use id just when the result is kResultTrue. The int16 number leaves room above 127
    // for aftertouch and pitch bend.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IMidiMapping, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline const FUID IMidiMapping::iid = IMidiMapping_iid;

// These checks stop the build when a field or the packing changes the binary layout. Here 4 + 4 +
// 4 + 256 puts busType at 268.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
// The context ends at byte 108 and is padded to 112, because its doubles need 8-byte alignment.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(Event) == 48 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(DataEvent) == 16);
// Five 4-byte fields and 4 bytes of padding put inputs at 24. The total of 80 counts seven 8-byte
// pointers, so a target with 4-byte pointers fails here.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, processContext) == 72);
// An ID of 4 bytes and three texts of 256 bytes put stepCount at 772, which lets the double follow
// at 776 without padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && sizeof(ProgramListInfo) == 264);
static_assert(sizeof(ViewRect) == 16);

}  // namespace Vst
}  // namespace Steinberg
