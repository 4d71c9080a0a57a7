/*
 * Gives each message its one definition, and so one address; the include must stay, as only the
 * header's extern declarations give these const arrays linkage beyond this file.
 */
#include "effects/prismatic/PrismaticMessages.h"

namespace Prismatic {

const char kOnMorphRecord[] = "onMorphRecord";
const char kOnMorphMixEnabled[] = "onMorphMixEnabled";
const char kOnMorphMixDisabled[] = "onMorphMixDisabled";
namespace {
const char kTo1[] = "onActiveFFTChangedTo1";
const char kTo2[] = "onActiveFFTChangedTo2";
const char kTo3[] = "onActiveFFTChangedTo3";
const char kTo4[] = "onActiveFFTChangedTo4";
}  // namespace
const char* const kOnActiveFFTChangedTo[4] = {kTo1, kTo2, kTo3, kTo4};
const char kOnLFOSpeedChanged[] = "onLFOSpeedChnged";

}  // namespace Prismatic
