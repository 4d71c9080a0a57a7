// The effect chunk of an effect that keeps nothing beside its parameters: a
// settings store whose one entry "PP_DATA" is the "ppCh" block.
#pragma once
#include <cstdint>

#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"

namespace Halyard {

constexpr const char* kParameterChunkEntry = "PP_DATA";

// Clears the store, stores the block and answers the serialised blob, which
// stays the store's until it next changes.
void writeParameterChunk(CPropertyManager& properties, CSettingStore& store, const void** data, uint32_t* size);

// Adds the block under "PP_DATA" to what the store holds.
void addParameterBlock(CPropertyManager& properties, CSettingStore& store);

// Serialises the store and hands out its blob, which stays the store's until it next changes.
void serializeChunk(CSettingStore& store, const void** data, uint32_t* size);

// False, changing nothing, for a blob that is no settings store or whose block
// is missing, empty, damaged or another effect's. Otherwise, unless a preset
// loads, notifications are suspended and every parameter reset; the block is
// loaded through the converter; notifications are resumed, so every listener
// hears every parameter once.
bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter);

// What an effect adds to that load, at the points named; each is called only
// for a blob that passed the checks.
class ParameterChunkLoad {
public:
    virtual ~ParameterChunkLoad() = default;
    // Notifications are suspended for a preset as well.
    bool suspendForPreset = false;
    // After a preset that loaded without suspending them, listeners hear every
    // parameter once more.
    bool notifyAfterPreset = true;
    // A store without the block is taken too; nothing loads in its place.
    bool blockOptional = false;
    // Nothing suspended or reset yet.
    virtual void prepare(const CSettingStore& /*chunk*/) {}
    // Notifications are suspended (unless a preset loads without that), nothing reset yet.
    virtual void begin() {}
    // Defaults are set (unless a preset loads); the block loads next.
    virtual void beforeBlock() {}
    // The block is in; notifications are still suspended.
    virtual void loaded(const CSettingStore& /*chunk*/) {}
    // Notifications are resumed.
    virtual void end(const CSettingStore& /*chunk*/) {}
};

bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter, ParameterChunkLoad& load);

// The same load from a store already parsed, for a format that takes more than
// a whole settings store.
bool readParameterChunk(CPropertyManager& properties, const CSettingStore& chunk, bool presetLoading,
                        CPropertyManager::IIDConverter& converter, ParameterChunkLoad& load);

}  // namespace Halyard
