// Double-precision complex value of the filter-design code, with the few
// functions the designers need. Parts are evaluated in the textbook order
// written below; nothing here is fused or reordered.
#pragma once

#include <cmath>

namespace quill {

struct Complex {
    double re;
    double im;

    Complex() : re(0.0), im(0.0) {}
    Complex(double r) : re(r), im(0.0) {}
    Complex(double r, double i) : re(r), im(i) {}
};

inline Complex operator+(const Complex& a, const Complex& b) { return Complex(a.re + b.re, a.im + b.im); }
inline Complex operator-(const Complex& a, const Complex& b) { return Complex(a.re - b.re, a.im - b.im); }
inline Complex operator-(const Complex& a) { return Complex(-a.re, -a.im); }

inline Complex operator*(const Complex& a, const Complex& b) {
    return Complex(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
}
inline Complex operator*(const Complex& a, double x) { return Complex(a.re * x, a.im * x); }
inline Complex operator*(double x, const Complex& a) { return Complex(a.re * x, a.im * x); }

inline Complex operator/(const Complex& a, double x) { return Complex(a.re / x, a.im / x); }

// z / w = z * conj(w) / |w|^2 with the reciprocal of |w|^2 formed once.
inline Complex operator/(const Complex& z, const Complex& w) {
    const double k = 1.0 / (w.re * w.re + w.im * w.im);
    return Complex((z.re * w.re + z.im * w.im) * k, (z.im * w.re - z.re * w.im) * k);
}
// c / w for a real c, as (c / |w|^2) * conj(w).
inline Complex operator/(double c, const Complex& w) {
    const double s = c / (w.re * w.re + w.im * w.im);
    return Complex(s * w.re, -(s * w.im));
}

inline double abs(const Complex& z) { return std::hypot(z.re, z.im); }

// atan2 of the parts, but exactly 0 at the origin whatever the signs of zero.
inline double arg(const Complex& z) {
    if (z.re == 0.0 && z.im == 0.0) return 0.0;
    return std::atan2(z.im, z.re);
}

inline Complex conj(const Complex& z) { return Complex(z.re, -z.im); }

inline bool isInfinite(const Complex& z) { return std::isinf(z.re) || std::isinf(z.im); }

inline Complex exp(const Complex& z) {
    const double e = std::exp(z.re);
    return Complex(e * std::cos(z.im), e * std::sin(z.im));
}

// (e^(jz) + e^(-jz)) / 2, built from two exponentials.
inline Complex cos(const Complex& z) {
    const Complex jz = Complex(0.0, 1.0) * z;
    const Complex mjz = Complex(0.0, -1.0) * z;
    return (exp(jz) + exp(mjz)) * 0.5;
}

// Principal root; the cut runs along the negative real axis and the sign of a
// zero imaginary part picks its side.
inline Complex sqrt(const Complex& z) {
    const double m = std::sqrt(abs(z));
    const double phi = 0.5 * arg(z);
    return Complex(m * std::cos(phi), m * std::sin(phi));
}

}  // namespace quill
