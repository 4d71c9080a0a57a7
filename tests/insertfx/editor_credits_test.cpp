// Credits view: five line rectangles and a version line formatted once per view.
#include <gtest/gtest.h>

#include "insertfx/CCreditsView.h"
#include "velum/CDrawContext.h"

using namespace Velum;

TEST(CreditsView, LinesAndVersionText) {
    CCreditsView view(CRect(174, 217, 527, 291));  // 74 high: lines 14 apart, 13 high
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view.getLineRect(i), CRect(174, 217 + 14 * i, 527, 230 + 14 * i)) << i;
    EXPECT_TRUE(view.getVersionText().empty());

    CCreditsView::setVersionFormat("Version: QOR Glaciate - %s 64bit %s");
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    view.draw(ctx);
    // Without an editor there is no host format name.
    EXPECT_EQ(view.getVersionText(), "Version: QOR Glaciate - 1.0.9 64bit ");
    CCreditsView::setVersionFormat("Other %s %s");
    view.draw(ctx);
    EXPECT_EQ(view.getVersionText(), "Version: QOR Glaciate - 1.0.9 64bit ");
    CCreditsView fresh(CRect(0, 0, 100, 74));
    fresh.draw(ctx);
    EXPECT_EQ(fresh.getVersionText(), "Other 1.0.9 ");
    ctx->forget();
}
