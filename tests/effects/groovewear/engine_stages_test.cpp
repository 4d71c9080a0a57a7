// The vinyl engine's colouring stages and block handling: the input curve,
// the age limits and their glides, the dry path at Mix 0, channel symmetry,
// skipped stages, ignored rows, blocks longer than the buffers, failed
// allocations and blocks that allocate nothing.
#include <limits>

#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/support/allocation_switches.h"

namespace groovewear_test {
namespace {

// Output over input level of a settled sine, in dB.
double gainAt(libFXVinylSimulator& e, double hz, double rate) {
    // One second of signal. The rate must be the engine's own, since it is only used here to place
    // the sine and is not set on the engine.
    const size_t n = size_t(rate);
    const Stereo in = sine(n, hz, rate, 0.25f);
    const Stereo out = run(e, in, 512);
    // Only the second half is measured, which leaves half a second for filters and glides to
    // settle. Both levels come from the same window, so the sine's amplitude cancels out.
    return decibels(rms(out.l, n / 2, n) / rms(in.l, n / 2, n));
}

TEST(VinylStages, InputCurveLowersLowsMoreThanMiddlesAndKeepsHighs) {
    struct Case {
        double hz, dB;
    };
    // A new engine for each frequency keeps one sine's filter state out of the next measurement.
    for (const Case& c : {Case{50.0, -15.0}, Case{1000.0, -6.0}, Case{15000.0, 0.0}}) {
        auto e = makeEngine();
        e->setParameter(kInput, 1.0f);
        EXPECT_NEAR(gainAt(*e, c.hz, 44100.0), c.dB, 1.0) << c.hz;
    }
    // Designed at 44100 Hz whatever the host rate: its corners move with it.
    auto e = makeEngine(88200.0f);
    e->setParameter(kInput, 1.0f);
    // Coefficients made for 44100 Hz but run at 88200 Hz act an octave higher, so 100 Hz here gets
    // the -15 dB that 50 Hz gets above.
    EXPECT_NEAR(gainAt(*e, 100.0, 88200.0), -15.0, 1.0);
    EXPECT_EQ(e->inputFilter(0).sampleRate, 44100.0f);
}

TEST(VinylStages, MixZeroGivesTheDryPathFlat) {
    // The wet controls stand at full, so any leak into the output would show. Levels are compared
    // instead of samples because the dry path still carries the all-pass phase of the filters.
    for (double hz : {40.0, 440.0, 3000.0, 9000.0, 16000.0}) {
        auto e = makeEngine(48000.0f);
        e->setParameter(kMix, 0.0f);
        e->setParameter(kTone, 1.0f);
        e->setParameter(kAge, 1.0f);
        e->setParameter(kEngine, 1.0f);
        e->setParameter(kNoiseAmount, 1.0f);
        e->reset();
        EXPECT_NEAR(gainAt(*e, hz, 48000.0), 0.0, 0.01) << hz;
    }
}

TEST(VinylStages, AgeLimitTargetsFollowAgeAndOffset) {
    struct Case {
        float age, offset, low, high, digits;
    };
    // At offset 0 and age 1 the limits are 329.9 and 2590.6 Hz. At age 0 they stay fully open at 0
    // and 22050 Hz whatever the offset, and the zero tolerance makes that high limit an exact
    // check.
    const Case cases[] = {
        {0.5f, -1.0f, 41.2375f, 12072.875f, 5e-4f},
        {1.0f, 0.0f, 329.9f, 2590.6f, 5e-2f},
        {0.0f, 0.7f, 0.0f, 22050.0f, 0.0f},
        {0.0f, -1.0f, 0.0f, 22050.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto e = makeEngine();
        e->setParameter(kAge, c.age);
        e->setParameter(kAgeOffset, c.offset);
        // A short silent block makes the engine work out its targets from the rows. Limits 2 and 3
        // are those targets, while 0 and 1 are the gliding values.
        run(*e, Stereo(64), 64);
        EXPECT_NEAR(e->ageLimit(2), c.low, c.digits * 0.1f + 5e-5f) << c.age << " " << c.offset;
        EXPECT_NEAR(e->ageLimit(3), c.high, c.digits) << c.age << " " << c.offset;
    }
    // A positive offset raises both limits, a negative one lowers both.
    auto up = makeEngine(), down = makeEngine();
    for (auto* e : {up.get(), down.get()}) e->setParameter(kAge, 0.5f);
    up->setParameter(kAgeOffset, 0.5f);
    down->setParameter(kAgeOffset, -0.5f);
    run(*up, Stereo(64), 64);
    run(*down, Stereo(64), 64);
    // These bounds are the limits at age 0.5 without offset: 329.9 / 2 = 164.95, and halfway
    // between 22050 and 2590.6 is 12320.3.
    EXPECT_GT(up->ageLimit(2), 164.95f);
    EXPECT_GT(up->ageLimit(3), 12320.3f);
    EXPECT_LT(down->ageLimit(2), 164.95f);
    EXPECT_LT(down->ageLimit(3), 12320.3f);
}

TEST(VinylStages, AgeLimitsGlideATenthPerBlockAndThenStay) {
    auto e = makeEngine();
    run(*e, Stereo(512), 512);
    e->setParameter(kAge, 1.0f);
    int lowBlocks = 0, highBlocks = 0;
    for (int b = 1; b <= 120; ++b) {
        run(*e, Stereo(512), 512);
        // Zero means not reached yet, so only the first block within 1 Hz of the target is kept.
        if (!lowBlocks && std::fabs(e->ageLimit(0) - e->ageLimit(2)) < 1.0f) lowBlocks = b;
        if (!highBlocks && std::fabs(e->ageLimit(1) - e->ageLimit(3)) < 1.0f) highBlocks = b;
    }
    // Each block leaves 0.9 of the distance. The high limit starts 19459.4 Hz away, and 19459.4 *
    // 0.9^n first drops below 1 at n = 94; the low one starts 329.9 Hz away and gets there at n =
    // 56. A change to the glide factor or to the start values moves both counts.
    EXPECT_EQ(highBlocks, 94);
    EXPECT_EQ(lowBlocks, 56);
    const float low = e->ageLimit(0), high = e->ageLimit(1);
    // Ten more blocks must not move the limits at all. A glide that went on would still shift them
    // by a visible fraction, so it has to come to rest.
    run(*e, Stereo(5120), 512);
    EXPECT_EQ(e->ageLimit(0), low);
    EXPECT_EQ(e->ageLimit(1), high);
    // The lanes of both channels hold the limits.
    for (int lane : {0, 1}) EXPECT_EQ(e->ageLane(lane).cutoff, std::floor(double(low))) << lane;
    // Lanes 0 and 1 carry the low limit, 2 and 3 the high one, each cut down to whole hertz: about
    // 2590.6 becomes 2590.
    for (int lane : {2, 3}) EXPECT_EQ(e->ageLane(lane).cutoff, std::floor(double(high))) << lane;
    EXPECT_LT(gainAt(*e, 60.0, 44100.0), -20.0);
    // After reset the limits sit at their targets.
    e->setParameter(kAge, 0.0f);
    // Gliding alone would leave the low limit near 297 Hz after one block (0.9 * 329.9), so the
    // exact values below show that reset jumps. It has to follow the change of age to pick up the
    // new target.
    e->reset();
    run(*e, Stereo(512), 512);
    EXPECT_EQ(e->ageLimit(0), 0.0f);
    EXPECT_EQ(e->ageLimit(1), 22050.0f);
}

TEST(VinylStages, AMonoInputStaysMonoThroughEveryStage) {
    auto e = makeEngine(48000.0f);
    for (int row : {kTone, kHorn, kDistortion, kVintage, kAge, kEngine}) e->setParameter(row, 1.0f);
    e->setParameter(kAgeOffset, 0.4f);
    e->setParameter(kInput, 1.0f);
    e->reset();
    Stereo in = noise(24000, 5, 0.4f);
    // The comparison below is exact, so both channels must start from identical samples and go
    // through identical arithmetic.
    in.r = in.l;
    const Stereo out = run(*e, in, 512);
    EXPECT_EQ(out.l, out.r);
    // Two silent channels would be equal too, so the output must also carry a real level.
    EXPECT_GT(rms(out.l, 4000, out.size()), 0.01);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

TEST(VinylStages, StagesAtZeroAreNotRunAndKeepTheirState) {
    auto e = makeEngine();
    run(*e, noise(4096, 8), 512);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(e->hornFilter(k).left.y1, 0.0f) << k;
        EXPECT_EQ(e->distortionFilter(k).left.y1, 0.0f) << k;
    }
    e->setParameter(kHorn, 1.0f);
    run(*e, noise(4096, 9), 512);
    const float horn = e->hornFilter(3).left.y1;
    EXPECT_NE(horn, 0.0f);
    // Switched off again it continues from the state it had.
    e->setParameter(kHorn, 0.0f);
    // Different noise goes in this time, so had the stage run, its stored output would have
    // changed.
    run(*e, noise(4096, 10), 512);
    EXPECT_EQ(e->hornFilter(3).left.y1, horn);
    // Gains reach the filters at the next block.
    e->setParameter(kHorn, 0.5f);
    // This is still the gain of the last block, which ran with the row at 0. The new 0.5 shows
    // only once the next block has run.
    EXPECT_EQ(e->hornFilter(1).gain, 0.0f);
    run(*e, Stereo(16), 16);
    EXPECT_FLOAT_EQ(e->hornFilter(1).gain, 7.5f);
    EXPECT_FLOAT_EQ(e->hornFilter(0).gain, -3.55f);
}

TEST(VinylStages, RowsOutsideTheTableAndNonFiniteValuesChangeNothing) {
    // Equal seeds give both engines the same noise, so any difference in output can only come from
    // the rejected writes.
    auto touched = makeEngine(44100.0f, 512, 3), clean = makeEngine(44100.0f, 512, 3);
    for (auto* e : {touched.get(), clean.get()}) e->setParameter(kNoiseAmount, 0.5f);
    // Index 28 is the first one past the table, whose rows run from 0 to 27.
    for (int index : {28, -1, 1000}) touched->setParameter(index, 1.0f);
    for (int row : {kMix, kTone, kNoiseAmount, kCrackleType})
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
            touched->setParameter(row, bad);
    const Stereo in = noise(8192, 11);
    const Stereo a = run(*touched, in, 512), b = run(*clean, in, 512);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // Reading outside the table gives NaN, which cannot be mistaken for a stored value because
    // non-finite writes are ignored.
    EXPECT_TRUE(std::isnan(touched->parameterValue(28)));
}

TEST(VinylStages, BlocksLongerThanTheBuffersRunInSlices) {
    auto sliced = makeEngine(48000.0f, 256, 9), even = makeEngine(48000.0f, 256, 9);
    for (auto* e : {sliced.get(), even.get()}) {
        e->setParameter(kNoiseAmount, 0.6f);
        e->setParameter(kAge, 0.7f);
    }
    const Stereo in = noise(4096, 12);
    // One call of 4096 frames must equal sixteen calls of 256. The age limits glide per block, so
    // each slice has to count as a block of its own for the samples to match.
    const Stereo a = run(*sliced, in, 4096), b = run(*even, in, 256);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // An absurd maximum still gives buffers of a bounded length.
    sliced->setMaxBlockSize(1 << 30);
    // New buffers are taken up when a block runs, so the slice length is read only afterwards.
    run(*sliced, Stereo(64), 64);
    EXPECT_EQ(sliced->sliceFrames(), libFXVinylSimulator::kMaxSlice);
    const Stereo big = run(*sliced, noise(20000, 13), 20000);
    for (float v : big.l) ASSERT_TRUE(std::isfinite(v));
}

TEST(VinylStages, FailedAllocationsLeaveTheSignalUntouchedOrSkipTheStage) {
    std::unique_ptr<libFXVinylSimulator> e;
    {
        // Only construction happens under failing allocations; the scope ends before the rows are
        // set.
        qor_test::FailNothrowAllocations failing;
        e = std::make_unique<libFXVinylSimulator>();
    }
    // These rows would alter the signal audibly, so equality with the input shows that nothing was
    // processed.
    e->setParameter(kMix, 1.0f);
    e->setParameter(kDistortion, 1.0f);
    e->setParameter(kAge, 1.0f);
    const Stereo in = noise(2048, 14);
    const Stereo through = run(*e, in, 512);
    EXPECT_EQ(through.l, in.l) << "no buffers: the block passes as it is";
    // Allocation works again here, so a new block size gives the engine its buffers and later
    // blocks are processed.
    e->setMaxBlockSize(512);
    const Stereo out = run(*e, in, 512);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(out.l, 1024, out.size()), 0.01);
}

TEST(VinylStages, BlocksAllocateNothingWhileSettingsMove) {
    auto e = makeEngine(48000.0f, 512);
    e->setParameter(kNoiseAmount, 1.0f);
    // The rate and size change before counting starts, so the first counted block has to take up
    // the new buffers without allocating.
    e->setSampleRate(96000.0f);
    e->setMaxBlockSize(1024);
    Stereo in = noise(1024, 15), out(1024);
    long allocations = 0;
    {
        qor_test::CountAllocations count;
        for (int b = 0; b < 40; ++b) {
            e->setParameter(kAge, float(b % 7) / 6.0f);
            e->setParameter(kCrackleLowCut, 100.0f + 50.0f * float(b));
            e->setParameter(kTone, float(b % 3) / 2.0f);
            e->setParameter(kHorn, float(b % 2));
            e->setParameter(kDistortion, 0.5f);
            e->setParameter(kEngine, 0.8f);
            // Reset is called inside the counted scope at blocks 0, 10, 20 and 30, so it must not
            // allocate either.
            if (b % 10 == 0) e->reset();
            // Process is called on ready-made vectors because the run helper returns a new signal,
            // and that would be counted.
            StereoBuffers i{in.l.data(), in.r.data()}, o{out.l.data(), out.r.data()};
            e->process(i, o, 1024);
        }
        // The count is copied out so that the checks run after counting has ended.
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(e->sliceFrames(), 1024) << "the new buffers were taken up";
}

}  // namespace
}  // namespace groovewear_test
