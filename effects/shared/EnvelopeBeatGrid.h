// What the modules' envelope curve editors (Velum_NPointEnvelopeDisplay with the
// time scaling on: display units are milliseconds x time range / 128) share:
// - the beat grid: a line every 1/32 note (58.59375 units), thinned by doubling
//   until lines lie 15 pixels apart, every fourth line wider, odd lines faded, and
//   labels counting bars and fractions of a bar for an envelope of `gridBeats` beats;
// - the fixed zoom: the span is 1000 whatever is asked, so the scale does not follow
//   the envelope's length;
// - the snap of dragged point times to 1/16 notes (117.1875 units), never to 0.
// The step search and the line loop end at any scale: 0, negative, NaN or huge.
#pragma once
#include <cstddef>
#include <cstdint>

#include "velum/EnvelopeTimeGrid.h"
#include "velum/Velum_NPointEnvelopeDisplay.h"

namespace EnvelopeBeatGrid {

constexpr double kSixteenth = 117.1875;  // display units of a 1/16 note
constexpr float kFixedZoom = 1000.0f;

// Label of grid line `line` (1, 2, ...): "%i" of whole bars, else "y/z" of the bar
// reduced by halving both while y is even; gridBeats that is not above 0 reads as 4.
void formatLabel(int32_t line, float gridBeats, char* text, size_t size);

// The grid's lines for the curve area `area` at x = area.left + floor(pixel - scroll
// pixel), at most `capacity`. The loop stops after the first line whose offset
// exceeds `stopWidth` or whose pixel reaches the area's width (where the mapping
// holds every later time), and at a pixel that is not finite.
int32_t lines(const Velum::PixelMap& timeToPixel, double scrollPixel, const Velum::CRect& area, double stopWidth,
              float gridBeats, Velum::EnvelopeGridLine* out, int32_t capacity);
// The same over a view's own mapping and scroll.
int32_t lines(Velum::Velum_NPointEnvelopeDisplay& view, const Velum::CRect& area, double stopWidth, float gridBeats,
              Velum::EnvelopeGridLine* out, int32_t capacity);

// A dragged point's time offset `time` (model units) after the snap: t = time x
// range / 128 + segmentStart; the nearest multiple d of kSixteenth (a fraction of
// exactly 0.5 rounds down) replaces t when it is not 0 and lies closer than
// `snapDistance`; scaled back by 128 / range. Unchanged for a range that is not
// above 0 or not finite.
float snapTime(float time, double range, double segmentStart, double snapDistance);
// The same with the view's time range and the distance of 5 pixels.
float snapTime(Velum::Velum_NPointEnvelopeDisplay& view, Velum::CEnvelopePoint* point, float time);

// The base span set to kFixedZoom (scaled by the view's time range / 128) and the
// point positions recomputed from index 1.
void applyFixedZoom(Velum::Velum_NPointEnvelopeDisplay& view);

}  // namespace EnvelopeBeatGrid
