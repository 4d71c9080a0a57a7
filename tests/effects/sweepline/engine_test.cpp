/*
 * Tests the engine on its own, without the effect that normally feeds it. EngineWithRanges
 * supplies the ranges and starting values, the fixture's run pushes a stereo signal through, and
 * the tests read either the output or the modulation, clock and filter values left behind. An
 * engine keeps its state from one run to the next, so most parameter changes are followed by a run
 * before anything is read. Where outputs are compared exactly, both engines must have the same
 * history except for the one difference under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "tests/effects/sweepline/sweepline_fixture.h"
#include "tests/support/allocation_counter.h"

namespace sweepline_test {
namespace {

using cplx = std::complex<double>;

// An engine with the effect's ranges, as the effect sets it up.
struct EngineWithRanges {
    std::unique_ptr<libFXSweepline> engine = std::make_unique<libFXSweepline>();
    SweeplineParameterRange ranges[kParameterCount];
    EngineWithRanges() {
        for (int32_t i = 0; i < kParameterCount; ++i) {
            // Ranges and defaults come from the effect's own table, so a change there reaches
            // these tests too.
            const Halyard::ParameterDescriptor& d = kSweeplineParameters[i];
            ranges[i] = {d.minimum, d.maximum, d.skew};
            engine->setParameter(i, d.defaultValue);
        }
        // The engine expects translated note values for the length and synced-rate rows, while the
        // table holds the effect's list positions. These calls must therefore follow the loop,
        // whose defaults they replace.
        engine->setParameter(kEnv1Length, kNoteValueBar);
        engine->setParameter(kEnv2Length, kNoteValueBar);
        engine->setParameter(kLFO1Shape, 3);
        engine->setParameter(kLFO2Shape, 3);
        engine->setParameter(kLFO1RateSynced, kNoteValueQuarter);
        engine->setParameter(kLFO2RateSynced, kNoteValueQuarter);
        engine->setRanges(ranges);
    }
    // With these two operators a test can pass *e to run and call the engine through e->.
    libFXSweepline& operator*() { return *engine; }
    libFXSweepline* operator->() { return engine.get(); }
};

// Gain of the filter in dB at one frequency, found by evaluating its transfer function on the unit
// circle. The coefficients are taken as already divided by a0, which is why the denominator starts
// with 1.
double responseDb(const RbjBiquad& f, double hz, double fs) {
    // This z is the delay of one sample, z to the power -1 in the usual notation. At a quarter of
    // the sample rate it is -i.
    const cplx z = std::polar(1.0, -2.0 * M_PI * hz / fs);
    const cplx num = double(f.b0) + double(f.b1) * z + double(f.b2) * z * z;
    const cplx den = 1.0 + double(f.a1) * z + double(f.a2) * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}

// Start value and only point share one level, so the envelope reads the same at every position and
// a test need not care where the cycle stands.
void constantEnvelope(libFX::libFXPingPongEnvelope& env, float level) {
    DSP::EnvelopePointList list;
    list.append(EnvelopePoint(1000.0, level, 0.0f, 0));
    list.setStartValue(level);
    env.swapPoints(list);
}

TEST(SweeplineEngine, MixZeroGivesTheDryCopyWhateverTheWetPathDoes) {
    const Stereo in = tones(8192);
    EngineWithRanges plain;
    plain->setParameter(kMix, 0.0f);
    const Stereo reference = run(*plain, in);
    EngineWithRanges shaped;
    // The cutoffs shape the phase match; the rest of the wet path leaves the dry copy alone.
    for (auto [row, value] : {std::pair{kMix, 0.0f},
                              {kVolume, 2.0f},
                              {kPan, 1.0f},
                              {kEQ1Gain, 15.0f},
                              {kLPResonance, 1.0f},
                              {kEnv1ToPan, -1.0f}})
        shaped->setParameter(row, value);
    // The wet path is weighted by 0, so the outputs must match to the bit, not just closely.
    const Stereo out = run(*shaped, in);
    EXPECT_EQ(out.l, reference.l);
    EXPECT_EQ(out.r, reference.r);
    // The phase-matching pass keeps the energy of the input.
    double e = 0.0, f = 0.0;
    // The first 2048 samples are left out so that the filters' settling does not disturb the
    // energy ratio.
    for (size_t i = 2048; i < in.l.size(); ++i) e += double(in.l[i]) * in.l[i], f += double(out.l[i]) * out.l[i];
    EXPECT_NEAR(f / e, 1.0, 0.01);
}

TEST(SweeplineEngine, BackFromFullMixTheDryCopyIsPhaseMatchedFromSilence) {
    // At full mix the dry copy is weighted by 0 and its all-passes rest; when it
    // comes back in they start from silence, whatever they went through before.
    const Stereo in = tones(3 * 8192);
    // Cuts the k-th stretch of 8192 samples out of the long signal, so that consecutive runs
    // continue the same tones.
    auto segment = [&](size_t k) {
        Stereo s(8192);
        std::copy_n(in.l.begin() + long(8192 * k), 8192, s.l.begin());
        std::copy_n(in.r.begin() + long(8192 * k), 8192, s.r.begin());
        return s;
    };
    EngineWithRanges moved, fresh;
    moved->setParameter(kMix, 0.5f);
    // Only this engine hears the first segment with a dry part, which gives its all-passes a past
    // that the other one lacks.
    run(*moved, segment(0));
    for (EngineWithRanges* e : {&moved, &fresh}) {
        (*e)->setParameter(kMix, 1.0f);
        run(**e, segment(1));
        (*e)->setParameter(kMix, 0.0f);
    }
    const Stereo out = run(*moved, segment(2));
    // Any all-pass state left over from the first segment would make the two outputs differ.
    EXPECT_EQ(out.l, run(*fresh, segment(2)).l);
    EXPECT_NE(out.l, segment(2).l);  // phase-matched, not passed
}

TEST(SweeplineEngine, FlatBandsPassTheWetSignalExactly) {
    const Stereo in = tones(8192);
    EngineWithRanges off;
    off->setParameter(kEQState, 0.0f);
    const Stereo reference = run(*off, in);
    // Both bands at 0 dB: the wet path is the one without the equaliser, to the bit.
    EngineWithRanges flat;
    EXPECT_EQ(run(*flat, in).l, reference.l);
    // One band at 6 dB still shapes the signal, the other passing it on.
    EngineWithRanges boosted;
    boosted->setParameter(kEQ2Gain, 6.0f);
    const Stereo out = run(*boosted, in);
    double d = 0.0;
    // Largest deviation from the unequalised signal on the left channel. A band that was skipped
    // along with its flat neighbour would leave it at 0.
    for (size_t i = 0; i < in.l.size(); ++i) d = std::max(d, double(std::fabs(out.l[i] - reference.l[i])));
    EXPECT_GT(d, 0.01);
}

TEST(SweeplineEngine, PanSilencesOneWetChannelAndTheWetPartFadesIn) {
    for (const float pan : {1.0f, -1.0f}) {
        EngineWithRanges e;
        e->setParameter(kPan, pan);
        const Stereo out = run(*e, tones(4096));
        // A positive pan moves towards the right, so the left channel is the one to fall silent.
        const std::vector<float>& silent = pan > 0.0f ? out.l : out.r;
        const std::vector<float>& loud = pan > 0.0f ? out.r : out.l;
        // Exact zeros from the first sample on also mean that the default mix adds no dry signal.
        for (float x : silent) ASSERT_EQ(x, 0.0f);
        double energy = 0.0;
        for (float x : loud) energy += double(x) * x;
        EXPECT_GT(energy, 10.0);
    }
    EngineWithRanges e;
    const Stereo in = tones(2);
    run(*e, in, 1);
    // 0.05 after the first sample, then 0.05 of what is left.
    EXPECT_FLOAT_EQ(e->getCurrentVolume(), 0.05f + 0.95f * 0.05f);
}

TEST(SweeplineEngine, SubBlocksStopAtAMillisecondAndAtCycleStarts) {
    EngineWithRanges e;
    run(*e, tones(64));
    // A millisecond at 44100 Hz is 44.1 samples, cut to 44. If fewer samples remain in the block,
    // as in the next line, those are the limit.
    EXPECT_EQ(e->getSubBlockLength(0.5, 1000), 44);
    EXPECT_EQ(e->getSubBlockLength(0.5, 7), 7);
    e->lfo(0).setFrequency(100.0);  // 441 samples a cycle
    // The next cycle starts at sample 441, 10 samples after position 431, so the sub-block ends
    // there and not after 44.
    EXPECT_EQ(e->getSubBlockLength(431.0, 1000), 10);
    e->setParameter(kLFO1State, 0.0f);
    run(*e, tones(64));
    // With LFO 1 off its cycle starts no longer cut the sub-block.
    EXPECT_EQ(e->getSubBlockLength(431.0, 1000), 44);
    // At a cycle start: one sample.
    e->setParameter(kLFO1State, 1.0f);
    e->setParameter(kLFO2State, 0.0f);
    run(*e, tones(64));
    // Set again after the run, because a run works out the LFO rates from the rows.
    e->lfo(0).setFrequency(100.0);
    // Sample 882 is exactly two cycles of 441.
    EXPECT_EQ(e->getSubBlockLength(882.0, 1000), 1);
    // A millisecond is 1.999 samples at the first rate and 0.8 at the second. Cutting gives 1 and
    // 0, and the length may not fall below 1.
    for (const float rate : {1999.0f, 800.0f}) {
        e->setSampleRate(rate);
        run(*e, tones(64));
        EXPECT_EQ(e->getSubBlockLength(10.0, 1000), 1) << rate;
    }
}

TEST(SweeplineEngine, StoppedWithoutIndependentPlayTheTargetsHold) {
    // Each call builds an engine with the same history: it has run with the transport playing, so
    // its targets have been worked out once. Starting every case from such a twin is what allows
    // an exact comparison with the held output.
    auto prepared = [] {
        auto e = std::make_unique<EngineWithRanges>();
        (*e)->setIndependentPlay(false);
        (*e)->setParameter(kLPCutoff, 1500.0f);
        (*e)->setParameter(kEQ1Gain, 12.0f);
        run(**e, tones(4096), 256, true);
        return e;
    };
    const Stereo in = tones(4096);
    auto reference = prepared();
    const Stereo held = run(**reference, in);
    EXPECT_EQ((*reference)->getBeatPosition(), 0.0);
    struct Case {
        int32_t row;
        float value;
        // Whether the row still changes the sound while the clock stands. Cutoff and modulation
        // amounts only act through the held targets; mix, equaliser state and slope act
        // regardless.
        bool acts;
    };
    for (const Case c : {Case{kLPCutoff, 200.0f, false}, Case{kEnv1ToLPCut, 1.0f, false}, Case{kMix, 0.5f, true},
                         Case{kEQState, 0.0f, true}, Case{kLPSlope, 1.0f, true}}) {
        auto e = prepared();
        (*e)->setParameter(c.row, c.value);
        const Stereo out = run(**e, in);
        EXPECT_EQ(out.l != held.l, c.acts) << c.row;
    }
}

TEST(SweeplineEngine, TwoFullSourcesLimitTheCutoffAtItsMaximum) {
    EngineWithRanges e;
    e->setParameter(kLPCutoff, 1000.0f);
    e->setParameter(kEnv1ToLPCut, 1.0f);
    e->setParameter(kLFO1ToLPCut, 1.0f);
    e->setParameter(kLFO1Shape, libFX::kLFOSquare);
    // With the envelope constantly at 1, only the LFO has to be waited for.
    constantEnvelope(*e->getEnvelope(0), 1.0f);
    bool seen = false;
    // Each block of 44 samples is about a millisecond, so 1200 blocks cover more than two cycles
    // of the 2 Hz LFO.
    for (int block = 0; block < 1200 && !seen; ++block) {
        run(*e, tones(44));
        // The sum can only reach 2 before limiting while the square wave is exactly at 1; other
        // blocks prove nothing.
        if (e->getLfoOutput(0) != 1.0f) continue;
        seen = true;
        ASSERT_EQ(e->getEnvelopeOutput(0), 1.0f);
        // Two sources of 1 at full amount add up to 2. The sum is held at 1 and the cutoff at
        // 22050 Hz.
        EXPECT_EQ(*e->getModulationSum(kLPCutoff), 1.0f);
        EXPECT_EQ(e->getModulatedValue(kLPCutoff), 22050.0f);
    }
    // Without this the test would pass even if the loop never found a block to check.
    EXPECT_TRUE(seen);
}

TEST(SweeplineEngine, BandFrequencySumsAreSquaredKeepingTheirSign) {
    for (const float amount : {0.5f, -0.5f}) {
        EngineWithRanges e;
        e->setParameter(kEnv2ToEQ1Freq, amount);
        e->setParameter(kEnv2ToEQ1Gain, amount);
        e->setParameter(kEnv2ToEQ2Freq, amount);
        constantEnvelope(*e->getEnvelope(1), 1.0f);
        run(*e, tones(256));
        // The source is 1, so the plain sum is the amount: 0.5 becomes 0.25 and -0.5 becomes
        // -0.25. The factor 0.5 is the size of the amounts in the loop; other amounts would need
        // their own. The gain row below stays linear.
        EXPECT_FLOAT_EQ(*e->getModulationSum(kEQ1Frequency), amount * 0.5f);
        EXPECT_FLOAT_EQ(*e->getModulationSum(kEQ2Frequency), amount * 0.5f);
        EXPECT_FLOAT_EQ(*e->getModulationSum(kEQ1Gain), amount);
    }
}

TEST(SweeplineEngine, ResonancePeaksAtTheCutoffAsTheGainLawGives) {
    struct Case {
        int32_t cutoffRow, resonanceRow;
        float cutoff;
        double hz, db;
    };
    // Half of a bandwidth of 1.404 octaves, as a frequency ratio of about 1.627. At these two
    // edges the peak has half its decibels, 12 out of 24.
    const double edge = std::pow(2.0, 1.404 / 2.0);
    for (const Case c :
         {Case{kLPCutoff, kLPResonance, 1000.0f, 1000.0, 24.0},
          Case{kLPCutoff, kLPResonance, 1000.0f, 1000.0 / edge, 12.0},
          Case{kLPCutoff, kLPResonance, 1000.0f, 1000.0 * edge, 12.0},
          Case{kLPCutoff, kLPResonance, 22050.0f, 22050.0 * 0.9, 0.0}, Case{kHPCutoff, kHPRes, 20.0f, 20.0, 8.4}}) {
        EngineWithRanges e;
        e->setParameter(c.cutoffRow, c.cutoff);
        // A second engine with the same cutoff but no resonance raised. Subtracting its response
        // leaves only what the resonance adds.
        EngineWithRanges flat;
        flat->setParameter(c.cutoffRow, c.cutoff);
        e->setParameter(c.resonanceRow, 1.0f);
        // Half a second of signal, so that gliding values have time to arrive before the
        // coefficients are read.
        run(*e, tones(22050));
        run(*flat, tones(22050));
        const bool low = c.cutoffRow == kLPCutoff;
        const RbjBiquad& peak = low ? e->filterBank().lowpassResonance : e->filterBank().highpassResonance;
        const RbjBiquad& none = low ? flat->filterBank().lowpassResonance : flat->filterBank().highpassResonance;
        EXPECT_NEAR(responseDb(peak, c.hz, 44100.0) - responseDb(none, c.hz, 44100.0), c.db, 0.1) << c.hz;
    }
    EXPECT_NEAR(1000.0 / edge, 614.7, 0.05);
    EXPECT_NEAR(1000.0 * edge, 1626.8, 0.05);
}

TEST(SweeplineEngine, LfoOffsetAndSyncedRates) {
    EngineWithRanges e;
    run(*e, tones(256));
    EXPECT_DOUBLE_EQ(e->getLfoRate(0), 2.0);  // a quarter at 120 BPM
    e->setParameter(kLFO1RateSynced, 29);     // quarter triplet
    run(*e, tones(256));
    // Three triplet quarters take the time of two plain ones, so 2 Hz becomes 3 Hz.
    EXPECT_NEAR(e->getLfoRate(0), 3.0, 1e-6);
    e->setParameter(kLFO1Sync, 0.0f);
    e->setParameter(kLFO1Rate, 5.5f);
    run(*e, tones(256));
    EXPECT_FLOAT_EQ(float(e->getLfoRate(0)), 5.5f);
    // Offset 1 maps the wave onto 0..1, -1 onto -1..0; off gives 0.
    for (const float offset : {1.0f, -1.0f}) {
        e->setParameter(kLFO1Offset, offset);
        // A hundred blocks of 44 samples last about 0.1 s, a little over half a cycle at 5.5 Hz,
        // with the output read once per block.
        for (int i = 0; i < 100; ++i) {
            run(*e, tones(44));
            const float y = e->getLfoOutput(0);
            ASSERT_GE(y, offset > 0.0f ? 0.0f : -1.0f);
            ASSERT_LE(y, offset > 0.0f ? 1.0f : 0.0f);
        }
    }
    e->setParameter(kLFO1State, 0.0f);
    run(*e, tones(44));
    EXPECT_EQ(e->getLfoOutput(0), 0.0f);
}

TEST(SweeplineEngine, ClockTimeOffsetAndTempi) {
    EngineWithRanges e;
    // The offset is rounded to the nearest sixteenth, not cut: 2.99999 must give 3, since a float
    // from a host or a range conversion may fall just short.
    for (auto [value, sixteenths] : {std::pair{-3.0f, -3}, {2.99999f, 3}, {-2.99999f, -3}, {0.4f, 0}}) {
        e->setParameter(kTimeOffset, value);
        EXPECT_EQ(e->getTimeOffset(), sixteenths) << value;
    }
    run(*e, tones(4410));
    // 4410 samples are 0.1 s, and two beats pass each second.
    EXPECT_NEAR(e->getBeatPosition(), 0.2, 1e-3);  // independent play at 120 BPM
    e->setParameter(kEnv1Length, 7);
    run(*e, tones(1));
    // A new envelope length starts the clock again. One sample advances it by about 0.00005 beats,
    // far below the limit, while a clock left running would stand above 0.2.
    EXPECT_LT(e->getBeatPosition(), 1e-3);
    // Tempos that are not finite and positive are ignored. Those further down are merely out of
    // range and are moved to the nearer limit, 999 or 20.
    for (const float bpm : {0.0f, -40.0f, std::nanf(""), INFINITY}) {
        e->setTempo(bpm);
        EXPECT_EQ(e->getTempo(), 120.0f) << bpm;
    }
    e->setTempo(1e9f);
    EXPECT_EQ(e->getTempo(), 999.0f);
    e->setTempo(3.0f);
    EXPECT_EQ(e->getTempo(), 20.0f);
    const Stereo out = run(*e, tones(8192));
    for (float x : out.l) ASSERT_TRUE(std::isfinite(x));
}

TEST(SweeplineEngine, IndependentPlayOffResetsAtTheNextBlock) {
    EngineWithRanges e;
    run(*e, tones(8820));
    EXPECT_GT(e->getBeatPosition(), 0.1);
    // The flag changes at once, but position and buffers are cleared only when the next block is
    // processed.
    e->setIndependentPlay(false);
    EXPECT_FALSE(e->isIndependentPlay());
    // The input is silent, so whatever comes out would be left over from the earlier run.
    const Stereo out = run(*e, Stereo(64));
    EXPECT_EQ(e->getBeatPosition(), 0.0);
    // Buffers and filter state cleared: silence in, silence out (but for the denormal guards).
    for (float x : out.l) ASSERT_LT(std::fabs(x), 1e-15f);
}

TEST(SweeplineEngine, EnvelopeEditsInvertAndReverseTwiceRestore) {
    EngineWithRanges e;
    libFX::libFXPingPongEnvelope& env = *e->getEnvelope(0);
    DSP::EnvelopePointList list;
    // Each point's time is the length of the segment that ends at it, not a position in the cycle;
    // here the three add up to 1000 ms.
    list.append(EnvelopePoint(200.0, 0.8f, 3.0f, 5));
    list.append(EnvelopePoint(300.0, 0.1f, -1.5f, 6));
    list.append(EnvelopePoint(500.0, 0.6f, 2.0f, 7));
    list.setStartValue(0.3f);
    env.swapPoints(list);
    // Inverting replaces each level v by 1 - v, start value included: 0.3 becomes 0.7 and 0.1
    // becomes 0.9.
    e->invertEnvelope(0);
    EXPECT_FLOAT_EQ(env.getStartValue(), 0.7f);
    EXPECT_FLOAT_EQ(env.getPoint(1)->value, 0.9f);
    e->invertEnvelope(0);
    EXPECT_FLOAT_EQ(env.getStartValue(), 0.3f);
    e->reverseEnvelope(0);
    // The levels 0.3, 0.8, 0.1, 0.6 are now read backwards, so the old end level is the start
    // value. The segment times reverse as well, and each curve changes its sign because its
    // segment is traversed the other way.
    EXPECT_FLOAT_EQ(env.getStartValue(), 0.6f);
    EXPECT_EQ(env.getPoint(0)->timeMs, 500.0);
    EXPECT_FLOAT_EQ(env.getPoint(0)->value, 0.1f);
    EXPECT_EQ(env.getPoint(0)->curve, -2.0f);
    // Flags travel with their point: the first one is now the old second point, flagged 6.
    EXPECT_EQ(env.getPoint(0)->flags, 6);
    EXPECT_FLOAT_EQ(env.getPoint(2)->value, 0.3f);
    // The last point was the start value, which has no flags to bring along.
    EXPECT_EQ(env.getPoint(2)->flags, 0);
    e->reverseEnvelope(0);
    const float values[] = {0.8f, 0.1f, 0.6f}, curves[] = {3.0f, -1.5f, 2.0f};
    const double times[] = {200.0, 300.0, 500.0};
    EXPECT_FLOAT_EQ(env.getStartValue(), 0.3f);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(env.getPoint(j)->timeMs, times[j]);
        EXPECT_FLOAT_EQ(env.getPoint(j)->value, values[j]);
        EXPECT_EQ(env.getPoint(j)->curve, curves[j]);
    }
    // So the round trip restores levels, times and curves, but not the end point's flags: the 7
    // was dropped when that point became the start value.
    EXPECT_EQ(env.getPoint(2)->flags, 0);
    // Indices outside the two envelopes must simply return; there is nothing to compare
    // afterwards.
    e->invertEnvelope(5);
    e->reverseEnvelope(-1);
}

TEST(SweeplineEngine, ProcessingAllocatesNothingAndReadsBadInputAsZero) {
    EngineWithRanges e;
    CModHandler& h = *e->getModHandler(0);
    // Five routes fill all the slots, so the modulation matrix does real work while allocations
    // are counted.
    for (int32_t s = 0; s < 5; ++s) {
        h.setSlotSource(s, 2 + s % 4);
        h.setSlotDestination(s, 3 + s);
        h.setSlotAmount(s, 0.3f);
    }
    Stereo in = tones(4096);
    // One bad sample in each channel, both before the transport starts. If either entered a
    // filter's memory, everything after it would be spoilt.
    in.l[100] = std::nanf("");
    in.r[200] = INFINITY;
    Stereo out(4096);
    {
        // Counting covers this scope only, so the buffers and the engine have to exist before it
        // opens.
        qor_test::CountAllocations counter;
        for (size_t at = 0; at < 4096; at += 512) {
            // The first half runs stopped and the second playing, so both paths and the change
            // between them are covered. At 120 BPM and 44100 Hz a beat is 22050 samples.
            const Halyard::TransportInfo t = transport(at >= 2048, double(at) / 22050.0);
            StereoBuffers i{in.l.data() + at, in.r.data() + at};
            StereoBuffers o{out.l.data() + at, out.r.data() + at};
            e->processBlock(i, o, 512, double(at), &t);
        }
        EXPECT_EQ(counter.count(), 0);
    }
    for (size_t i = 0; i < out.l.size(); ++i) ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
}

}  // namespace
}  // namespace sweepline_test
