// Rows of a premultiplied BGRA picture blended onto premultiplied BGRA pixels a
// few pixels at a time, to the byte what AGG's per-pixel blenders make of them.
#pragma once

#include <agg_pixfmt_rgba.h>

#include <cstdint>
#include <type_traits>

namespace velum_canvas {

// AGG's rounded product of two bytes: t = a * b + 128, then ((t >> 8) + t) >> 8.
inline unsigned multiplyBytes(unsigned a, unsigned b) {
    const unsigned t = a * b + 128u;
    return ((t >> 8) + t) >> 8;
}

// How many pixels a step takes: the most this processor can, four, or one. All give the same bytes.
enum class BlendStep { kWidest, kFour, kOne };

// Source-over (AGG's premultiplied blender): each channel scaled by cover, then
// d + s - d * sa; a source pixel of alpha 0 leaves its destination as it is.
void blendRowOver(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover, BlendStep step = BlendStep::kWidest);
// Plus (AGG's comp_op_rgba_plus): a = min(da + sa, 255), each colour min(d + s, a),
// the source scaled by cover; a source pixel of alpha 0 leaves its destination.
void blendRowPlus(uint8_t* dst, const uint8_t* src, unsigned len, unsigned cover, BlendStep step = BlendStep::kWidest);

constexpr unsigned kCompOpPlus = 12;

// A row copied pixel by pixel one way or the other overlaps its source only within one buffer.
inline bool rowsOverlap(const uint8_t* a, const uint8_t* b, unsigned len) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + len * 4u && y < x + len * 4u;
}

// A pixel format of this byte order whose image blends from its own kind take whole rows.
template <class Base>
class RowBlendPixfmt : public Base {
public:
    using Base::Base;

    template <class Src>
    void blend_from(const Src& from, int xdst, int ydst, int xsrc, int ysrc, unsigned len, agg::int8u cover) {
        if constexpr (std::is_base_of_v<agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>,
                                                                     agg::rendering_buffer>,
                                        Src>) {
            const auto* src = reinterpret_cast<const uint8_t*>(from.pix_value_ptr(xsrc, ysrc));
            auto* dst = reinterpret_cast<uint8_t*>(this->pix_value_ptr(xdst, ydst, len));
            if (src && dst && !rowsOverlap(dst, src, len)) {
                if constexpr (requires { this->comp_op(); }) {
                    if (this->comp_op() == kCompOpPlus) return blendRowPlus(dst, src, len, cover);
                } else {
                    return blendRowOver(dst, src, len, cover);
                }
            }
        }
        Base::blend_from(from, xdst, ydst, xsrc, ysrc, len, cover);
    }
};

}  // namespace velum_canvas
