#include "effects/chopstep/ChopstepParameters.h"

#include <cstdio>

#include "effects/chopstep/CGateEngine.h"
#include "halyard/ParameterNumbers.h"
#include "halyard/ParameterProperty.h"

namespace Chopstep {

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<Halyard::ParameterDescriptor> kChopstepParameters = [] {
    using namespace Halyard;
    return std::vector<ParameterDescriptor>{
        {"Mix", "Mix", "Mix", 0, 1, 1, 1, true, 0, kDisplayFraction, kMix},
        {"Speed", "Speed", "Speed", 0, 23, kSpeed1_32, kSpeed1_32, true, 0, kDisplayInteger, kSpeed},
        {"Length", "Length", "Length", 2, 32, 16, 16, true, 0, kDisplayInteger, kLength},
        {"Offset", "Offset", "Offset", -16, 16, 0, 0, true, 0, kDisplayInteger, kOffset},
        {"Shuffle", "Shuffle", "Shuffle", 0, 1, 0, 0, true, 0, kDisplayFraction, kShuffle},
        {"Mode", "Mode", "Mode", 0, 1, kModeMono, kModeMono, true, 0, kDisplaySwitch, kMode},
        {"Width", "Stereo Width", "StereoWidth", 0, 1, 1, 1, true, 0, kDisplayFraction, kWidth},
        {"Gate", "Gate", "Gate", 0, 1, 1, 1, true, 0, kDisplayFraction, kGate},
        {"Decay", "Decay", "Decay", 0, 1, 0, 0, true, 0, kDisplayFraction, kDecay},
        {"Contour", "Contour", "Contour", 0, 1, 1, 1, true, 0, kDisplayFraction, kContour},
        {"FreeRun", "Free Run", "FreeRun", 0, 1, 0, 0, false, 0, kDisplaySwitch, kFreeRun},
    };
}();

void formatSpeed(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", speedName(Halyard::truncateToInt32(value + 0.01f)));
}

void formatMode(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", value < 0.5f ? "Mono" : "Stereo");
}

}  // namespace Chopstep
