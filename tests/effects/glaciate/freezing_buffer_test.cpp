/*
 * Checks a stereo ring that records its input while two readers play it back: processGrains writes
 * a block and renders windowed grains from around the read position, and readFrame copies
 * consecutive frames for spectral work. Both readers depend on the same ring, write index and read
 * position, so the order of the calls matters. Several tests run two buffers side by side, one
 * taking a shortcut and the other the plain path, and demand identical output and reader state.
 * Others pin the fixed delay, the wrap at the ring's end, resizing and clearing, and how grain
 * size, overlap and rate take effect.
 */
#include "effects/glaciate/engine/FreezingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "glaciate_test_util.h"

using Glaciate::libFXFreezingBuffer;

namespace {

// Runs the whole signal through processGrains in uneven chunks.
std::vector<float> runGrains(libFXFreezingBuffer& fb, const std::vector<float>& in) {
    std::vector<float> out(in.size()), outR(in.size());
    // One round of these sizes adds up to 1454 frames, so block borders keep falling at different
    // places in the grains and the ring. The last block is cut to what remains of the input.
    const int sizes[] = {1, 44, 45, 1024, 7, 333};
    size_t pos = 0;
    for (int k = 0; pos < in.size(); ++k) {
        const int n = std::min<int>(sizes[k % 6], int(in.size() - pos));
        fb.processGrains(&in[pos], &in[pos], &out[pos], &outR[pos], n);
        pos += n;
    }
    // Only the left output is returned; the right one is rendered and dropped.
    return out;
}

TEST(FreezingBuffer, UnitRateAndPitchDelaysExactlyAtAnyGrainSizeAcrossRingWraps) {
    const auto in = glaciate_test::noise(30000, 7);
    for (float grain : {64.0f, 512.0f, 4000.0f}) {
        SCOPED_TRACE(grain);
        libFXFreezingBuffer fb(nullptr);
        fb.grainSizeTarget = grain;
        ASSERT_TRUE(fb.setRecordLength(9000));  // wraps three times
        const auto out = runGrains(fb, in);
        // The delay is 4097 frames, so in[0] comes out at out[4097]. The comparison is exact for
        // each grain size, and since the noise never holds a zero, a sample leaking into the
        // silent stretch would show.
        for (int i = 0; i < 4097; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        for (size_t i = 4097; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 4097]) << i;
    }
}

TEST(FreezingBuffer, RecordLengthResizesOnlyForPositiveLengthsAndAlwaysClears) {
    libFXFreezingBuffer fb(nullptr);
    EXPECT_EQ(fb.ringLength, 44100);
    ASSERT_TRUE(fb.setRecordLength(441010));
    EXPECT_EQ(fb.ringLength, 441010);
    // The storage is 8 frames longer than the ring itself: 441010 + 8.
    EXPECT_EQ(fb.ring.frames, 441018);

    const auto in = glaciate_test::noise(5000, 3);
    runGrains(fb, in);
    // Moved off zero by hand, so that the check for 0 below can only pass if the call rewinds it.
    fb.readPosition = 1234.5;
    // A length of zero still succeeds and still clears and rewinds; it just leaves the ring at its
    // present size. The frame reader goes back to 4096 frames before the origin.
    ASSERT_TRUE(fb.setRecordLength(0));
    EXPECT_EQ(fb.ringLength, 441010);
    EXPECT_EQ(fb.writeIndex, 0);
    EXPECT_EQ(fb.readPosition, 0.0);
    EXPECT_EQ(fb.frameStart, -4096);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(fb.ring.channels[0][i], 0.0f);
    ASSERT_TRUE(fb.setRecordLength(-5));
    EXPECT_EQ(fb.ringLength, 441010);
}

TEST(FreezingBuffer, ClearingAfterAnyAmountOfInputLeavesTheWholeRingZero) {
    // Short of the end, up to it, one past it and several wraps.
    for (int frames : {100, 8999, 9000, 9001, 25000}) {
        SCOPED_TRACE(frames);
        libFXFreezingBuffer fb(nullptr);
        ASSERT_TRUE(fb.setRecordLength(9000));
        // Kept to prove that asking for the same length clears the existing storage and does not
        // replace it.
        const float* const storage = fb.ring.channels[0];
        runGrains(fb, glaciate_test::noise(frames, 13));
        ASSERT_TRUE(fb.setRecordLength(9000));  // the same length keeps the ring
        EXPECT_EQ(fb.ring.channels[0], storage);
        // Runs to ring.frames and not ringLength, so the spare frames behind the ring must be zero
        // as well.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < fb.ring.frames; ++i) ASSERT_EQ(fb.ring.channels[c][i], 0.0f) << c << " " << i;
        // And the next input is delayed exactly as from a fresh ring.
        const auto in = glaciate_test::noise(6000, 17);
        const auto out = runGrains(fb, in);
        for (int i = 0; i < 4097; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        for (size_t i = 4097; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 4097]) << i;
    }
}

// A ring made at its length from the start; one second where the length asked
// for is no ring's.
TEST(FreezingBuffer, FirstRingHasTheLengthAskedForOrOneSecond) {
    const struct {
        // Zero, a negative length and one too large all fall back to 44100. With the 8 spare
        // frames added, INT32_MAX - 4 would no longer fit in an int32_t.
        int frames, expected;
    } cases[] = {{2646010, 2646010}, {1, 1}, {0, 44100}, {-7, 44100}, {INT32_MAX - 4, 44100}};
    for (const auto& c : cases) {
        libFXFreezingBuffer fb(nullptr, c.frames);
        EXPECT_EQ(fb.ringLength, c.expected) << c.frames;
        ASSERT_NE(fb.ring.channels, nullptr) << c.frames;
        EXPECT_EQ(fb.ring.frames, c.expected + libFXFreezingBuffer::kSpareFrames) << c.frames;
        EXPECT_EQ(fb.ring.channels[1][c.expected - 1], 0.0f) << c.frames;
    }
}

TEST(FreezingBuffer, RingThatCannotBeAllocatedKeepsTheOldOne) {
    libFXFreezingBuffer fb(nullptr);
    ASSERT_TRUE(fb.setRecordLength(20000));
    const auto in = glaciate_test::noise(3000, 5);
    runGrains(fb, in);
    // The 3000 frames have not filled the ring of 20000, so the last input sample sits just below
    // the write index, where the final check looks for it.
    const int written = fb.writeIndex;
    // A failed resize must leave the buffer as it was: length, write index and recorded samples
    // are all compared afterwards.
    EXPECT_FALSE(fb.setRecordLength(INT32_MAX - 4));  // beyond what the buffer can hold
    EXPECT_EQ(fb.ringLength, 20000);
    EXPECT_EQ(fb.writeIndex, written);
    EXPECT_EQ(fb.ring.channels[0][written - 1], in[written - 1]);
}

TEST(FreezingBuffer, RestartAtUnitRateLandsOnTheWriteIndexAndOffsetStaysNonPositive) {
    libFXFreezingBuffer fb(nullptr);
    fb.rateSwitch = true;
    fb.pitchRatio = 1.5f;
    fb.pitchRatioD = 1.5;
    const auto in = glaciate_test::noise(60000, 11);
    std::vector<float> out(in.size()), outR(in.size());
    // Rates below, above and at zero pull the read point away from the write index in turn. The 60
    // blocks feed 60000 frames into a ring of 44100, so the offset is also checked across a wrap.
    const double rates[] = {0.37, 1.9, 0.0, 1.3};
    for (int block = 0; block < 60; ++block) {
        fb.rate = rates[block % 4];
        fb.processGrains(&in[block * 1000], &in[block * 1000], &out[block * 1000], &outR[block * 1000], 1000);
        const int off = fb.readOffset();
        EXPECT_LE(off, 0);
        // The offset lies above -ringLength and at most 0: the reader may trail the writer by less
        // than one ring but may not run ahead of it.
        EXPECT_GT(off, -fb.ringLength);
    }
    fb.rate = 1.0;
    // At rate 1 the restarted read point joins the write index and then moves in step with it, so
    // the two are still equal after 17 more frames.
    fb.restart = true;
    fb.processGrains(in.data(), in.data(), out.data(), outR.data(), 17);
    EXPECT_EQ(fb.readPosition, double(fb.writeIndex));
    EXPECT_EQ(fb.readOffset(), 0);
}

TEST(FreezingBuffer, GrainSizeGlidesUpwardAndDropsAtOnce) {
    libFXFreezingBuffer fb(nullptr);
    std::vector<float> z(1, 0.0f), o(1), o2(1);
    fb.grainSizeTarget = 1512.0f;
    fb.grainGlide = true;
    // A single frame makes a single glide step. The grain starts at 512 and covers a thousandth of
    // the remaining 1000, which gives 513, and half of that follows as halfGrain.
    fb.processGrains(z.data(), z.data(), o.data(), o2.data(), 1);
    EXPECT_FLOAT_EQ(fb.grainSize, 512.0f + 1000.0f * 0.001f);
    EXPECT_DOUBLE_EQ(fb.halfGrain, fb.grainSize / 2.0);
    // A smaller target is taken over whole in the next frame, and the glide flag goes off with it.
    fb.grainSizeTarget = 100.0f;
    fb.processGrains(z.data(), z.data(), o.data(), o2.data(), 1);
    EXPECT_EQ(fb.grainSize, 100.0f);
    EXPECT_FALSE(fb.grainGlide);
    EXPECT_EQ(fb.grainLength, 100.0);
}

TEST(FreezingBuffer, NarrowWindowsSeparateTheGrains) {
    // At overlap 1 the two windows sum to one; at overlap 0 they narrow.
    EXPECT_EQ(libFXFreezingBuffer::windowExponent(1.0f), 2.0);
    // The exponent runs from 2 at full overlap to 12 at none; a higher one makes each window
    // narrower.
    EXPECT_EQ(libFXFreezingBuffer::windowExponent(0.0f), 12.0);
    libFXFreezingBuffer wide(nullptr), narrow(nullptr);
    narrow.overlap = 0.0f;
    std::vector<float> in(20000, 0.5f);
    for (auto* fb : {&wide, &narrow}) {
        fb->rateSwitch = true;
        // Rate 0 holds the read position still, so the grains keep replaying the same stretch of
        // the ring.
        fb->rate = 0.0;
        fb->readPosition = 15000.0;  // the grains read what the first 11000 samples wrote
        fb->pitchRatioD = 1.25;
    }
    const auto outWide = runGrains(wide, in);
    const auto outNarrow = runGrains(narrow, in);
    // By sample 12000 the stretch being replayed holds the constant 0.5. Full overlap must give
    // back 0.5 throughout, while narrow windows may only dip below it.
    for (int i = 12000; i < 20000; ++i) {
        ASSERT_NEAR(outWide[i], 0.5f, 1e-5f) << i;
        ASSERT_LE(outNarrow[i], 0.5f + 1e-6f);
    }
    // An output without gaps would have an rms of 0.5, so staying under 0.4 shows that the level
    // really falls between grains.
    EXPECT_LT(glaciate_test::rms(&outNarrow[12000], 8000), 0.4);
}

TEST(FreezingBuffer, FrameReaderWrapsAtTheRingEndIncludingPositionZero) {
    libFXFreezingBuffer fb(nullptr);
    ASSERT_TRUE(fb.setRecordLength(5000));
    std::vector<float> ramp(5000), out(5000), outR(5000);
    // Each slot holds its index plus one, so a value read back tells which slot it came from and
    // cannot be mistaken for an empty one.
    for (int i = 0; i < 5000; ++i) ramp[i] = float(i + 1);
    fb.processGrains(ramp.data(), ramp.data(), out.data(), outR.data(), 5000);

    float l[4], r[4];
    fb.readFrame(l, r, 2);  // a rewound reader starts 4096 before the origin
    // Position -4096 wraps to slot 5000 - 4096 = 904, which holds 905.
    EXPECT_EQ(l[0], float(5000 - 4096 + 1));
    EXPECT_EQ(r[1], float(5000 - 4096 + 2));
    // Both fields are set so that the read begins at slot 4998. Four frames then come from slots
    // 4998, 4999, 0 and 1.
    fb.frameStart = 4998;
    fb.frameCounter = 0;
    fb.readFrame(l, r, 4);
    EXPECT_EQ(l[0], 4999.0f);
    EXPECT_EQ(l[1], 5000.0f);
    EXPECT_EQ(l[2], 1.0f);
    EXPECT_EQ(l[3], 2.0f);
}

TEST(FreezingBuffer, NextFrameStartsTwoThousandSamplesBeforeTheReadPointMinusAFrame) {
    libFXFreezingBuffer fb(nullptr);
    std::vector<float> buf(4096), bufR(4096);
    fb.readPosition = 10000.0;
    // Reading a whole frame brings the counter back to 0 and fixes the start of the next one from
    // the read position: 10000 - 2048 - 4096 = 3856.
    fb.readFrame(buf.data(), bufR.data(), 4096);
    EXPECT_EQ(fb.frameCounter, 0);
    EXPECT_EQ(fb.frameStart, 10000 - 2048 - 4096);
    fb.readPosition = 1000.0;
    fb.readFrame(buf.data(), bufR.data(), 4096);
    // Here 1000 - 2048 - 4096 gives -5144, which is brought back into the ring by adding its
    // length: 38956.
    EXPECT_EQ(fb.frameStart, 1000 - 2048 - 4096 + 44100);
}

// Grains that read only frames past what was written give what reading the
// ring's zeros gives: a twin that counts its whole ring as written reads them.
TEST(FreezingBuffer, GrainsPastWhatWasWrittenGiveWhatReadingZerosGives) {
    struct Case {
        double rate, pitch;
        float grain, target;
    };
    for (const Case c : {Case{1.0, 1.0, 512.0f, 512.0f}, Case{0.5, 1.7, 512.0f, 4000.0f},
                         Case{2.0, 0.6, 4096.0f, 64.0f}, Case{0.0, 3.0, 128.0f, 2048.0f}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.pitch << " " << c.grain << " " << c.target);
        libFXFreezingBuffer skipping(nullptr), reading(nullptr);
        for (auto* fb : {&skipping, &reading}) {
            // The ring is longer than the 20000 frames of input, so it never wraps and a stretch
            // of zeros remains for the grains to reach.
            ASSERT_TRUE(fb->setRecordLength(30000));
            fb->rateSwitch = true;
            fb->rate = c.rate;
            fb->pitchRatioD = c.pitch;
            fb->grainSizeTarget = c.grain;
            fb->grainGlide = true;
        }
        // With the whole ring counted as written, this twin has no unwritten part to skip and
        // reads the zeros themselves.
        reading.written = reading.ringLength;
        const auto in = glaciate_test::noise(20000, 11);
        std::vector<float> outA(in.size()), outB(in.size()), spare(in.size());
        const int sizes[] = {44, 1, 333, 44, 1024, 7};
        for (size_t pos = 0, k = 0; pos < in.size(); ++k) {
            const int n = std::min<int>(sizes[k % 6], int(in.size() - pos));
            // With these block sizes the condition holds just once, for the 1024-frame block that
            // starts at 3328. Both twins get their second grain size there, in the middle of the
            // run.
            if (pos >= 3000 && pos < 3000 + size_t(n))
                for (auto* fb : {&skipping, &reading}) {
                    fb->grainSizeTarget = c.target;
                    fb->grainGlide = true;
                }
            skipping.processGrains(&in[pos], &in[pos], &outA[pos], &spare[pos], n);
            reading.processGrains(&in[pos], &in[pos], &outB[pos], &spare[pos], n);
            pos += size_t(n);
        }
        // Compared as bytes, so even a zero of the other sign would count as a difference.
        ASSERT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)), 0);
        // Equal sound is not enough: a skipped grain must also leave the read position, phase and
        // size where reading it would, or later grains would drift.
        EXPECT_EQ(skipping.readPosition, reading.readPosition);
        EXPECT_EQ(skipping.grainPhase, reading.grainPhase);
        EXPECT_EQ(skipping.grainSize, reading.grainSize);
    }
}

// A frame skipped for lying past what was written moves the reader as reading
// it would, and reading it gives only zeros; one that reaches written frames is refused.
TEST(FreezingBuffer, SkippingUnwrittenFramesMovesTheReaderAsReadingThem) {
    for (const double rate : {1.0, 0.5, 2.0}) {
        SCOPED_TRACE(rate);
        libFXFreezingBuffer skipping(nullptr), reading(nullptr);
        for (auto* fb : {&skipping, &reading}) {
            ASSERT_TRUE(fb->setRecordLength(20000));
            fb->rateSwitch = true;
            fb->rate = rate;
        }
        const auto in = glaciate_test::noise(60000, 3);
        std::vector<float> frameA(4096), frameB(4096), spareFrame(4096), out(1024), spare(1024);
        int skipped = 0, refused = 0;
        for (int pos = 0; pos + 1024 <= int(in.size()); pos += 1024) {
            // The twin reads the frame first, so its content is known when the other buffer
            // decides whether to skip it.
            reading.readFrame(frameB.data(), spareFrame.data(), 4096);
            if (skipping.skipUnwrittenFrame(4096)) {
                ++skipped;
                ASSERT_TRUE(std::all_of(frameB.begin(), frameB.end(), [](float v) { return v == 0.0f; })) << pos;
            } else {
                ++refused;
                // A refusal must leave the reader where it was, because this call has to return
                // the same frame the twin read.
                skipping.readFrame(frameA.data(), spareFrame.data(), 4096);
                ASSERT_EQ(frameA, frameB) << pos;
            }
            ASSERT_EQ(skipping.frameStart, reading.frameStart) << pos;
            ASSERT_EQ(skipping.frameCounter, reading.frameCounter) << pos;
            for (auto* fb : {&skipping, &reading})
                fb->processGrains(&in[pos], &in[pos], out.data(), spare.data(), 1024);
        }
        // Both outcomes must occur at each rate; otherwise one of the two branches above would
        // have gone untested.
        EXPECT_GT(skipped, 0);
        EXPECT_GT(refused, 0);
    }
}

// A rewind that clears ahead of the readers reads as one that clears the whole
// ring at once, frame for frame, until the ring is all clear: at any rate, pitch
// and grain, across a restart, and when a grain outgrows the cleared tail (the rest then at once).
TEST(FreezingBuffer, ClearingAheadReadsAsClearingAtOnce) {
    struct Case {
        double rate;
        double pitch;
        float grain;
        float laterGrain;     // taken at a restart while the clearing goes on
        int history = 50000;  // the whole ring and more, or part of it
    };
    for (const Case c :
         {Case{1.0, 1.0, 512.0f, 512.0f}, Case{2.0, 1.0, 4096.0f, 4096.0f}, Case{0.0, 1.5, 2048.0f, 128.0f},
          Case{0.37, 0.7, 1024.0f, 4096.0f}, Case{1.9, 2.0, 512.0f, 6000.0f}, Case{1.0, 1.0, 512.0f, 512.0f, 41000},
          Case{2.0, 1.3, 1024.0f, 1024.0f, 30000}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.pitch << " " << c.grain << " " << c.laterGrain << " "
                                        << c.history);
        libFXFreezingBuffer ahead(nullptr), atOnce(nullptr);
        const auto history = glaciate_test::noise(c.history, 21);
        // Both rings are first filled with the same old noise, so a read from a slot not yet
        // cleared shows up as a difference from the twin.
        runGrains(ahead, history);
        runGrains(atOnce, history);
        ahead.rewindClearingAhead();
        atOnce.clearAndRewind();
        EXPECT_GT(ahead.unclearedFrames(), ahead.ringLength / 2) << "the rewind clears only the ring's end";

        // Two ring lengths, 88200 frames, give the gradual clearing time to finish, which the last
        // check requires. The extra 1024 frames of input cover the final hop, which starts at
        // 88064 and runs past the total.
        const int total = 2 * ahead.ringLength;
        const auto in = glaciate_test::noise(total + 1024, 5);
        std::vector<float> outA(1024), outB(1024), spare(1024), frameA(4096), frameB(4096), spareFrame(4096);
        for (auto* fb : {&ahead, &atOnce}) {
            fb->rateSwitch = true;
            fb->rate = c.rate;
            fb->pitchRatioD = c.pitch;
            fb->grainSizeTarget = c.grain;
            fb->grainGlide = true;
        }
        // The engine's order: a spectral frame, then a hop of grains.
        for (int pos = 0; pos < total; pos += 1024) {
            // The fifth hop, while old samples are still waiting to be cleared. Both buffers
            // restart with the new grain size, so any difference comes from the clearing alone.
            if (pos == 4096)
                for (auto* fb : {&ahead, &atOnce}) {
                    fb->restart = true;
                    fb->grainSizeTarget = c.laterGrain;
                    fb->grainGlide = true;
                }
            ahead.readFrame(frameA.data(), spareFrame.data(), 4096);
            atOnce.readFrame(frameB.data(), spareFrame.data(), 4096);
            // Checked at every hop, so a failure names the first position at which old samples got
            // through.
            ASSERT_EQ(frameA, frameB) << pos;
            ahead.processGrains(&in[pos], &in[pos], outA.data(), spare.data(), 1024);
            atOnce.processGrains(&in[pos], &in[pos], outB.data(), spare.data(), 1024);
            ASSERT_EQ(outA, outB) << pos;
        }
        EXPECT_EQ(ahead.unclearedFrames(), 0);
    }
}

}  // namespace
