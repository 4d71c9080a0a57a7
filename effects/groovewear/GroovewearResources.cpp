/*
 * Gathers what the module kit is given about this effect into one constant entry: images, factory
 * presets, sound names, a demo run and the alignment figures. An image's height is one frame's
 * height times its frame count, so 15 * 65 is a strip of 65 square dial positions. A preset is a
 * list of parameter ids and values, and the demo picks its preset by display name. kModule refers
 * to the tables above it, so they have to keep static storage. It is constant-initialised and does
 * not wait for the parameter table, which is filled at run time.
 */
#include "effects/groovewear/GroovewearResources.h"

#include <array>
#include <cstddef>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "effects/groovewear/GroovewearSounds.h"
#include "modules/kit/ShellImages.h"

namespace Groovewear {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
using ModuleKit::Rgba;

// The palette of the images, opaque throughout. Wood and readout serve the backdrop alone, face
// and rim the dials alone, and off the buttons and the cell row, so changing one of these leaves
// the other kinds of image as they are.
constexpr Rgba kWood{74, 58, 44, 255};
constexpr Rgba kDark{30, 24, 20, 255};
constexpr Rgba kFace{60, 52, 46, 255};
constexpr Rgba kOff{58, 50, 44, 255};
// Shared between kinds: the first colour of the dials and the second of the buttons and the cell
// row, except for the on/off button, which takes gold there.
constexpr Rgba kAmber{235, 190, 110, 255};
constexpr Rgba kGold{250, 200, 60, 255};
constexpr Rgba kLine{120, 96, 70, 255};
constexpr Rgba kRim{20, 16, 12, 255};
constexpr Rgba kReadout{16, 12, 10, 255};

// The editor's own images, then the generic editor's two dial strips at the
// sizes this editor lays its knobs out for.
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImagePiece::kBackdrop, {kWood, kDark, kLine, kReadout}},
    {"MiniDial.png", 15, 15 * 65, 65, ImagePiece::kDial, {kAmber, kFace, kGold, kRim}},
    {"HorizDip.png", 16, 2 * 22, 2, ImagePiece::kButton, {kOff, kAmber, kDark, kLine}},
    {"OnOff_Button.png", 32, 2 * 29, 2, ImagePiece::kButton, {kOff, kGold, kDark, kLine}},
    {"ButtonPrePost.png", 29, 2 * 18, 2, ImagePiece::kButton, {kOff, kAmber, kDark, kLine}},
    {"ButtonBar1234.png", 66, 4 * 18, 4, ImagePiece::kCellRow, {kOff, kAmber, kDark, kLine}},
    {"NormalDial.png", 43, 43 * 65, 65, ImagePiece::kDial, {kAmber, kFace, kGold, kRim}, true},
    {"BigDial.png", 140, 140 * 128, 128, ImagePiece::kDial, {kAmber, kFace, kGold, kRim}, true},
};

// Each id has to match an id string of the parameter table, and each value is in that row's own
// range. An id left out keeps its default, as the empty Default Preset shows; here that leaves Mix
// at 1 and CrackleType at 0, which is displayed as 1.
constexpr PresetSetting kABitVinylFeel[] = {
    {"CrackleAmount", 0.15f}, {"Tone", 0.2f}, {"Age", 0.15f}, {"NoiseAmount", 0.05f}, {"Rumble", 0.1f}};
// The variation rows count from 0, so CrackleType 3 is displayed as 4. EngineSpeed 1 reads 45 rpm
// and Input 1 reads Line.
constexpr PresetSetting kAncientGrammophone1[] = {
    {"Horn", 1},        {"Age", 0.85f},          {"AgeOffset", 0.2f}, {"CrackleAmount", 0.6f},
    {"CrackleType", 3}, {"ScratchAmount", 0.4f}, {"Engine", 0.5f},    {"EngineSpeed", 1},
    {"Vintage", 0.4f},  {"NoiseAmount", 0.3f},   {"Input", 1}};
// AgeOffset is the one row that accepts negative values, down to -1. NoiseType 0.8 reads Pink
// 40.0%, Brown 60.0%.
constexpr PresetSetting kAncientGrammophone2[] = {
    {"Horn", 0.8f},   {"Age", 0.75f},    {"AgeOffset", -0.3f}, {"CrackleAmount", 0.5f}, {"CrackleType", 2},
    {"Engine", 0.7f}, {"Vintage", 0.6f}, {"Distortion", 0.3f}, {"NoiseAmount", 0.2f},   {"NoiseType", 0.8f}};
// HumType 1 reads 50 Hz. RumbleType is 1 by default, so the 0 here is a real change, to High.
constexpr PresetSetting kBadEquipmentRecording[] = {{"HumAmount", 0.4f}, {"HumType", 1},        {"Distortion", 0.5f},
                                                    {"Age", 0.4f},       {"NoiseAmount", 0.3f}, {"NoiseType", 0.2f},
                                                    {"Rumble", 0.3f},    {"RumbleType", 0}};
constexpr PresetSetting kBadRecord1[] = {
    {"CrackleAmount", 0.7f}, {"ScratchAmount", 0.6f}, {"ScratchType", 1}, {"Age", 0.3f}, {"Tone", 0.3f}};
constexpr PresetSetting kBadRecord2[] = {{"CrackleAmount", 0.8f}, {"CrackleType", 1}, {"ScratchAmount", 0.7f},
                                         {"ScratchType", 2},      {"Age", 0.4f},      {"Rumble", 0.2f}};
constexpr PresetSetting kBadRecord3[] = {{"CrackleAmount", 0.9f}, {"CrackleType", 2}, {"ScratchAmount", 0.8f},
                                         {"ScratchType", 3},      {"Age", 0.5f},      {"Engine", 0.3f}};
constexpr PresetSetting kBrokenEngine[] = {{"Engine", 1},     {"EngineSpeed", 1},  {"Rumble", 0.5f},
                                           {"RumbleType", 0}, {"HumAmount", 0.2f}, {"Age", 0.2f}};
constexpr PresetSetting kDistortionPhone[] = {
    {"Distortion", 1}, {"Age", 1}, {"AgeOffset", 0.4f}, {"Input", 1}, {"Vintage", 0.5f}};
// The two Empty Vinyl Rotation lists are the only ones to clear AutoOff, whose default is 1;
// dropping the entry would switch it on again.
constexpr PresetSetting kEmptyVinylRotation1[] = {
    {"CrackleAmount", 0.5f}, {"ScratchAmount", 0.3f}, {"Rumble", 0.3f}, {"NoiseAmount", 0.1f}, {"AutoOff", 0}};
constexpr PresetSetting kEmptyVinylRotation2[] = {{"CrackleAmount", 0.7f}, {"CrackleType", 1}, {"ScratchAmount", 0.5f},
                                                  {"ScratchType", 2},      {"Rumble", 0.5f},   {"RumbleType", 0},
                                                  {"AutoOff", 0},          {"Engine", 0.2f}};
constexpr PresetSetting kHornAged[] = {{"Horn", 1}, {"Age", 0.6f}, {"Tone", 0.4f}, {"CrackleAmount", 0.3f}};
// CrackleLowCut is given in hertz, within the row's 10 to 6000, not as a fraction. Without the
// entry it would stay at 10.
constexpr PresetSetting kMagicVinylTouch[] = {
    {"Tone", 0.5f}, {"Vintage", 0.3f}, {"CrackleAmount", 0.1f}, {"CrackleLowCut", 800}, {"NoiseAmount", 0.03f}};
constexpr PresetSetting kMaximumDistortion[] = {{"Distortion", 1}, {"Vintage", 1}, {"Age", 0.7f}, {"Tone", 1}};
// The five noise amounts at their maximum, with the types left at their defaults: pink alone for
// the noise, 60 Hz for the hum, and the first crackle and scratch variations.
constexpr PresetSetting kMaximumNoise[] = {
    {"NoiseAmount", 1}, {"CrackleAmount", 1}, {"ScratchAmount", 1}, {"HumAmount", 1}, {"Rumble", 1}};
// The four Modern Vinyl presets take CrackleType 0 to 3 in turn; this one gets its 0 from the
// default.
constexpr PresetSetting kModernVinyl1[] = {
    {"CrackleAmount", 0.1f}, {"CrackleLowCut", 1500}, {"Tone", 0.15f}, {"Age", 0.05f}};
constexpr PresetSetting kModernVinyl2[] = {
    {"CrackleAmount", 0.15f}, {"CrackleType", 1}, {"CrackleLowCut", 1000}, {"Rumble", 0.05f}, {"Tone", 0.1f}};
constexpr PresetSetting kModernVinyl3[] = {
    {"CrackleAmount", 0.2f}, {"CrackleType", 2}, {"ScratchAmount", 0.1f}, {"ScratchLowCut", 2000}, {"Tone", 0.2f}};
constexpr PresetSetting kModernVinyl4[] = {{"CrackleAmount", 0.12f}, {"CrackleType", 3}, {"NoiseAmount", 0.04f},
                                           {"NoiseType", 0.7f},      {"Tone", 0.25f},    {"Vintage", 0.1f}};
constexpr PresetSetting kSubtleCruncher[] = {
    {"Distortion", 0.25f}, {"Vintage", 0.2f}, {"Age", 0.1f}, {"CrackleAmount", 0.08f}};
// The only preset that moves Mix away from its default of 1.
constexpr PresetSetting kSubtleVinylCharacter1[] = {
    {"Tone", 0.3f}, {"Age", 0.1f}, {"Vintage", 0.1f}, {"CrackleAmount", 0.05f}, {"Mix", 0.8f}};
constexpr PresetSetting kTelephoneBandpass[] = {{"Age", 1}, {"AgeOffset", 0.5f}, {"Input", 1}, {"Distortion", 0.2f}};
constexpr PresetSetting kTheSquelch[] = {
    {"Horn", 1}, {"Distortion", 0.8f}, {"Vintage", 0.8f}, {"Age", 0.6f}, {"AgeOffset", -0.5f}};
constexpr PresetSetting kVintageDistortion[] = {
    {"Vintage", 0.7f}, {"Distortion", 0.6f}, {"Age", 0.3f}, {"CrackleAmount", 0.2f}};
// NoiseType 0 is the white end and has to be listed: leaving it out would give 0.5, pink alone.
constexpr PresetSetting kWalkiTalki1[] = {
    {"Age", 1}, {"AgeOffset", 0.8f}, {"Distortion", 0.7f}, {"NoiseAmount", 0.2f}, {"NoiseType", 0}};
// AgeOffset 1 is the row's upper limit. NoiseType 0.1 reads White 80.0%, Pink 20.0%.
constexpr PresetSetting kWalkiTalki2[] = {{"Age", 1},         {"AgeOffset", 1},      {"Distortion", 0.9f},
                                          {"Vintage", 0.5f},  {"NoiseAmount", 0.3f}, {"NoiseType", 0.1f},
                                          {"HumAmount", 0.1f}};
constexpr PresetSetting kWallOfDust[] = {{"CrackleAmount", 1},  {"CrackleType", 2},  {"CrackleLowCut", 200},
                                         {"NoiseAmount", 0.4f}, {"NoiseType", 0.9f}, {"ScratchAmount", 0.3f}};
constexpr PresetSetting kWornNeedle1[] = {
    {"ScratchAmount", 0.5f}, {"ScratchLowCut", 300}, {"CrackleAmount", 0.4f}, {"Age", 0.35f}, {"Distortion", 0.15f}};
constexpr PresetSetting kWornNeedle2[] = {{"ScratchAmount", 0.6f}, {"ScratchType", 1}, {"CrackleAmount", 0.5f},
                                          {"CrackleType", 3},      {"Age", 0.45f},     {"Distortion", 0.25f},
                                          {"Vintage", 0.2f}};
// Also the preset of the demo run. The demo check measures the level above 8 kHz, so other crackle
// or noise amounts here can change its outcome.
constexpr PresetSetting kWornVinyl[] = {{"CrackleAmount", 0.45f}, {"CrackleType", 1},  {"ScratchAmount", 0.35f},
                                        {"Rumble", 0.25f},        {"HumAmount", 0.1f}, {"Age", 0.3f},
                                        {"Tone", 0.25f},          {"Engine", 0.15f},   {"NoiseAmount", 0.1f}};

// All in the presets folder itself; "Default Preset" is the table's defaults.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"", "A Bit Vinyl Feel", kABitVinylFeel},
    {"", "Ancient Grammophone 1", kAncientGrammophone1},
    {"", "Ancient Grammophone 2", kAncientGrammophone2},
    {"", "Bad Equipment Recording", kBadEquipmentRecording},
    {"", "Bad Record 1", kBadRecord1},
    {"", "Bad Record 2", kBadRecord2},
    {"", "Bad Record 3", kBadRecord3},
    {"", "Broken Engine", kBrokenEngine},
    {"", "Default Preset", {}},
    {"", "Distortion Phone", kDistortionPhone},
    {"", "Empty Vinyl Rotation 1", kEmptyVinylRotation1},
    {"", "Empty Vinyl Rotation 2", kEmptyVinylRotation2},
    {"", "Horn Aged", kHornAged},
    {"", "Magic Vinyl Touch", kMagicVinylTouch},
    {"", "Maximum Distortion", kMaximumDistortion},
    {"", "Maximum Noise", kMaximumNoise},
    {"", "Modern Vinyl 1", kModernVinyl1},
    {"", "Modern Vinyl 2", kModernVinyl2},
    {"", "Modern Vinyl 3", kModernVinyl3},
    {"", "Modern Vinyl 4", kModernVinyl4},
    {"", "Subtle Cruncher", kSubtleCruncher},
    {"", "Subtle Vinyl Character 1", kSubtleVinylCharacter1},
    {"", "Telephone Bandpass", kTelephoneBandpass},
    {"", "The Squelch", kTheSquelch},
    {"", "Vintage Distortion", kVintageDistortion},
    {"", "Walki Talki 1", kWalkiTalki1},
    {"", "Walki Talki 2", kWalkiTalki2},
    {"", "Wall of Dust", kWallOfDust},
    {"", "Worn Needle 1", kWornNeedle1},
    {"", "Worn Needle 2", kWornNeedle2},
    {"", "Worn Vinyl", kWornVinyl},
};

// The recorded noises' entries in the two packs the library carries.
constexpr auto kSoundNames = [] {
    std::array<const char*, kSoundSlotCount> names{};
    // The names stay in slot order, which differs from the packs' directory order. They are string
    // literals, so copying the pointers is enough.
    for (int slot = 0; slot < kSoundSlotCount; ++slot) names[size_t(slot)] = kSoundTable[slot].name;
    return names;
}();

// The crossover's and the age lanes' all-pass phase, on the wet and the dry
// path alike, puts the peak of broadband noise up to 9 frames late (at 96 kHz);
// the rate reducer holds samples on its 44100 Hz reference, which leaves
// little of the input's fine structure above 96 kHz.
constexpr ModuleKit::Alignment kAlignment = {.phaseLagFrames = 10, .linesUpToRate = 96000.0};

// Crackle and hiss over the phrase, which has nothing that high.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the record's noise above 8 kHz",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 5.0, .lowHz = 8000.0},
     12.0,
     ModuleKit::kNoLimit},
};

}  // namespace

// The demo lasts 5 s at 48000, which is 240000 frames, and then 3 s or 144000 frames of silence;
// its check covers 0.5 s to 5.0 s, inside the phrase. The preset name has to match a kPresets
// entry, and the fields have to follow the order in which ModuleEntry declares them.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Groovewear",
    .uniqueId = 0x51677277 /* 'Qgrw' */,
    .create = &ModuleKit::makeEffect<CFXVinylSimulator>,
    .images = kImages,
    .presets = kPresets,
    // A phrase through "Worn Vinyl", then silence the gate fades the noises out in.
    .demo = {.seconds = 5.0, .rate = 48000.0, .preset = "Worn Vinyl", .silenceSeconds = 3.0, .checks = kDemoChecks},
    .ownPackEntries = kSoundNames,
    .alignment = kAlignment};

}  // namespace Groovewear
