// Messages the Prismatic editor's views send each other through the frame,
// recognised by the address of the constant.
#pragma once

namespace Prismatic {

extern const char kOnMorphRecord[];
extern const char kOnMorphMixEnabled[];
extern const char kOnMorphMixDisabled[];
// Curves 1 to 4 at indexes 0 to 3.
extern const char* const kOnActiveFFTChangedTo[4];
extern const char kOnLFOSpeedChanged[];

}  // namespace Prismatic
