/*
 * Checks the float buffer helpers and the base class of the effects. The buffer tests cover
 * zeroed, aligned allocation, replacement through a slot, and the fixed answers of the scans for
 * refused blocks. The effect tests feed stereo blocks to detectSilence, whose running count of
 * quiet frames carries over from call to call and is compared with the hold to decide whether the
 * effect is still active.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/FXBase.h"

namespace {

TEST(FloatBuffers, AllocationIsZeroedAlignedAndRefusesEmpty) {
    EXPECT_EQ(allocZeroedFloats(0), nullptr);
    EXPECT_EQ(allocZeroedFloats(-5), nullptr);
    float* p = allocZeroedFloats(37);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(p[i], 0.0f);
    p[36] = 3.0f;

    float* slot = p;
    // The slot is updated in place, so p must not be used after this call.
    reallocZeroedFloats(&slot, 5);  // new, zeroed; the old one is released
    ASSERT_NE(slot, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(slot[i], 0.0f);
    reallocZeroedFloats(&slot, 0);
    EXPECT_EQ(slot, nullptr);
    freeFloatBuffer(nullptr);
}

TEST(FloatBuffers, ScansAnswerFixedValuesForRefusedBlocks) {
    const std::vector<float> v{-0.5f, 0.25f};
    // Refused blocks answer -99 for the maximum and 9999 for the peak. The temporary vectors in
    // the table live until its initialisation ends, so their data is valid during the calls.
    struct Case {
        const char* name;
        float got, want;
    } cases[] = {
        {"max of block", maxValue(v.data(), 2), 0.25f},
        {"max empty", maxValue(v.data(), 0), -99.0f},
        {"max null", maxValue(nullptr, 2), -99.0f},
        {"peak of block", peakAbs(v.data(), 2), 0.5f},
        {"peak empty", peakAbs(v.data(), 0), 9999.0f},
        {"peak null", peakAbs(nullptr, 3), 9999.0f},
        {"peak of negatives", peakAbs(std::vector<float>{-0.1f, -0.3f}.data(), 2), 0.3f},
        {"peak of positives", peakAbs(std::vector<float>{0.1f, 0.7f}.data(), 2), 0.7f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(FloatBuffers, FreeAndNull) {
    void* slot = std::malloc(16);
    freeAndNull(&slot);
    EXPECT_EQ(slot, nullptr);
    freeAndNull(&slot);
    EXPECT_EQ(slot, nullptr);
}

// Gives the tests a view of the base class's count of silent frames.
class Engine : public libFX::CFXBase {
public:
    int silent() const { return silentFrames; }
};

TEST(FXBase, DefaultsAndSetters) {
    Engine e;
    EXPECT_FALSE(e.getBypass());
    EXPECT_EQ(e.getTempo(), 120.0f);
    EXPECT_EQ(e.getSampleRate(), 44100.0f);
    // With a hold of 0, a count of 0 has already reached it, so a new object reports inactive.
    EXPECT_FALSE(e.isActive());  // hold 0
    e.setSampleRate(-3.0f);      // stored unchecked
    EXPECT_EQ(e.getSampleRate(), -3.0f);
    e.setTempo(93.5f);
    EXPECT_EQ(e.getTempo(), 93.5f);
    e.setBypass(true);
    EXPECT_TRUE(e.getBypass());
}

TEST(FXBase, SilenceCountsConsecutiveQuietFrames) {
    // The bound of 1e-10 itself still counts as silent, in both signs.
    const float q = 1e-10f, loud = 1.1e-10f;
    struct Case {
        const char* name;
        std::vector<float> left, right;
        int start;  // silentFrames before
        int want;
    } cases[] = {
        {"bounds included", {q, -q, 0.0f}, {-q, q, q}, 0, 3},
        {"just above", {loud}, {0.0f}, 5, 0},
        {"just below -bound", {0.0f}, {-loud}, 5, 0},
        {"carried across calls", {0.0f, 0.0f}, {0.0f, 0.0f}, 7, 9},
        {"loud then silent stops at the loud frame", {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 4, 0},
        {"silent then loud", {0.0f, 0.0f, 0.3f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0},
        {"empty block", {}, {}, 6, 6},
    };
    for (const Case& c : cases) {
        Engine e;
        // A first block of c.start zero frames brings the count to its starting value: 7 frames
        // here and 2 in the case's own block make 9.
        std::vector<float> warm(static_cast<size_t>(c.start), 0.0f);
        StereoBuffers w{warm.data(), warm.data()};
        e.detectSilence(w, c.start);
        std::vector<float> l = c.left, r = c.right;
        StereoBuffers in{l.data(), r.data()};
        e.detectSilence(in, static_cast<int>(l.size()));
        EXPECT_EQ(e.silent(), c.want) << c.name;
    }
}

TEST(FXBase, ActiveUntilTheHoldIsReached) {
    Engine e;
    // Two silent frames stay below the hold of 3 and the third reaches it.
    e.setSilenceHold(3);
    EXPECT_TRUE(e.isActive());
    std::vector<float> z(2, 0.0f);
    StereoBuffers in{z.data(), z.data()};
    e.detectSilence(in, 2);
    EXPECT_TRUE(e.isActive());
    e.detectSilence(in, 1);
    EXPECT_FALSE(e.isActive());
    e.resetSilence();
    EXPECT_TRUE(e.isActive());
    // The count goes from 2 to 4 without stopping at 3, so the effect must be inactive at or above
    // the hold, not only when equal to it.
    e.detectSilence(in, 2);
    e.detectSilence(in, 2);
    EXPECT_FALSE(e.isActive());
    e.reset();
    EXPECT_TRUE(e.isActive());
}

}  // namespace
