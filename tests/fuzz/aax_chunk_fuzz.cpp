// The AAX framework chunk over arbitrary records: a record whose size does not
// fit is refused and changes nothing; one that fits loads exactly what the
// plug-in object's own chunk load makes of its data, and saves back to a
// record that loads into a fresh instance with the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halyard/aax/AAXAlgorithm.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"
#include "tests/halyard/aax/testfx/aax_testfx.h"
#include "fuzz_support.h"
#include "tools/aax-host/AaxHost.h"

namespace {

void failed(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) ((ok) ? (void)0 : failed(__LINE__))

std::vector<uint32_t> bitsOf(Halyard::HalyardOS* p) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < p->getParameterCount(); ++i) {
        const float v = p->getParameter(i)->getValue();
        uint32_t b;
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
    }
    return bits;
}

Halyard::HalyardOS* pluginOf(aaxhost::Instance& i) {
    return static_cast<Halyard_AAX_Wrapper*>(i.effect())->getPlugin();
}

const aaxhost::EffectRecord& effect() {
    static aaxhost::Collection collection;
    if (collection.effects.empty()) GetEffectDescriptions(&collection);
    return collection.effects.at(0);
}

std::unique_ptr<aaxhost::Instance> newInstance() {
    auto i = std::make_unique<aaxhost::Instance>(effect(), 2);
    check(i->initialize() == AAX_SUCCESS);
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The effect asks for its content folder, which writes settings below HOME.
    fuzz_support::privateHome("aax_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> record(data, data + size);
    auto instance = newInstance();
    const std::vector<uint32_t> before = bitsOf(pluginOf(*instance));
    const AAX_Result result = instance->loadChunk(kAAXFrameworkChunkID, record);

    int32_t fSize = -1;
    if (size >= 4) std::memcpy(&fSize, data, 4);
    const bool fits = size >= kAAX_ChunkHeaderSize && fSize >= 0 && size_t(fSize) <= size - kAAX_ChunkHeaderSize;
    if (!fits) {
        check(result == AAX_ERROR_INCORRECT_CHUNK_SIZE);
        check(bitsOf(pluginOf(*instance)) == before);
        return 0;
    }
    check(result == AAX_SUCCESS);
    // The same bytes given to the plug-in object directly.
    auto direct = newInstance();
    pluginOf(*direct)->setChunk(data + kAAX_ChunkHeaderSize, fSize);
    check(bitsOf(pluginOf(*direct)) == bitsOf(pluginOf(*instance)));

    std::vector<unsigned char> saved;
    check(instance->saveChunk(kAAXFrameworkChunkID, &saved) == AAX_SUCCESS);
    auto copy = newInstance();
    check(copy->loadChunk(kAAXFrameworkChunkID, saved) == AAX_SUCCESS);
    check(bitsOf(pluginOf(*copy)) == bitsOf(pluginOf(*instance)));
    return 0;
}
