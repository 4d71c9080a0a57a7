// The "ppCh" parameter block loader over arbitrary bytes, with and without an
// ID converter. A refused block must leave every parameter as it was, the
// check must agree with the load, and a saved block must load back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "halyard/CPropertyManager.h"

using namespace Halyard;

namespace {

struct OldNames : CPropertyManager::IIDConverter {
    std::string out;
    const char* convertId(const char* stored) override {
        out = std::strncmp(stored, "old", 3) == 0 ? stored + 3 : stored;
        return out.c_str();
    }
};

void fill(CPropertyManager& m) {
    const char* ids[] = {"Gain", "Freq1", "Voice2Level", "_kInputGain", "kBypass"};
    for (int i = 0; i < 5; ++i)
        m.addParameter(
            ParameterDescriptor{ids[i], ids[i], ids[i], -1.0f + i, 10.0f * (i + 1), 0.5f, 0.5f, i != 2, 0.0f, i, i});
}

std::vector<uint32_t> bitsOf(const CPropertyManager& m) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < m.getParameterCount(); ++i) {
        float v = m.getParameter(i)->getValue();
        uint32_t b;
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
    }
    return bits;
}

// Whether a record of a block that loads stores one of fill's IDs beside the shared rows.
bool namesOwnRow(const uint8_t* data, int32_t length) {
    struct Recorder : CPropertyManager::IIDConverter {
        bool own = false;
        const char* convertId(const char* stored) override {
            for (const char* id : {"Gain", "Freq1", "Voice2Level"}) own = own || std::strcmp(stored, id) == 0;
            return "";
        }
    } recorder;
    CPropertyManager probe;
    return probe.loadChunk(data, length, &recorder) && recorder.own;
}

void require(bool ok) {
    if (!ok) std::abort();
}

void checkInRange(const CPropertyManager& m) {
    for (int i = 0; i < m.getParameterCount(); ++i) {
        ParameterProperty* p = m.getParameter(i);
        const float v = p->getValue();
        require(std::isnan(v) || (v >= p->getMin() && v <= p->getMax()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t length = int32_t(size);
    CPropertyManager m;
    fill(m);
    OldNames converter;

    const std::vector<uint32_t> before = bitsOf(m);
    const bool accepted = m.checkChunk(data, length);
    // An own block is one that loads and names a parameter beside the shared rows.
    const bool own = m.isOwnChunk(data, length, &converter);
    require(!own || accepted);
    require(m.isOwnChunk(data, length, nullptr) == (accepted && namesOwnRow(data, length)));
    require(m.loadChunk(data, length) == accepted);
    if (!accepted) require(bitsOf(m) == before);
    require(m.loadChunk(data, length, &converter) == accepted);
    require(m.loadChunk(data, length, &converter, 7, {3}) == accepted);
    if (!accepted) require(bitsOf(m) == before);
    checkInRange(m);

    // Whatever the block left, a save loads back bit for bit.
    for (bool compress : {true, false}) {
        m.setCompression(compress);
        const uint8_t* block = nullptr;
        const int32_t saved = m.saveChunk(&block);
        const std::vector<uint8_t> copy(block, block + saved);
        const std::vector<uint32_t> now = bitsOf(m);
        CPropertyManager other;
        fill(other);
        require(other.loadChunk(copy.data(), int32_t(copy.size())));
        require(bitsOf(other) == now);
    }
    return 0;
}
