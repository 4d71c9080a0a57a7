// Stereo buses, the process context and the beat and note distances.
#include <gtest/gtest.h>

#include <vector>

#include "halyard/ProcessContext.h"

using namespace Halyard;

// Pins down, with literal numbers, how StereoBuffer and ProcessContext manage channel pointers and
// how the two distance helpers round. A bus is empty, owns storage from allocate, or borrows host
// channels; advancing moves borrowed pointers and leaves owned ones where they are. ProcessContext
// takes a flat channel array and pairs it up, two pointers per bus. The distance helpers turn a
// tempo and a position into whole samples.
TEST(PluginContext, BusStatesAndSilence) {
    StereoBuffer empty;
    EXPECT_EQ(empty.ownership, StereoBuffer::kEmpty);
    EXPECT_EQ(empty.left, nullptr);

    StereoBuffer owned;
    owned.allocate(64);
    ASSERT_NE(owned.left, nullptr);
    EXPECT_EQ(owned.ownership, StereoBuffer::kOwned);
    EXPECT_EQ(owned.bytes, 256);
    float* before = owned.left;
    owned.advance(10);  // owned buses never move
    EXPECT_EQ(owned.left, before);
    // 3e-6 still counts as silent and 4e-6 does not, so the threshold lies between them. One loud
    // sample in one channel is enough to end the silence of the bus.
    for (int i = 0; i < 64; ++i) owned.left[i] = owned.right[i] = 3e-6f;
    EXPECT_TRUE(owned.isSilent(64));
    owned.right[17] = 4e-6f;
    EXPECT_FALSE(owned.isSilent(64));
    EXPECT_TRUE(owned.isChannelSilent(0, 64));
    EXPECT_FALSE(owned.isChannelSilent(2, 64));
    EXPECT_FALSE(owned.isChannelSilent(0, 65));  // more than the bus holds
    owned.clear(0);
    EXPECT_TRUE(owned.isSilent(64));
    owned.release();
    EXPECT_EQ(owned.ownership, StereoBuffer::kEmpty);
    EXPECT_EQ(owned.frames, 0);
    EXPECT_FALSE(owned.isSilent(0));  // null channels are never silent
}

TEST(PluginContext, BuildAndAdvanceBorrowedBuses) {
    std::vector<float> storage(6 * 128);
    float* channels[6];
    // Six runs of 128 samples lie end to end. Channels 0 to 3 become two input pairs and 4 and 5
    // the output pair, so the right side of input 1 is channel 3.
    for (int c = 0; c < 6; ++c) channels[c] = storage.data() + c * 128;

    ProcessContext ctx(channels, 2, channels + 4, 1, 128);
    EXPECT_EQ(ctx.inputs[1].right, channels[3]);
    EXPECT_EQ(ctx.outputs[0].left, channels[4]);
    EXPECT_EQ(ctx.outputs[1].ownership, StereoBuffer::kEmpty);
    ctx.advanceInputs(64);
    ctx.advanceInputs(64);
    ctx.advanceOutputs(64);
    ctx.advanceOutputs(64);
    EXPECT_EQ(ctx.inputs[0].left, channels[0] + 128);
    EXPECT_EQ(ctx.inputs[1].right, channels[3] + 128);
    EXPECT_EQ(ctx.outputs[0].right, channels[5] + 128);
    EXPECT_EQ(ctx.inputs[0].frames, 128);
    EXPECT_EQ(ctx.outputs[1].left, nullptr);

    ProcessContext none(channels, 0, channels + 4, 1, 128);
    none.advanceInputs(64);
    EXPECT_EQ(none.inputs[0].left, nullptr);
}

TEST(PluginContext, PairCountsAboveTheBusesTouchOnlyTwentyFour) {
    std::vector<float> storage(60 * 8);
    std::vector<float*> channels(60);
    for (int c = 0; c < 60; ++c) channels[c] = storage.data() + c * 8;
    // Thirty pairs are asked for and inputPairs keeps that number, but validInputs stops at
    // kMaxBuses. The last bus, 23, takes channels 46 and 47.
    ProcessContext ctx(channels.data(), 30, channels.data(), 30, 8);
    EXPECT_EQ(ctx.inputPairs, 30);
    EXPECT_EQ(ctx.validInputs(), kMaxBuses);
    EXPECT_EQ(ctx.inputs[23].right, channels[47]);
    ctx.advanceInputs(4);
    ctx.advanceOutputs(4);
    EXPECT_EQ(ctx.outputs[23].left, channels[46] + 4);
}

TEST(PluginContext, BeatAndNoteDistances) {
    struct Beat {
        float tempo;
        double position;
        int32_t expected;
    } beats[] = {
        {120.0f, 0.0, 22050}, {120.0f, 1.0, 22050}, {120.0f, 0.5, 11025}, {5.0f, 0.0, 264600},  // held at 10 BPM
        {120.0f, 0.75, 5513},
    };
    // At 120 BPM a beat lasts 44100 * 60 / 120 = 22050 samples. Position 0.75 leaves 5512.5,
    // rounded to 5513, and a position exactly on a beat answers a full beat, not 0.
    for (const Beat& b : beats)
        EXPECT_EQ(samplesToNextBeat(b.tempo, b.position, 44100.0), b.expected) << b.tempo << " " << b.position;

    struct Note {
        double position;
        int32_t type;
        int32_t expected;
    } notes[] = {
        {0.0, 2, 0}, {11025.0, 2, 11025}, {0.0, 5, 2756}, {-11025.0, 2, 11025}, {0.0, 9, 0},
    };
    // Here a position on the grid answers 0 for type 2, unlike the beat distance, and -11025
    // counts up to the grid point at 0.
    for (const Note& n : notes)
        EXPECT_EQ(samplesToNextNote(n.position, 120.0, 44100.0, n.type), n.expected) << n.position << " " << n.type;
}
