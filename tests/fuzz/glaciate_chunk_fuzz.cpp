// The Glaciate effect's setChunk over arbitrary bytes. A refused blob leaves
// the chunk the effect writes unchanged; an accepted one gives a chunk that a
// second effect reads back and writes byte for byte the same.
#include <cstdint>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::chunkOf;
using fuzz_support::failed;

Glaciate::CFXGlaciate* first = nullptr;
Glaciate::CFXGlaciate* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("glaciate_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Glaciate::CFXGlaciate;
        second = new Glaciate::CFXGlaciate;
    }
    const std::vector<uint8_t> before = chunkOf(*first);
    if (!first->readChunk(data, int32_t(size))) {
        if (chunkOf(*first) != before) failed(__LINE__);
        return 0;
    }
    const std::vector<uint8_t> written = chunkOf(*first);
    if (!second->readChunk(written.data(), int32_t(written.size()))) failed(__LINE__);
    if (chunkOf(*second) != written) failed(__LINE__);
    return 0;
}
