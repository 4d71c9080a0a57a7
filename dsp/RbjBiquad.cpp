#include "dsp/RbjBiquad.h"

#include "dsp/CookbookDesign.h"

namespace {
void run(const RbjBiquad& f, const float* in, float* out, int frames, float& x1, float& x2, float& y1, float& y2) {
    const float b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    // Kept in locals because a store to out could alias the state and force reloads; writing them
    // back afterwards lets the next block continue without a jump.
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        out[i] = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}
}  // namespace

void RbjBiquad::updateCoefficients() {
    // These types round each term to single precision before normalising.
    const bool roundTerms = type >= PEAKING && type <= HIGH_SHELF;
    storeCoefficients(*this, designCookbook(type, frequency, 20000.0, sampleRate, q, gainDb, useBandwidth, roundTerms));
}

void RbjBiquad::setFrequency(float hz) {
    frequency = cookbookFrequency(hz, sampleRate);
    updateCoefficients();
}

void RbjBiquad::setSampleRate(int fs) {
    sampleRate = static_cast<float>(fs);
    updateCoefficients();
}

void RbjBiquad::reset() { x1 = x2 = y1 = y2 = x1R = x2R = y1R = y2R = 0.0f; }

void RbjBiquad::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    run(*this, in.left, out.left, frames, x1, x2, y1, y2);
    run(*this, in.right, out.right, frames, x1R, x2R, y1R, y2R);
}
