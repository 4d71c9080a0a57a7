// A stand-in effect whose chunk is a plain byte string; it records the preset
// load calls it receives.
#pragma once
#include <string>
#include <vector>

#include "halyard/CInsertFX.h"

namespace insertfx_test {

class GenericFX : public CInsertFX {
public:
    explicit GenericFX(std::string name = "GenericFX") : m_name(std::move(name)) {}

    const char* getEffectName() override { return m_name.c_str(); }
    void getChunk(const void** data, uint32_t* size) override {
        *data = m_chunk.empty() ? nullptr : m_chunk.data();
        *size = uint32_t(m_chunk.size());
    }
    bool setChunk(const void* data, int32_t size) override {
        calls.push_back("setChunk");
        if (refuseChunks) return false;
        const char* bytes = static_cast<const char*>(data);
        m_chunk.assign(bytes, bytes + size);
        return true;
    }
    void beginPresetLoad() override {
        calls.push_back("begin");
        CInsertFX::beginPresetLoad();
    }
    void endPresetLoad() override {
        calls.push_back("end");
        CInsertFX::endPresetLoad();
    }
    float* getModulationAmount(int32_t) override { return nullptr; }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t) override { return nullptr; }

    std::string m_name;
    std::string m_chunk;
    std::vector<std::string> calls;
    bool refuseChunks = false;  // setChunk answers false and keeps the chunk
};

}  // namespace insertfx_test
