/*
 * Power-of-two Fourier transforms that work in place on the caller's float arrays and keep no
 * state between calls. The real transforms leave their bins in split order (real parts rising from
 * the front, imaginary parts mirrored from the back), packed (interleaved pairs, the two real end
 * bins sharing the first) or packed pairs in bit-reversed order. An inverse must get the order its
 * forward wrote: splitRadixRealInverseFFT takes split order, realInverseFFTFromHalfComplex packed.
 * The forward real transforms and complexFFTForward divide by the length, and the inverses rely on
 * it; complexFFTDif and complexFFTDit do not scale.
 */
#include "effects/shared/AnalyserFFT.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace libFX {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr float kSqrt2 = 1.4142135f;

// Keeps j as the bit-reversed i by adding one from the top bit down; for n = 8 it runs 0, 4, 2, 6,
// 1, 5, 3, 7. Swapping only when i < j exchanges each pair once.
void bitReverseReal(float* x, int32_t n) {
    int32_t j = 0;
    // The last index maps to itself and must stay out: there j has all bits set, so the carry
    // below would bring both j and k to 0 and never end.
    for (int32_t i = 0; i < n - 1; ++i) {
        if (i < j) std::swap(x[i], x[j]);
        int32_t k = n >> 1;
        // The carry: set bits are cleared from the top until a clear one is found, which the
        // addition after the loop sets.
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
}

void scale(float* x, int32_t count, float factor) {
    for (int32_t i = 0; i < count; ++i) x[i] *= factor;
}

// Split order to packed through a scratch array the caller obtained.
void splitToPacked(float* x, int32_t n, float* scratch) {
    // For n = 8 the places 0 to 7 are read as 0, 4, 1, 7, 2, 6, 3, 5: the two end bins first, then
    // the real and imaginary part of bins 1 to 3.
    const int32_t h = n / 2;
    scratch[0] = x[0];
    scratch[1] = x[h];
    for (int32_t k = 1; k < h; ++k) {
        scratch[2 * k] = x[k];
        scratch[2 * k + 1] = x[n - k];
    }
    std::memcpy(x, scratch, sizeof(float) * size_t(n));
}

// A split-order transform moved into the packed layout; the scratch array is taken
// first, and without it the data stays as it is.
void transformPacked(float* x, int32_t n, void (*splitOrderTransform)(float*, int32_t)) {
    if (n < 2) return;
    float* scratch = new (std::nothrow) float[size_t(n)];
    if (!scratch) return;
    splitOrderTransform(x, n);
    splitToPacked(x, n, scratch);
    delete[] scratch;
}

}  // namespace

// Reverses the low log2(n) bits of i: with n = 8, 3 (011) becomes 6 (110). With n = 1 there are no
// bits and the result is 0.
int32_t bitReverseIndex(int32_t i, int32_t n) {
    int32_t r = 0;
    for (int32_t bit = 1; bit < n; bit <<= 1) {
        r = (r << 1) | (i & 1);
        i >>= 1;
    }
    return r;
}

// Here n counts floats, so the n / 2 complex pairs are what gets reversed: i = 1 with n = 16 gives
// 4.
int32_t bitReverseIndexRelative(int32_t i, int32_t n) { return bitReverseIndex(i, n / 2); }

// Radix-2 real transform.

void realFFTSplitOrder(float* x, int32_t n) {
    if (n < 2) return;
    bitReverseReal(x, n);
    for (int32_t i = 0; i < n; i += 2) {
        const float t = x[i];
        x[i] = t + x[i + 1];
        x[i + 1] = t - x[i + 1];
    }
    // Each pass joins two split-order spectra of length 2q into one of length 4q, so q doubles
    // until 4q reaches n. With n = 2 the butterflies above already complete the transform.
    for (int32_t q = 1; 4 * q <= n; q <<= 1) {
        const float step = float(kTwoPi / (4.0 * q));
        for (int32_t b = 0; b < n; b += 4 * q) {
            const float t = x[b];
            x[b] = x[b + 2 * q] + t;
            x[b + 2 * q] = t - x[b + 2 * q];
            // Bin q has the twiddle -i, so the second half's real value there becomes the
            // imaginary part with its sign turned; the loop below can therefore stop short of j =
            // q.
            x[b + 3 * q] = -x[b + 3 * q];
            float a = step;
            for (int32_t j = 1; j < q; ++j) {
                const float s = std::sin(a), c = std::cos(a);
                a += step;
                // i1 and i2 hold the real and imaginary part of bin j of the first half, i3 and i4
                // those of the second. The results are bin j at i1 and i4, and bin 2q - j at i2
                // and i3.
                const int32_t i1 = b + j, i2 = b + 2 * q - j, i3 = b + 2 * q + j, i4 = b + 4 * q - j;
                const float t1 = x[i3] * c + x[i4] * s;
                const float t2 = x[i3] * s - x[i4] * c;
                // The order of the four writes matters: x[i2] is read twice before it is replaced,
                // and x[i1] is updated last.
                x[i4] = x[i2] - t2;
                x[i3] = -x[i2] - t2;
                x[i2] = x[i1] - t1;
                x[i1] = x[i1] + t1;
            }
        }
    }
    scale(x, n, 1.0f / float(n));
}

void realFFTPacked(float* x, int32_t n) { transformPacked(x, n, realFFTSplitOrder); }

// Split-radix real transform and its inverse.

void splitRadixRealFFT(float* x, int32_t n) {
    if (n < 2) return;
    bitReverseReal(x, n);
    // The start and stride pick only the pairs that split-radix treats as length-2 transforms: for
    // n = 16 first 0, 4, 8, 12, then 6. The others are single points that enter a later, longer
    // butterfly.
    for (int32_t is = 0, id = 4; is < n; is = 2 * id - 2, id *= 4) {
        for (int32_t i0 = is; i0 < n; i0 += id) {
            const float r = x[i0];
            x[i0] = r + x[i0 + 1];
            x[i0 + 1] = r - x[i0 + 1];
        }
    }
    int32_t n2 = 2;
    for (int32_t k = n; k > 2; k >>= 1) {
        n2 <<= 1;
        const int32_t n4 = n2 >> 2, n8 = n2 >> 3;
        const double e = kTwoPi / n2;
        // The same walk for blocks of n2: with n = 16 and n2 = 4 the blocks start at 0, 8 and 12.
        // Places 4 to 7 hold two length-2 transforms at that stage and join in the next pass.
        for (int32_t is = 0, id = n2 << 1; is < n; is = 2 * id - n2, id *= 4) {
            for (int32_t i = is; i < n; i += id) {
                int32_t i1 = i, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                float t1 = x[i4] + x[i3];
                x[i4] -= x[i3];
                x[i3] = x[i1] - t1;
                x[i1] += t1;
                // A block of four has no bin between its ends and quarter points; n8 is 0 there,
                // so the step below would work on the same places again.
                if (n4 == 1) continue;
                // Bin n8 lies at 45 degrees, where cosine and sine are equal, so one division by
                // the root of 2 replaces the twiddle products.
                i1 += n8, i2 += n8, i3 += n8, i4 += n8;
                t1 = (x[i3] + x[i4]) / kSqrt2;
                const float t2 = (x[i3] - x[i4]) / kSqrt2;
                x[i4] = x[i2] - t1;
                x[i3] = -x[i2] - t1;
                x[i2] = x[i1] - t2;
                x[i1] += t2;
            }
        }
        // Bins j - 1 from 1 to n8 - 1, each handled with its mirror bin n4 - (j - 1) through i5 to
        // i8. Blocks shorter than 16 have none, as bins 0 and n8 are done above.
        for (int32_t j = 2; j <= n8; ++j) {
            const double a = (j - 1) * e;
            const float cc1 = float(std::cos(a)), ss1 = float(std::sin(a));
            const float cc3 = float(std::cos(3 * a)), ss3 = float(std::sin(3 * a));
            for (int32_t is = 0, id = 2 * n2; is < n; is = 2 * id - n2, id *= 4) {
                for (int32_t i = is; i < n; i += id) {
                    const int32_t i1 = i + j - 1, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                    const int32_t i5 = i + n4 - j + 1, i6 = i5 + n4, i7 = i6 + n4, i8 = i7 + n4;
                    float t1 = x[i3] * cc1 + x[i7] * ss1;
                    float t2 = x[i7] * cc1 - x[i3] * ss1;
                    float t3 = x[i4] * cc3 + x[i8] * ss3;
                    float t4 = x[i8] * cc3 - x[i4] * ss3;
                    const float t5 = t1 + t3, t6 = t2 + t4;
                    t3 = t1 - t3;
                    t4 = t2 - t4;
                    t2 = x[i6] + t6;
                    x[i3] = t6 - x[i6];
                    x[i8] = t2;
                    t2 = x[i2] - t3;
                    x[i7] = -x[i2] - t3;
                    x[i4] = t2;
                    t1 = x[i1] + t5;
                    x[i6] = x[i1] - t5;
                    x[i1] = t1;
                    t1 = x[i5] + t4;
                    x[i5] = x[i5] - t4;
                    x[i2] = t1;
                }
            }
        }
    }
    scale(x, n, 1.0f / float(n));
}

void splitRadixRealFFTPacked(float* x, int32_t n) { transformPacked(x, n, splitRadixRealFFT); }

// Runs the forward passes backwards, from the full length down to pairs, and reorders at the end
// instead of the start. It takes split order and adds no scaling, because the forward transform
// has already divided by n.
void splitRadixRealInverseFFT(float* x, int32_t n) {
    if (n < 2) return;
    // Twice the length, since each pass halves n2 before using it; the first pass thus works on
    // the whole array.
    int32_t n2 = 2 * n;
    for (int32_t k = n; k > 2; k >>= 1) {
        n2 >>= 1;
        const int32_t n4 = n2 >> 2, n8 = n4 >> 1;
        const double e = kTwoPi / n2;
        for (int32_t is = 0, id = 2 * n2; is < n - 1; is = 2 * id - n2, id *= 4) {
            for (int32_t i = is; i < n; i += id) {
                int32_t i1 = i, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                float t1 = x[i1] - x[i3];
                x[i1] += x[i3];
                x[i2] *= 2.0f;
                x[i3] = t1 - 2.0f * x[i4];
                x[i4] = t1 + 2.0f * x[i4];
                if (n4 == 1) continue;
                i1 += n8, i2 += n8, i3 += n8, i4 += n8;
                t1 = (x[i2] - x[i1]) / kSqrt2;
                const float t2 = (x[i4] + x[i3]) / kSqrt2;
                x[i1] += x[i2];
                x[i2] = x[i4] - x[i3];
                x[i3] = 2.0f * (-t2 - t1);
                x[i4] = 2.0f * (-t2 + t1);
            }
        }
        for (int32_t j = 2; j <= n8; ++j) {
            const double a = (j - 1) * e;
            const float cc1 = float(std::cos(a)), ss1 = float(std::sin(a));
            const float cc3 = float(std::cos(3 * a)), ss3 = float(std::sin(3 * a));
            for (int32_t is = 0, id = 2 * n2; is < n - 1; is = 2 * id - n2, id *= 4) {
                for (int32_t i = is; i < n; i += id) {
                    const int32_t i1 = i + j - 1, i2 = i1 + n4, i3 = i2 + n4, i4 = i3 + n4;
                    const int32_t i5 = i + n4 - j + 1, i6 = i5 + n4, i7 = i6 + n4, i8 = i7 + n4;
                    float t1 = x[i1] - x[i6];
                    x[i1] += x[i6];
                    float t2 = x[i5] - x[i2];
                    x[i5] += x[i2];
                    const float t3 = x[i8] + x[i3];
                    x[i6] = x[i8] - x[i3];
                    float t4 = x[i4] + x[i7];
                    x[i2] = x[i4] - x[i7];
                    const float t5 = t1 - t4;
                    t1 += t4;
                    t4 = t2 - t3;
                    t2 += t3;
                    x[i3] = t5 * cc1 + t4 * ss1;
                    x[i7] = -t4 * cc1 + t5 * ss1;
                    x[i4] = t1 * cc3 - t2 * ss3;
                    x[i8] = t2 * cc3 + t1 * ss3;
                }
            }
        }
    }
    for (int32_t is = 0, id = 4; is < n - 1; is = 2 * id - 2, id *= 4) {
        for (int32_t i0 = is; i0 < n; i0 += id) {
            const float t = x[i0];
            x[i0] = t + x[i0 + 1];
            x[i0 + 1] = t - x[i0 + 1];
        }
    }
    bitReverseReal(x, n);
}

// Complex transforms.

void bitReverseComplex(float* x, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = bitReverseIndex(i, n);
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
}

namespace {

// One radix-2 pass: butterfly(u, v, c, s) for every pair half a length apart,
// with the cosine and sine of the pair's twiddle angle.
template <class Butterfly>
void radix2Pass(float* x, int32_t n, int32_t length, Butterfly butterfly) {
    const int32_t half = length / 2;
    for (int32_t j = 0; j < half; ++j) {
        // This equals 2 pi j / length: j = 1, length = 4 and n = 8 give a quarter turn. Having j
        // in the outer loop lets all blocks share one sine and cosine.
        const double angle = double(j) * (n / length) * kTwoPi / n;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        for (int32_t start = 0; start < n; start += length)
            butterfly(x + 2 * (start + j), x + 2 * (start + j + half), c, s);
    }
}

}  // namespace

// Takes natural order and leaves the bins bit-reversed, which is why the lengths fall from n to 2.
void complexFFTDif(float* x, int32_t n) {
    for (int32_t length = n; length >= 2; length >>= 1)
        radix2Pass(x, n, length, [](float* u, float* v, float c, float s) {
            // The difference is taken before u is overwritten with the sum.
            const float dr = u[0] - v[0], di = u[1] - v[1];
            u[0] += v[0];
            u[1] += v[1];
            // (u - v) e^(-i angle)
            v[0] = dr * c + di * s;
            v[1] = di * c - dr * s;
        });
}

// Takes bit-reversed order and gives natural order, with the opposite twiddle sign. Run straight
// after complexFFTDif it needs no reordering and returns n times the input.
void complexFFTDit(float* x, int32_t n) {
    for (int32_t length = 2; length <= n; length <<= 1)
        radix2Pass(x, n, length, [](float* u, float* v, float c, float s) {
            // v e^(+i angle)
            const float wr = v[0] * c - v[1] * s, wi = v[0] * s + v[1] * c;
            v[0] = u[0] - wr;
            v[1] = u[1] - wi;
            u[0] += wr;
            u[1] += wi;
        });
}

void complexFFTForward(float* x, int32_t n) {
    complexFFTDif(x, n);
    bitReverseComplex(x, n);
    scale(x, 2 * n, 1.0f / float(n));
}

void complexFFTInverse(float* x, int32_t n) {
    bitReverseComplex(x, n);
    complexFFTDit(x, n);
}

// Real transforms through a half-length complex one.

namespace {

// From Z(k) at pair p and Z(h - k) at pair q of a half-length transform to X(k) and
// X(h - k) in their places; one pair when p == q.
void splitPair(float* x, int32_t p, int32_t q, int32_t k, int32_t h) {
    // This is 2 pi k / n for the real length n = 2h, the turn that puts the odd samples one step
    // after the even ones.
    const double angle = kTwoPi * 0.5 * k / h;
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    const float zr = x[2 * p], zi = x[2 * p + 1], wr = x[2 * q], wi = x[2 * q + 1];
    // Halves of the even and odd samples' spectra; X(k) = E + e^(-i angle) O.
    const float er = 0.5f * (zr + wr), ei = 0.5f * (zi - wi);
    // O is (Z(k) - conj Z(h - k)) / 2i; dividing by i swaps the parts and turns the sign of the
    // new imaginary one.
    const float orr = 0.5f * (zi + wi), oi = -0.5f * (zr - wr);
    const float tr = c * orr + s * oi, ti = c * oi - s * orr;
    x[2 * p] = er + tr;
    x[2 * p + 1] = ei + ti;
    // X(h - k) is conj(E - e^(-i angle) O). At k = h / 2 both bins are the same pair, which is
    // already written.
    if (q != p) {
        x[2 * q] = er - tr;
        x[2 * q + 1] = -ei + ti;
    }
}

// Z(0) holds the sum of the even samples and the sum of the odd ones. Their sum is bin 0 and their
// difference bin h, both real, so they fit in one pair.
void splitBinZero(float* x) {
    const float a = x[0], b = x[1];
    x[0] = a + b;
    x[1] = a - b;
}

}  // namespace

void splitRealSpectrum(float* x, int32_t h) {
    splitBinZero(x);
    for (int32_t k = 1; 2 * k <= h; ++k) splitPair(x, k, h - k, k, h);
}

// Undoes splitRealSpectrum exactly, without scaling; the halves on the first pair reverse its sum
// and difference.
void mergeRealSpectrum(float* x, int32_t h) {
    const float a = x[0], b = x[1];
    x[0] = 0.5f * a + 0.5f * b;
    x[1] = 0.5f * a - 0.5f * b;
    for (int32_t k = 1; 2 * k <= h; ++k) {
        const int32_t m = h - k;
        const double angle = kTwoPi * 0.5 * k / h;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        const float xr = x[2 * k], xi = x[2 * k + 1], yr = x[2 * m], yi = x[2 * m + 1];
        // E = (X(k) + conj X(m)) / 2, O = (X(k) - conj X(m)) e^(+i angle) / 2, Z = E + i O.
        const float er = 0.5f * (xr + yr), ei = 0.5f * (xi - yi);
        const float dr = 0.5f * (xr - yr), di = 0.5f * (xi + yi);
        const float orr = dr * c - di * s, oi = dr * s + di * c;
        x[2 * k] = er - oi;
        x[2 * k + 1] = ei + orr;
        if (m != k) {
            // Z(m) = conj E + i conj O.
            x[2 * m] = er + oi;
            x[2 * m + 1] = -ei + orr;
        }
    }
}

void realFFTFromHalfComplex(float* x, int32_t n) {
    if (n < 2) return;
    const int32_t h = n / 2;
    complexFFTDif(x, h);
    bitReverseComplex(x, h);
    splitRealSpectrum(x, h);
    scale(x, n, 1.0f / float(n));
}

void realInverseFFTFromHalfComplex(float* x, int32_t n) {
    if (n < 2) return;
    const int32_t h = n / 2;
    mergeRealSpectrum(x, h);
    bitReverseComplex(x, h);
    complexFFTDit(x, h);
    // The unscaled half-length transform returns h times the samples, and the forward one divided
    // by n = 2h, so half is left: for n = 8, 4 / 8, made whole by 2.
    scale(x, n, 2.0f);
}

// Decimation in frequency with the split done in the transform's own order.

void realFFTDif(float* x, int32_t n) {
    if (n < 2) return;
    const int32_t h = n / 2;
    complexFFTDif(x, h);
    splitBinZero(x);
    for (int32_t p = 1; p < h; ++p) {
        // Pair p holds bin k in bit-reversed order, so the partner's place must be looked up too.
        // For n = 16, p = 2 is bin 2 and its partner, bin 6, lies at p = 3; p = 3 is then skipped,
        // while bin 4 at p = 1 is its own partner.
        const int32_t k = bitReverseIndexRelative(p, n);
        if (h - k < k) continue;  // done with its partner
        splitPair(x, p, bitReverseIndexRelative(h - k, n), k, h);
    }
    scale(x, n, 1.0f / float(n));
}

void realFFTDifPacked(float* x, int32_t n) {
    if (n < 2) return;
    float* scratch = new (std::nothrow) float[size_t(n)];
    // Checked before the transform, so a failed allocation leaves the samples untouched rather
    // than bins in bit-reversed order.
    if (!scratch) return;
    realFFTDif(x, n);
    const int32_t h = n / 2;
    // The first pair is already in place and is not copied, which is why pair p is found at
    // scratch[2p - 2].
    std::memcpy(scratch, x + 2, sizeof(float) * size_t(n - 2));
    for (int32_t k = 1; k < h; ++k) {
        const int32_t p = bitReverseIndexRelative(k, n);
        x[2 * k] = scratch[2 * p - 2];
        x[2 * k + 1] = scratch[2 * p - 1];
    }
    delete[] scratch;
}

}  // namespace libFX
