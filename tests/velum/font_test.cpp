/*
 * Checks how font descriptors load their regular and bold faces from the resource pack, select one
 * by style, and pass it to a drawing context. The tests share the default descriptor and the fake
 * pack's entries, flags and counters. setFont writes size and style into the descriptor it is
 * given, so tests restore what they change, and they compare open and close counts as differences
 * rather than totals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fake_pack.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/VelumResources.h"

using namespace Velum;
using velum_test::fakePack;

namespace {

// The order of the conditions matters: a null pointer or a different count ends the check before
// memcmp could read past either buffer.
bool sameBytes(const uint8_t* bytes, int32_t count, const std::vector<uint8_t>& expected) {
    return bytes && count == static_cast<int32_t>(expected.size()) && std::memcmp(bytes, expected.data(), count) == 0;
}

}  // namespace

TEST(FontDesc, SharedDescriptorsHoldBothFacesAndSelectByStyle) {
    CFontDesc* desc = getDefaultFontDesc();
    EXPECT_EQ(desc->getCacheType(), 2);
    EXPECT_EQ(getSecondFontDesc()->getCacheType(), 1);
    EXPECT_EQ(getSecondFontDesc()->getSize(), 12.0);
    EXPECT_EQ(fakePack().handedOut, 0);  // every pack buffer went back
    const struct {
        int32_t style;
        const char* name;
    } cases[] = {{1, "arialbd.ttf"}, {0, "arial.ttf"}, {2, "arial.ttf"}};
    // The descriptor is shared with the other tests, so its style is saved here and put back after
    // the loop.
    const int32_t saved = desc->getStyle();
    for (const auto& c : cases) {
        desc->setStyle(c.style);
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        desc->getFontData(bytes, count);
        EXPECT_STREQ(desc->getFaceName(), c.name);
        EXPECT_TRUE(sameBytes(bytes, count, fakePack().entries[c.name])) << c.style;
    }
    desc->setStyle(saved);
}

TEST(FontDesc, BuiltOnceAcrossThreads) {
    std::vector<CFontDesc*> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each thread writes a slot of its
    // own and nothing is reallocated under it.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = getDefaultFontDesc(); });
    for (auto& t : threads) t.join();
    for (CFontDesc* d : seen) EXPECT_EQ(d, getDefaultFontDesc());
}

TEST(FontDesc, MissingBoldFaceLeavesAnEmptyRecordAndTheCanvasFontUnchanged) {
    // The bold entry is missing only while noBold loads its faces. It is restored right afterwards
    // because other tests expect both entries.
    fakePack().entries.erase("arialbd.ttf");
    CFontDesc noBold(12.0, 2);
    noBold.loadFaces(getResourcePackAccess(), kRegularFontName, kBoldFontName);
    fakePack().entries["arialbd.ttf"] = velum_test::readFile(velum_test::kBoldFontFile);
    EXPECT_EQ(fakePack().handedOut, 0);
    noBold.setStyle(1);
    // Starts from a non-null pointer and a count of -1, so the checks below prove that getFontData
    // writes null and 0 rather than leaving its outputs alone.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(1);
    int32_t count = -1;
    noBold.getFontData(bytes, count);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(noBold.getFaceName(), nullptr);

    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    ctx->setFont(getDefaultFontDesc(), 20.0, 0);
    const double width = ctx->getStringWidth("Kept font");
    ASSERT_GT(width, 0.0);
    ctx->setFont(&noBold, 40.0, 1);  // no bytes for the bold style: the canvas keeps its font
    EXPECT_EQ(ctx->getFont(), &noBold);
    EXPECT_EQ(ctx->getStringWidth("Kept font"), width);
    ctx->setFont(&noBold, 40.0, 0);  // the regular face is there
    // The same regular face goes from size 20 to 40, so the width should about double; 1.5 leaves
    // room for rounding.
    EXPECT_GT(ctx->getStringWidth("Kept font"), width * 1.5);
    // Moves the context off the local noBold and returns the shared descriptor to size 12 and
    // style 0, which other tests rely on.
    ctx->setFont(getDefaultFontDesc(), 12.0, 0);
    ctx->forget();
}

// The descriptor is shared mutable state: a size set through one context is what the next new
// context starts with, while the constructor puts the style back to 0.
TEST(FontDesc, ADrawingPassChangesTheSharedDescriptor) {
    CFontDesc* desc = getDefaultFontDesc();
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    ctx->setFont(desc, 10.0, 1);
    EXPECT_EQ(desc->getSize(), 10.0);
    EXPECT_EQ(desc->getStyle(), 1);
    double zero = 0.0;
    CDrawContext* next = new CDrawContext(nullptr, nullptr, nullptr);  // resets the style to 0
    EXPECT_EQ(next->getFontSize(), 10.0);
    EXPECT_EQ(desc->getStyle(), 0);
    // A size of zero keeps the current one, so 10.0 is still expected.
    next->setFont(desc, zero, 0);
    EXPECT_EQ(next->getFontSize(), 10.0);
    // Restores the shared descriptor's size of 12, which
    // SharedDescriptorsHoldBothFacesAndSelectByStyle expects from the same object family, before
    // both contexts are released.
    ctx->setFont(desc, 12.0, 0);
    next->forget();
    ctx->forget();
}

TEST(FontDesc, SameRegularAndBoldNamesShareOneCopy) {
    CFontDesc desc(9.0, 1);
    const int opens = fakePack().opens, closes = fakePack().closes;
    // With this flag set, get finds nothing unless the pack is open, so a regular face that loads
    // proves that loadFaces opened the pack before reading.
    fakePack().closedUntilOpened = true;
    desc.loadFaces(getResourcePackAccess(), kRegularFontName, kRegularFontName);
    fakePack().closedUntilOpened = false;
    EXPECT_EQ(fakePack().opens, opens + 1);
    EXPECT_EQ(fakePack().closes, closes + 1);
    const uint8_t *regular = nullptr, *bold = nullptr;
    int32_t n = 0;
    desc.getFontData(regular, n);
    desc.setStyle(1);
    desc.getFontData(bold, n);
    EXPECT_NE(regular, nullptr);
    EXPECT_EQ(regular, bold);  // freed once by the destructor (ASan checks)
}

TEST(FontDesc, APackTheCallerHoldsOpenIsNeitherReopenedNorClosed) {
    struct Case {
        bool callerOpened;
        int opens, closes;
    };
    fakePack().closedUntilOpened = true;
    // With the pack already open, loading must add no open and no close. With it closed, loading
    // must add one of each and leave it closed again.
    for (const Case c : {Case{true, 0, 0}, Case{false, 1, 1}}) {
        SCOPED_TRACE(c.callerOpened);
        fakePack().open = c.callerOpened;
        const int opens = fakePack().opens, closes = fakePack().closes;
        CFontDesc desc(12.0, 2);
        desc.loadFaces(getResourcePackAccess(), kRegularFontName, kBoldFontName);
        EXPECT_EQ(fakePack().opens - opens, c.opens);
        EXPECT_EQ(fakePack().closes - closes, c.closes);
        EXPECT_EQ(fakePack().open, c.callerOpened) << "the caller's pack stays as it was";
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        desc.getFontData(bytes, count);
        EXPECT_TRUE(sameBytes(bytes, count, fakePack().entries["arial.ttf"]));
        EXPECT_EQ(fakePack().handedOut, 0);
    }
    // Both flags go back to their defaults; left set, closedUntilOpened would make get fail for
    // later tests that read a closed pack.
    fakePack().closedUntilOpened = false;
    fakePack().open = false;
}
