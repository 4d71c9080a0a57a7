// The twelve recorded noises: which pack entry fills which sample slot, and
// the frames and loop (end exclusive) each file carries. The sound maker and
// the effect read the same table.
#pragma once
#include <cstdint>

namespace Groovewear {

enum SoundSlot : int {
    kSlotHum50 = 0,
    kSlotHum60,
    kSlotLowRumble1,
    kSlotLowRumble2,
    kSlotCrackles4,
    kSlotCrackles2,
    kSlotCrackles3,
    kSlotCrackles1,
    kSlotScratches1,
    kSlotScratches2,
    kSlotScratches3,
    kSlotScratches4,
    kSoundSlotCount
};

struct SoundEntry {
    const char* name;  // entry name in its pack
    int pack;          // 1 or 2
    int32_t frames;
    int32_t loopBegin;
    int32_t loopEnd;  // may lie past the last frame
};

inline constexpr SoundEntry kSoundTable[kSoundSlotCount] = {
    {"Sounds/Hum 50hz.wav", 2, 219595, 20939, 216761},        {"Sounds/Hum 60hz.wav", 2, 207270, 95395, 200482},
    {"Sounds/LowRumble1.wav", 2, 120290, 18461, 120290},      {"Sounds/LowRumble2.wav", 2, 233141, 59024, 233141},
    {"Sounds/CracklesNoise4.wav", 2, 234251, 19749, 234251},  {"Sounds/CracklesNoise2.wav", 1, 252001, 19464, 252001},
    {"Sounds/CracklesNoise3.wav", 2, 154916, 28902, 157352},  {"Sounds/CracklesNoise1.wav", 2, 213711, 52777, 243046},
    {"Sounds/ScratchesNoise1.wav", 1, 329409, 49804, 329409}, {"Sounds/ScratchesNoise2.wav", 1, 317938, 36230, 317938},
    {"Sounds/ScratchesNoise3.wav", 1, 315594, 39106, 315594}, {"Sounds/ScratchesNoise4.wav", 1, 266917, 38123, 266917},
};

// The slots of each pack in its directory order.
inline constexpr int kPack1Slots[] = {kSlotCrackles2, kSlotScratches1, kSlotScratches2, kSlotScratches3,
                                      kSlotScratches4};
inline constexpr int kPack2Slots[] = {kSlotCrackles1, kSlotCrackles3,  kSlotCrackles4, kSlotHum50,
                                      kSlotHum60,     kSlotLowRumble1, kSlotLowRumble2};

constexpr int32_t kSoundRate = 44100;

}  // namespace Groovewear
