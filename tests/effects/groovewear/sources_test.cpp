// The noise sources: sample players (conversion, loops, stopping, empty
// samples, positions past the data), the crackle low-cut glide, the stepped
// type rows, the synthetic noise's colour and its paused random sequence.
#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/effects/groovewear/wav_builder.h"

namespace groovewear_test {
namespace {

using libFX::CWavSample;
using libFX::SamplePlayer;

// A stereo 16-bit sample whose frame k holds k + 1 (in 1/32767 steps) on the
// left and its negative on the right, with a loop when last >= start.
void makeRamp(CWavSample& s, int frames, int start = -1, int last = -1) {
    // Frames are written interleaved, left then right. The opposite signs make swapped or mixed
    // channels visible, and starting at 1 keeps a played frame distinct from silence.
    Bytes data;
    for (int k = 0; k < frames; ++k) {
        put16(data, uint32_t(k + 1));
        // The mask keeps the low 16 bits of the two's complement value: -1 becomes 0xFFFF, which
        // reads back as -1 in a signed 16-bit sample.
        put16(data, uint32_t(-(k + 1)) & 0xFFFFu);
    }
    WavFile f;
    f.add("fmt ", formatBody(2, 16, 4)).add("data", data);
    // `last` is inclusive: a loop from 4 to 7 covers four frames, holding the values 5 to 8. With
    // the default start of -1 no loop chunk is written and the sample plays once.
    if (start >= 0) f.add("smpl", loopBody(uint32_t(start), uint32_t(last)));
    ASSERT_TRUE(loadBytes(s, f.bytes()));
}

// The left channel a player adds to silence, in recording steps.
std::vector<int> played(SamplePlayer& p, int frames) {
    // The input is silent, so the output is the player's contribution alone, at a gain of 1.
    Stereo in{size_t(frames)}, out{size_t(frames)};
    StereoBuffers i{in.l.data(), in.r.data()}, o{out.l.data(), out.r.data()};
    p.addTo(i, o, frames, 1.0f);
    std::vector<int> steps;
    // Scaling by 32767 and rounding undoes the conversion to float, so the results compare as
    // whole numbers free of rounding error.
    for (float v : out.l) steps.push_back(int(std::lround(v * 32767.0f)));
    return steps;
}

TEST(SamplePlayers, PlayLoopsStopAtTheEndAndSkipWhatTheyCannotPlay) {
    CWavSample looped, plain, empty;
    makeRamp(looped, 10, 4, 7);
    makeRamp(plain, 10);
    struct Case {
        const char* what;
        CWavSample* sample;
        int32_t startAt;
        std::vector<int> expected;
        bool stillPlaying;
    };
    // Each case plays 14 frames from a ramp of 10. The looped one runs from 1 to 8 and goes back
    // to 5, so 9 and 10 are never heard. A start at 40 lands on the loop's first frame when there
    // is a loop and ends playback when there is none. The empty sample has no end to reach, so its
    // player keeps its playing flag.
    const Case cases[] = {
        {"loop", &looped, 0, {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6}, true},
        {"no loop", &plain, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0}, false},
        {"loop, position past the data", &looped, 40, {5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6}, true},
        {"no loop, position past the data", &plain, 40, std::vector<int>(14, 0), false},
        {"empty sample", &empty, 0, std::vector<int>(14, 0), true},
    };
    for (const Case& c : cases) {
        SamplePlayer p;
        p.sample = c.sample;
        // The same rate as the recording, so nothing is resampled and the ramp comes out with its
        // exact values.
        p.rate = 44100.0f;
        p.prepare();
        p.playing = true;
        // Set after prepare, which rescales a position it finds already there.
        p.position = c.startAt;
        EXPECT_EQ(played(p, 14), c.expected) << c.what;
        EXPECT_EQ(p.playing, c.stillPlaying) << c.what;
    }
    // No gain, or not playing: the input passes and the position stays.
    SamplePlayer p;
    p.sample = &looped;
    p.rate = 44100.0f;
    p.prepare();
    p.playing = true;
    Stereo in = constant(8, 0.25f), out(8);
    StereoBuffers i{in.l.data(), in.r.data()}, o{out.l.data(), out.r.data()};
    // At zero gain the input still has to be copied to the output, which is a separate buffer
    // here.
    p.addTo(i, o, 8, 0.0f);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(p.position, 0);
}

// 48000 / 44100 is about 1.0884, and the results are truncated: 1000 frames become 1088, the loop
// start 100 becomes 108 and the position 500 becomes 544.
TEST(SamplePlayers, ConversionScalesLengthLoopAndPosition) {
    CWavSample s;
    makeRamp(s, 1000, 100, 1199);  // the loop ends past the data
    SamplePlayer p;
    p.sample = &s;
    p.rate = 48000.0f;
    p.position = 500;
    p.prepare();
    // Divided in float and only then widened, so the expected value carries float rounding; a
    // division in double could truncate to a different frame.
    const double ratio = double(48000.0f / 44100.0f);
    EXPECT_EQ(p.length, int32_t(1000 * ratio));
    EXPECT_EQ(p.loopBegin, int32_t(100 * ratio));
    EXPECT_EQ(p.loopEnd, p.length) << "held at the converted length";
    EXPECT_EQ(p.position, int32_t(500 * ratio));
    ASSERT_NE(p.recording(), nullptr);
    // The buffer is longer than the playable length by kTailFrames.
    EXPECT_EQ(p.recording()->buffer.frames, p.length + SamplePlayer::kTailFrames);
    // Nothing to convert: no rate, no sample, a sample without data.
    CWavSample empty;
    for (libFX::ISample* sample : {static_cast<libFX::ISample*>(&s), static_cast<libFX::ISample*>(&empty),
                                   static_cast<libFX::ISample*>(nullptr)}) {
        SamplePlayer q;
        q.sample = sample;
        // The good sample gets no rate and the other two get a valid one, so each turn lacks
        // exactly one thing.
        q.rate = sample == &s ? 0.0f : 48000.0f;
        q.prepare();
        EXPECT_EQ(q.recording(), nullptr);
        EXPECT_EQ(q.length, 0);
    }
}

using SourcesTest = GroovewearTest;

TEST_F(SourcesTest, RecordingsTakeTheHostRate) {
    auto fx = makeEffect(48000.0f);
    playEverySlot(*fx);
    run(*fx->engine(), Stereo(64), 64);  // the converted set is taken up
    const libFX::libFXVinylSimulator& e = *fx->engine();
    // 219595 frames at 44100 Hz give 239014.97 at 48000 Hz, truncated to 239014.
    EXPECT_EQ(e.player(kSlotHum50).length, 239014);
    EXPECT_EQ(e.player(kSlotHum50).rate, 48000.0f);
    EXPECT_EQ(e.player(kSlotCrackles3).loopEnd, e.player(kSlotCrackles3).length);
    EXPECT_EQ(e.player(kSlotCrackles3).loopBegin, int32_t(28902 * double(48000.0f / 44100.0f)));
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        EXPECT_TRUE(e.player(slot).playing) << slot;
        EXPECT_TRUE(e.player(slot).looping()) << slot;
    }
    fx->setSampleRate(96000.0f);
    // The new rate reaches the players with the next processed block, so the engine has to run
    // again before the length is read.
    run(*fx->engine(), Stereo(64), 64);
    EXPECT_EQ(e.player(kSlotHum50).length, int32_t(219595 * double(96000.0f / 44100.0f)));
}

// Lets the low-cut move towards a new target and reads its current value after whole blocks, with
// the source first idle and then running.
TEST_F(SourcesTest, CrackleLowCutGlidesOnlyInBlocksWhereTheSourceRuns) {
    auto fx = makeEffect();
    set(*fx, kCrackleLowCut, 6000.0f);
    runEffect(*fx, Stereo(512 * 10), 512);
    EXPECT_EQ(fx->engine()->crackleLowCutCurrent(), 10.0f) << "the source does not run at amount 0";
    set(*fx, kCrackleAmount, 0.5f);
    int blocks = 0;
    // Ends at the first block that comes within 1 Hz of the target. If none of the 60 does,
    // `blocks` stays 0 and the check below fails.
    for (int b = 1; b <= 60 && !blocks; ++b) {
        runEffect(*fx, Stereo(512), 512);
        if (std::fabs(fx->engine()->crackleLowCutCurrent() - 6000.0f) <= 1.0f) blocks = b;
    }
    // The exact count pins the speed of the glide: 43 blocks of 512 are 22016 frames.
    EXPECT_EQ(blocks, 43);
    const float settled = fx->engine()->crackleLowCutCurrent();
    runEffect(*fx, Stereo(512 * 5), 512);
    // Exact equality after five more blocks: once settled, the value holds still and does not
    // creep on.
    EXPECT_EQ(fx->engine()->crackleLowCutCurrent(), settled);
    // reset leaves the glide where it is.
    set(*fx, kCrackleLowCut, 100.0f);
    fx->reset();
    // One block is far too short to glide from about 6000 down to 100, so reading 100 here would
    // mean that reset had jumped to the target.
    runEffect(*fx, Stereo(512), 512);
    EXPECT_NE(fx->engine()->crackleLowCutCurrent(), 100.0f);
}

TEST_F(SourcesTest, TypeRowsChooseTheSlotThatAdvances) {
    struct Case {
        int amountRow, typeRow;
        float type;
        int slot;
    };
    // The two cases at 2.99 show that the rows step differently: crackle cuts 2.99 to 2, while
    // scratch takes step 3, as 2.99 + 0.02 = 3.01 does when cut.
    const Case cases[] = {
        {kCrackleAmount, kCrackleType, 2.99f, kSlotCrackles3},  // truncated without the 0.02
        {kCrackleAmount, kCrackleType, 0.0f, kSlotCrackles4},
        {kScratchAmount, kScratchType, 2.99f, kSlotScratches4},
        {kScratchAmount, kScratchType, 1.0f, kSlotScratches2},
        {kRumble, kRumbleType, 1.0f, kSlotLowRumble1},
        {kRumble, kRumbleType, 0.0f, kSlotLowRumble2},
        {kHumAmount, kHumType, 1.0f, kSlotHum50},
        {kHumAmount, kHumType, 0.0f, kSlotHum60},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect();
        set(*fx, c.amountRow, 0.5f);
        // The type goes straight to the engine, so its own choice of slot has to deal with the
        // fractional value.
        fx->engine()->setParameter(c.typeRow, c.type);
        runEffect(*fx, Stereo(1000), 500);
        // A player that ran has moved by the 1000 frames fed in and the others still stand at 0,
        // so the positions tell which slot was chosen.
        for (int slot = 0; slot < kSoundSlotCount; ++slot)
            EXPECT_EQ(fx->engine()->player(slot).position, slot == c.slot ? 1000 : 0) << c.typeRow << " " << slot;
    }
}

TEST_F(SourcesTest, ResetLeavesThePlayersWhereTheyAre) {
    auto a = makeEffect(), b = makeEffect();
    for (auto* fx : {a.get(), b.get()}) {
        set(*fx, kRumble, 0.5f);
        runEffect(*fx, Stereo(3000), 500);
    }
    a->reset();
    for (auto* fx : {a.get(), b.get()}) runEffect(*fx, Stereo(500), 500);
    // 3000 frames before the reset and 500 after it make 3500. A player rewound by reset would
    // stand at 500; `b`, which is not reset, is the control.
    EXPECT_EQ(a->engine()->player(kSlotLowRumble1).position, 3500);
    EXPECT_EQ(b->engine()->player(kSlotLowRumble1).position, 3500);
}

// How much of the energy lies in fast changes: high for white, low for brown.
double brightness(const std::vector<float>& x, size_t from) {
    // Divides the energy of the differences between neighbours by the energy of the signal: a
    // constant gives 0, and +1, -1 in alternation approaches 4. `from` must be at least 1, because
    // x[from - 1] is read, and the range must not be silent, because the level is the divisor.
    double change = 0.0, level = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        change += double(x[i] - x[i - 1]) * double(x[i] - x[i - 1]);
        level += double(x[i]) * double(x[i]);
    }
    return change / level;
}

TEST(SyntheticNoise, ColourMovesFromWhiteThroughPinkToBrown) {
    std::vector<double> measured;
    for (float colour : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        auto e = makeEngine();
        e->setParameter(kNoiseAmount, 1.0f);
        e->setParameter(kNoiseType, colour);
        // The input is silent throughout, so auto-off is set to 0 to keep it from fading the noise
        // out.
        e->setParameter(kAutoOff, 0.0f);
        const Stereo out = run(*e, Stereo(44100), 512);
        // The first 4410 of the 44100 frames are left out, here and in the checks below, so that
        // the start does not colour the result.
        measured.push_back(brightness(out.l, 4410));
        EXPECT_GT(rms(out.l, 4410, out.size()), 1e-3) << colour;
        // Below 80 Hz and the pink term's offset are taken out.
        double mean = 0.0;
        for (size_t i = 4410; i < out.size(); ++i) mean += out.l[i];
        EXPECT_LT(std::fabs(mean / double(out.size() - 4410)), 2e-3) << colour;
    }
    // Each colour must measure darker than the one before it, so a flat stretch or a reversal
    // between two neighbouring settings fails.
    for (size_t k = 1; k < measured.size(); ++k) EXPECT_LT(measured[k], measured[k - 1]) << k;
}

TEST(SyntheticNoise, AtAmountZeroTheSequencePausesAndResumesExactly) {
    // Both engines get the same seed, 99, so they draw the same sequence for as long as they
    // consume it equally.
    auto paused = makeEngine(44100.0f, 512, 99), straight = makeEngine(44100.0f, 512, 99);
    for (auto* e : {paused.get(), straight.get()}) {
        e->setParameter(kNoiseAmount, 0.8f);
        e->setParameter(kAutoOff, 0.0f);
    }
    const Stereo first = run(*paused, Stereo(2048), 512);
    run(*straight, Stereo(2048), 512);
    paused->setParameter(kNoiseAmount, 0.0f);
    const uint32_t state = paused->noiseRandomState();
    run(*paused, Stereo(4096), 512);
    // The state is unchanged after 4096 frames at amount 0: not one random number was drawn.
    EXPECT_EQ(paused->noiseRandomState(), state);
    paused->setParameter(kNoiseAmount, 0.8f);
    // The paused engine continues from its frame 2048 of noise, the straight one from the same
    // point without a break, so the two outputs have to match.
    const Stereo a = run(*paused, Stereo(2048), 512), b = run(*straight, Stereo(2048), 512);
    EXPECT_EQ(paused->noiseRandomState(), straight->noiseRandomState());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a.l[i], b.l[i], 1e-6f) << i;
    // Guards against an empty success: two silent engines would also agree with each other.
    EXPECT_GT(rms(first.l, 512, first.size()), 1e-3);
}

}  // namespace
}  // namespace groovewear_test
