/*
 * Opens and closes the plug-in editor through host view containers and counts what the test shell
 * sees. Attaching a container opens the shell in its window, the container then records one size,
 * and detaching or destroying the GUI closes the shell. Cases without a usable window, shell or
 * plug-in object must open nothing.
 */
#include "aax_fixture.h"

namespace aaxfx {
namespace {

constexpr float kWidth = 640.5f;  // the test shell's rectangle: (10, 20) to (650.5, 380)
constexpr float kHeight = 360.0f;

// A failed length check returns from this helper only, which also keeps the indexing below in
// range.
void expectSizes(const aaxhost::ViewContainer& c, const std::vector<std::pair<float, float>>& sizes) {
    ASSERT_EQ(c.sizes.size(), sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_FLOAT_EQ(c.sizes[k].horz, sizes[k].first);
        EXPECT_FLOAT_EQ(c.sizes[k].vert, sizes[k].second);
    }
}

TEST_F(AaxTest, ViewContainerOpensAndClosesTheEditor) {
    aaxhost::Instance& i = instance(kStereo);
    ASSERT_NE(i.createGui(), nullptr);
    // Kept because the same shell object must serve both openings below.
    ViewShell* shell = lastView;
    ASSERT_NE(shell, nullptr);
    // Only the address matters: the shell must receive the same pointer the container was given.
    int window = 0;
    aaxhost::ViewContainer first(AAX_eViewContainer_Type_HWND, &window);
    i.attachView(&first);
    EXPECT_EQ(shell->opens, 1);
    EXPECT_TRUE(shell->isOpen());
    EXPECT_EQ(shell->window, &window);
    EXPECT_EQ(i.timerWakeup(), AAX_SUCCESS);
    // The second wake-up must add nothing: the container gets its size once per opening.
    EXPECT_EQ(i.timerWakeup(), AAX_SUCCESS);
    expectSizes(first, {{kWidth, kHeight}});

    i.detachView();
    EXPECT_EQ(shell->closes, 1);
    EXPECT_FALSE(shell->isOpen());

    aaxhost::ViewContainer second(AAX_eViewContainer_Type_HWND, &window);
    i.attachView(&second);
    EXPECT_EQ(shell->opens, 2);
    EXPECT_TRUE(shell->isOpen());
    i.timerWakeup();
    expectSizes(second, {{kWidth, kHeight}});
    // The closed container must not receive the size of the second opening.
    expectSizes(first, {{kWidth, kHeight}});

    // Destroying the GUI object while the view is open closes the editor first.
    i.destroyGui();
    EXPECT_EQ(shell->closes, 2);
    EXPECT_FALSE(shell->isOpen());
}

TEST_F(AaxTest, ViewSizeWithoutEditorIsLeftAlone) {
    aaxhost::Instance& i = instance(kStereo);
    AAX_CEffectGUI* gui = i.createGui();
    ASSERT_NE(gui, nullptr);
    AAX_Point size;
    // Arbitrary values that must come back untouched although the call succeeds.
    size.horz = 12.0f;
    size.vert = 34.0f;
    EXPECT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 12.0f);
    EXPECT_EQ(size.vert, 34.0f);
    EXPECT_EQ(gui->Draw(nullptr), AAX_SUCCESS);
}

TEST_F(AaxTest, NothingOpensWithoutAWindowOrAnEditor) {
    int window = 0;
    {
        SCOPED_TRACE("a container of another type");
        aaxhost::Instance& i = instance(kStereo);
        i.createGui();
        aaxhost::ViewContainer view(AAX_eViewContainer_Type_NSView, &window);
        i.attachView(&view);
        EXPECT_EQ(lastView->opens, 0);
        i.timerWakeup();
        expectSizes(view, {{0.0f, 0.0f}});
        i.detachView();
        EXPECT_EQ(lastView->closes, 0);
    }
    {
        SCOPED_TRACE("a plug-in without an editor");
        fake::config.withEditorShell = false;
        // Cleared so that the shell of the block above cannot be mistaken for a new one.
        lastView = nullptr;
        aaxhost::Instance& i = instance(kStereo);
        i.createGui();
        aaxhost::ViewContainer view(AAX_eViewContainer_Type_HWND, &window);
        i.attachView(&view);
        EXPECT_EQ(lastView, nullptr);
        i.timerWakeup();
        expectSizes(view, {{0.0f, 0.0f}});
    }
    {
        SCOPED_TRACE("a GUI of an instance never initialised");
        fake::config.withEditorShell = true;
        // The blocks above have already filled collections. Building the instance directly skips
        // the initialize() that the fixture's instance() makes.
        auto& record = collections.back()->effects.at(0);
        aaxhost::Instance i(record, kStereo);
        auto* gui = dynamic_cast<Halyard_AAX_Editor_Wrapper*>(i.createGui());
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->getPlugin(), nullptr);
        aaxhost::ViewContainer view(AAX_eViewContainer_Type_HWND, &window);
        i.attachView(&view);
        EXPECT_FALSE(gui->isEditorOpen());
        i.detachView();
    }
}

}  // namespace
}  // namespace aaxfx
