/*
 * Turns the settings of a set of equaliser bands into one response curve and draws it. Band
 * setters only mark their band dirty; the next draw recomputes the dB columns of dirty bands and
 * of those last computed for another width, then sums the enabled bands into screen points.
 * Enabling a band or changing the dB range redoes the points alone, since the stored responses
 * still hold. The coefficients are a single scratch set shared by the bands, so they are computed
 * right before a response is evaluated.
 */
#include "effects/shared/Velum_EQPlot.h"

#include <algorithm>
#include <cmath>

#include "velum/CDrawContext.h"

namespace Velum {

namespace {
// About ln 1.02, matching the base 1.02 in getFrequencyAt: axis lengths count steps of 2 % in
// frequency.
constexpr float kAxisStep = 0.01980261f;
constexpr double kHalfLn2 = 0.34657359027997264;
constexpr float kDbPerNeper = 8.685889638065037f;

CanvasColor withAlpha(const CColor& c, int alpha) { return packCanvasColor(c.red, c.green, c.blue, alpha); }
}  // namespace

Velum_EQPlot::Velum_EQPlot() : axisLength_(std::log(1800.0f) / kAxisStep) {
    std::fill(enabled_, enabled_ + kMaxBands, true);
}

float Velum_EQPlot::getFrequencyAt(float x, float width) {
    const float m = minFrequency_;
    // Equal distances are equal frequency ratios, from the minimum at x = 0 to the maximum at x =
    // width. With 22 and 18000 Hz the middle lies at their geometric mean, about 629 Hz.
    return m * std::pow(1.02f, x * (axisLength_ - std::log(0.1f * m) / kAxisStep) / width);
}

void Velum_EQPlot::setBandCount(int32_t n) {
    if (n == bandCount_ || n < 0) return;
    // Bands that remain keep their settings. A new one needs no dirty mark, because its computed
    // width of -1 matches no real width; its zero bandwidth makes it flat.
    bandCount_ = n;
    bands_.resize(size_t(n));
    types_.resize(size_t(n), kPeak);
}

void Velum_EQPlot::setBandType(int32_t band, int32_t type) {
    types_[size_t(band)] = type;
    bands_[size_t(band)].dirty = true;
}

void Velum_EQPlot::setBandFrequency(int32_t band, float hz) {
    bands_[size_t(band)].frequency = hz;
    bands_[size_t(band)].dirty = true;
}

void Velum_EQPlot::setBandGain(int32_t band, float dB) {
    bands_[size_t(band)].gain = dB;
    bands_[size_t(band)].dirty = true;
}

void Velum_EQPlot::setBandQ(int32_t band, float q) {
    bands_[size_t(band)].q = q;
    bands_[size_t(band)].dirty = true;
}

void Velum_EQPlot::setBandEnabled(int32_t band, bool on) {
    enabled_[band] = on;
    changed_ = true;
    pointsDirty_ = true;
}

void Velum_EQPlot::setDBRange(float dB) {
    dbRange_ = dB;
    changed_ = true;
    pointsDirty_ = true;
}

void Velum_EQPlot::setMaxFrequency(float hz) {
    maxFrequency_ = hz;
    axisLength_ = std::log(0.1f * hz) / kAxisStep;
}

void Velum_EQPlot::setClosedCurve(bool closed) {
    closed_ = closed;
    changed_ = true;
    pointsDirty_ = true;
}

void Velum_EQPlot::computeCoefficients(int32_t band) {
    const EQPlotBand& b = bands_[size_t(band)];
    // The floor keeps w0 above 0 for a band whose frequency is still 0; the peak case divides by
    // sin(w0).
    const double f = std::max(10.0, double(b.frequency));
    const double w0 = 2.0 * M_PI * f / kRate;
    const double s = std::sin(w0), c = std::cos(w0);
    const double q = b.q;
    // Half the gain in dB, as an amplitude: a peak reaches A / (1 / A) = A squared at its centre,
    // so 12 dB gives A of about 2 and a factor of about 4.
    const double A = std::pow(10.0, double(b.gain) / 40.0);
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (types_[size_t(band)]) {
    case kPeak: {
        const double alpha = s * std::sinh(kHalfLn2 * q * w0 / s);
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
        break;
    }
    case kLowShelf: {
        const double beta = s * std::sqrt(A) / q;
        b0 = A * ((A + 1) - (A - 1) * c + beta), b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta);
        a0 = (A + 1) + (A - 1) * c + beta, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - beta;
        break;
    }
    case kHighShelf: {
        const double beta = s * std::sqrt(A) / q;
        b0 = A * ((A + 1) + (A - 1) * c + beta), b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta);
        a0 = (A + 1) - (A - 1) * c + beta, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    case kLowPass: {
        const double alpha = s / (2 * q);
        b0 = b2 = (1 - c) / 2, b1 = 1 - c;
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    }
    case kHighPass: {
        const double alpha = s / (2 * q);
        b0 = b2 = (1 + c) / 2, b1 = -(1 + c);
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    }
    default: break;  // flat
    }
    // Dividing by a0 makes it 1, which the response formula takes for granted.
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = a1 / a0, a2_ = a2 / a0;
}

void Velum_EQPlot::computeBandResponse(int32_t band, float width, int32_t step) {
    if (band < 0 || band >= bandCount_ || step < 1) return;
    computeCoefficients(band);
    EQPlotBand& b = bands_[size_t(band)];
    // One entry more than the columns when the width is a multiple of the step: width 100 at step
    // 1 gives 101 entries, and the last stays 0.
    b.response.assign(size_t(std::max(0.0f, std::floor(width / float(step) + 1.0f))), 0.0f);
    for (int32_t k = 0; float(k) * float(step) < width; ++k) {
        const float x = float(k * step);
        const double f = getFrequencyAt(x, width);
        const double sn = std::sin(M_PI * f / kRate);
        // Squared magnitude written in phi = 4 sin²(w / 2) rather than cos(w), which loses
        // precision at low frequencies where the cosine is close to 1.
        const double phi = 4.0 * sn * sn;
        const double n = (b0_ + b1_ + b2_) * (b0_ + b1_ + b2_) + (b2_ * (phi - 4.0) * b0_ - b1_ * (b0_ + b2_)) * phi;
        const double d = (1.0 + a1_ + a2_) * (1.0 + a1_ + a2_) + phi * ((phi - 4.0) * a2_ - a1_ * (a2_ + 1.0));
        // The factor is 10 and not 20 because n and d are already squared magnitudes.
        float r = static_cast<float>(10.0 * (std::log10(n) - std::log10(d)));
        if (r > -0.01f && r < 0.01f) r = 0.0f;
        b.response[size_t(k)] = r;
    }
    b.dirty = false;
    b.computedWidth = width;
}

void Velum_EQPlot::draw(CDrawContext* context, const CRect& rect) {
    CAggCanvas* canvas = context ? context->getCanvas() : nullptr;
    if (!canvas) return;
    const double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const double w = right - left, h = bottom - top;
    // Written as a negation so that a NaN width is turned away too.
    if (!(w > 0.0)) return;
    // One point per column and the end point: a width equal to the list's length needs one more.
    if (points_.size() < size_t(w) + 1) {
        points_.resize(size_t(w) + 1);
        pointsDirty_ = true;
    }
    for (int32_t i = 0; i < bandCount_; ++i) {
        EQPlotBand& b = bands_[size_t(i)];
        // The stored width was a float as well, so this comparison is exact for an unchanged
        // rectangle.
        if (b.dirty || b.computedWidth != float(w)) {
            computeBandResponse(i, float(w), 1);
            pointsDirty_ = true;
        }
    }
    const int32_t n = static_cast<int32_t>(w);
    if (pointsDirty_) {
        for (int32_t j = 0; j < n; ++j) {
            float g = 1.0f;
            // Multiplying amplitude factors adds the dB values: +6 and -6 dB give a product of 1,
            // hence 0 dB.
            for (int32_t i = 0; i < bandCount_; ++i)
                if (enabled_[i]) g *= std::pow(10.0f, 0.05f * bands_[size_t(i)].response[size_t(j)]);
            const float dB = std::log(g) * kDbPerNeper;
            // 0 dB falls on the middle line. With a range of 20 and a height of 200, +6 dB lies
            // 200 x 14 / 40 = 70 below the top.
            points_[size_t(j)] = CPoint(left + j, top + h * (dbRange_ - dB) / (2.0 * dbRange_));
        }
        pointsDirty_ = false;
    }
    points_[size_t(n)] = CPoint(right + 10.0, top + h / 2.0);
    points_[0] = CPoint(left - 10.0, top + h / 2.0);

    const double ox = context->offset.x, oy = context->offset.y;
    canvas->resetPath();
    canvas->moveTo(points_[0].x + ox, points_[0].y + oy);
    for (int32_t j = 0; j <= n; ++j) canvas->lineTo(points_[size_t(j)].x + ox, points_[size_t(j)].y + oy);
    if (closed_) canvas->closePolygon();
    if (fill_) {
        const CColor& c = context->getFillColor();
        canvas->setFillLinearGradient3(0, top + oy, 0, bottom + oy, withAlpha(c, 120), withAlpha(c, 12),
                                       withAlpha(c, 120));
    }
    canvas->renderPath(kCanvasFillAndStroke);
    canvas->resetPath();
}

}  // namespace Velum
