// The whole effect on 512-frame stereo noise blocks at 48 kHz with the tone
// filter engaged, without and with oversampling, against one biquad over the
// same blocks; a rebuild of both transfer tables from 16-point curves and the
// open editor's scope feed of one block against one such block without
// oversampling; a full redraw of the editor view (a band of 384 points, both
// curve editors with 16 points at smoothing 0.5) against a plain fill of the
// same pixels.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "biquad_baseline.h"
#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CFXCurvebendEditor.h"
#include "private_home.h"
#include "ratio.h"
#include "velum/CDrawContext.h"

namespace {

using Curvebend::CFXCurvebend;

constexpr int kFrames = 512;
constexpr int kBlocks = 16;

struct Noise : qor_bench::NoiseBlocks {
    Noise() : NoiseBlocks(kFrames, kBlocks, 7) {}
};

std::unique_ptr<CFXCurvebend> makeEffect(int choice) {
    // The effect looks for its default preset under the home folder.
    static const bool home = (qor_bench::usePrivateHome("curvebend_bench"), true);
    (void)home;
    auto fx = std::make_unique<CFXCurvebend>();
    fx->setBlockSize(kFrames);
    fx->setSampleRate(48000.0f);
    fx->getParameter(Curvebend::kFilter)->setValue(0.3f);
    fx->getParameter(Curvebend::kOversampling)->setValue(float(choice));
    return fx;
}

void BM_Biquad(benchmark::State& s) {
    Noise noise;
    qor_bench::runBiquadBaseline(s, noise);
}

void effectBlocks(benchmark::State& s, int choice) {
    Noise noise;
    auto fx = makeEffect(choice);
    int block = 0;
    for (auto _ : s) {
        StereoBuffers out = noise.out();
        fx->process(noise.in(block), out, nullptr, kFrames);
        block = (block + 1) % kBlocks;
        benchmark::ClobberMemory();
    }
}

void BM_CurvebendOff(benchmark::State& s) { effectBlocks(s, 0); }
void BM_Curvebend2x(benchmark::State& s) { effectBlocks(s, 1); }
void BM_Curvebend16x(benchmark::State& s) { effectBlocks(s, 4); }

// Both curves of 16 points, smoothed by 0.5.
void setSixteenPointCurves(CFXCurvebend& fx) {
    fx.getParameter(Curvebend::kSmoothPositive)->setValue(0.5f);
    fx.getParameter(Curvebend::kSmoothNegative)->setValue(0.5f);
    fx.getParameter(Curvebend::kLinkCurves)->setValue(0.0f);
    for (int k = 0; k < 2; ++k) {
        libFX::CFixedTimeNPoint* curve = fx.getCurve(k);
        curve->removeAllPoints();
        curve->setStartValue(0.0f, true);
        for (int i = 0; i < 16; ++i)
            curve->insertPoint(
                -1, EnvelopePoint(1000.0 / 16, (i % 2) ? 0.9f - 0.02f * i : 0.3f + 0.03f * i, 0.0f, i == 15));
    }
}

void BM_RebuildTables(benchmark::State& s) {
    auto fx = makeEffect(0);
    setSixteenPointCurves(*fx);
    for (auto _ : s) {
        fx->curvesChanged();
        benchmark::ClobberMemory();
    }
}

// The editor of an effect, open as the shell leaves it.
Velum::CFXCurvebendEditor* openEditor(CFXCurvebend& fx) {
    auto* editor = static_cast<Velum::CFXCurvebendEditor*>(fx.createEditor());
    editor->setViewSize(Velum::CRect(0, 0, Velum::CFXCurvebendEditor::kWidth, 470), false);
    editor->editorOpened();
    return editor;
}

void BM_ScopeFeed(benchmark::State& s) {
    auto fx = makeEffect(0);
    Velum::CFXCurvebendEditor* editor = openEditor(*fx);
    Noise noise;
    Velum::ScopeLayerSource source{Velum::ScopeLayerSource::kTwoBuffers, Velum::ScopeLayerSource::kBoth, nullptr,
                                   nullptr};
    Velum::ScopeLayerSource* sources[1] = {&source};
    int block = 0;
    for (auto _ : s) {
        StereoBuffers in = noise.in(block);
        source.first = in.left;
        source.second = in.right;
        fx->scope().pushSamples(sources, kFrames);
        editor->refreshScope();
        block = (block + 1) % kBlocks;
        benchmark::ClobberMemory();
    }
}

// A context of its own the size of the editor.
struct EditorCanvas {
    EditorCanvas() : fx(makeEffect(0)) {
        setSixteenPointCurves(*fx);
        editor = openEditor(*fx);
        editor->refreshDisplay();
        // The scope's ring full of noise.
        Noise noise;
        for (int i = 0; i < 64; ++i) {
            StereoBuffers out = noise.out();
            fx->process(noise.in(i % kBlocks), out, nullptr, kFrames);
        }
        context->clear();
    }
    ~EditorCanvas() { context->forget(); }
    std::unique_ptr<CFXCurvebend> fx;
    Velum::CFXCurvebendEditor* editor = nullptr;
    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
};

void BM_PlainFill(benchmark::State& s) {
    EditorCanvas c;
    uint8_t shade = 0x2D;
    for (auto _ : s) {
        c.context->clearToColor(Velum::CColor(shade, 0x31, 0x49, 255));
        benchmark::ClobberMemory();
        shade ^= 1;
    }
}

void BM_EditorRedraw(benchmark::State& s) {
    EditorCanvas c;
    for (auto _ : s) {
        c.context->clearToColor(Velum::CColor(0x2D, 0x31, 0x49, 255));
        c.editor->draw(c.context);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Biquad)->Repetitions(3);
BENCHMARK(BM_CurvebendOff)->Repetitions(3);
BENCHMARK(BM_Curvebend2x)->Repetitions(3);
BENCHMARK(BM_Curvebend16x)->Repetitions(3);
BENCHMARK(BM_RebuildTables)->Repetitions(3);
BENCHMARK(BM_ScopeFeed)->Repetitions(3);
BENCHMARK(BM_PlainFill)->Repetitions(3);
BENCHMARK(BM_EditorRedraw)->Repetitions(3);

QOR_RATIO("BM_CurvebendOff", "BM_Biquad", 12.0);
QOR_RATIO("BM_Curvebend2x", "BM_Biquad", 30.0);
QOR_RATIO("BM_Curvebend16x", "BM_Biquad", 150.0);
QOR_RATIO("BM_RebuildTables", "BM_CurvebendOff", 100.0);
QOR_RATIO("BM_ScopeFeed", "BM_CurvebendOff", 0.05);
QOR_RATIO("BM_EditorRedraw", "BM_PlainFill", 25.0);
