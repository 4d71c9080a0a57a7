/*
 * Moves low-pass prototype roots to other responses, in two families. The in-place functions fill
 * in the zeros that are missing when there are fewer zeros than poles, and leave the gain alone.
 * The WithGain functions take n poles and n zeros, with infinity marking an absent zero, and
 * correct k so that the transformed product form equals the original with s replaced. They get
 * root counts and products from RootLists, as well as the splitting formulas that mapBand applies
 * to zeros and poles alike.
 */
#include "dsp/quill/PoleZeroTransforms.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dsp/quill/RootLists.h"

namespace quill {

namespace {

const Complex kInfinite(std::numeric_limits<double>::infinity(), 0.0);

// x^e by repeated squaring; a negative exponent gives the reciprocal.
double integerPower(double x, int e) {
    const bool negative = e < 0;
    // Negating in unsigned arithmetic also handles the smallest int, whose negative does not fit
    // in an int. For e = -3 and x = 2, n = 3 (binary 11) gives result 2, then 2 * 4 = 8, and 1/8
    // is returned.
    unsigned n = negative ? 0u - static_cast<unsigned>(e) : static_cast<unsigned>(e);
    double result = 1.0;
    while (n) {
        if (n & 1u) result *= x;
        x *= x;
        n >>= 1;
    }
    return negative ? 1.0 / result : result;
}

// *k times Re(prod z / prod p) over the finite roots, negated when n + f is odd.
double reciprocalGain(const Complex* zeros, const Complex* poles, double k, int n) {
    // Replacing s by wc/s turns each factor (s - r) into -r (s - wc/r) / s, so the gain picks up
    // prod(-z) / prod(-p). The minus signs cancel unless n + f is odd. For k = 1, a single pole at
    // -1 and no finite zero, the ratio is -1 and n + f = 1, so g = 1. Only the real part is needed
    // because conjugate roots have a real product.
    const int f = countFiniteRoots(zeros, n);
    const Complex ratio = productOfFiniteRoots(zeros, n) / productOfFiniteRoots(poles, n);
    const double g = k * ratio.re;
    return ((n + f) % 2) ? -g : g;
}

}  // namespace

void prototypeToLowpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* /*gain*/,
                               double wc) {
    for (int i = 0; i < numPoles; ++i) poles[i] = poles[i] * wc;
    for (int i = 0; i < numZeros; ++i) zeros[i] = zeros[i] * wc;
}

void prototypeToHighpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* /*gain*/,
                                double wc) {
    for (int i = 0; i < numPoles; ++i) poles[i] = wc / poles[i];
    for (int i = 0; i < numZeros; ++i) zeros[i] = wc / zeros[i];
    // Each zero missing against the poles counts as one at infinity, and wc/s moves that to 0.
    for (int i = std::max(numZeros, 0); i < numPoles; ++i) zeros[i] = Complex();
}

void prototypeToBandpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* /*gain*/,
                                double wl, double wh) {
    if (numPoles <= 0) return;
    const int size = 2 * numPoles;
    const double half = (wh - wl) / 2.0;
    const double w0sq = wl * wh;
    // Results go to separate lists because the 2 * numPoles outputs overwrite the inputs.
    std::vector<Complex> newPoles(size), newZeros(size);
    auto split = [&](const Complex& r, std::vector<Complex>& out, int i) {
        const Complex c = r * half;
        const Complex s = sqrt(c * c - Complex(w0sq));
        out[i] = c + s;
        // The partner of root i is stored mirrored from the end, not next to it.
        out[size - 1 - i] = c - s;
    };
    for (int i = 0; i < numPoles; ++i) split(poles[i], newPoles, i);
    for (int i = 0; i < numZeros; ++i) split(zeros[i], newZeros, i);
    // The free middle takes the missing zeros, half at 0 and half at infinity. Two poles and one
    // zero give size 4: the split zero fills 0 and 3, entry 1 becomes 0 and entry 2 infinity.
    for (int i = std::max(numZeros, 0); i < numPoles; ++i) newZeros[i] = Complex();
    for (int i = numPoles; i < size - std::max(numZeros, 0); ++i) newZeros[i] = kInfinite;
    std::copy(newPoles.begin(), newPoles.end(), poles);
    std::copy(newZeros.begin(), newZeros.end(), zeros);
}

void lowpassToLowpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                              Complex* polesOut, double* kOut, int n, double wc) {
    // Each factor (s/wc - r) equals (s - wc r) / wc, so the poles bring in wc^n and the finite
    // zeros take back wc^f. With two poles, no finite zero and wc = 10, k grows by 100.
    const int f = countFiniteRoots(zeros, n);
    for (int i = 0; i < n; ++i) {
        zerosOut[i] = zeros[i] * wc;
        polesOut[i] = poles[i] * wc;
    }
    *kOut = *k * integerPower(wc, n - f);
}

void lowpassToHighpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wc) {
    // Taken before any root is written, so the outputs may be the input arrays themselves.
    const double g = reciprocalGain(zeros, poles, *k, n);
    prototypeRootsToHighpass(zeros, zerosOut, n, wc);
    for (int i = 0; i < n; ++i) polesOut[i] = wc / poles[i];
    *kOut = g;
}

namespace {

// Both band mappings: every root split in two, infinite zeros replaced by the given pair.
template <typename Map>
void mapBand(const Complex* zeros, const Complex* poles, Complex* zerosOut, Complex* polesOut, int n, double wl,
             double wh, Map map, const Complex& infiniteLow, const Complex& infiniteHigh) {
    const double bw = wh - wl;
    const double w0 = std::sqrt(wl * wh);
    // The map runs over infinite zeros too; the loop below replaces those results. That loop reads
    // zeros again after zerosOut is written, so the two must not overlap.
    map(zeros, zerosOut, n, w0, bw);
    map(poles, polesOut, n, w0, bw);
    for (int i = 0; i < n; ++i) {
        if (isInfinite(zeros[i])) {
            zerosOut[i] = infiniteLow;
            zerosOut[i + n] = infiniteHigh;
        }
    }
}

}  // namespace

void lowpassToBandpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wl, double wh) {
    const int f = countFiniteRoots(zeros, n);
    // Each factor brings a denominator (wh - wl) s. The n - f left over put as many zeros at 0 as
    // at infinity and raise the bandwidth to that power in the gain.
    mapBand(zeros, poles, zerosOut, polesOut, n, wl, wh, prototypeRootsToBandpass, Complex(), kInfinite);
    *kOut = *k * integerPower(wh - wl, n - f);
}

void lowpassToBandstopWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wl, double wh) {
    // The band-stop rule is a reciprocal like the high-pass one, so the same gain correction
    // holds; the factors s^2 + w0^2 left over become the zeros at +-j w0.
    const double g = reciprocalGain(zeros, poles, *k, n);
    const double w0 = std::sqrt(wl * wh);
    mapBand(zeros, poles, zerosOut, polesOut, n, wl, wh, prototypeRootsToBandstop, Complex(0.0, w0), Complex(0.0, -w0));
    *kOut = g;
}

void prototypeRootsToHighpass(const Complex* roots, Complex* out, int n, double wc) {
    for (int i = 0; i < n; ++i) out[i] = isInfinite(roots[i]) ? Complex() : wc / roots[i];
}

void invertTransferFunction(Complex* zeros, Complex* poles, const double* k, double* kOut, int n) {
    // Infinite zeros become infinite poles, so the result may hold entries that the other
    // functions here do not expect among poles. *k must be nonzero for a finite gain.
    if (n > 0) {
        std::vector<Complex> temp(zeros, zeros + n);
        std::copy(poles, poles + n, zeros);
        std::copy(temp.begin(), temp.end(), poles);
    }
    *kOut = 1.0 / *k;
}

}  // namespace quill
