/*
 * Constant tables describe the effect to the module kit: its images, its factory presets and a
 * short demo, gathered in kModule. A preset is a list of parameter names with values, and the
 * rhythmic ones also point at a set of sequencer steps. Those steps reach the effect through
 * applySteps, which the kit receives as a function pointer and which turns the preset's state
 * pointer back into its real type. The editor loads its images by the same file names, so a name
 * changed here has to change there too.
 */
#include "effects/glaciate/GlaciateResources.h"

#include "effects/glaciate/CFXGlaciate.h"
#include "modules/kit/ShellImages.h"

namespace Glaciate {

using ModuleKit::ImagePiece;
using ModuleKit::PresetEntry;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// Strips stack their frames vertically, so the height is the frame height times the frame count:
// the dial is 48 * 128 = 6144 pixels high, and the stop button's 220 holds two frames of 110. The
// editor cuts the strips by the same numbers, with 128 dial frames and 49 pixels per reset button
// frame.
constinit const ModuleKit::ImageEntry kImages[5] = {
    {"Background.png",
     kBackgroundWidth,
     kBackgroundHeight,
     1,
     ImagePiece::kBackdrop,
     {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"DialFilmstrip.png",
     48,
     48 * 128,
     128,
     ImagePiece::kDial,
     {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    {"StopButton.png", 110, 220, 2, ImagePiece::kRoundButton, {house::kPanel, house::kLit, house::kDeep, house::kLine}},
    {"ButtonReset.png", 110, 98, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"SegmentFont.png", 15 * 12, 24, 1, ImagePiece::kSegmentFont, {house::kLit}},
};

namespace {

constexpr PresetSetting kFrozenPad[] = {{"GrainSize", 4096},     {"GrainOverlap", 0.9f}, {"MixGrainSpect.", 0.8f},
                                        {"SpectralSmear", 0.6f}, {"Volume", 0.9f},       {"Time Env. Enable", 0},
                                        {"Pitch Env. Enable", 0}};
constexpr PresetSetting kShimmerCloud[] = {{"GrainSize", 1536},      {"GrainOverlap", 0.85f},  {"GrainSpeed", 12},
                                           {"MixGrainSpect.", 0.3f}, {"SpectralSmear", 0.35f}, {"Volume", 0.8f}};
constexpr PresetSetting kDarkDrone[] = {{"Speed", 0.25f},      {"GrainSize", 3072},     {"GrainSpeed", -12},
                                        {"MixGrainSpect.", 1}, {"SpectralSmear", 0.9f}, {"Reducer", 0.6f},
                                        {"Volume", 1.1f}};
constexpr PresetSetting kQuarterStutter[] = {
    {"SeqOnOff", 1}, {"GrainSize", 512}, {"GrainOverlap", 0.5f}, {"Reducer", 0.8f}};
constexpr PresetSetting kOffbeatFreeze[] = {{"SeqOnOff", 1}, {"GrainSize", 1024}, {"SpectralSmear", 0.2f}};
constexpr PresetSetting kBrokenSteps[] = {
    {"SeqOnOff", 1}, {"SeqOffset", 0.25f}, {"GrainSize", 768}, {"GrainSpeed", 5}, {"MixGrainSpect.", 0.5f}};

// The first two steps of each group of four within steps 0 to 15. kOffbeatA holds the other two of
// each group, so the lists share no step.
constexpr int32_t kQuarterA[] = {0, 1, 4, 5, 8, 9, 12, 13};
constexpr int32_t kOffbeatA[] = {2, 3, 6, 7, 10, 11, 14, 15};
constexpr int32_t kOffbeatB[] = {2, 10};
constexpr int32_t kBrokenA[] = {0, 3, 6, 7, 10, 13};
constexpr int32_t kBrokenB[] = {0, 6, 13};
constexpr SequencerSteps kQuarterSteps{kQuarterA, {}};
constexpr SequencerSteps kOffbeatSteps{kOffbeatA, kOffbeatB};
constexpr SequencerSteps kBrokenSteps2{kBrokenA, kBrokenB};

// An entry without a fourth value carries no steps, and applySteps then has nothing to do.
constexpr PresetEntry kPresets[] = {
    {"Textures", "Frozen Pad", kFrozenPad},
    {"Textures", "Shimmer Cloud", kShimmerCloud},
    {"Textures", "Dark Drone", kDarkDrone},
    {"Rhythmic", "Quarter Stutter", kQuarterStutter, &kQuarterSteps},
    {"Rhythmic", "Offbeat Freeze", kOffbeatFreeze, &kOffbeatSteps},
    {"Rhythmic", "Broken Steps", kBrokenSteps, &kBrokenSteps2},
};

// Switches on the listed steps and leaves the others as they are, so steps already on stay on. It
// returns false, with the sequencer untouched, when a step lies outside 0 to 63.
bool applySteps(const PresetEntry& preset, CInsertFX& effect) {
    if (!preset.state) return true;
    const auto& steps = *static_cast<const SequencerSteps*>(preset.state);
    // The cast is unchecked: applySteps may be given a CFXGlaciate and nothing else.
    StepSequencerState& sequencer = static_cast<CFXGlaciate&>(effect).sequencer();
    // Both lanes are checked before either is written, so a bad step in lane B cannot leave lane A
    // half applied.
    for (int32_t step : steps.laneA)
        if (step < 0 || step >= 64) return false;
    for (int32_t step : steps.laneB)
        if (step < 0 || step >= 64) return false;
    for (int32_t step : steps.laneA) sequencer.laneA[step] = 1;
    for (int32_t step : steps.laneB) sequencer.laneB[step] = 1;
    return true;
}

// Freeze comes on half-way through a phrase, the play head stopped with it:
// the grains hold the note they were on.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{4.0, "Freeze", 1.0f}, {4.0, "Speed", 0.0f}};
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"frozen, the output no longer follows the phrase",
     ModuleKit::DemoMeasure::kCorrelation,
     {.from = 4.5, .to = 8.0},
     -1.0,
     0.5},
};

}  // namespace

constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Glaciate",
                                                  .uniqueId = 0x51676C63 /* 'Qglc' */,
                                                  .create = &ModuleKit::makeEffect<CFXGlaciate>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .applyState = &applySteps,
                                                  .demo = {.moves = kDemoMoves, .checks = kDemoChecks}};

}  // namespace Glaciate
