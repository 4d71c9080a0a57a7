// A plug-in object's host chunk over arbitrary bytes: as the whole chunk, as
// its "FX_DATA" entry, and as a preset's effect chunk. A refused block leaves
// every parameter as it was, a preset load never touches the framework values
// or bypass, and whatever was loaded saves and loads back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_plugin.h"
#include "fuzz_support.h"
#include "halyard/CSettingStore.h"

namespace {

std::vector<uint32_t> bitsOf(CKeystone_HalyardPlugin& p) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < p.getParameterCount(); ++i) {
        const float v = p.getParameter(i)->getValue();
        uint32_t b;
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
    }
    return bits;
}

void failed(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) ((ok) ? (void)0 : failed(__LINE__))

// The plug-in's own chunk loads into a fresh object with the same values.
void checkRoundTrip(CKeystone_HalyardPlugin& p) {
    const void* data = nullptr;
    const int32_t size = p.getChunk(&data);
    const std::string blob(static_cast<const char*>(data), size > 0 ? size_t(size) : 0);
    CKeystone_HalyardPlugin copy(nullptr);
    copy.setChunk(blob.data(), int32_t(blob.size()));
    check(bitsOf(copy) == bitsOf(p));
    check(std::strcmp(copy.getEffect()->getPresetName(), p.getEffect()->getPresetName()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The effect asks for its content folder, which writes settings below HOME.
    fuzz_support::privateHome("halyard_plugin_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = int32_t(size);
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.getParameter(0)->setValue(0.3f);
    plugin.findParameterByName("_kInputGain")->setValue(0.7f);
    plugin.findParameterByName("kBypass")->setValue(1.0f);
    CInsertFX* fx = plugin.getEffect();
    Halyard::CPropertyManager* manager = fx->getPropertyManager();

    // As the whole host chunk.
    plugin.setChunk(data, n);
    checkRoundTrip(plugin);

    // As the effect chunk of a well-formed host chunk.
    CSettingStore store;
    store.addData("FX_DATA", data, n);
    store.addString("PRESET_NAME", "Fuzzed");
    const uint8_t* blob = nullptr;
    int32_t blobSize = 0;
    store.serialize(&blob, &blobSize);
    const std::vector<uint32_t> before = bitsOf(plugin);
    const bool accepted = manager->checkChunk(data, n);
    plugin.setChunk(blob, blobSize);
    if (!accepted) check(bitsOf(plugin) == before);
    checkRoundTrip(plugin);

    // As a preset: the framework values and bypass stay.
    const std::vector<uint32_t> framework = bitsOf(plugin);
    const bool bypassed = plugin.isBypassed();
    fx->beginPresetLoad();
    fx->setChunk(data, n);
    fx->endPresetLoad();
    const std::vector<uint32_t> after = bitsOf(plugin);
    for (int i = 0; i < plugin.getParameterCount(); ++i) {
        const char* id = plugin.getParameter(i)->getId();
        // The switch is written back as 0 or 1 in the state it had.
        if (std::strcmp(id, "kBypass") == 0) continue;
        if (id[0] == '_' || !accepted) check(after[i] == framework[i]);
    }
    check(plugin.isBypassed() == bypassed);
    check(plugin.findParameterByName("kBypass")->getBoolValue() == bypassed);

    // Stored IDs through the converter: bounded text whatever they hold.
    std::string id(reinterpret_cast<const char*>(data), size);
    id.erase(std::find(id.begin(), id.end(), '\0'), id.end());
    for (const char* prefix : {"", "#FX#kPad", "#FX#kPad%i", "_"}) {
        CInsertFX::CInserFXPPIDConverter converter(int32_t(size % 7), int32_t(size % 13), (size & 1) != 0);
        const std::string stored = prefix + id;
        check(std::strlen(converter.convertId(stored.c_str())) < size_t(CInsertFX::CInserFXPPIDConverter::kResultSize));
    }
    return 0;
}
