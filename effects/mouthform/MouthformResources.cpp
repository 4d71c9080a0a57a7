/*
 * Gathers what the module kit needs to offer this effect into one constant entry, kModule: images,
 * factory presets, the creating function, and a demo with its check. A preset has two halves, a
 * list of named parameter values and a state pointer to a pair of drawn envelopes. The kit's entry
 * does not carry the type of that state; applyEnvelopes casts it back to PresetEnvelopes and hands
 * both envelopes to the effect. A preset here must therefore point to a PresetEnvelopes object and
 * nothing else.
 */
#include "effects/mouthform/MouthformResources.h"

#include "effects/mouthform/CFXMouthform.h"
#include "modules/kit/ShellImages.h"

namespace Mouthform {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29),
};

// Both envelopes of a preset: start value, points (time at 120 BPM, value,
// curve, flags) and the length row.
struct DrawnEnvelope {
    float start;
    // Borrowed, not owned: the tables below have static storage, so the pointer stays valid.
    const EnvelopePoint* points;
    // Must match the length of the points table, since the pointer carries no size.
    int32_t count;
    int32_t lengthIndex;
};
struct PresetEnvelopes {
    DrawnEnvelope envelopes[2];
};

// Times are segment lengths, not positions: this one lasts 1000 ms, two quarters at 120 BPM. The
// last point of each table carries the flag 1.
const EnvelopePoint kRamp[] = {EnvelopePoint(1000.0, 1.0f, 0.0f, 1)};
// Up and down on every eighth of a bar.
const EnvelopePoint kSteps[] = {EnvelopePoint(250.0, 1.0f, -6.0f), EnvelopePoint(250.0, 0.1f, 4.0f),
                                EnvelopePoint(250.0, 0.8f, -6.0f), EnvelopePoint(250.0, 0.0f, 4.0f),
                                EnvelopePoint(500.0, 1.0f, 8.0f),  EnvelopePoint(500.0, 0.0f, 0.0f, 1)};
// 3000 + 1000 + 4000 = 8000 ms, sixteen quarters at 120 BPM.
const EnvelopePoint kSwell[] = {EnvelopePoint(3000.0, 1.0f, 10.0f), EnvelopePoint(1000.0, 0.2f, -4.0f),
                                EnvelopePoint(4000.0, 0.0f, 0.0f, 1)};
// Four segments of 125 ms, a sixteenth each at 120 BPM, add up to one quarter.
const EnvelopePoint kWobble[] = {EnvelopePoint(125.0, 1.0f, 0.0f), EnvelopePoint(125.0, 0.0f, 0.0f),
                                 EnvelopePoint(125.0, 1.0f, 0.0f), EnvelopePoint(125.0, 0.0f, 0.0f, 1)};

const PresetEnvelopes kTalkingState = {{{0.0f, kSteps, 6, 2}, {0.0f, kRamp, 1, 1}}};
const PresetEnvelopes kRobotState = {{{0.0f, kWobble, 4, 1}, {0.5f, kSwell, 3, 3}}};
const PresetEnvelopes kWahState = {{{0.0f, kSwell, 3, 3}, {0.0f, kSteps, 6, 2}}};
const PresetEnvelopes kDriftState = {{{0.2f, kSwell, 3, 3}, {0.0f, kWobble, 4, 1}}};

// Speed and Speed Synced share one knob position: a synced speed comes with the
// Speed value at its position.
constexpr PresetSetting kTalking[] = {
    {"Speed", 0.0819671154f}, {"SpeedSynced", 2.0f}, {"Env1ToFormant", 0.6f}, {"Env1ToMix", 0.3f}, {"Mix", 0.75f}};
// Values are in each parameter's own range, not 0 to 1, as the 12000 for Robotize shows.
constexpr PresetSetting kRobot[] = {
    {"Speed", 0.039370656f}, {"SpeedSynced", 1.0f}, {"Robotize", 12000.0f}, {"Env1ToRobotize", 0.5f}, {"Offset", 0.3f}};
// The boost is a linear gain, so 2.0 is about +6 dB, between kBoostMin and kBoostMax. An area of
// 800 differs from kAreaAll, so the band filter is on.
constexpr PresetSetting kWah[] = {{"Folwr1ToFormant", 0.8f}, {"Folwr1Area", 800.0f},    {"Folwr1Boost", 2.0f},
                                  {"Folwr1Attack", 5.0f},    {"Folwr1Release", 120.0f}, {"Mix", 0.8f}};
constexpr PresetSetting kDrift[] = {
    {"Speed", 0.128205419f}, {"SpeedSynced", 3.0f}, {"Env2ToSpeed", 0.25f}, {"Folwr1ToOffset", 0.5f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Rhythmic", "Talking Steps", kTalking, &kTalkingState},
    {"Rhythmic", "Robot Wobble", kRobot, &kRobotState},
    {"Follower", "Wah Follower", kWah, &kWahState},
    {"Follower", "Vowel Drift", kDrift, &kDriftState},
};

// The dynamic_cast gives null for an effect of another class; that or a null state returns false
// before anything is set. When envelope 1 is the one refused, envelope 0 has already been set.
bool applyEnvelopes(const ModuleKit::PresetEntry& preset, CInsertFX& effect) {
    const auto* state = static_cast<const PresetEnvelopes*>(preset.state);
    auto* mouthform = dynamic_cast<CFXMouthform*>(&effect);
    if (!state || !mouthform) return false;
    for (int32_t n = 0; n < 2; ++n) {
        const DrawnEnvelope& e = state->envelopes[n];
        if (!mouthform->setEnvelope(n, e.start, e.points, e.count, e.lengthIndex)) return false;
    }
    return true;
}

// Both moves are at time 0, so they come before the check's first bright window at 0.5 s.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "SpeedSynced", 2.0f}, {0.0, "Env1ToFormant", 0.7f}};
// The formant climbs once a second: bright half-way through each second, dull at its start.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the formant moving with the beat",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 8.0, .every = 1.0, .length = 0.125, .lowHz = 3000.0, .highHz = 8000.0},
     4.0,
     ModuleKit::kNoLimit,
     {.from = 0.0, .to = 8.0, .every = 1.0, .length = 0.125, .lowHz = 3000.0, .highHz = 8000.0}},
};

}  // namespace

// constinit makes the compiler reject an entry that needs run-time initialisation, so other static
// objects can read it at any point of start-up.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Mouthform",
                                                  .uniqueId = 0x516D666D /* 'Qmfm' */,
                                                  .create = &ModuleKit::makeEffect<CFXMouthform>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .applyState = &applyEnvelopes,
                                                  .demo = {.signal = ModuleKit::DemoSignal::kSawChord,
                                                           .seconds = 8.0,
                                                           .rate = 48000.0,
                                                           .moves = kDemoMoves,
                                                           .checks = kDemoChecks}};

}  // namespace Mouthform
