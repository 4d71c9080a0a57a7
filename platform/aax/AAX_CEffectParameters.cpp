/*
 * Holds the parameters of one plug-in instance and moves their values between the host, the
 * algorithm and the default chunk. UpdateParameterNormalizedValue stores a value and posts it as a
 * packet, while SetParameterNormalizedValue stores it and reports it to the host. The chunk
 * getters and the comparison share one serialiser, and SetChunk parses the same layout and sends
 * the values down the update path. Until Initialize supplies a controller, values change locally
 * but nothing is posted or reported.
 */
#include "AAX_CEffectParameters.h"

#include <cstring>

namespace {

const char kDefaultBypassID[] = "MasterBypassID";

void putDouble(std::string& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(char((bits >> (8 * i)) & 0xFF));
}

double getDouble(const unsigned char* p) {
    uint64_t bits = 0;
    // The cast must come before the shift: a plain byte promotes to int, too narrow for shifts up
    // to 56.
    for (int i = 0; i < 8; ++i) bits |= uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

}  // namespace

AAX_Result AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
    // Ownership is taken before any check, so a rejected duplicate is destroyed on return and the
    // caller must not touch it after an error.
    std::unique_ptr<AAX_IParameter> owned(parameter);
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    if (GetParameterByID(parameter->Identifier())) return AAX_ERROR_INVALID_PARAMETER_ID;
    mParameters.push_back(std::move(owned));
    return AAX_SUCCESS;
}

// Compares text, not pointers. The result stays valid while the manager lives, since nothing
// removes parameters and vector growth moves only the owning pointers.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID id) const {
    if (!id) return nullptr;
    for (const auto& p : mParameters)
        if (std::strcmp(p->Identifier(), id) == 0) return p.get();
    return nullptr;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
    return index >= 0 && index < NumParameters() ? mParameters[size_t(index)].get() : nullptr;
}

// Registering an id again replaces its field, so a parameter posts to at most one. The id must
// equal the stored identifier, which AAX_CParameter cuts to 31 characters.
AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID id, AAX_CFieldIndex field) {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    for (auto& entry : mPackets)
        if (entry.first == id) {
            entry.second = field;
            return AAX_SUCCESS;
        }
    mPackets.emplace_back(id, field);
    return AAX_SUCCESS;
}

AAX_CFieldIndex AAX_CPacketDispatcher::FieldOf(AAX_CParamID id) const {
    for (const auto& entry : mPackets)
        if (entry.first == id) return entry.second;
    return -1;
}

AAX_CEffectParameters::AAX_CEffectParameters() = default;
AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
    if (!controller) return AAX_ERROR_NULL_OBJECT;
    mController = controller;
    // The controller is already stored, so an EffectInit override can use it; its result becomes
    // the result of initialisation.
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) const {
    if (!data) return AAX_ERROR_NULL_OBJECT;
    std::memset(data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(AAX_CString* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    *id = mParameterManager.GetParameterByID(kDefaultBypassID) ? kDefaultBypassID : "";
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->SetNormalizedValue(value);
    const AAX_CFieldIndex field = mPacketDispatcher.FieldOf(p->Identifier());
    if (field >= 0 && mController) {
        unsigned char packet[4];
        // Read back after the store, so the packet carries the value as the taper settled it: with
        // a binary taper, 0.7 is stored as 1.0 and posted as the integer 1.
        p->GetPacket(packet);
        mController->PostPacket(field, p->Identifier(), packet, 4);
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    if (index != 0) {
        *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    *id = kAAX_DefaultChunkID;
    return AAX_SUCCESS;
}

// Entries follow the order in which parameters were added. One named "gain" takes 1 + 4 + 8 = 13
// bytes; the 31-character limit of AAX_CParameter keeps the length within its single byte.
std::string AAX_CEffectParameters::defaultChunkData() const {
    std::string out;
    for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
        const AAX_IParameter* p = mParameterManager.GetParameter(i);
        if (mFilteredParameterIDs.count(p->Identifier())) continue;
        const size_t n = std::strlen(p->Identifier());
        out.push_back(char(n));
        out.append(p->Identifier(), n);
        putDouble(out, p->GetNormalizedValue());
    }
    return out;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_DefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    *size = uint32_t(defaultChunkData().size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_DefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    const std::string data = defaultChunkData();
    chunk->fSize = int32_t(data.size());
    chunk->fVersion = 1;
    chunk->fChunkID = id;
    // The caller must provide the header plus the number of bytes GetChunkSize reports, because
    // the data runs on past the one-element fData.
    std::memcpy(chunk->fData, data.data(), data.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_DefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk->fSize < 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    const auto* p = reinterpret_cast<const unsigned char*>(chunk->fData);
    // fSize is taken as the real length of the data; LoadChunk checks it against the record before
    // calling here.
    const size_t size = size_t(chunk->fSize);
    // Parse all before applying anything, so a damaged chunk changes nothing.
    std::vector<std::pair<std::string, double>> values;
    size_t at = 0;
    while (at < size) {
        const size_t n = p[at];
        // The loop condition keeps size - at from wrapping. With n = 4 an entry needs 13 bytes, so
        // 12 remaining bytes reject the chunk.
        if (size - at < 1 + n + 8) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        values.emplace_back(std::string(reinterpret_cast<const char*>(p + at + 1), n), getDouble(p + at + 1 + n));
        at += 1 + n + 8;
    }
    // Unknown and filtered identifiers are skipped, and parameters missing from the chunk keep
    // their values. If an identifier occurs twice, the later value wins.
    for (const auto& v : values)
        if (!mFilteredParameterIDs.count(v.first) && mParameterManager.GetParameterByID(v.first.c_str()))
            UpdateParameterNormalizedValue(v.first.c_str(), v.second, AAX_eUpdateSource_Chunk);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const {
    if (!chunk || !isEqual) return AAX_ERROR_NULL_OBJECT;
    if (chunk->fChunkID != kAAX_DefaultChunkID) {
        *isEqual = false;
        return AAX_SUCCESS;
    }
    // Equality is byte for byte, so the same values in a different entry order count as different.
    const std::string data = defaultChunkData();
    *isEqual = chunk->fSize == int32_t(data.size()) && std::memcmp(chunk->fData, data.data(), data.size()) == 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::LoadChunk(AAX_CTypeID id, const void* record, uint32_t bytes) {
    if (!record) return AAX_ERROR_NULL_OBJECT;
    if (bytes < kAAX_ChunkHeaderSize) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    int32_t size;
    std::memcpy(&size, record, 4);
    // The earlier minimum check keeps the subtraction from wrapping, and negative sizes are
    // refused before the unsigned cast. A record of 82 bytes allows fSize up to 26.
    if (size < 0 || uint32_t(size) > bytes - kAAX_ChunkHeaderSize) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    return SetChunk(id, static_cast<const AAX_SPlugInChunk*>(record));
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID id) {
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (mController) mController->TouchParameter(id);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID id) {
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (mController) mController->ReleaseParameter(id);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->SetNormalizedValue(value);
    // Reports the value after the taper, not the one requested. No packet is posted here; that
    // happens when an update arrives through UpdateParameterNormalizedValue.
    if (mController) mController->SetParameterNormalizedValue(p->Identifier(), p->GetNormalizedValue());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const {
    if (!value) return AAX_ERROR_NULL_OBJECT;
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    *value = p->GetNormalizedValue();
    return AAX_SUCCESS;
}
