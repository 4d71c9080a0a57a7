// Writes the Tonematch factory fingerprints into a folder, one
// "<name>.Fingerprint" each: "Default" flat, the others recorded by the
// effect from the audio of their recipes. The names given must be the
// effect's table, in its order.
//   tonematch-fingerprints <folder> <name>...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CORE/CoreFile.h"
#include "FingerprintRecipes.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/TonematchResources.h"

namespace {

using namespace Tonematch;

// The effect reads and writes settings under HOME; keep them out of the user's.
std::filesystem::path privateHome() {
    // mkdtemp swaps the six X's for a unique suffix inside this very buffer, so the string has to
    // be writable and is used as the path afterwards. An empty path tells main that there is no
    // folder to remove.
    std::string root = (std::filesystem::temp_directory_path() / "tonematch-fingerprints-XXXXXX").string();
    if (!mkdtemp(root.data())) return {};
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    return root;
}

// Makes the flat fingerprint from a record of zero bytes, passed through the effect's own store
// and serializer so that the file has the layout the effect writes. A null blob or a failed write
// gives false.
bool writeFlat(const std::string& path) {
    auto record = std::make_unique<FingerprintRecord>();
    std::memset(record.get(), 0, sizeof *record);
    CSettingStore store;
    CFXTonematch::fillFingerprintStore(store, *record);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return blob && writeWholeFileCore(path.c_str(), blob, uint32_t(size)) == 0;
}

// Plays a rendered recipe through a fresh effect, block by block, as a host would, then saves what
// it recorded. The rate and block size are set before the recording starts.
bool writeRecorded(const tonematch_fingerprints::Recipe& recipe, const std::string& path) {
    constexpr int kBlock = 4096;
    auto fx = std::make_unique<CFXTonematch>();
    fx->setSampleRate(tonematch_fingerprints::kRate);
    fx->setBlockSize(kBlock);
    std::vector<float> audio = tonematch_fingerprints::render(recipe, 6.0f);
    std::vector<float> left(kBlock), right(kBlock);
    fx->startRecording();
    // The bound lets exactly one block start at or past the end of the audio. With 10000 samples,
    // blocks start at 0, 4096, 8192 and 12288; the last one requests the stop and carries it
    // through process().
    for (size_t at = 0; at < audio.size() + kBlock; at += kBlock) {
        // Past the end: silence while the stop takes effect.
        if (at >= audio.size()) fx->requestRecordingStop();
        // The mono render feeds both channels, and a block that runs over the end is filled up
        // with zeros.
        for (size_t i = 0; i < size_t(kBlock); ++i) left[i] = right[i] = at + i < audio.size() ? audio[at + i] : 0.0f;
        StereoBuffers io{left.data(), right.data()};
        fx->process(io, io, nullptr, kBlock);
    }
    // The stop request has had one block to work; an effect still recording, or one that holds no
    // data, counts as a failure and no file is written.
    if (fx->isRecording() || !fx->currentHasData()) return false;
    fx->writeFingerprintFile(path.c_str());
    // The write's own result is not looked at here; reading the file back decides whether it
    // succeeded.
    auto check = std::make_unique<FingerprintRecord>();
    return CFXTonematch::readFingerprintFile(*check, path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tonematch-fingerprints <folder> <name>...\n");
        return 2;
    }
    // The count is compared first, which keeps argv[2 + i] within the arguments in the loop below.
    bool listMatches = argc - 2 == kFactoryFingerprintCount;
    for (int i = 0; listMatches && i < kFactoryFingerprintCount; ++i)
        listMatches = std::strcmp(argv[2 + i], kFactoryFingerprints[i]) == 0;
    if (!listMatches) {
        std::fprintf(stderr, "tonematch-fingerprints: the names given are not the effect's %d factory fingerprints\n",
                     int(kFactoryFingerprintCount));
        return 2;
    }
    // Has to come before the first effect is constructed, as the effect looks for its settings
    // under HOME.
    const std::filesystem::path home = privateHome();
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    int failed = 0;
    for (int i = 0; i < kFactoryFingerprintCount; ++i) {
        const char* name = kFactoryFingerprints[i];
        const std::string path = std::string(argv[1]) + "/" + name + kFingerprintExtension;
        const tonematch_fingerprints::Recipe* recipe = tonematch_fingerprints::findRecipe(name);
        // A name without a recipe fails here through the null check, while "Default" needs no
        // recipe. A failure is counted and the loop goes on, so one run reports every name that
        // could not be made.
        const bool ok = std::strcmp(name, "Default") == 0 ? writeFlat(path) : recipe && writeRecorded(*recipe, path);
        if (!ok) {
            std::fprintf(stderr, "tonematch-fingerprints: could not make \"%s\"\n", name);
            ++failed;
        }
    }
    if (!home.empty()) std::filesystem::remove_all(home, error);
    return failed ? 1 : 0;
}
