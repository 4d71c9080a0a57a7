#include "dsp/quill/ScalarRootFinding.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SolveCubicNewtonTest, ConvergesAndClamps) {
    EXPECT_EQ(quill::solveCubicNewton(0.5, 1, 0, 0, -0.125, 0, 1, 10), 0.5);
    EXPECT_NEAR(quill::solveCubicNewton(1.0, 1, 0, 0, -0.125, 0, 1, 10), 0.5, 1e-15);
    // One step only when maxIterations <= 1: x1 = 1 - (1 - 0.125) / 3.
    for (int n : {1, 0, -5})
        EXPECT_DOUBLE_EQ(quill::solveCubicNewton(1.0, 1, 0, 0, -0.125, 0, 2, n), 1.0 - 0.875 / 3.0);
    // x - 1.7 = 0 and x + 0.3 = 0 as cubics with a = b = 0.
    EXPECT_EQ(quill::solveCubicNewton(0.0, 0, 0, 1, -1.7, 0, 1, 10), 1.0);
    EXPECT_EQ(quill::solveCubicNewton(0.0, 0, 0, 1, 0.3, 0, 1, 10), 0.0);
    // hi is tested first.
    EXPECT_EQ(quill::solveCubicNewton(0.0, 0, 0, 1, -1.7, 2, 1, 10), 1.0);
    // f = f' = 0 at x0 gives NaN, passed through the clamp.
    EXPECT_TRUE(std::isnan(quill::solveCubicNewton(0.0, 1, 0, 0, 0, 0, 1, 10)));
}

TEST(SolvePolynomialNewtonTest, MatchesTheCubicForm) {
    const double a = 2.0, b = -1.0, c = -3.0, d = 1.2;
    const double coeffs[] = {d, c, b, a};
    for (double x0 : {-2.0, 0.1, 0.9, 3.0}) {
        for (int n : {1, 2, 10}) {
            EXPECT_NEAR(quill::solvePolynomialNewton(x0, coeffs, 3, -10, 10, n),
                        quill::solveCubicNewton(x0, a, b, c, d, -10, 10, n), 1e-12);
        }
        const double r = quill::solvePolynomialNewton(x0, coeffs, 3, -10, 10, 60);
        EXPECT_NEAR(((a * r + b) * r + c) * r + d, 0.0, 1e-12) << x0;
    }
}

TEST(ZeroCrossingTest, NearestUpwardCrossing) {
    const std::vector<float> step = {-1, -1, 1, 1};
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(step.data(), 4, 1.5), 1.5);
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(step.data(), 4, 0.5), 0.5);
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(step.data(), 4, 2.5), 2.5);

    //                              0   1   2   3   4   5   6   7    8   9
    const std::vector<float> wave = {-1, 1, 1, 0.5f, -1, -1, -1, 0, 2, 2};
    // Crossings at 0..1 (0.5) and at 7 (exactly 0 then positive: 7.0).
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(wave.data(), 10, 3.0), 0.5);
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(wave.data(), 10, 5.5), 7.0);
    // Distances are taken from the crossing indices 0 and 7: a tie goes back.
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(wave.data(), 10, 3.5), 0.5);
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(wave.data(), 10, 3.75), 7.0);
    // Downward crossings are never found.
    const std::vector<float> down = {1, 1, 1, -1, -1, -1};
    EXPECT_EQ(quill::findNearestUpwardZeroCrossing(down.data(), 6, 2.5), 2.5);
}

}  // namespace
