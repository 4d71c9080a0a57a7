/*
 * Holds the table that describes the effect's parameters and turns two of their numeric values
 * into display text. A lambda builds the rows once, while the program's static objects are
 * initialized, so static initializers in other source files can't count on finding them there. The
 * two formatters share no state with the table or each other; they write only to the buffer they
 * are given.
 */
#include "effects/chopstep/ChopstepParameters.h"

#include <cstdio>

#include "effects/chopstep/CGateEngine.h"
#include "halyard/ParameterNumbers.h"
#include "halyard/ParameterProperty.h"

namespace Chopstep {

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<Halyard::ParameterDescriptor> kChopstepParameters = [] {
    using namespace Halyard;
    // clang-format off
    return std::vector<ParameterDescriptor>{
        parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kSpeed, .id = "Speed", .name = "Speed",
                      .minimum = 0, .maximum = 23, .value = kSpeed1_32, .displayType = kDisplayInteger}),
        parameterRow({.code = kLength, .id = "Length", .name = "Length",
                      .minimum = 2, .maximum = 32, .value = 16, .displayType = kDisplayInteger}),
        parameterRow({.code = kOffset, .id = "Offset", .name = "Offset",
                      .minimum = -16, .maximum = 16, .value = 0, .displayType = kDisplayInteger}),
        parameterRow({.code = kShuffle, .id = "Shuffle", .name = "Shuffle",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kMode, .id = "Mode", .name = "Mode",
                      .minimum = 0, .maximum = 1, .value = kModeMono, .displayType = kDisplaySwitch}),
        parameterRow({.code = kWidth, .id = "Width", .name = "Stereo Width", .shortName = "StereoWidth",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kGate, .id = "Gate", .name = "Gate",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kDecay, .id = "Decay", .name = "Decay",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kContour, .id = "Contour", .name = "Contour",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kFreeRun, .id = "FreeRun", .name = "Free Run", .shortName = "FreeRun",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch, .hostVisible = false}),
    };
    // clang-format on
}();

// The added 0.01 keeps a value that rounding has left just under a whole number on the intended
// row: 2.995 becomes 3.005 and truncates to 3, while 2.98 becomes 2.99 and stays on 2.
void formatSpeed(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", speedName(Halyard::truncateToInt32(value + 0.01f)));
}

void formatMode(float value, char* text, bool) {
    // A null buffer is skipped. Otherwise it must have room for kDisplayTextSize bytes, since that
    // is the limit given to snprintf, whatever the real size.
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", value < 0.5f ? "Mono" : "Stereo");
}

}  // namespace Chopstep
