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
    if (size) *size = uint32_t(blobSize > 0 ? blobSize : 0);
}

bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter) {
    ParameterChunkLoad plain;
    return readParameterChunk(properties, data, size, presetLoading, converter, plain);
}

bool readParameterChunk(CPropertyManager& properties, const void* data, int32_t size, bool presetLoading,
                        CPropertyManager::IIDConverter& converter, ParameterChunkLoad& load) {
    CSettingStore scratch;
    if (!data || size <= 0 || !scratch.parse(data, size)) return false;
    const uint8_t* block = nullptr;
    int32_t length = 0;
    scratch.findData(kParameterChunkEntry, &block, &length);
    if (!properties.isOwnChunk(block, length, &converter)) return false;
    if (!presetLoading || load.suspendForPreset) properties.suspendNotifications();
    load.begin();
    if (!presetLoading) properties.resetToDefaults();
    load.beforeBlock();
    properties.loadChunk(block, length, &converter);
    load.loaded(scratch);
    properties.resumeNotifications();
    load.end(scratch);
    return true;
}

}  // namespace Halyard
