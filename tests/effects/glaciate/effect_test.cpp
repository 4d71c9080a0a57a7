// The effect class: identity, record time from the registry, the parameter
// table and its texts, the step sequencer and hostile tempi.
#include <cstring>
#include <string>

#include "CORE/CoreRegistry.h"
#include "effect_fixture.h"
#include "tests/support/parameter_rows.h"

namespace glaciate_test {
namespace {

using Glaciate::CFXGlaciate;

TEST_F(EffectTest, IdentityLatencyAndSlices) {
    EXPECT_STREQ(getPluginName(), "QOR Glaciate");
    EXPECT_EQ(getPluginUniqueID(), 0x51676C63);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Glaciate");
    EXPECT_EQ(fx->getParameterCount(), 72);
    // The host rate changes on one living effect. The engine must stay at 44100 Hz each time, and
    // the reported latency must not move with the host rate.
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        fx->setSampleRate(rate);
        EXPECT_EQ(fx->getLatency(), 7708) << rate;
        EXPECT_EQ(fx->engine()->getSampleRate(), 44100.0f);
    }
    fx->setSampleRate(44100.0f);
    // A sub-block is one millisecond of host frames, rounded down: 44100 / 1000 gives 44. At 500
    // Hz that would be 0, so the size is held at 1 or more.
    EXPECT_EQ(fx->getSubBlockSize(), 44);
    fx->setSampleRate(48000.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 48);
    fx->setSampleRate(500.0f);
    EXPECT_EQ(fx->getSubBlockSize(), 1);
}

TEST_F(EffectTest, RecordTimeFromTheRegistry) {
    char text[1024] = {};
    {
        // Nothing has been stored by the test yet, so this covers the starting value: 60 s, or 60
        // * 44100 + 10 = 2646010 frames.
        auto fx = makeEffect();
        EXPECT_EQ(fx->engine()->getRecordLength(), 2646010);
        ASSERT_TRUE(readRegistryString(vendorRegistryKey, "DefaultBufferSize", text, nullptr));
        EXPECT_STREQ(text, "60");
    }
    // The stored text is in seconds, and the ring is seconds * 44100 + 10 frames. "300" gives
    // 13230010, while "45" ends up with the 60 s ring instead of one of its own length.
    struct Case {
        const char* stored;
        int frames;
    } cases[] = {{"300", 13230010}, {"45", 2646010}, {"10", 441010}, {"060", 2646010}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeRegistryString(vendorRegistryKey, "DefaultBufferSize", c.stored));
        // The effect has to be made after the write, because the stored length is picked up while
        // it is being set up.
        auto fx = makeEffect();
        EXPECT_EQ(fx->engine()->getRecordLength(), c.frames) << c.stored;
    }
    ASSERT_TRUE(writeRegistryString(vendorRegistryKey, "DefaultBufferSize", "20"));
    auto fx = makeEffect();
    EXPECT_EQ(fx->engine()->getRecordLength(), 882010);
    // The default and the running length are separate. Choosing index 5 writes "300" to the
    // registry but leaves this effect's 20 s ring alone; only setRecordSize below changes the
    // ring, with index 0 meaning 10 s.
    fx->setDefaultRecordSize(5);
    ASSERT_TRUE(readRegistryString(vendorRegistryKey, "DefaultBufferSize", text, nullptr));
    EXPECT_STREQ(text, "300");
    EXPECT_EQ(fx->defaultRecordSizeIndex(), 5);
    EXPECT_EQ(fx->engine()->getRecordLength(), 882010);
    fx->setRecordSize(0);
    EXPECT_EQ(fx->engine()->getRecordLength(), 441010);
}

TEST_F(EffectTest, TableRows) {
    auto fx = makeEffect();
    ASSERT_EQ(Glaciate::kGlaciateParameters.size(), 72u);
    qor_test::expectParameterTable(*fx, "tests/effects/glaciate/parameter_table.txt");
    EXPECT_EQ(Glaciate::kEnvelopeLengthValues.size(), 33u);
    EXPECT_EQ(Glaciate::kSequencerResolutionValues.size(), 16u);
}

// Formats the value handed in, not the stored one. The text can still depend on other stored
// parameters: the sequencer length reads differently once the resolution is changed.
std::string text(CFXGlaciate& fx, int index, float v) {
    char buffer[Halyard::kDisplayTextSize] = {};
    fx.getParameter(index)->formatValue(v, buffer, 0);
    return buffer;
}

TEST_F(EffectTest, FormattedTexts) {
    auto fx = makeEffect();
    for (int e = 0; e < Glaciate::kEnvelopeCount; ++e) {
        const int length = Glaciate::envelopeRow(e, Glaciate::kEnvLength);
        const int mode = Glaciate::envelopeRow(e, Glaciate::kEnvMode);
        EXPECT_EQ(text(*fx, length, value(*fx, length)), "8 Bars") << length;
        EXPECT_EQ(text(*fx, mode, 1.0f), "Step");
        EXPECT_EQ(text(*fx, mode, 0.49f), "Normal");
    }
    EXPECT_EQ(text(*fx, Glaciate::kSeqLength, 3.0f), "16");
    EXPECT_EQ(text(*fx, Glaciate::kSeqOffset, 0.0f), "0");
    EXPECT_EQ(text(*fx, Glaciate::kSeqResolution, 3.0f), "1/16");
    // The length text is (value + 1) * steps per group. With groups of 4, value 3 gives 16 and
    // value 15 gives 64.
    EXPECT_EQ(text(*fx, Glaciate::kSeqLength, 15.0f), "64");
    // The offset is a fraction of the pattern, shown in steps: -0.5 of the 16 steps is -8.
    EXPECT_EQ(text(*fx, Glaciate::kSeqOffset, -0.5f), "-8");
    set(*fx, Glaciate::kSeqResolution, 8.0f);
    // Resolution 8 is a triplet one with groups of 3, so the same value 15 now gives 16 * 3 = 48.
    EXPECT_EQ(text(*fx, Glaciate::kSeqLength, 15.0f), "48");
    EXPECT_EQ(fx->sequencer().stepsPerGroup, 3);
    EXPECT_EQ(fx->sequencer().lengthInSteps, 12);  // SeqLength 3 in triplets
    // The resolution table has 16 entries, 0 to 15, so 16 lies just past its end and must give an
    // empty text.
    EXPECT_EQ(text(*fx, Glaciate::kSeqResolution, 16.0f), "");

    set(*fx, Glaciate::kTimeEnvLength, 7.99f);
    // Between two entries the text and the engine part ways: 7.99 is shown as entry 7, while the
    // engine receives the length of entry 8.
    EXPECT_EQ(text(*fx, Glaciate::kTimeEnvLength, 7.99f), Glaciate::kEnvelopeLengthValues[7].text);
    EXPECT_FLOAT_EQ(fx->engine()->getStoredParameter(Glaciate::kTimeEnvLength),
                    float(Glaciate::kEnvelopeLengthValues[8].lengthInBars));
    set(*fx, Glaciate::kTimeEnvLength, 32.0f);
    // The last of the 33 entries must map to itself and not run past the table.
    EXPECT_FLOAT_EQ(fx->engine()->getStoredParameter(Glaciate::kTimeEnvLength),
                    float(Glaciate::kEnvelopeLengthValues[32].lengthInBars));
}

// Sets up a playing transport at 120 BPM and a sequencer with lane A set on step 2, then plays it
// one frame at a time so that a change of Freeze can be pinned to a sample.
class SequencerTest : public EffectTest {
protected:
    void SetUp() override {
        // The base goes first: it prepares the private home that the effect's registry access
        // relies on.
        EffectTest::SetUp();
        fx = makeEffect(44100.0f, 512);
        transport.tempo = 120.0f;
        transport.playing = true;
        fx->sequencer().laneA[2] = 1;
        set(*fx, Glaciate::kSeqOnOff, 1.0f);
    }
    // Plays frame by frame from the transport's position up to `end`; answers
    // the first position at which Freeze differs from `from`, or -1.
    long playUntilChange(long end, float from) {
        for (long k = long(transport.samplePosition); k < end; ++k) {
            transport.samplePosition = double(k);
            // A beat at 120 BPM is 22050 samples, so this line holds only for the fixture's tempo.
            transport.musicalPosition = double(k) / 22050.0;
            runBlock(*fx, transport, 1);
            if (value(*fx, Glaciate::kFreeze) != from) {
                // The frame that showed the change has been played, so the next call carries on
                // after it.
                transport.samplePosition = double(k + 1);
                return k;
            }
        }
        transport.samplePosition = double(end);
        return -1;
    }
    std::unique_ptr<CFXGlaciate> fx;
    Halyard::TransportInfo transport;
};

TEST_F(SequencerTest, LaneAFreezesOnItsStepAndReleasesAfter) {
    // A sixteenth at 120 BPM: 44100 * 60 / 120 / 4 = 5512.5 samples.
    EXPECT_DOUBLE_EQ(fx->sequencer().samplesPerStep, 5512.5);
    EXPECT_EQ(fx->sequencer().lengthInSteps, 16);
    EXPECT_EQ(playUntilChange(20000, 0.0f), 11025);
    EXPECT_FALSE(fx->userFreeze());
    EXPECT_EQ(fx->sequencer().currentStep, 2);
    // Step 3 starts at 3 * 5512.5 = 16537.5, so 16538 is the first whole frame inside it.
    EXPECT_EQ(playUntilChange(20000, 1.0f), 16538);
}

TEST_F(SequencerTest, UserFreezeOwnsTheEngine) {
    EXPECT_EQ(playUntilChange(11100, 0.0f), 11025);
    set(*fx, Glaciate::kFreeze, 1.0f);  // a user takes over the held freeze
    EXPECT_TRUE(fx->userFreeze());
    EXPECT_EQ(playUntilChange(20000, 1.0f), -1);  // step 3 has no lane A, yet Freeze stays
    set(*fx, Glaciate::kFreeze, 0.0f);
    EXPECT_FALSE(fx->userFreeze());
    EXPECT_EQ(playUntilChange(22000, 0.0f), -1);
    // Switched off inside a lane-A step, the next slice freezes again.
    transport.samplePosition = 2.0 * 5512.5 + 2.0 + 16.0 * 5512.5;
    // 18 * 5512.5 = 99225 is step 2 of the second pass, as 18 wraps to 2 over 16 steps. Playing
    // starts two frames into it, and its first frame must freeze.
    EXPECT_EQ(playUntilChange(long(transport.samplePosition) + 10, 0.0f), long(2.0 * 5512.5 + 2.0 + 16.0 * 5512.5));
    set(*fx, Glaciate::kFreeze, 0.0f);
    // Read before playing: playUntilChange moves the position on.
    const long start = long(transport.samplePosition);
    EXPECT_EQ(playUntilChange(start + 10, 0.0f), start);
}

// With lane A cleared the sequencer leaves Freeze alone, and lane B shows only as one more event
// waiting in the engine.
TEST_F(SequencerTest, LaneBRetriggersUnlessTheUserHoldsFreeze) {
    fx->sequencer().laneA[2] = 0;
    fx->sequencer().laneB[2] = 1;
    for (bool user : {false, true}) {
        if (user) set(*fx, Glaciate::kFreeze, 1.0f);
        // Far enough from the start that earlier events have fired.
        transport.samplePosition = 16.0 * 5512.5 * (user ? 4 : 2) + 2.0 * 5512.5 - 4200.0;
        runBlock(*fx, transport, 1);
        transport.samplePosition += 1.0;
        // Stops right before step 2. The 4200 frames played since the jump outlast the 4096-frame
        // event delay, so the count taken next holds no leftovers, and the two frames after it
        // cross into the step.
        playUntilChange(long(transport.samplePosition) + 4199, user ? 1.0f : 0.0f);
        const int before = fx->engine()->pendingEvents();
        playUntilChange(long(transport.samplePosition) + 2, user ? 1.0f : 0.0f);
        EXPECT_EQ(fx->sequencer().currentStep, 2);
        EXPECT_EQ(fx->engine()->pendingEvents(), user ? before : before + 1) << user;
    }
}

TEST_F(SequencerTest, TransportStopReleasesASequencerFreeze) {
    EXPECT_EQ(playUntilChange(11100, 0.0f), 11025);
    // A stop takes effect when the next block is processed, and the step then reads -1.
    transport.playing = false;
    runBlock(*fx, transport, 64);
    EXPECT_EQ(value(*fx, Glaciate::kFreeze), 0.0f);
    EXPECT_EQ(fx->sequencer().currentStep, -1);
}

TEST_F(SequencerTest, OffsetShiftsThePlayedStep) {
    set(*fx, Glaciate::kSeqOffset, 0.25f);
    // Only the sample position is moved, so the step must follow from it. An offset of 0.25 is 4
    // of 16 steps: 1 - 4 = -3 wraps to 13, and below 6 - 4 = 2.
    transport.samplePosition = 5600.0;  // step 1
    runBlock(*fx, transport, 1);
    EXPECT_EQ(fx->sequencer().currentStep, 13);
    transport.samplePosition = 6.0 * 5512.5 + 1.0;  // step 6
    runBlock(*fx, transport, 1);
    EXPECT_EQ(fx->sequencer().currentStep, 2);
}

TEST_F(SequencerTest, SwitchingTheSequencerOffReleasesFreeze) {
    EXPECT_EQ(playUntilChange(11100, 0.0f), 11025);
    set(*fx, Glaciate::kSeqOnOff, 0.0f);
    // No block runs in between: the switch itself releases Freeze and sets the step to 0, unlike a
    // transport stop.
    EXPECT_EQ(value(*fx, Glaciate::kFreeze), 0.0f);
    EXPECT_EQ(fx->sequencer().currentStep, 0);
}

TEST_F(SequencerTest, HostileTempiKeepStepsFiniteAndOutputFinite) {
    const float nan = std::nanf("");
    // One effect goes through all the tempi, so each starts from the state the one before it left.
    for (float tempo : {0.0f, nan, 1e9f, -120.0f, 5.0f, std::numeric_limits<float>::infinity()}) {
        transport.tempo = tempo;
        for (int b = 0; b < 40; ++b) {
            ASSERT_TRUE(runBlock(*fx, transport, 441)) << tempo;
            transport.samplePosition += 441.0;
        }
        const double step = fx->sequencer().samplesPerStep;
        EXPECT_TRUE(std::isfinite(step) && step >= 1.0) << tempo;
        // Comparisons with NaN are false, so these two checks also fail if a NaN tempo gets
        // through.
        EXPECT_GE(fx->getTempo(), Glaciate::kMinTempo);
        EXPECT_LE(fx->getTempo(), Glaciate::kMaxTempo);
    }
    fx->setTempo(1e9f);
    EXPECT_EQ(fx->getTempo(), Glaciate::kMaxTempo);
    fx->setTempo(0.0f);
    // A tempo of 0 is ignored, not raised to the minimum, so the value from the call before stays.
    EXPECT_EQ(fx->getTempo(), Glaciate::kMaxTempo);
}

// Whatever can hold a sample (the converter's history, the record ring, the
// filters, the spectral path) starts clean after reset, also after a block of
// non-finite input.
TEST_F(EffectTest, ResetClearsEverySampleANonFiniteBlockLeft) {
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        auto fx = makeEffect(rate, 512);
        set(*fx, Glaciate::kMixGrainSpect, 0.5f);  // Mix Grain<->Spectral: both paths carry the signal
        Halyard::TransportInfo t;
        t.tempo = 120.0f;
        // 20 * 512 = 10240 frames exceed the 7708 of latency, so signal has reached the output
        // before the bad block comes.
        for (int b = 0; b < 20; ++b) ASSERT_TRUE(runBlock(*fx, t, 512));
        std::vector<float> bad(512, std::nanf("")), outL(512), outR(512);
        bad[7] = std::numeric_limits<float>::infinity();
        StereoBuffers in{bad.data(), bad.data()}, out{outL.data(), outR.data()};
        fx->process(in, out, &t, 512);
        fx->reset();
        int nonFinite = 0;
        // 51200 frames run far past the latency, giving a leftover value time to come out.
        for (int b = 0; b < 100; ++b) nonFinite += runBlock(*fx, t, 512) ? 0 : 1;
        EXPECT_EQ(nonFinite, 0);
    }
}

TEST_F(EffectTest, OtherHostRatesRunTheEngineAt44100) {
    for (float rate : {48000.0f, 96000.0f}) {
        auto fx = makeEffect(rate, 4096);
        Halyard::TransportInfo t;
        t.tempo = 120.0f;
        double engineFrames = 0.0;
        // The observer is a plain function pointer, so the lambda cannot capture and gets the
        // counter through the user pointer.
        fx->engine()->subBlockObserver = [](void* user, double, int frames) { *static_cast<double*>(user) += frames; };
        fx->engine()->subBlockObserverUser = &engineFrames;
        for (int b = 0; b < 20; ++b) ASSERT_TRUE(runBlock(*fx, t, 1000));
        // 20000 host frames should be 18375 engine frames at 48000 Hz and 9187.5 at 96000 Hz. The
        // margin is needed because the two rates do not divide evenly into blocks.
        EXPECT_NEAR(engineFrames, 20000.0 * 44100.0 / rate, 64.0) << rate;
    }
}

}  // namespace
}  // namespace glaciate_test
