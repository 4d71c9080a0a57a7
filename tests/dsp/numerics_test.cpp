// The library's arithmetic must round every step: no fused multiply-add, no
// flush-to-zero or denormals-are-zero, no fast-math.
#include <gtest/gtest.h>

#include <cfloat>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "CORE/CoreSampleVector.h"
#include "dsp/SampleRateConvert.h"

namespace {
// a * b = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11, so a * b + c is 0 when the
// product is rounded first and 2^-24 when it is fused.
volatile float kA = 0x1.001p0f;
volatile float kC = -0x1.002p0f;

TEST(Numerics, MultiplyAddIsNotFused) {
    const float a = kA, c = kC;
    EXPECT_EQ(a * a + c, 0.0f) << "this test was compiled with contraction";

    float dst = c;
    multiplyAdd(&a, a, &dst, 1);
    EXPECT_EQ(dst, 0.0f) << "the core library fuses a*b+c";

    // The biquad forms w = x + a1 * s1: second sample x = c, s1 = a, a1 = a.
    libFX::CBiQuad_32 f;
    f.setCoefficients(1.0f, 0.0f, 0.0f, a, 0.0f);
    const float in[2] = {a, c};
    float out[2] = {};
    f.process(in, out, 2);  // fade: the old pass-through set gives out[0..1]
    f.state1 = a;
    f.state2 = 0.0f;
    f.process(in + 1, out, 1);
    EXPECT_EQ(out[0], 0.0f) << "the DSP library fuses a*b+c";
}

TEST(Numerics, DenormalsSurvive) {
#if defined(__SSE__)
    const unsigned csr = _mm_getcsr();
    EXPECT_EQ(csr & 0x8000u, 0u) << "flush-to-zero is on";
    EXPECT_EQ(csr & 0x0040u, 0u) << "denormals-are-zero is on";
#endif
    volatile float tiny = FLT_MIN;
    EXPECT_GT(tiny * 0.5f, 0.0f);

    // A denormal sample through a filter with gain 0.5 stays a denormal.
    libFX::CBiQuad_32 f;
    f.setCoefficients(0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    const float zero[1] = {0.0f};
    float out[1];
    f.process(zero, out, 1);  // let the fade pass
    const float in[1] = {FLT_MIN * 0.25f};
    f.process(in, out, 1);
    EXPECT_EQ(out[0], FLT_MIN * 0.125f);
    EXPECT_GT(out[0], 0.0f);
}

TEST(Numerics, NoFastMath) {
#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
    FAIL() << "built with fast-math";
#endif
    volatile float zero = 0.0f;
    const float nan = zero / zero;
    EXPECT_NE(nan, nan);
}
}  // namespace
