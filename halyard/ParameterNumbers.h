// Number helpers shared by the parameter object and its display text.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace Halyard {

// Truncates toward zero into int32, saturating; NaN gives 0.
inline int32_t truncateToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// The whole number a value stands for: v + 0.02 (v - 0.02 when negative),
// truncated toward zero.
inline int32_t roundedIntOf(float v) { return truncateToInt32(v < 0.0f ? v - 0.02f : v + 0.02f); }

}  // namespace Halyard
