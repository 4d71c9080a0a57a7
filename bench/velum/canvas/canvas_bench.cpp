// Cost of one full redraw of an editor-sized scene, as a ratio to clearing the
// same buffer with memset, and the heap allocations a redraw makes once warm.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio.h"
#include "velum/canvas/AggCanvas.h"

namespace {

// Constant initialisation makes the counter usable by allocations that happen while other static
// objects are still being built.
std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc
// with free, which the compiler cannot see through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// This passes through the counted operator above, so an array allocation counts once.
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr unsigned kWidth = 800, kHeight = 600;
constexpr double kPi = 3.14159265358979323846;

// A file that cannot be opened gives an empty vector and no error.
std::vector<uint8_t> readFont(const char* file) {
    std::ifstream in(std::string("/usr/share/fonts/truetype/liberation2/") + file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The scene owns the pixels, font bytes and image bytes that the canvas is given by pointer, so
// they stay in place for as long as it draws.
struct Scene {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    std::vector<uint8_t> regular = readFont("LiberationSans-Regular.ttf");
    std::vector<uint8_t> bold = readFont("LiberationSans-Bold.ttf");
    std::vector<uint8_t> imageBytes = std::vector<uint8_t>(48 * 48 * 4);
    CanvasImage image;
    CAggCanvas canvas;

    Scene() {
        for (unsigned y = 0; y < 48; ++y) {
            for (unsigned x = 0; x < 48; ++x) {
                uint8_t* p = &imageBytes[(y * 48 + x) * 4];
                const double d = std::hypot(x - 23.5, y - 23.5);
                // A disc with a soft edge: opaque within 22 of the centre, clear from 24 on, and
                // falling in between, so a distance of 23 gives (24 - 23) * 127 = 127.
                const unsigned a = d < 22 ? 255 : d < 24 ? unsigned((24 - d) * 127) : 0;
                // Colours are premultiplied by alpha: at alpha 127 the blue value is 200 * 127 /
                // 255 = 99. The largest factor is 47 * 5 = 235, so no channel exceeds its alpha.
                p[0] = uint8_t(x * 5 * a / 255);
                p[1] = uint8_t(y * 5 * a / 255);
                p[2] = uint8_t(200 * a / 255);
                p[3] = uint8_t(a);
            }
        }
        image = makeCanvasImage(imageBytes.data(), 48, 48, 48 * 4);
        canvas.bindPixels(pixels.data(), kWidth, kHeight, int(kWidth * 4));
    }

    void gradient() {
        canvas.noLine();
        canvas.setFillLinearGradient(0, 0, 0, kHeight, packCanvasColor(40, 44, 52, 255),
                                     packCanvasColor(12, 14, 18, 255), 1.0);
        canvas.drawRectangle(0, 0, kWidth, kHeight);
        for (int i = 0; i < 6; ++i) {
            // Six panels in three columns and two rows: panel 4 has column 1 and row 1, so it
            // starts at 280, 310.
            const double x = 20 + (i % 3) * 260, y = 20 + (i / 3) * 290;
            canvas.setFillLinearGradient(x, y, x, y + 270, packCanvasColor(70, 76, 88, 255),
                                         packCanvasColor(30, 33, 40, 255), 1.0);
            canvas.setLineColor(90, 96, 110, 255);
            canvas.setLineWidth(1.0);
            // The half-pixel shift centres the 1-wide outline on pixels; on whole coordinates it
            // would be smeared over two.
            canvas.drawRoundedRect(x + 0.5, y + 0.5, x + 240.5, y + 270.5, 8);
        }
    }

    // Forty arcs in four rows of ten. The last angle grows with i, from 1.5 pi / 40 up to 1.5 pi,
    // so short and long arcs are both covered.
    void arcs() {
        canvas.noFill();
        canvas.setLineWidth(3.0);
        for (int i = 0; i < 40; ++i) {
            const double cx = 60 + (i % 10) * 75, cy = 80 + (i / 10) * 140;
            canvas.setLineColor(80 + i * 4, 180, 255 - i * 3, 255);
            canvas.drawArc(cx, cy, 26, 26, 0.75 * kPi, 1.5 * kPi * (i + 1) / 40.0);
        }
    }

    // The label repeats every 8 and the font every 5, so within 40 steps each label is drawn in
    // both fonts. One label in five is bold, and setFont is called for each one, so font switching
    // is part of the cost.
    void text() {
        static const char* labels[] = {"Frequency",  "Gain 3.5dB", "Q 0.707", "Threshold",
                                       "Release ms", "Mix 100 %",  "Ceiling", "Attack 10"};
        canvas.setFillColor(220, 224, 230, 255);
        canvas.setTextAlignment(2, 1);
        for (int i = 0; i < 200; ++i) {
            const bool small = i % 5 == 4;
            if (small)
                canvas.setFont("arialbd.ttf", bold.data(), int(bold.size()), 9, 1, 0.0);
            else
                canvas.setFont("arial.ttf", regular.data(), int(regular.size()), 11, 2, 0.0);
            canvas.drawText(40 + (i % 10) * 78, 20 + (i / 10) * 29, labels[i % 8]);
        }
    }

    // Even images are blended at 160 and odd ones at full strength, so both cases are timed.
    void images() {
        for (int i = 0; i < 12; ++i)
            canvas.blendImage(image, 30 + (i % 6) * 125, 200 + (i / 6) * 250, i % 2 ? 255 : 160);
    }

    // gradient has to come first because its background covers the whole canvas and would wipe out
    // whatever was drawn before it.
    void redraw() {
        canvas.setBlendMode(kCanvasBlendPlain);
        gradient();
        arcs();
        text();
        images();
    }
};

// Shared by all benchmarks, so the fonts are read once and what the canvas has cached carries over
// from one benchmark to the next.
Scene& scene() {
    static Scene s;
    return s;
}

void BM_Memset(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // Clears 800 * 600 * 4 = 1920000 bytes, the unit in which the drawing costs below are
        // expressed.
        std::memset(s.pixels.data(), 0x20, s.pixels.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memset);

void BM_FullRedraw(benchmark::State& state) {
    Scene& s = scene();
    s.redraw();  // warm: glyphs cached, scratch memory grown
    // Read after the warming redraw, so allocations made only the first time stay out of the
    // count.
    const long before = g_allocations.load();
    long redraws = 0;
    for (auto _ : state) {
        s.redraw();
        ++redraws;
        benchmark::ClobberMemory();
    }
    // The counter covers the whole program, not just the canvas. 500 allocations over 250 redraws
    // are reported as 2.0.
    state.counters["allocs_per_redraw"] = redraws ? double(g_allocations.load() - before) / double(redraws) : 0.0;
}
BENCHMARK(BM_FullRedraw);

void BM_Gradient(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.gradient();
}
BENCHMARK(BM_Gradient);

void BM_Arcs(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.arcs();
}
BENCHMARK(BM_Arcs);

void BM_Text(benchmark::State& state) {
    Scene& s = scene();
    // One untimed pass first, so that glyphs are prepared even when this benchmark is run alone.
    s.text();
    for (auto _ : state) s.text();
}
BENCHMARK(BM_Text);

// Each part gets the same limit as the full redraw. The images have no benchmark of their own and
// are only timed within the full redraw.
QOR_RATIO("BM_FullRedraw", "BM_Memset", 200.0);
QOR_RATIO("BM_Gradient", "BM_Memset", 200.0);
QOR_RATIO("BM_Arcs", "BM_Memset", 200.0);
QOR_RATIO("BM_Text", "BM_Memset", 200.0);

}  // namespace
