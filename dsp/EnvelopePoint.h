// One point of a breakpoint envelope: the segment that ends at it lasts timeMs,
// reaches value and bends by curve. A 32-byte record; host chunks store it from
// timeMs on, so the pad bytes are part of it (zero in new points, copied with it).
#pragma once
#include <cstddef>
#include <cstdint>

struct EnvelopePoint {
    int32_t index = 0;  // position in the list, renumbered by the envelope
    int32_t pad0 = 0;
    double timeMs = 0.0;
    float value = 0.0f;
    float curve = 0.0f;  // 0 = straight line
    int32_t flags = 0;   // stored and copied only; the editor view reads bits 0 and 1
    int32_t pad1 = 0;

    EnvelopePoint() = default;
    EnvelopePoint(double time, float level, float bend, int32_t pointFlags = 0)
        : timeMs(time), value(level), curve(bend), flags(pointFlags) {}
};

static_assert(sizeof(EnvelopePoint) == 32, "EnvelopePoint is a 32-byte record");
static_assert(offsetof(EnvelopePoint, index) == 0);
static_assert(offsetof(EnvelopePoint, timeMs) == 8);
static_assert(offsetof(EnvelopePoint, value) == 16);
static_assert(offsetof(EnvelopePoint, curve) == 20);
static_assert(offsetof(EnvelopePoint, flags) == 24);
