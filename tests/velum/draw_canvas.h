// A drawing context of its own (1000 x 1000, transparent) that a view draws
// into, with its pixels read back.
#pragma once
#include "velum/CDrawContext.h"

namespace velum_test {

struct DrawCanvas {
    DrawCanvas() { context->clear(); }
    ~DrawCanvas() { context->forget(); }
    DrawCanvas(const DrawCanvas&) = delete;
    DrawCanvas& operator=(const DrawCanvas&) = delete;

    Velum::CColor at(double x, double y) const { return context->getPixel(x, y); }
    // Text is drawn per colour channel and can leave the alpha at 0.
    bool inked(double x, double y) const {
        const Velum::CColor c = at(x, y);
        return c.alpha != 0 || c.red != 0 || c.green != 0 || c.blue != 0;
    }
    bool anyInk(const Velum::CRect& r) const {
        for (double y = r.top; y < r.bottom; ++y)
            for (double x = r.left; x < r.right; ++x)
                if (inked(x, y)) return true;
        return false;
    }

    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
};

}  // namespace velum_test
