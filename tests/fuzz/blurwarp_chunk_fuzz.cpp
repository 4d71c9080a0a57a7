// The Blurwarp effect's setChunk over arbitrary bytes. A refused blob leaves
// the chunk the effect writes unchanged; an accepted one gives a chunk that a
// second effect reads back and writes byte for byte the same.
#include <cstdint>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "fuzz_support.h"

namespace {

Blurwarp::CFXBlurwarp* first = nullptr;
Blurwarp::CFXBlurwarp* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("blurwarp_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Blurwarp::CFXBlurwarp;
        second = new Blurwarp::CFXBlurwarp;
    }
    fuzz_support::chunkRoundTrip(*first, *second, data, size);
    return 0;
}
