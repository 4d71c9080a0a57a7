// The preset file reader over arbitrary bytes: a loaded file hands the effect
// exactly the announced chunk, anything else leaves the effect as it was, a
// refused damaged file keeps the current name, and the framework's reader
// counts only a loaded file as read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "insertfx/CSinglePresetFile.h"
#include "insertfx/EditorShell.h"
#include "tests/insertfx/generic_fx.h"

using Velum::CSinglePresetFile;

namespace {

std::string scratchPath() {
    char pattern[] = "/tmp/insertfx_preset_fuzz_XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    insertfx_test::GenericFX fx;
    fx.m_chunk = "before";
    CSinglePresetFile file;
    file.setPresetName("Kept");
    if (file.read(&fx, path.c_str()) != 1) std::abort();

    // The image is the header with its separator bytes zero.
    uint8_t expected[200] = {};
    if (size >= 200) {
        std::memcpy(expected, data, 200);
        expected[64] = 0;
        std::memset(expected + 192, 0, 4);
    }
    if (std::strlen(file.getPresetName()) > 127) std::abort();
    switch (file.getReadStatus()) {
    case CSinglePresetFile::kReadLoaded: {
        if (size < 200) std::abort();
        uint32_t n =
            uint32_t(data[196]) | uint32_t(data[197]) << 8 | uint32_t(data[198]) << 16 | uint32_t(data[199]) << 24;
        if (n > size - 200 || n > CSinglePresetFile::kMaxChunkLength) std::abort();
        if (fx.m_chunk != std::string(reinterpret_cast<const char*>(data) + 200, n)) std::abort();
        if (std::memcmp(&file.header_, expected, 200) != 0) std::abort();
        break;
    }
    case CSinglePresetFile::kReadForeign:
        if (size < 200 || std::memcmp(&file.header_, expected, 200) != 0) std::abort();
        if (fx.m_chunk != "before" || !fx.calls.empty()) std::abort();
        break;
    case CSinglePresetFile::kReadDamaged:
        if (std::strcmp(file.getPresetName(), "Kept") != 0) std::abort();
        if (fx.m_chunk != "before" || !fx.calls.empty()) std::abort();
        break;
    default: std::abort();
    }
    // The framework's reader counts only a loaded file as read.
    insertfx_test::GenericFX reader;
    if (Halyard::readSinglePresetFile(&reader, path.c_str()) !=
        (file.getReadStatus() == CSinglePresetFile::kReadLoaded))
        std::abort();
    return 0;
}
