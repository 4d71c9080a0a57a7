// Axes, hit areas and the drawn parts common to the equaliser displays: a logarithmic
// frequency axis from 16 Hz to 22050 Hz in 2 % steps, +-20 dB over the half heights,
// handles of 10 x 10 with a Q ring, and the cached grid.
#pragma once
#include <atomic>
#include <cstdint>

#include "halyard/ParameterProperty.h"
#include "velum/VelumTypes.h"

namespace Velum {

using Halyard::ParameterProperty;

class CBitmap;
class CDrawContext;
class Velum_EQPlot;

struct EQDisplayBand {
    ParameterProperty* frequency = nullptr;  // Hz
    ParameterProperty* gain = nullptr;       // dB
    ParameterProperty* q = nullptr;          // 0..1
    ParameterProperty* type = nullptr;       // optional, Velum_EQPlot types
    ParameterProperty* enable = nullptr;     // optional, on from 0.5
    // Modulation amounts (-1..1) of the three parameters; never null for a band in use.
    float* frequencyModulation = nullptr;
    float* gainModulation = nullptr;
    float* qModulation = nullptr;
};

// A band's values as its parameters last gave them, stored on any thread and handed
// to the two curves on the GUI thread.
struct EQBandValues {
    std::atomic<float> frequency{0.0f};
    std::atomic<float> gain{0.0f};
    std::atomic<float> q{0.0f};
    std::atomic<float> modulatedFrequency{0.0f};
    std::atomic<float> modulatedGain{0.0f};
    std::atomic<float> modulatedQ{0.0f};
    std::atomic<int32_t> type{0};
    std::atomic<bool> enabled{true};

    void copyFrom(const EQBandValues& other);
    // Stores the plain (and modulated) value when p is one of the band's parameters.
    bool take(const EQDisplayBand& band, ParameterProperty* p);
    // The values that differ onto the curves of band i, Q as 4 q + 0.1.
    void applyTo(int32_t i, Velum_EQPlot& plain, Velum_EQPlot& modulated) const;
};

// A modulation amount the audio thread writes; 0 without one.
float eqModulationAmount(const float* amount);

constexpr float kEQAxisStep = 0.01980261f;   // ln 1.02
constexpr float kEQAxisBottom = 23.734428f;  // ln 1.6 / ln 1.02: 16 Hz
constexpr float kEQAxisTop = 388.76105f;     // ln 2205 / ln 1.02: 22050 Hz
constexpr float kEQLowestHz = 16.0f;
constexpr float kEQHighestHz = 22050.0f;

// Steps of 2 % from 10 Hz; frequencies above 22050 Hz sit at 22050 Hz.
float eqAxisPosition(float hz);
// Centre of a handle for a frequency and gain in the plot rectangle.
CPoint eqHandleCentre(const CRect& plot, float hz, float dB);
// The frequency of a handle u pixels right of the plot's left edge.
float eqDragFrequency(double u, double width);
// The gain of a handle drag: y is the pointer's height in the plot less the grab offset,
// pressY the height of the press; within 2 pixels of the centre line 0 dB.
float eqDragGain(double y, double pressY, double halfHeight);
// The disc within 0.6 of the handle's width from its centre, and the ring within half
// the width of the handle grown by 9.
bool eqHandleHit(const CRect& handle, const CPoint& where);
bool eqRingHit(const CRect& handle, const CPoint& where);
// A band's normalised Q after a wheel turn over its ring: 0.05 a step, 0.005 with Shift.
float eqWheelQ(float normalized, float distance, const CMouseButtons& buttons);

// Border, frequency lines 16 .. 16000 Hz and level lines 0 .. +-15 dB with their labels,
// into a bitmap of the plot's whole pixels.
void drawEQGrid(CBitmap& bitmap, double width, double height);
// Q track and value arc, the disc and the band number below it.
void drawEQHandle(CDrawContext* context, const CRect& handle, float q, bool ringHot, bool discHot, int32_t number);
// Guide lines from the hovered handle to the plot's left and bottom edges and the values of
// frequency, gain and Q (any may be null) beside it.
void drawEQHandleInfo(CDrawContext* context, const CRect& handle, const CRect& plot,
                      ParameterProperty* const parameters[3]);

}  // namespace Velum
