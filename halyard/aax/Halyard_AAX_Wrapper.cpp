/*
 * Implements the host-facing side of one plug-in instance: it creates the plug-in object,
 * registers its host parameters with the AAX parameter manager and keeps both sets of values in
 * step. Host changes arrive through UpdateParameterNormalizedValue, while the plug-in's own go out
 * through parameterChanged and reportValue; marks and the host-setting record stop a value from
 * bouncing back. Latency and value changes raised while rendering are parked in atomics until
 * TimerWakeup tells them. Plug-in state travels as one extra chunk behind the SDK's own, and
 * GetChunkSize must run before GetChunk because it caches the data.
 */
#include "halyard/aax/Halyard_AAX_Wrapper.h"

#include <atomic>
#include <cstring>
#include <new>

#include "halyard/BindingRules.h"
#include "halyard/HostLimits.h"
#include "halyard/aax/AAXAlgorithm.h"

namespace {

const char kMasterBypassID[] = "MasterBypassID";
constexpr int32_t kHostNameCapacity = 256;
std::atomic<int32_t> g_liveObjects{0};

// A create procedure receives no description index, so the index is fixed as a template argument,
// with one function for each.
template <int32_t Index>
void* createEffectParameters() {
    auto* w = new (std::nothrow) Halyard_AAX_Wrapper(Index);
    return w ? static_cast<AAX_CEffectParameters*>(w) : nullptr;
}

const AAX_CProcPtr kCreateProcs[10] = {
    createEffectParameters<0>, createEffectParameters<1>, createEffectParameters<2>, createEffectParameters<3>,
    createEffectParameters<4>, createEffectParameters<5>, createEffectParameters<6>, createEffectParameters<7>,
    createEffectParameters<8>, createEffectParameters<9>,
};

}  // namespace

// Clamps the index into the table: -1 gives the procedure of description 0, and 12 that of
// description 9.
AAX_CProcPtr effectParametersCreateProc(int32_t index) { return kCreateProcs[index < 0 ? 0 : (index > 9 ? 9 : index)]; }

int32_t Halyard_AAX_Wrapper::liveObjects() { return g_liveObjects.load(); }
void Halyard_AAX_Wrapper::countObject(int32_t delta) { g_liveObjects.fetch_add(delta); }

Halyard_AAX_Wrapper::Halyard_AAX_Wrapper(int32_t descriptionIndex) {
    countObject(1);
    PluginDescriptionList list;
    fillPluginDescription(list);
    // An index outside the list leaves m_description as default-constructed.
    if (descriptionIndex >= 0 && descriptionIndex < list.count()) m_description = *list.get(descriptionIndex);
}

Halyard_AAX_Wrapper::Halyard_AAX_Wrapper(const PluginDescription& description) : m_description(description) {
    countObject(1);
}

Halyard_AAX_Wrapper::~Halyard_AAX_Wrapper() {
    delete m_plugin;
    countObject(-1);
}

Halyard::HalyardOS* Halyard_AAX_Wrapper::newPlugin() { return createPlugin(this, m_description.uniqueId); }

AAX_Result Halyard_AAX_Wrapper::EffectInit() {
    m_plugin = newPlugin();
    if (!m_plugin) return AAX_ERROR_NULL_OBJECT;
    const int32_t n = m_plugin->getHostParameterCount();
    // Has one entry per host index, even where no parameter is found, so that a position in m_ids
    // is also the host index. A skipped entry keeps an empty identity.
    m_ids.assign(size_t(n > 0 ? n : 0), std::string());
    std::string bypassId = kMasterBypassID;
    for (int32_t j = 0; j < n; ++j) {
        Halyard::ParameterProperty* p = m_plugin->getHostParameter(j);
        if (!p) continue;
        m_ids[size_t(j)] = m_plugin->getHostParameterIdentity(j);
        const char* id = m_ids[size_t(j)].c_str();
        // The first parameter whose identity counts as a bypass becomes the master bypass, and the
        // bypass packet is registered under its identity below.
        if (!m_frameworkBypass && Halyard::isBypassParameter(id)) {
            m_frameworkBypass = p;
            bypassId = id;
        }
        // Keeps the parameter out of the SDK's own chunk; the plug-in's state is stored through
        // the framework chunk instead.
        FilterParameterIDOnSave(id);
        mParameterManager.AddParameter(new AAX_CParameter<float>(id, id, p->getNormalizedValue(),
                                                                 AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                                                                 AAX_CNumberDisplayDelegate<float, 2>(), true));
    }
    // The trailing parentheses start each flag at false. The array has to exist before the
    // listeners are added, because parameterChanged writes to it.
    m_unreported.reset(new std::atomic<bool>[m_ids.size()]());
    for (int32_t j = 0; j < n; ++j)
        if (Halyard::ParameterProperty* p = m_plugin->getHostParameter(j)) p->addListener(this, false);
    // Without a bypass parameter in the plug-in, a two-step switch is added here;
    // UpdateParameterNormalizedValue passes its changes to setBypass.
    if (!m_frameworkBypass) {
        auto* bypass =
            new AAX_CParameter<bool>(kMasterBypassID, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                     AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
        bypass->SetNumberOfSteps(2);
        bypass->SetType(AAX_eParameterType_Discrete);
        mParameterManager.AddParameter(bypass);
    }
    mPacketDispatcher.RegisterPacket(bypassId.c_str(), kAAXFieldBypass);

    AAX_CSampleRate rate = 44100.0f;
    if (Controller() && Controller()->GetSampleRate(&rate) == AAX_SUCCESS) m_plugin->setSampleRate(rate);
    m_plugin->setBlockSize(kAAXBlockSize);
    // The mono component's output buses take their right side from here.
    const int32_t pairs = m_plugin->getOutputPairs();
    m_monoScratch.assign(size_t(pairs > 0 ? pairs : 0) * kAAXBlockSize, 0.0f);
    m_midi = m_description.kind == kPluginKindMidiEffect || m_description.kind == kPluginKindInstrument;
    if (m_midi) m_midiEvents.reserve(kAAXMidiEvents);
    // The base version is called by name because the override adds one. The count is also the
    // index under which the framework chunk is listed: with one SDK chunk at index 0, the
    // framework's is index 1.
    AAX_CEffectParameters::GetNumberOfChunks(&m_sdkChunkCount);
    return AAX_SUCCESS;
}

// Stores this wrapper's address in its private field, through which the render callback reaches
// the instance. Other fields are left to the SDK.
AAX_Result Halyard_AAX_Wrapper::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const {
    if (field != kAAXFieldWrapper) return AAX_CEffectParameters::ResetFieldData(field, data, size);
    if (!data) return AAX_ERROR_NULL_OBJECT;
    if (size < sizeof(Halyard_AAX_Wrapper*)) return AAX_ERROR_INVALID_ARGUMENT;
    // The field may be larger than a pointer, so the whole of it is cleared before the address
    // goes in.
    std::memset(data, 0, size);
    auto* self = const_cast<Halyard_AAX_Wrapper*>(this);
    std::memcpy(data, &self, sizeof self);
    return AAX_SUCCESS;
}

Halyard::ParameterProperty* Halyard_AAX_Wrapper::hostParameter(const char* id) const {
    for (size_t j = 0; j < m_ids.size(); ++j)
        if (m_ids[j] == id) return m_plugin->getHostParameter(int32_t(j));
    return nullptr;
}

AAX_Result Halyard_AAX_Wrapper::UpdateParameterNormalizedValue(AAX_CParamID id, double value,
                                                               AAX_EUpdateSource source) {
    // Two kinds of update stop here: those that come from a chunk, and echoes of a value this
    // wrapper is itself telling the host, for which reportValue and performEdit set the mark.
    if (source == AAX_eUpdateSource_Chunk || m_ownEdit.isMarked()) return AAX_SUCCESS;
    // Tells pending plug-in changes before the host's new value is applied, which keeps them in
    // the order they happened.
    TimerWakeup();
    value = Halyard::finiteNormalized(value);
    if (m_plugin && id) {
        if (Halyard::ParameterProperty* p = hostParameter(id)) {
            // Records which parameter and value the host is setting, so that parameterChanged can
            // recognise the resulting notice as an echo and not send it back.
            Halyard::HostSetting::Scope setting(m_hostSetting, p, static_cast<float>(value));
            p->setNormalized(static_cast<float>(value));
            // Where the plug-in moved it on, the host's parameter shows where.
            if (!m_hostSetting.isEcho(p)) value = double(p->getNormalizedValue());
        } else if (std::strcmp(id, kMasterBypassID) == 0 && !m_frameworkBypass)
            m_plugin->setBypass(value != 0.0);
    }
    return AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value, source);
}

AAX_Result Halyard_AAX_Wrapper::GetMasterBypassParameter(AAX_CString* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    if (m_frameworkBypass) {
        *id = m_frameworkBypass->getId();
        return AAX_SUCCESS;
    }
    AAX_CEffectParameters::GetMasterBypassParameter(id);
    return AAX_SUCCESS;
}

AAX_Result Halyard_AAX_Wrapper::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = m_sdkChunkCount + 1;
    return AAX_SUCCESS;
}

AAX_Result Halyard_AAX_Wrapper::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    if (index == m_sdkChunkCount) {
        *id = kAAXFrameworkChunkID;
        return AAX_SUCCESS;
    }
    return AAX_CEffectParameters::GetChunkIDFromIndex(index, id);
}

// Fetches the plug-in's state and keeps its address and size for the GetChunk call that follows.
// The bytes are not copied here, so the plug-in's buffer must stay valid until then.
AAX_Result Halyard_AAX_Wrapper::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
    if (id != kAAXFrameworkChunkID) return AAX_CEffectParameters::GetChunkSize(id, size);
    if (!size) return AAX_ERROR_NULL_OBJECT;
    if (!m_plugin) return AAX_ERROR_NULL_OBJECT;
    m_cachedChunkData = nullptr;
    const void* data = nullptr;
    const int32_t n = m_plugin->getChunk(&data);
    m_cachedChunkData = data;
    // A negative count is stored as 0, which GetChunk refuses.
    m_cachedChunkSize = n > 0 ? n : 0;
    *size = uint32_t(m_cachedChunkSize);
    return AAX_SUCCESS;
}

AAX_Result Halyard_AAX_Wrapper::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
    if (id != kAAXFrameworkChunkID) return AAX_CEffectParameters::GetChunk(id, chunk);
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    // Nothing can be copied before a GetChunkSize call or when the state was empty. The host is
    // expected to have sized the chunk from that call's answer.
    if (m_cachedChunkSize == 0 || !m_cachedChunkData) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fSize = m_cachedChunkSize;
    chunk->fVersion = 1;
    static const char kName[] = "HalyardOSChunk";
    std::memset(chunk->fName, 0, sizeof chunk->fName - 1);
    std::memcpy(chunk->fName, kName, sizeof kName);
    std::memcpy(chunk->fData, m_cachedChunkData, size_t(m_cachedChunkSize));
    return AAX_SUCCESS;
}

// Loads the plug-in's state, then copies the resulting values into the SDK's parameters. The copy
// calls the base-class update by name, because the override drops updates whose source is a chunk.
AAX_Result Halyard_AAX_Wrapper::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (id != kAAXFrameworkChunkID) return AAX_CEffectParameters::SetChunk(id, chunk);
    if (!chunk || !m_plugin || chunk->fSize < 0) return AAX_SUCCESS;
    TimerWakeup();
    {
        // While this mark is set parameterChanged stays silent, so loading does not send a report
        // per parameter; the loop below mirrors them once. If the plug-in refuses the chunk, that
        // loop is skipped and the host still gets success.
        CThreadMarks::Scope loading(m_chunkLoading);
        if (!m_plugin->setChunk(chunk->fData, chunk->fSize)) return AAX_SUCCESS;
    }
    // The host's parameters show the loaded values, as after a chunk of its own.
    for (size_t j = 0; j < m_ids.size(); ++j)
        if (Halyard::ParameterProperty* p = m_plugin->getHostParameter(int32_t(j)))
            AAX_CEffectParameters::UpdateParameterNormalizedValue(m_ids[j].c_str(), double(p->getNormalizedValue()),
                                                                  AAX_eUpdateSource_Chunk);
    return AAX_SUCCESS;
}

AAX_Result Halyard_AAX_Wrapper::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const {
    return AAX_CEffectParameters::CompareActiveChunk(chunk, isEqual);
}

// Counts up on each call, so a host that compares two answers sees a change even when no parameter
// moved.
AAX_Result Halyard_AAX_Wrapper::GetNumberOfChanges(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = ++m_changes;
    return AAX_SUCCESS;
}

bool Halyard_AAX_Wrapper::getHostVendorString(char*) { return false; }

// The buffer must hold at least 256 characters, because its last one is written even when the name
// is short.
bool Halyard_AAX_Wrapper::getHostProductString(char* text) {
    if (!text) return false;
    text[0] = 0;
    if (Controller()) Controller()->GetHostName(text, kHostNameCapacity);
    text[kHostNameCapacity - 1] = 0;
    return true;
}

bool Halyard_AAX_Wrapper::setLatency(int32_t samples) {
    // Also what a deferred change tells, so the newest figure wins.
    m_deferredLatency.store(samples, std::memory_order_relaxed);
    // During rendering the host call is only posted. If 64 and then 128 are set before the next
    // pump, TimerWakeup sends just 128.
    if (m_rendering.isMarked())
        m_deferred.post(kDeferredLatency);
    else if (Controller())
        Controller()->SetSignalLatency(samples);
    return true;
}

void Halyard_AAX_Wrapper::reportValue(int32_t hostIndex) {
    Halyard::ParameterProperty* p = m_plugin->getHostParameter(hostIndex);
    if (!p) return;
    // The mark makes UpdateParameterNormalizedValue drop the update that this call raises.
    CThreadMarks::Scope telling(m_ownEdit);
    SetParameterNormalizedValue(m_ids[size_t(hostIndex)].c_str(), double(p->getNormalizedValue()));
}

void Halyard_AAX_Wrapper::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    // Leaves out parameters the host does not see, changes the host is making itself, and values
    // from a chunk being loaded, which SetChunk mirrors afterwards.
    if (!m_plugin || !p->getHostFlag() || m_hostSetting.isEcho(p) || m_chunkLoading.isMarked()) return;
    const int32_t j = m_plugin->getHostParameterIndex(p);
    if (j < 0 || j >= int32_t(m_ids.size())) return;
    if (!m_rendering.isMarked()) {
        reportValue(j);
        return;
    }
    // The flag goes up before the post, because TimerWakeup looks at the flags only after taking
    // kDeferredValues. Several moves of one parameter between pumps become a single report of its
    // latest value.
    m_unreported[size_t(j)].store(true, std::memory_order_relaxed);
    m_deferred.post(kDeferredValues);
}

AAX_Result Halyard_AAX_Wrapper::TimerWakeup() {
    // UpdateParameterNormalizedValue and SetChunk also call this, so it may be reached while
    // rendering; the posted calls then stay where they are for a later pump.
    if (m_rendering.isMarked()) return AAX_SUCCESS;
    const uint32_t calls = m_deferred.take();
    if ((calls & kDeferredLatency) && Controller())
        Controller()->SetSignalLatency(m_deferredLatency.load(std::memory_order_relaxed));
    // Each flag is cleared before its value is read, so a move that arrives in between raises it
    // again and is reported by a later pump instead of being lost.
    if (calls & kDeferredValues)
        for (size_t j = 0; j < m_ids.size(); ++j)
            if (m_unreported[j].exchange(false, std::memory_order_relaxed)) reportValue(int32_t(j));
    return AAX_SUCCESS;
}

bool Halyard_AAX_Wrapper::beginEdit(int32_t hostIndex) {
    // The touch opens an edit gesture that the release in endEdit closes, so the two calls must
    // come in pairs.
    if (hostIndex >= 0 && hostIndex < int32_t(m_ids.size())) TouchParameter(m_ids[size_t(hostIndex)].c_str());
    return false;
}

bool Halyard_AAX_Wrapper::endEdit(int32_t hostIndex) {
    if (hostIndex >= 0 && hostIndex < int32_t(m_ids.size())) ReleaseParameter(m_ids[size_t(hostIndex)].c_str());
    return false;
}

void Halyard_AAX_Wrapper::performEdit(int32_t hostIndex, float normalized) {
    if (hostIndex < 0 || hostIndex >= int32_t(m_ids.size())) return;
    CThreadMarks::Scope editing(m_ownEdit);
    SetParameterNormalizedValue(m_ids[size_t(hostIndex)].c_str(), double(normalized));
}

float Halyard_AAX_Wrapper::getTempo() {
    double tempo = 10.0;
    AAX_ITransport* transport = Transport();
    // A failed query may have written to the variable, so the default is set again.
    if (!transport || transport->GetCurrentTempo(&tempo) != AAX_SUCCESS) tempo = 10.0;
    return static_cast<float>(tempo);
}
