// The pattern preset reader over arbitrary file contents: a file it refuses
// answers false and leaves the effect's chunk and the current name as they
// were; one it takes keeps Free Run and writes a chunk a second effect reads
// back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::chunkOf;
using fuzz_support::failed;

Chopstep::CFXChopstep* first = nullptr;
Chopstep::CFXChopstep* second = nullptr;
std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("chopstep_pattern_file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Chopstep::CFXChopstep;
        second = new Chopstep::CFXChopstep;
        first->getParameter(Chopstep::kFreeRun)->setValue(1.0f);
        first->createEditor();  // the pattern presets are the editor's
        path = std::string(first->editor()->getPatternPresets().getFolder()) + "Fuzzed.qzPreset";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    Chopstep::CFXChopstepPresetInterface& presets = first->editor()->getPatternPresets();
    presets.setCurrentPresetName("Kept");
    const std::vector<uint8_t> before = chunkOf(*first);
    const bool loaded = presets.loadPresetFile(path.c_str());
    if (first->isPresetLoading()) failed(__LINE__);
    if (first->getParameter(Chopstep::kFreeRun)->getValue() != 1.0f) failed(__LINE__);
    if (!loaded) {
        if (chunkOf(*first) != before) failed(__LINE__);
        if (std::strcmp(first->getPresetName(), "Kept") != 0) failed(__LINE__);
        return 0;
    }
    if (size < 200 || std::memcmp(data, "ID_STORED_", 10) != 0) failed(__LINE__);
    if (std::strcmp(first->getPresetName(), "Fuzzed") != 0) failed(__LINE__);
    const std::vector<uint8_t> written = chunkOf(*first);
    if (!second->readChunk(written.data(), int32_t(written.size()))) failed(__LINE__);
    if (chunkOf(*second) != written) failed(__LINE__);
    return 0;
}
