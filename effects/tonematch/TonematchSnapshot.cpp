#include "effects/tonematch/TonematchSnapshot.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "CORE/CoreFile.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchResources.h"
#include "velum/VelumResources.h"

namespace Tonematch {

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kRecordedBlocks = 344;  // four seconds at 44.1 kHz
constexpr const char* kSnapshotTarget = "Trance";

// Noise through a one-pole low-pass, with a little of the white noise beside it.
void fillNoise(std::vector<float>& block, uint32_t& seed, float& low) {
    for (float& s : block) {
        seed = seed * 1664525u + 1013904223u;
        const float white = float(seed >> 8) / 8388608.0f - 1.0f;
        low += 0.05f * (white - low);
        s = 0.8f * low + 0.05f * white;
    }
}

void recordCurrent(CFXTonematch& fx) {
    std::vector<float> left(kBlock), right(kBlock);
    uint32_t seed = 7;
    float low = 0.0f;
    fx.startRecording();
    // After the stop request one more hop of the FFT ends the recording.
    for (int32_t b = 0; b < kRecordedBlocks + kFFTSize / kOverlap / kBlock + 1; ++b) {
        if (b == kRecordedBlocks) fx.requestRecordingStop();
        fillNoise(left, seed, low);
        right = left;
        StereoBuffers io{left.data(), right.data()};
        fx.process(io, io, nullptr, kBlock);
    }
}

// The factory fingerprint from the pack, loaded through a file of its name in a
// folder of its own that goes again after.
void loadFactoryTarget(CFXTonematch& fx) {
    const Velum::ResourcePackAccess pack = Velum::getResourcePackAccess();
    if (!pack.get) return;
    if (pack.open) pack.open();
    const std::string entry = std::string(kFactoryFingerprintFolder) + kSnapshotTarget + kFingerprintExtension;
    uint32_t size = 0;
    const uint8_t* bytes = pack.get(entry.c_str(), &size);
    std::string folder = (std::filesystem::temp_directory_path() / "tonematch-snapshot-XXXXXX").string();
    if (bytes && size > 0 && mkdtemp(folder.data())) {
        const std::string path = folder + "/" + kSnapshotTarget + kFingerprintExtension;
        if (writeWholeFileCore(path.c_str(), bytes, size) == 0) fx.loadTargetFingerprint(path.c_str());
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    if (bytes && pack.release) pack.release(bytes);
    if (pack.close) pack.close();
}

}  // namespace

void prepareEditorSnapshot(CInsertFX& effect) {
    auto* fx = dynamic_cast<CFXTonematch*>(&effect);
    if (!fx) return;
    // Made first, so that the spectra of the recording reach it.
    auto* editor = static_cast<CFXTonematchEditor*>(fx->createEditor());
    if (Halyard::ParameterProperty* mix = fx->getParameter(kFingerprintMix)) mix->setValue(0.5f);
    recordCurrent(*fx);
    loadFactoryTarget(*fx);
    if (!editor) return;
    editor->notify(nullptr, kNotifyUpdateFingerprintLabel);
    // One hold step, which lifts the spectra to the last frame's at once.
    if (CMagnitudeView* view = editor->getMagnitudeView()) view->timerFired(CMagnitudeView::kHoldIntervalMs);
}

}  // namespace Tonematch
