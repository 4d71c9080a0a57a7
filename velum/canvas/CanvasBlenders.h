// Blenders and compositing tables of the canvas.
//
// Blend modes number the compositing operators in the canvas's own order:
//
//   0 clear      7 src_out    14 multiply   21 hard_light
//   1 src        8 dst_out    15 screen     22 soft_light
//   2 dst        9 src_atop   16 overlay    23 difference
//   3 src_over  10 dst_atop   17 darken     24 exclusion
//   4 dst_over  11 xor        18 lighten    25 contrast   (plain blending)
//   5 src_in    12 plus       19 color_dodge 26 invert    (plain blending)
//   6 dst_in    13 minus      20 color_burn 27 invert_rgb (plain blending)
//   28 plain alpha blending
//
// Each is the AGG operator of that name, not the one AGG happens to number the
// same. AGG's table has no contrast, invert or invert_rgb; the canvas treats
// those three as mode 28 (plain blending for shapes, paths and images, source-over
// in the image blend converter).
#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_pixfmt_rgba.h>

namespace velum_canvas {

using Color = agg::rgba8;
using value_type = agg::int8u;

constexpr int kPlainBlendMode = 28;
constexpr int kCompOpCount = 28;

// The mode the renderers act on: 25-27 and anything outside 0..28 become 28.
inline int effectiveBlendMode(int mode) {
    if (mode < 0 || mode > kPlainBlendMode || (mode >= 25 && mode <= 27)) return kPlainBlendMode;
    return mode;
}

using CompOpFunc = void (*)(value_type* p, value_type r, value_type g, value_type b, value_type a,
                            agg::cover_type cover);

// The 28 operators in the canvas's order, for one byte order.
template <class Order>
struct CompOpTable {
    static const CompOpFunc funcs[kCompOpCount];
};

template <class Order>
const CompOpFunc CompOpTable<Order>::funcs[kCompOpCount] = {
    agg::comp_op_rgba_clear<Color, Order>::blend_pix,
    agg::comp_op_rgba_src<Color, Order>::blend_pix,
    agg::comp_op_rgba_dst<Color, Order>::blend_pix,
    agg::comp_op_rgba_src_over<Color, Order>::blend_pix,
    agg::comp_op_rgba_dst_over<Color, Order>::blend_pix,
    agg::comp_op_rgba_src_in<Color, Order>::blend_pix,
    agg::comp_op_rgba_dst_in<Color, Order>::blend_pix,
    agg::comp_op_rgba_src_out<Color, Order>::blend_pix,
    agg::comp_op_rgba_dst_out<Color, Order>::blend_pix,
    agg::comp_op_rgba_src_atop<Color, Order>::blend_pix,
    agg::comp_op_rgba_dst_atop<Color, Order>::blend_pix,
    agg::comp_op_rgba_xor<Color, Order>::blend_pix,
    agg::comp_op_rgba_plus<Color, Order>::blend_pix,
    agg::comp_op_rgba_minus<Color, Order>::blend_pix,
    agg::comp_op_rgba_multiply<Color, Order>::blend_pix,
    agg::comp_op_rgba_screen<Color, Order>::blend_pix,
    agg::comp_op_rgba_overlay<Color, Order>::blend_pix,
    agg::comp_op_rgba_darken<Color, Order>::blend_pix,
    agg::comp_op_rgba_lighten<Color, Order>::blend_pix,
    agg::comp_op_rgba_color_dodge<Color, Order>::blend_pix,
    agg::comp_op_rgba_color_burn<Color, Order>::blend_pix,
    agg::comp_op_rgba_hard_light<Color, Order>::blend_pix,
    agg::comp_op_rgba_soft_light<Color, Order>::blend_pix,
    agg::comp_op_rgba_difference<Color, Order>::blend_pix,
    agg::comp_op_rgba_exclusion<Color, Order>::blend_pix,
    agg::comp_op_rgba_src_over<Color, Order>::blend_pix,  // 25 contrast: plain
    agg::comp_op_rgba_src_over<Color, Order>::blend_pix,  // 26 invert: plain
    agg::comp_op_rgba_src_over<Color, Order>::blend_pix,  // 27 invert_rgb: plain
};

// Operator index for a table lookup; out-of-range values fall back to src_over.
inline unsigned compOpIndex(unsigned op) { return op < unsigned(kCompOpCount) ? op : 3u; }

// Non-premultiplied blending: every channel moves toward the source by alpha/256,
// alpha becomes a + d - (a*d + 255)/256.
template <class Order>
struct PlainBlender : agg::conv_rgba_plain<Color, Order> {
    using color_type = Color;
    using order_type = Order;
    using value_type = velum_canvas::value_type;

    static AGG_INLINE void blend_pix(value_type* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha,
                                     agg::cover_type cover) {
        blend_pix(p, cr, cg, cb, (alpha * (unsigned(cover) + 1)) >> 8);
    }
    static AGG_INLINE void blend_pix(value_type* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha) {
        const int a = int(alpha);
        const int r = p[Order::R], g = p[Order::G], b = p[Order::B], d = p[Order::A];
        p[Order::R] = value_type(((int(cr) - r) * a + (r << 8)) >> 8);
        p[Order::G] = value_type(((int(cg) - g) * a + (g << 8)) >> 8);
        p[Order::B] = value_type(((int(cb) - b) * a + (b << 8)) >> 8);
        p[Order::A] = value_type(a + d - ((a * d + 255) >> 8));
    }
};

// Compositing of a plain colour: premultiplied as (c*a + 255) >> 8, then the operator.
template <class Order>
struct CompOpAdaptor {
    using color_type = Color;
    using order_type = Order;
    using value_type = velum_canvas::value_type;

    static AGG_INLINE void blend_pix(unsigned op, value_type* p, unsigned r, unsigned g, unsigned b, unsigned a,
                                     agg::cover_type cover) {
        CompOpTable<Order>::funcs[compOpIndex(op)](p, value_type((r * a + 255) >> 8), value_type((g * a + 255) >> 8),
                                                   value_type((b * a + 255) >> 8), value_type(a), cover);
    }
};

// Compositing of an already premultiplied colour.
template <class Order>
struct CompOpAdaptorPre {
    using color_type = Color;
    using order_type = Order;
    using value_type = velum_canvas::value_type;

    static AGG_INLINE void blend_pix(unsigned op, value_type* p, unsigned r, unsigned g, unsigned b, unsigned a,
                                     agg::cover_type cover) {
        CompOpTable<Order>::funcs[compOpIndex(op)](p, value_type(r), value_type(g), value_type(b), value_type(a),
                                                   cover);
    }
};

}  // namespace velum_canvas
