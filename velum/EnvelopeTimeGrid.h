// Pieces of the envelope views' time grid: the line record the grids produce, the
// beat grid's step search (a 1/32 note doubled until lines lie far enough apart).
// The step search ends at any mapping, also one that answers 0, negative, NaN or
// huge pixels.
#pragma once
#include <cstdint>

namespace Velum {

// One vertical line of the time grid: x in view coordinates, its width, alpha factor and label.
struct EnvelopeGridLine {
    double x = 0.0;
    double width = 0.5;
    float alpha = 1.0f;
    char label[48] = {};
};

// Borrowed time-to-pixel mapping (a lambda or any callable living as long as the call).
class PixelMap {
public:
    template <class F>
    PixelMap(const F& f)  // NOLINT: implicit on purpose
        : object_(&f), call_([](const void* o, double t) { return double((*static_cast<const F*>(o))(t)); }) {}
    double operator()(double t) const { return call_(object_, t); }

private:
    const void* object_;
    double (*call_)(const void*, double);
};

// Integer part of a pixel value, 0 for NaN, held within +-2^40.
double wholePixels(double v);

// A 1/32 note in display units (time scaled by time range / 128).
constexpr double kBeatGridUnit = 58.59375;

// Step of the beat grid: every `factor` 1/32 notes, `spacing` pixels apart, faded
// against `reference` (60 for single 1/32 notes, else 15).
struct BeatGridStep {
    double factor = 1.0;
    double spacing = 0.0;
    double reference = 60.0;
    // min(1, (spacing - reference) / reference): the alpha of odd lines.
    float fade() const;
};

// A 1/32 note more than 59 pixels wide gives factor 1; otherwise the factor doubles
// until the spacing reaches 15 pixels. False (no grid) when no factor up to 2^24 does.
bool findBeatGridStep(const PixelMap& timeToPixel, BeatGridStep& step);

}  // namespace Velum
