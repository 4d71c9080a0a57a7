// The effect's eleven parameter rows and the two link switches beside them.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Punchband {

enum ParameterIndex : int32_t {
    kSplitFreq = 0,
    kB1Enabled,
    kB2Enabled,
    kB1Solo,
    kB2Solo,
    kB1Sense,
    kB2Sense,
    kB1AttackBoost,
    kB2AttackBoost,
    kB1SusBoost,
    kB2SusBoost,
    kParameterCount
};

// Codes of the link parameters, which neither the host nor "PP_DATA" sees.
enum LinkIndex : int32_t { kLinkAttackBoost = -1, kLinkSustainBoost = -2 };

// At this split frequency and above the effect runs one band.
constexpr float kOneBandSplit = 22050.0f;

extern const Halyard::ParameterDescriptor kPunchbandParameters[kParameterCount];

// Rows of band b (0 or 1).
constexpr int32_t enabledRow(int32_t band) { return kB1Enabled + band; }
constexpr int32_t soloRow(int32_t band) { return kB1Solo + band; }
constexpr int32_t senseRow(int32_t band) { return kB1Sense + band; }
constexpr int32_t attackRow(int32_t band) { return kB1AttackBoost + band; }
constexpr int32_t sustainRow(int32_t band) { return kB1SusBoost + band; }

}  // namespace Punchband
