/*
 * Checks a list of EQ nodes as pure calculation, without an editor or an audio effect. Nodes are
 * added or loaded, their responses are multiplied into one magnitude per frequency bin, and the
 * result is rendered into a curve that can be copied out as pairs of gains. The same list can also
 * be saved to a block of bytes and read back. Tests build their own lists and share no state,
 * while two helpers copy results into vectors so that later calls can't change them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effects/prismatic/CNodeEQCurve.h"

using namespace Prismatic;

namespace {

// The bin spacing of a 1024 point transform at 44100 Hz, about 43.07 Hz. 512 bins reach up to half
// the sample rate.
constexpr float kBin1024 = 44100.0f / 1024.0f;

// The vector starts at -1, a value no magnitude can have, so a bin left unwritten shows up in the
// checks.
std::vector<float> magnitudes(CNodeEQCurve& eq, int count, float binWidth) {
    std::vector<float> v(size_t(count), -1.0f);
    eq.computeMagnitudes(v.data(), count, binWidth);
    return v;
}

// The block belongs to the list, in its save buffer, so it is copied before another save can
// change it.
std::vector<uint8_t> saved(CNodeEQCurve& eq) {
    int32_t size = 0;
    const uint8_t* block = eq.saveNodes(&size);
    return std::vector<uint8_t>(block, block + size);
}

}  // namespace

TEST(NodeEQCurve, EmptyAndDefaultListsAreFlat) {
    CNodeEQCurve eq;
    for (float v : magnitudes(eq, 512, kBin1024)) ASSERT_EQ(v, 1.0f);
    eq.setDefaultNodes();
    ASSERT_EQ(eq.getCount(), 4);
    const float want[] = {100.0f, 500.0f, 2000.0f, 8000.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(eq.nodes[i].id, i);
        EXPECT_EQ(eq.nodes[i].type, kNodePeak);
        EXPECT_EQ(eq.nodes[i].frequency, want[i]);
        EXPECT_EQ(eq.nodes[i].gain, 0.0f);
        EXPECT_EQ(eq.nodes[i].width, 0.25f);
    }
    // 0 dB peaks give exactly 1, at the node bins too.
    for (float w : {22050.0f / 2048.0f, 48000.0f / 1024.0f, 96000.0f / 4096.0f})
        for (float v : magnitudes(eq, 2048, w)) ASSERT_EQ(v, 1.0f) << w;
}

TEST(NodeEQCurve, PeakBinHoldsTheMagnitudeAtTheNodeFrequency) {
    CNodeEQCurve eq;
    eq.addNode(kNodePeak, 1000.0f, 12.0f, 0.25f);
    const std::vector<float> v = magnitudes(eq, 512, kBin1024);
    // 1000 / 43.07 = 23.2, so this is bin 23, which starts at about 990.5 Hz. It must still hold
    // the response at 1000 Hz itself, where 12 dB is 10^(12/20) = 3.981.
    const int bin = int(1000.0f / kBin1024);
    EXPECT_NEAR(v[size_t(bin)], 3.981, 0.005);
    EXPECT_FLOAT_EQ(v[size_t(bin)], float(nodeMagnitude(eq.nodes[0], 1000.0)));
    // Away from the peak the boost falls off towards 1.
    EXPECT_LT(v[size_t(bin + 20)], v[size_t(bin)]);
    EXPECT_NEAR(v[0], 1.0f, 0.01f);
    EXPECT_NEAR(v[511], 1.0f, 0.01f);
}

TEST(NodeEQCurve, OtherBinsTakeTheExtremeOfTwentyPointsAndNodesMultiply) {
    CNodeEQCurve eq;
    eq.addNode(kNodePeak, 3000.0f, 9.0f, 0.05f);    // narrow boost
    eq.addNode(kNodePeak, 5000.0f, -18.0f, 0.05f);  // narrow cut
    const float w = kBin1024;
    const std::vector<float> v = magnitudes(eq, 512, w);
    for (int j : {60, 68, 69, 71, 110, 115, 117, 118, 300}) {
        // The start values lose against the first point, so the results come from the sampled
        // points alone.
        double boost = 0.0, cut = 1e9;
        for (int k = 0; k < 20; ++k) {
            // The twenty points start at the bin's lower edge and stop one step before the next
            // bin. For bin 69 they run from 2971.6 Hz in steps of about 2.15 Hz.
            const double hz = j * double(w) + k * double(w) / 20.0;
            boost = std::max(boost, nodeMagnitude(eq.nodes[0], hz));
            cut = std::min(cut, nodeMagnitude(eq.nodes[1], hz));
        }
        // The bin that holds the node's frequency takes the response there, since a narrow peak
        // could slip between the sampled points. 3000 Hz lies in bin 69, which spans 2971.6 to
        // 3014.6 Hz.
        if (3000.0 >= j * w && 3000.0 < (j + 1) * w) boost = nodeMagnitude(eq.nodes[0], 3000.0);
        if (5000.0 >= j * w && 5000.0 < (j + 1) * w) cut = nodeMagnitude(eq.nodes[1], 5000.0);
        EXPECT_NEAR(v[size_t(j)], boost * cut, 1e-5 * boost * cut) << "bin " << j;
    }
}

// Peaks at 0 dB multiply every bin by exactly 1, whether or not other nodes
// need the twenty points.
TEST(NodeEQCurve, PeaksAtZeroDecibelsLeaveTheCurveToTheBit) {
    // Both lists share the one boost. The mixed list adds peaks of 0 dB before and after it, at
    // the extreme widths 0 and 1 too, and one of them is just 10 Hz away.
    CNodeEQCurve alone, mixed;
    alone.addNode(kNodePeak, 3000.0f, 9.0f, 0.05f);
    mixed.addNode(kNodePeak, 40.0f, 0.0f, 0.0f);
    mixed.addNode(kNodePeak, 3000.0f, 9.0f, 0.05f);
    mixed.addNode(kNodePeak, 3010.0f, 0.0f, 1.0f);
    mixed.addNode(kNodePeak, 19000.0f, 0.0f, 0.25f);
    const float w = 22050.0f / 2048.0f;
    const std::vector<float> want = magnitudes(alone, 2048, w), got = magnitudes(mixed, 2048, w);
    // Compares bytes rather than values, so not even a rounding error in the last place is
    // allowed.
    for (size_t j = 0; j < want.size(); ++j) ASSERT_EQ(std::memcmp(&got[j], &want[j], sizeof(float)), 0) << "bin " << j;
}

TEST(NodeEQCurve, ShelvesLiftTheirSideOfTheCorner) {
    struct Case {
        int type;
        int lowBin, highBin;  // the lifted side first
    };
    // Bin 1 is at about 43 Hz and bin 400 at about 17227 Hz, both far from the corner at 1000 Hz.
    // There the shelf has levelled out at 6 dB, a factor of 1.995, or at 1.
    const Case cases[] = {{kNodeLowShelf, 1, 400}, {kNodeHighShelf, 400, 1}};
    for (const Case& c : cases) {
        CNodeEQCurve eq;
        eq.addNode(c.type, 1000.0f, 6.0f, 0.25f);
        const std::vector<float> v = magnitudes(eq, 512, kBin1024);
        EXPECT_NEAR(v[size_t(c.lowBin)], 1.995f, 0.02f) << eqNodeTypeName(c.type);
        EXPECT_NEAR(v[size_t(c.highBin)], 1.0f, 0.02f) << eqNodeTypeName(c.type);
    }
    EXPECT_STREQ(eqNodeTypeName(kNodeHighShelf), "High Shelf");
    // A type past the last known one gives an empty name, not a null pointer.
    EXPECT_STREQ(eqNodeTypeName(3), "");
}

TEST(NodeEQCurve, DegenerateWidthLeavesTheNodeOut) {
    CNodeEQCurve eq;
    eq.addNode(kNodeLowShelf, 1000.0f, 6.0f, -0.025f);  // shelf Q of 0
    eq.addNode(kNodePeak, 1000.0f, 12.0f, 0.25f);
    const std::vector<float> v = magnitudes(eq, 512, kBin1024);
    // A node without a usable width must not spread infinities through the product. The peak keeps
    // its full 3.981, so the shelf was left out and not just limited.
    for (float x : v) ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(v[size_t(1000.0f / kBin1024)], 3.981, 0.005);
}

TEST(NodeEQCurve, RenderKeepsTheSizeAndFillsHalfOfIt) {
    CNodeEQCurve eq;
    eq.addNode(kNodePeak, 1000.0f, -12.0f, 0.25f);
    // The size counts the whole buffer of 1024 values. The first 512 hold magnitudes and the rest
    // are zero.
    eq.renderCurve(kBin1024, 1024);
    ASSERT_EQ(eq.getCurveSize(), 1024);
    const float* curve = eq.getCurve();
    const std::vector<float> want = magnitudes(eq, 512, kBin1024);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(curve[i], want[size_t(i)]) << i;
    for (int i = 512; i < 1024; ++i) ASSERT_EQ(curve[i], 0.0f) << i;

    // One element more than the copy may write, as a fence behind the 1024 floats.
    std::vector<float> gains(1025, -7.0f);
    // The count is in floats, so 1024 means 512 pairs, and both halves of pair k carry curve value
    // k.
    eq.copyCurveAsComplexGains(gains.data(), 1024);
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(gains[size_t(2 * k)], curve[k]);
        ASSERT_EQ(gains[size_t(2 * k + 1)], curve[k]);
    }
    EXPECT_EQ(gains[1024], -7.0f);
    // Asking for more pairs than the curve holds stops at its end.
    std::vector<float> wide(4098, -7.0f);
    eq.copyCurveAsComplexGains(wide.data(), 4096);
    EXPECT_EQ(wide[1023], curve[511]);
    EXPECT_EQ(wide[1024], -7.0f);

    // A negative size fails like an allocation that can't be met. The old curve must survive with
    // the same size and at the same address.
    EXPECT_THROW(eq.renderCurve(kBin1024, -2), std::bad_alloc);
    EXPECT_EQ(eq.getCurveSize(), 1024);
    EXPECT_EQ(eq.getCurve(), curve);
}

TEST(NodeEQCurve, RemovingRenumbersTheFollowingNodes) {
    CNodeEQCurve eq;
    eq.addNode(kNodePeak, 100.0f, 1.0f, 0.1f);
    eq.addNode(kNodeLowShelf, 200.0f, 2.0f, 0.2f);
    eq.addNode(kNodeHighShelf, 300.0f, 3.0f, 0.3f);
    eq.removeNode(0);
    ASSERT_EQ(eq.getCount(), 2);
    EXPECT_EQ(eq.nodes[0].id, 0);
    EXPECT_EQ(eq.nodes[0].frequency, 200.0f);
    EXPECT_EQ(eq.nodes[0].type, kNodeLowShelf);
    EXPECT_EQ(eq.nodes[1].id, 1);
    EXPECT_EQ(eq.nodes[1].frequency, 300.0f);
    // The id is spoiled on purpose. Removing an index that does not exist deletes nothing but
    // still renumbers the list, which puts the id back to 1.
    eq.nodes[1].id = 9;
    for (int bad : {5, 2, -1}) {
        eq.removeNode(bad);
        EXPECT_EQ(eq.getCount(), 2);
        EXPECT_EQ(eq.nodes[1].id, 1);
    }
}

TEST(NodeEQCurve, AFullListRefusesAnotherNode) {
    CNodeEQCurve eq;
    // addNode returns the new node's index, or -1 once the list is full. The last accepted node
    // has 100 + 99 = 199 Hz, and the refused one must not overwrite it.
    for (int i = 0; i < CNodeEQCurve::kMaxNodes; ++i) ASSERT_EQ(eq.addNode(kNodePeak, 100.0f + i, 0.0f, 0.5f), i);
    EXPECT_EQ(eq.addNode(kNodePeak, 5000.0f, 6.0f, 0.5f), -1);
    EXPECT_EQ(eq.getCount(), 100);
    EXPECT_EQ(eq.nodes[99].frequency, 199.0f);
}

TEST(NodeEQCurve, SavedBlockLoadsIntoAnotherList) {
    CNodeEQCurve eq;
    eq.addNode(kNodePeak, 120.0f, 3.5f, 0.4f);
    eq.addNode(kNodeLowShelf, 900.0f, -6.0f, 0.1f);
    eq.addNode(kNodeHighShelf, 12000.0f, 9.0f, 0.8f);
    const std::vector<uint8_t> block = saved(eq);
    // An 8 byte header and 20 bytes per node: 8 + 3 * 20 = 68. The header is a four byte tag
    // followed by the count, low byte first.
    ASSERT_EQ(block.size(), 68u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              (std::vector<uint8_t>{0x43, 0x45, 0x50, 0x53, 3, 0, 0, 0}));

    CNodeEQCurve other;
    other.setDefaultNodes();
    // Loading replaces the list and does not add to it: the four default nodes give way to three.
    ASSERT_TRUE(other.loadNodes(block.data(), int64_t(block.size())));
    ASSERT_EQ(other.getCount(), 3);
    EXPECT_EQ(std::memcmp(other.nodes, eq.nodes, 3 * sizeof(EQNode)), 0);
    EXPECT_EQ(other.nodes[2].id, 2);
    EXPECT_EQ(saved(other), block);

    // An empty list saves and loads as a bare header.
    CNodeEQCurve empty;
    const std::vector<uint8_t> bare = saved(empty);
    ASSERT_EQ(bare.size(), 8u);
    ASSERT_TRUE(other.loadNodes(bare.data(), 8));
    EXPECT_EQ(other.getCount(), 0);
}

TEST(NodeEQCurve, DamagedBlocksAreRefusedAndChangeNothing) {
    CNodeEQCurve source;
    // Two nodes make a block of 8 + 2 * 20 = 48 bytes, the size used by most cases below. Node i
    // starts at 8 + 20 * i, with its type at +4, frequency at +8, gain at +12 and width at +16.
    source.addNode(kNodePeak, 120.0f, 3.5f, 0.4f);
    source.addNode(kNodeLowShelf, 900.0f, -6.0f, 0.1f);
    const std::vector<uint8_t> good = saved(source);

    auto withWord = [&](size_t offset, uint32_t word) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, &word, 4);
        return b;
    };
    auto withFloat = [&](size_t offset, float value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t size;
    };
    // The block is grown to the full length for 101 nodes, so it is the count limit that refuses
    // it and not a shortage of bytes.
    std::vector<uint8_t> big = withWord(4, 101);
    big.resize(8 + 20 * 101);
    const Case cases[] = {
        {"other tag", withWord(0, 0x43455053), 48},
        {"negative count", withWord(4, 0xFFFFFFFFu), 48},
        {"count above 100", big, int64_t(big.size())},
        {"short by one byte", good, 47},
        {"header only", good, 7},
        {"type 3", withWord(8 + 20 + 4, 3), 48},
        {"negative type", withWord(8 + 4, 0xFFFFFFFFu), 48},
        {"frequency not a number", withFloat(8 + 8, NAN), 48},
        {"endless gain", withFloat(8 + 20 + 12, INFINITY), 48},
        {"width not a number", withFloat(8 + 16, NAN), 48},
    };
    for (const Case& c : cases) {
        CNodeEQCurve eq;
        eq.setDefaultNodes();
        const std::vector<uint8_t> before = saved(eq);
        // The size may be left out with a null pointer. The address is kept to show that a refused
        // load leaves the save buffer alone too.
        const uint8_t* buffer = eq.saveNodes(nullptr);
        EXPECT_FALSE(eq.loadNodes(c.bytes.data(), c.size)) << c.what;
        // This has to come before the next check, because saved() calls saveNodes again and could
        // change the buffer itself.
        EXPECT_EQ(eq.saveBuffer.get(), buffer) << c.what;
        EXPECT_EQ(saved(eq), before) << c.what;
    }
    CNodeEQCurve eq;
    // A null block is refused even though the size given with it would fit two nodes.
    EXPECT_FALSE(eq.loadNodes(nullptr, 48));
}
