// Drawing a 300-pixel band of a long list costs about what the same band of a short one
// costs: only the rows that meet the update rectangle are drawn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ratio.h"
#include "velum/CDataBrowser.h"
#include "velum/CDrawContext.h"
#include "velum/canvas/AggCanvas.h"

namespace {

using namespace Velum;

constexpr unsigned kWidth = 400, kHeight = 320;

// A model without stored data: sizes are constant and a cell's look follows from its row number,
// so the row count is the only difference between the two lists.
class CellModel : public IDataBrowser {
public:
    explicit CellModel(int32_t rows) : rows_(rows) {}
    int32_t getNumRows(CDataBrowser*) override { return rows_; }
    int32_t getNumColumns(CDataBrowser*) override { return 3; }
    double getCurrentColumnWidth(int32_t, CDataBrowser*) override { return 120.0; }
    double getRowHeight(CDataBrowser*) override { return 20.0; }
    bool getLineWidthAndColor(double& width, CColor& color, CDataBrowser*) override {
        width = 1.0;
        color = CColor(90, 90, 110, 255);
        return true;
    }
    void drawHeader(CDrawContext*, const CRect&, int32_t, int32_t, CDataBrowser*) override {}
    void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t, int32_t flags,
                  CDataBrowser*) override {
        // The selected row arrives with flags set and gets the light colour. For the others the
        // red value wraps at 256: row 40 gives 280, which becomes 24.
        context->setFillColor(flags ? CColor(250, 200, 60, 255) : CColor(uint8_t(row * 7), 40, 60, 255));
        context->drawRect(CRect(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2), kDrawFilled);
    }

private:
    int32_t rows_;
};

// Members are destroyed in reverse order after the destructor body, so the browser lets go first,
// while the model, context, canvas and pixels it works with still exist.
struct Band {
    explicit Band(int32_t rows) : model(rows) {
        canvas.bindPixels(pixels.data(), kWidth, kHeight, int(kWidth * 4));
        context.setCanvas(&canvas);
        context.setClipRect(CRect(0, 0, kWidth, kHeight));
        browser = new CDataBrowser(
            CRect(0, 0, kWidth, kHeight), nullptr, &model,
            CDataBrowser::kDrawRowLines | CScrollView::kVerticalScrollbar | CScrollView::kImmediateScroll, 12.0);
        browser->recalculateLayout(false);
        // Deep inside the long list; the short one stays at its top.
        browser->setScrollOffset(CPoint(0, rows > 100 ? rows * 21.0 / 2 : 0.0));
        // The selected row falls inside the drawn band in both cases: row 13 of 20 at the top of
        // the short list, and row 5003 just below the first visible row 5000 of the long one.
        browser->setSelectedRow(rows / 2 + 3);
    }
    // The browser is reference counted, so forget gives up the reference from new instead of a
    // delete.
    ~Band() { browser->forget(); }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    CAggCanvas canvas;
    CDrawContext context{CDrawContext::NoTarget{}};
    CellModel model;
    CDataBrowser* browser;
};

void drawBand(benchmark::State& state, int32_t rows) {
    Band band(rows);
    // The band is 310 - 10 = 300 high, about 14 rows of 21. Even the short list fills it, being 20
    // * 21 = 420 high, so both draw a like number of cells.
    const CRect update(0, 10, kWidth, 310);
    for (auto _ : state) {
        band.browser->drawRect(&band.context, update);
        benchmark::DoNotOptimize(band.pixels.data());
    }
}

void BM_BandOfShortList(benchmark::State& state) { drawBand(state, 20); }
void BM_BandOfLongList(benchmark::State& state) { drawBand(state, 10000); }

}  // namespace

// The reporter keeps the least of the three repetitions, which dampens noise from other work on
// the machine.
BENCHMARK(BM_BandOfShortList)->Repetitions(3);
BENCHMARK(BM_BandOfLongList)->Repetitions(3);
// The long list has 500 times the rows, so a draw that visited every row would land far above this
// limit.
QOR_RATIO("BM_BandOfLongList", "BM_BandOfShortList", 2.0);
