/*
 * Defines the table of arctangents at steps of an eighth through std::atan; static initialisers in
 * other sources can't count on it being filled yet.
 */
#include "dsp/PhaseMath.h"

#if defined(QOR_PHASE_MATH)
namespace DSP::PhaseMath {
const double kAtanEighths[9] = {0.0,
                                std::atan(1.0 / 8.0),
                                std::atan(2.0 / 8.0),
                                std::atan(3.0 / 8.0),
                                std::atan(4.0 / 8.0),
                                std::atan(5.0 / 8.0),
                                std::atan(6.0 / 8.0),
                                std::atan(7.0 / 8.0),
                                std::atan(1.0)};
}
#endif
