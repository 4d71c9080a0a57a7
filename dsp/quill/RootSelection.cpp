/*
 * Picks entries out of arrays of complex roots and puts such arrays in order. Both half-plane
 * selectors run the same stable filter with a different test, while sorting goes through a
 * temporary copy.
 */
#include "dsp/quill/RootSelection.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quill {

namespace {

// A kept entry is written at m, which never passes i, so running in place only overwrites entries
// already read. A NaN part fails either caller's test and drops the entry.
template <typename Keep>
int selectInOrder(const Complex* in, Complex* out, int n, Keep keep) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (keep(in[i])) out[m++] = in[i];
    }
    return m;
}

}  // namespace

int selectLeftHalfPlane(const Complex* in, Complex* out, int n) {
    return selectInOrder(in, out, n, [](const Complex& z) { return z.re <= 0.0; });
}

int selectUpperHalfPlane(const Complex* in, Complex* out, int n) {
    return selectInOrder(in, out, n, [](const Complex& z) { return z.im >= 0.0; });
}

void cleanImaginaryParts(Complex* values, int n, double eps) {
    for (int i = 0; i < n; ++i)
        if (std::fabs(values[i].im) < eps) values[i].im = 0.0;
}

void sortRoots(Complex* values, int n) {
    // A negative count fails with the container's length error.
    std::vector<Complex> work(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n)));
    std::copy(values, values + n, work.begin());
    std::sort(work.begin(), work.end(),
              [](const Complex& a, const Complex& b) { return a.re < b.re || (a.re == b.re && a.im < b.im); });
    std::copy(work.begin(), work.end(), values);
}

}  // namespace quill
