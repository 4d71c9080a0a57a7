/*
 * Turns a parameter set into a stored blob and back by way of a settings store. Writing clears the
 * store, adds the block and serialises the result. Reading narrows down through the overloads,
 * from raw bytes to a parsed store, and the last one checks the block before it changes any
 * parameter.
 */
#include "halyard/ParameterChunk.h"

namespace Halyard {

void writeParameterChunk(CPropertyManager& properties, CSettingStore& store, const void** data, uint32_t* size) {
    store.clear();
    addParameterBlock(properties, store);
    serializeChunk(store, data, size);
}

void addParameterBlock(CPropertyManager& properties, CSettingStore& store) {
    const uint8_t* block = nullptr;
    const int32_t length = properties.saveChunk(&block);
    store.addData(kParameterChunkEntry, block, length);
}

void serializeChunk(CSettingStore& store, const void** data, uint32_t* size) {
    const uint8_t* blob = nullptr;
    int32_t blobSize = 0;
    store.serialize(&blob, &blobSize);
    if (data) *data = blob;
    // A negative size would turn into a huge unsigned one, so it is reported as 0.
    if (size) *size = uint32_t(blobSize > 0 ? blobSize : 0);
}

bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter) {
    // The base hooks do nothing, and blockOptional is false, so the block is required here.
    ParameterChunkLoad plain;
    return readParameterChunk(properties, data, size, presetLoading, converter, plain);
}

bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter, ParameterChunkLoad& load) {
    CSettingStore scratch;
    if (!data || size <= 0 || !scratch.parse(data, size)) return false;
    return readParameterChunk(properties, scratch, presetLoading, converter, load);
}

bool readParameterChunk(CPropertyManager& properties, const CSettingStore& chunk, bool presetLoading,
                        CPropertyManager::IIDConverter& converter, ParameterChunkLoad& load) {
    const uint8_t* block = nullptr;
    int32_t length = 0;
    chunk.findData(kParameterChunkEntry, &block, &length);
    // With blockOptional a missing block skips the check, but one that is present must still pass
    // it.
    if ((block || !load.blockOptional) && !properties.isOwnChunk(block, length, &converter)) return false;
    load.prepare(chunk);
    const bool suspend = !presetLoading || load.suspendForPreset;
    if (suspend) properties.suspendNotifications();
    load.begin();
    // Has to come before loadChunk, or it would overwrite the loaded values.
    if (!presetLoading) properties.resetToDefaults();
    load.beforeBlock();
    if (block) properties.loadChunk(block, length, &converter);
    load.loaded(chunk);
    // Also runs without a matching suspend, for a preset that loaded unsuspended but wants the
    // extra round to its listeners.
    if (suspend || load.notifyAfterPreset) properties.resumeNotifications();
    load.end(chunk);
    return true;
}

}  // namespace Halyard
