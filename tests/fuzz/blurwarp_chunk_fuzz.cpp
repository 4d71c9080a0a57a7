// The Blurwarp effect's setChunk over arbitrary bytes. A refused blob leaves
// the chunk the effect writes unchanged; an accepted one gives a chunk that a
// second effect reads back and writes byte for byte the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/blurwarp/CFXBlurwarp.h"

namespace {

std::vector<uint8_t> chunkOf(Blurwarp::CFXBlurwarp& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

[[noreturn]] void failed(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

Blurwarp::CFXBlurwarp* first = nullptr;
Blurwarp::CFXBlurwarp* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string root = "/tmp/blurwarp_chunk_XXXXXX";
    if (mkdtemp(root.data())) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Blurwarp::CFXBlurwarp;
        second = new Blurwarp::CFXBlurwarp;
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
