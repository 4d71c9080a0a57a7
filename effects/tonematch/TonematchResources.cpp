#include "effects/tonematch/TonematchResources.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CORE/CoreFile.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/FingerprintRecipes.h"
#include "effects/tonematch/TonematchSnapshot.h"
#include "modules/kit/ShellImages.h"

namespace Tonematch {

namespace {

using ModuleKit::ImagePiece;
namespace house = ModuleKit::house;

constexpr ModuleKit::Rgba kRecordOn{240, 80, 60, 255};
// The factory target the demo matches its drums to.
constexpr const char* kDemoTarget = "Minimal 1";

// The panel is 700 wide and reaches y 409 (the bottom row of buttons).
constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", 700, 410),
    ModuleKit::houseButton("ButtonRecord.png", 46, 26, kRecordOn),
    ModuleKit::houseButton("ButtonSave.png", 46, 26),
    ModuleKit::houseButton("ButtonClear.png", 46, 26, house::kIce),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29),
    {"lock.png", 24, 24, 1, ImagePiece::kLock, {house::kIce, house::kWhite}},
};

// Records the audio into the effect's current fingerprint, in blocks, until
// the recording has stopped.
bool recordCurrent(CFXTonematch& fx, std::span<const float> audio) {
    constexpr size_t kBlock = 4096;
    fx.setBlockSize(int32_t(kBlock));
    std::vector<float> left(kBlock), right(kBlock);
    fx.startRecording();
    for (size_t at = 0; at < audio.size() + kBlock; at += kBlock) {
        // Past the end: silence while the stop takes effect.
        if (at >= audio.size()) fx.requestRecordingStop();
        for (size_t i = 0; i < kBlock; ++i) left[i] = right[i] = at + i < audio.size() ? audio[at + i] : 0.0f;
        StereoBuffers io{left.data(), right.data()};
        fx.process(io, io, nullptr, int32_t(kBlock));
    }
    return !fx.isRecording() && fx.currentHasData();
}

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

bool writeRecorded(const tonematch_fingerprints::Recipe& recipe, const std::string& path) {
    auto fx = std::make_unique<CFXTonematch>();
    fx->setSampleRate(tonematch_fingerprints::kRate);
    if (!recordCurrent(*fx, tonematch_fingerprints::render(recipe, 6.0f))) return false;
    fx->writeFingerprintFile(path.c_str());
    auto check = std::make_unique<FingerprintRecord>();
    return CFXTonematch::readFingerprintFile(*check, path.c_str());
}

// The factory fingerprints, "Default" flat and the others recorded from their recipes.
bool writeFingerprints(const char* folder, std::vector<ModuleKit::ExtraEntry>& entries) {
    for (const char* name : kFactoryFingerprints) {
        const std::string file = std::string(name) + kFingerprintExtension;
        const std::string path = std::string(folder) + "/" + file;
        const tonematch_fingerprints::Recipe* recipe = tonematch_fingerprints::findRecipe(name);
        const bool made = std::strcmp(name, "Default") == 0 ? writeFlat(path) : recipe && writeRecorded(*recipe, path);
        if (!made) return false;
        entries.push_back({kFactoryFingerprintFolder + file, path});
    }
    return true;
}

// The drums recorded as the current fingerprint, a factory target, fully mixed in.
bool prepareDemo(CInsertFX& effect, std::span<const float> signal, double,
                 std::span<const ModuleKit::ExtraEntry> entries) {
    auto& fx = static_cast<CFXTonematch&>(effect);
    const std::string target = std::string(kFactoryFingerprintFolder) + kDemoTarget + kFingerprintExtension;
    const ModuleKit::ExtraEntry* file = nullptr;
    for (const ModuleKit::ExtraEntry& entry : entries)
        if (entry.name == target) file = &entry;
    if (!file || !recordCurrent(fx, signal)) return false;
    fx.loadTargetFingerprint(file->file.c_str());
    // The chunk keeps the file's name, not the folder it was built in.
    fx.setFingerprintLabel((std::string(kDemoTarget) + kFingerprintExtension).c_str());
    fx.getParameter(kFingerprintMix)->setValue(1.0f);
    return fx.targetHasData();
}

// Matched to a darker, fuller mix: the hats come down, the mids up.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the hats above 6 kHz brought down",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 8.0, .lowHz = 6000.0},
     -ModuleKit::kNoLimit,
     -6.0},
    {"the mids from 300 Hz to 1 kHz brought up",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 8.0, .lowHz = 300.0, .highHz = 1000.0},
     4.0,
     ModuleKit::kNoLimit},
};

}  // namespace

constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Tonematch",
    .uniqueId = 0x51746E6D /* 'Qtnm' */,
    .create = &ModuleKit::makeEffect<CFXTonematch>,
    .images = kImages,
    .writeExtraEntries = &writeFingerprints,
    .demo = {.signal = ModuleKit::DemoSignal::kDrums, .prepare = &prepareDemo, .checks = kDemoChecks},
    .prepareSnapshot = &prepareEditorSnapshot};

}  // namespace Tonematch
