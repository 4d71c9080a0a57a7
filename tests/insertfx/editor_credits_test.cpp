// Credits view: five line rectangles and a version line formatted once per view.
#include <gtest/gtest.h>

#include "halyard/HalyardOS.h"
#include "insertfx/CCreditsView.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"

using namespace Velum;

namespace {
struct FormatCallback : Halyard::HalyardCallback {
    int32_t format = 1;
    int32_t getHostFormat() override { return format; }
};
}  // namespace

TEST(CreditsView, LinesAndVersionText) {
    CCreditsView view(CRect(174, 217, 527, 291), "QOR Creditsfx");  // 74 high: lines 14 apart, 13 high
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view.getLineRect(i), CRect(174, 217 + 14 * i, 527, 230 + 14 * i)) << i;
    EXPECT_TRUE(view.getVersionText().empty());

    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    view.draw(ctx);
    // Without an editor there is no host format name.
    EXPECT_EQ(view.getVersionText(), "Version: QOR Creditsfx - 1.0.9 64bit ");

    // In a frame of a plug-in's editor the host format follows; a '%' in the name is text.
    FormatCallback callback;
    Halyard::HalyardOS plugin(&callback);
    CVelumineEditor editor(&plugin);
    CFrame* frame = new CFrame(CRect(0, 0, 700, 400), nullptr, &editor);
    auto* hosted = new CCreditsView(CRect(0, 0, 100, 74), "QOR 100% Creditsfx");
    frame->addView(hosted);
    hosted->draw(ctx);
    EXPECT_EQ(hosted->getVersionText(), "Version: QOR 100% Creditsfx - 1.0.9 64bit VST2");
    callback.format = 2;
    hosted->draw(ctx);
    EXPECT_EQ(hosted->getVersionText(), "Version: QOR 100% Creditsfx - 1.0.9 64bit VST2") << "formatted once";
    frame->removeAll(true);
    frame->forget();
    ctx->forget();
}
