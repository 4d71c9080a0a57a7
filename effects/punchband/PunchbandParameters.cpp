#include "effects/punchband/PunchbandParameters.h"

namespace Punchband {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo, float hi,
                        float value, float skew, int32_t type) {
    return {id, name, shortName, lo, hi, value, value, true, skew, type, code};
}

}  // namespace

const ParameterDescriptor kPunchbandParameters[kParameterCount] = {
    row(kSplitFreq, "SplitFreq", "Split Frequency", "Split Frequency", 50.0f, 22050.0f, 22050.0f, 15.0f,
        kDisplayFrequency),
    row(kB1Enabled, "B1Enabled", "Band 1 Enabled", "B1 Enabled", 0.0f, 1.0f, 1.0f, 0.0f, kDisplaySwitch),
    row(kB2Enabled, "B2Enabled", "Band 2 Enabled", "B2 Enabled", 0.0f, 1.0f, 1.0f, 0.0f, kDisplaySwitch),
    row(kB1Solo, "B1Solo", "Band 1 Solo", "B1 Solo", 0.0f, 1.0f, 0.0f, 0.0f, kDisplaySwitch),
    row(kB2Solo, "B2Solo", "Band 2 Solo", "B2 Solo", 0.0f, 1.0f, 0.0f, 0.0f, kDisplaySwitch),
    row(kB1Sense, "B1Sense", "Band 1 Sensitivity", "B1 Sensitivity", 0.0f, 1.0f, 0.75f, 0.0f, kDisplayFraction),
    row(kB2Sense, "B2Sense", "Band 2 Sensitivity", "B2 Sensitivity", 0.0f, 1.0f, 0.75f, 0.0f, kDisplayFraction),
    row(kB1AttackBoost, "B1AttackBoost", "Band 1 Attack Boost", "B1 Attack Boost", -1.0f, 1.0f, 0.0f, 0.0f,
        kDisplayFraction),
    row(kB2AttackBoost, "B2AttackBoost", "Band 2 Attack Boost", "B2 Attack Boost", -1.0f, 1.0f, 0.0f, 0.0f,
        kDisplayFraction),
    row(kB1SusBoost, "B1SusBoost", "Band 1 Sustain Boost", "B1 Sustain Boost", -1.0f, 1.0f, 0.0f, 0.0f,
        kDisplayFraction),
    row(kB2SusBoost, "B2SusBoost", "Band 2 Sustain Boost", "B2 Sustain Boost", -1.0f, 1.0f, 0.0f, 0.0f,
        kDisplayFraction),
};

}  // namespace Punchband
