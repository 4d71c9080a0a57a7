/*
 * Designs one Butterworth cascade and spreads its coefficients to the second filter and the
 * all-pass. design ends in derive, which can also be called alone after the coefficients in first
 * have changed.
 */
#include "dsp/ButterworthSplit.h"

#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/IirDesigner.h"

namespace butterworth_split {

void design(quill::BiquadArrays& first, quill::BiquadArrays& second, quill::BiquadArrays& allpass, double sampleRate,
            int order, double hz, int mode) {
    quill::IirDesigner d;
    d.setSampleRate(sampleRate);
    d.setApproximationMethod(quill::AnalogPrototype::METHOD_BUTTERWORTH);
    d.setPrototypeOrder(order);
    d.setFrequency(hz);
    d.setMode(mode);
    first.setNumStages(order);
    // Leaves before any coefficients are written; setNumStages has already run on first, while
    // second and allpass stay untouched.
    if (d.numStages() > first.maxNumStages) return;
    d.getBiquadCascadeCoefficients(first.b0, first.b1, first.b2, first.a1, first.a2);
    derive(first, second, allpass);
}

void derive(quill::BiquadArrays& first, quill::BiquadArrays& second, quill::BiquadArrays& allpass) {
    first.copyCoefficients(first);
    second.copyCoefficients(first);
    allpass.copyCoefficients(first);
    allpass.prepareStages();
}

}  // namespace butterworth_split
