// The morph pad's redraw with the morph LFO on (the 4096-point path walk in its
// head colours) against stroking the same 4096 points as one single-colour
// polyline on the same 85 x 85 pad.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CMorphController.h"
#include "ratio.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace {

using Prismatic::kMorphPathPoints;

// The scene both benchmarks use: an effect holding a closed test path, the pad that draws it, a
// bitmap to draw into, and the same path as ready-made view points for the plain polyline.
struct Pad {
    Prismatic::CFXPrismatic1 fx;
    Velum::CBitmap* target = new Velum::CBitmap();
    Prismatic::CMorphController* pad;
    std::vector<Velum::CPoint> points;

    Pad() {
        target->setSize(85, 85);
        Prismatic::MorphPoint path[kMorphPathPoints];
        for (int k = 0; k < kMorphPathPoints; ++k) {
            const double a = 2.0 * 3.14159265358979 * k / kMorphPathPoints;
            // A closed curve with one cosine cycle across and three sine cycles down, kept between
            // 0.1 and 0.9 on both axes. Point 0 is (0.9, 0.5), and point 1024, a quarter of the
            // way round, is (0.5, 0.1).
            path[k] = {float(0.5 + 0.4 * std::cos(a)), float(0.5 + 0.4 * std::sin(3.0 * a))};
        }
        fx.setMorphPath(path);
        fx.getParameter(Prismatic::kMorphEnable)->setValue(1.0f);
        pad = new Prismatic::CMorphController(Velum::CRect(0, 0, 85, 85), &fx, nullptr);
        for (int k = 0; k < kMorphPathPoints; ++k) {
            const Velum::CPoint p = pad->mapPoint(path[k].x, path[k].y);
            // Snaps each point to the centre of its pixel: 42.3 becomes 42.5.
            points.emplace_back(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
        }
    }
    // The body runs before the members are destroyed, so the pad is released while the effect it
    // points to is still alive. The timer clients are cleared last, after the pad and bitmap are
    // let go.
    ~Pad() {
        pad->forget();
        target->forget();
        Velum::clearTimerClients(true);
    }
};

void BM_PadPathRedraw(benchmark::State& s) {
    Pad p;
    for (auto _ : s) {
        p.target->getDrawContext()->clear();
        p.pad->draw(p.target->getDrawContext());
    }
}

void BM_SingleColourPolyline(benchmark::State& s) {
    // Builds the whole scene, though only the bitmap and the points are used; this happens outside
    // the timed loop.
    Pad p;
    Velum::CDrawContext* context = p.target->getDrawContext();
    for (auto _ : s) {
        context->clear();
        // Width and colour are set again on every pass, so their small cost is part of the
        // baseline.
        context->setLineWidth(0.5);
        context->setFrameColor(Velum::CColor(0, 255, 0, 40));
        context->strokePolyline(p.points.data(), int32_t(p.points.size()));
    }
}

}  // namespace

BENCHMARK(BM_PadPathRedraw)->Repetitions(3);
BENCHMARK(BM_SingleColourPolyline)->Repetitions(3);
QOR_RATIO("BM_PadPathRedraw", "BM_SingleColourPolyline", 4.0);
