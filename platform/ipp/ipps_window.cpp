/*
 * Tapers a block of floats in place with symmetric windows. Each entry point hands its formula to
 * applyWindow, which checks the arguments and scales every sample by the formula's value.
 */
#include "ipps.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Multiplies by the window value of each point, computed in double precision.
template <class Value>
IppStatus applyWindow(Ipp32f* p, int len, Value value) {
    if (!p) return ippStsNullPtrErr;
    if (len < 3) return ippStsSizeErr;
    // The window ends on the last sample: len 5 gives last = 4 and Hann weights 0, 0.5, 1, 0.5, 0.
    const double last = double(len - 1);
    for (int n = 0; n < len; ++n) p[n] *= static_cast<float>(value(double(n), last));
    return ippStsNoErr;
}
}  // namespace

IppStatus ippsWinHamming_32f_I(Ipp32f* pSrcDst, int len) {
    return applyWindow(pSrcDst, len, [](double n, double last) { return 0.54 - 0.46 * std::cos(kTwoPi * n / last); });
}

IppStatus ippsWinHann_32f_I(Ipp32f* pSrcDst, int len) {
    return applyWindow(pSrcDst, len, [](double n, double last) { return 0.5 - 0.5 * std::cos(kTwoPi * n / last); });
}

IppStatus ippsWinBartlett_32f_I(Ipp32f* pSrcDst, int len) {
    return applyWindow(pSrcDst, len, [](double n, double last) {
        const double x = 2.0 * n / last;
        return x <= 1.0 ? x : 2.0 - x;
    });
}
