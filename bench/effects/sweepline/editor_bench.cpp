// The Sweepline editor's full redraw, shell included, on the EQ page with the
// analyser fed and on an LFO page, against a plain fill of the same pixels; and
// the display feed of one 512-frame block with the EQ page shown, against the
// engine's processing of the same block.
#include <memory>

#include "editor_redraw.h"
#include "effects/sweepline/CFXSweepline.h"
#include "effects/sweepline/CFXSweeplineEditor.h"
#include "noise_blocks.h"
#include "ratio.h"

namespace {

using Sweepline::CFXSweepline;
using Sweepline::CFXSweeplineEditor;

constexpr const char* kHome = "sweepline_editor_bench";
constexpr int kBlock = 512;

CFXSweeplineEditor* editorOf(qor_bench::OpenEditor& e) {
    return static_cast<CFXSweepline*>(e.plugin->getEffect())->editor();
}

void BM_PlainFill(benchmark::State& s) { qor_bench::plainFillOfEditor(s, kHome, SWEEPLINE_MODULE); }

void BM_FullRedrawEQPage(benchmark::State& s) {
    qor_bench::NoiseBlocks b(kBlock, 16, 3, 0.5f);
    int block = 0;
    qor_bench::fullRedraws(s, kHome, SWEEPLINE_MODULE, [&](qor_bench::OpenEditor& e) {
        CFXSweeplineEditor* editor = editorOf(e);
        if (editor->getActivePage() != CFXSweeplineEditor::kPageEQ) editor->setActivePage(CFXSweeplineEditor::kPageEQ);
        editor->feedDisplays(b.in(block), kBlock);
        block = b.next(block);
    });
}

void BM_FullRedrawLFOPage(benchmark::State& s) {
    qor_bench::fullRedraws(s, kHome, SWEEPLINE_MODULE, [](qor_bench::OpenEditor& e) {
        CFXSweeplineEditor* editor = editorOf(e);
        if (editor->getActivePage() != CFXSweeplineEditor::kPageLFO1)
            editor->setActivePage(CFXSweeplineEditor::kPageLFO1);
    });
}

// An effect at 44.1 kHz with its editor on the EQ page.
struct FedEffect {
    FedEffect() {
        qor_bench::usePrivateHome(kHome);
        fx = std::make_unique<CFXSweepline>();
        fx->setBlockSize(kBlock);
        fx->setSampleRate(44100.0f);
        editor = static_cast<CFXSweeplineEditor*>(fx->createEditor());
        editor->setActivePage(CFXSweeplineEditor::kPageEQ);
        time.playing = true;
        time.tempo = 120.0f;
    }
    std::unique_ptr<CFXSweepline> fx;
    CFXSweeplineEditor* editor = nullptr;
    Halyard::TransportInfo time;
    qor_bench::NoiseBlocks blocks{kBlock, 16, 5, 0.5f};
};

void BM_EngineBlock(benchmark::State& s) {
    FedEffect f;
    StereoBuffers out = f.blocks.out();
    int block = 0;
    for (auto _ : s) {
        f.fx->engine()->processBlock(f.blocks.in(block), out, kBlock, f.time.samplePosition, &f.time);
        f.time.samplePosition += kBlock;
        benchmark::ClobberMemory();
        block = f.blocks.next(block);
    }
}

void BM_FeedDisplays(benchmark::State& s) {
    FedEffect f;
    int block = 0;
    for (auto _ : s) {
        f.editor->feedDisplays(f.blocks.in(block), kBlock);
        benchmark::ClobberMemory();
        block = f.blocks.next(block);
    }
}

}  // namespace

BENCHMARK(BM_PlainFill)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedrawEQPage)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullRedrawLFOPage)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EngineBlock);
BENCHMARK(BM_FeedDisplays);
QOR_RATIO("BM_FullRedrawEQPage", "BM_PlainFill", 25.0);
QOR_RATIO("BM_FullRedrawLFOPage", "BM_PlainFill", 25.0);
QOR_RATIO("BM_FeedDisplays", "BM_EngineBlock", 0.05);
