// Conversions between filter descriptions: conjugate-pair root lists to
// second-order stages, stage cascades to polynomials in z^-1, and reflection
// (lattice) coefficients to a direct-form polynomial and back.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

class FilterConversions {
public:
    // Writes max(numPoles, numZeros) stages (both lists must hold that many),
    // each entry standing for itself and its conjugate; b0 = 1, no gain applied.
    // With lastStageFirstOrder the last stage is built from the real parts alone.
    // Allocates nothing.
    static void conjugatePairsToBiquads(const Complex* poles, int numPoles, const Complex* zeros, int numZeros,
                                        double* b0, double* b1, double* b2, double* a1, double* a2,
                                        bool lastStageFirstOrder);

    // Multiplies the stages out: 2 * numStages + 1 coefficients into each output.
    static void cascadeToPolynomials(int numStages, const double* b0, const double* b1, const double* b2,
                                     const double* a1, const double* a2, double* numerator, double* denominator);

    // reflection[0] is the gain, reflection[1..order] the coefficients of orders 1..order.
    static void reflectionToPolynomial(const double* reflection, int order, double* polynomial);
    static void polynomialToReflection(const double* polynomial, int order, double* reflection);
};

}  // namespace quill
