// The plug-in object: framework parameters, latency, bypass and limiter
// paths, gains, the floating-point register, meters and the host chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include "fake_fixture.h"
#include "halyard/CSettingStore.h"
#include "halyard/PluginDescription.h"

using namespace Halyard;

namespace {

// Runs the complete plug-in object over fake::Effect and checks what a host would see: parameters,
// reported latency, audio output, meters and state. LatencyCallback records what the object tells
// its host, and fake::lastEffect and fake::lastShell show what reached the effect and the editor.
// Most audio tests send an impulse, a ramp or a constant through fake::runBlock and compare
// positions and levels with the latency, which is the effect's delay plus the limiter's
// look-ahead. Settings in fake::config have to be made before the plug-in is created. The later
// tests add a second thread that changes parameters or the sample rate during blocks.
struct LatencyCallback : HalyardCallback {
    std::vector<int32_t> latencies;
    std::vector<std::pair<char, int32_t>> edits;
    bool setLatency(int32_t n) override {
        latencies.push_back(n);
        return true;
    }
    // The 'b' marks the start of a gesture, and the number is the index as the host counts it.
    bool beginEdit(int32_t i) override {
        edits.push_back({'b', i});
        return true;
    }
};

class PluginObjectTest : public fake::PluginTest {
protected:
    std::unique_ptr<CKeystone_HalyardPlugin> make(HalyardCallback* cb = nullptr) {
        return std::make_unique<CKeystone_HalyardPlugin>(cb);
    }
};

// Runs the signal through the plug-in in blocks; answers the output.
std::vector<float> runSignal(CKeystone_HalyardPlugin& plugin, const std::vector<float>& in, int block,
                             std::vector<float>* right = nullptr) {
    std::vector<float> outL(in.size()), outR(in.size());
    for (size_t done = 0; done < in.size(); done += block) {
        // The last block takes whatever is left. The output is as long as the input, so a caller
        // must make the signal long enough to hold its delayed part.
        const int n = int(std::min<size_t>(block, in.size() - done));
        fake::runBlock(plugin, in.data() + done, in.data() + done, outL.data() + done, outR.data() + done, n);
    }
    if (right) *right = outR;
    return outL;
}

std::vector<float> impulse(size_t length, size_t at, float value) {
    std::vector<float> x(length, 0.0f);
    x[at] = value;
    return x;
}

int peakIndex(const std::vector<float>& x) {
    int best = 0;
    // The comparison is strict, so the first of several equal peaks wins and a silent signal
    // answers 0. The limiter reset test relies on that.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = int(i);
    return best;
}

std::string display(ParameterProperty* p, float v) {
    char text[kDisplayTextSize];
    p->formatValue(v, text, kFormatUnit);
    return text;
}

}  // namespace

TEST_F(PluginObjectTest, NewObjectListsFrameworkParametersAndReportsLatency) {
    // The 89 frames of look-ahead count although the limiter is off, so a latency of 300 is
    // reported as 389 and one of 0 as 89.
    for (int latency : {0, 300}) {
        fake::config.latency = latency;
        LatencyCallback cb;
        auto plugin = make(&cb);
        EXPECT_EQ(plugin->getLatency(), 89 + latency);
        ASSERT_FALSE(cb.latencies.empty());
        EXPECT_EQ(cb.latencies.back(), 89 + latency);
        EXPECT_EQ(plugin->getLimiterLatency(), 89);
        EXPECT_EQ(plugin->effectDelay().getDelay(), latency);
    }
    auto plugin = make();
    const struct {
        const char* id;
        int32_t code;
    } expected[] = {{"Level", 0},
                    {"Tone", 1},
                    {"Band1_Gain%s", 2},
                    {"_kInputGain", 0x0049474E},
                    {"_kOutputGain", 0x004F474E},
                    {"_kLimiterEnable", 0x4C4D5452},
                    {"_kLimiterRelease", 0x4C524C53},
                    {"kBypass", 0x62797073}};
    // The effect's three rows come first, at places equal to their codes, followed by the four
    // framework parameters and the bypass switch.
    ASSERT_EQ(plugin->getParameterCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(plugin->getParameter(i)->getId(), expected[i].id);
        EXPECT_EQ(plugin->getParameter(i)->parameterCode, expected[i].code);
    }
    EXPECT_EQ(plugin->getHostParameterCount(), 7);  // the third effect row is hidden
    // Host indices close up over the hidden row at place 2, so the input gain at place 3 is the
    // host's number 2.
    EXPECT_EQ(plugin->getHostParameter(2), plugin->findParameterById(0x0049474E));
    ParameterProperty* release = plugin->findParameterByName("_kLimiterRelease");
    EXPECT_FLOAT_EQ(release->getValue(), 45.0f);
    EXPECT_EQ(display(release, release->getValue()), "45.00ms");
    // The value 1 is shown as a word instead of a time in milliseconds.
    EXPECT_EQ(display(release, 1.0f), "Auto");
    EXPECT_FLOAT_EQ(plugin->findParameterByName("_kLimiterEnable")->getValue(), 0.0f);
    float gain = 0.0f;
    plugin->getLimiterGain(&gain);
    EXPECT_EQ(gain, 1.0f);  // limiter off
    EXPECT_FALSE(plugin->isBypassed());
}

TEST_F(PluginObjectTest, EditGesturesReportTheTouchedParameter) {
    LatencyCallback cb;
    auto plugin = make(&cb);
    // Bypass sits at place 7 but is reported as 6, because the hidden third row has no host index.
    // Tone lies before the gap and keeps 1.
    plugin->beginEdit(plugin->findParameterByName("kBypass"));
    plugin->beginEdit(plugin->findParameterByName("Tone"));
    const std::vector<std::pair<char, int32_t>> expected = {{'b', 6}, {'b', 1}};
    EXPECT_EQ(cb.edits, expected);
}

TEST_F(PluginObjectTest, BypassDelaysByTheReportedLatencyAtEveryRate) {
    // An effect's frames count at the host rate or at a rate of its own (then
    // scaled, plus its converter's delay); the limiter's look-ahead comes on top.
    const struct {
        float rate;
        int frames;
        double latencyRate, converterDelay;
        int effectDelay, limiterDelay;
    } rates[] = {
        {44100.0f, 300, 0.0, 0.0, 300, 89},           {384000.0f, 300, 0.0, 0.0, 300, 774},
        {44100.0f, 300, 44100.0, 0.0, 300, 89},       {96000.0f, 300, 44100.0, 5.4, 658, 193},  // 653.06 + 5.4
        {22050.0f, 301, 44100.0, 0.4, 151, 44},                                                 // 150.5 + 0.4
        {192000.0f, 7708, 44100.0, 29.7, 33588, 387},  // beyond the first capacity of the line
    };
    // At 96000 Hz, 300 * 96000 / 44100 = 653.06, and 5.4 more gives 658.46, so 658. At 22050 Hz,
    // 150.5 + 0.4 = 150.9 gives 151. The delay is rounded once, after the addition: rounding
    // 653.06 and 5.4 apart would give the same 658, but 150.5 and 0.4 show where the fractions
    // meet.
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        fake::config.latency = r.frames;
        fake::config.latencyRate = r.latencyRate;
        fake::config.converterDelay = r.converterDelay;
        LatencyCallback cb;
        auto plugin = make(&cb);
        plugin->setSampleRate(r.rate);
        EXPECT_EQ(plugin->getLimiterLatency(), r.limiterDelay);
        EXPECT_EQ(plugin->effectDelay().getDelay(), r.effectDelay);
        EXPECT_EQ(plugin->getLatency(), r.effectDelay + r.limiterDelay);
        ASSERT_FALSE(cb.latencies.empty());
        EXPECT_EQ(cb.latencies.back(), plugin->getLatency());
        plugin->findParameterByName("kBypass")->setValue(1.0f);
        ASSERT_TRUE(plugin->isBypassed());
        const int total = r.effectDelay + r.limiterDelay;
        // The 1024 extra frames leave room for the delayed impulse. In the 96000 Hz case it goes
        // in at 7 and must come out at 7 + 658 + 193 = 858, with its level unchanged.
        const auto out = runSignal(*plugin, impulse(size_t(total) + 1024, 7, 0.8f), 512);
        EXPECT_EQ(peakIndex(out), 7 + total);
        EXPECT_FLOAT_EQ(out[size_t(7 + total)], 0.8f);
    }
}

TEST_F(PluginObjectTest, LatencyChangesReachTheHostAndTheBypassPath) {
    fake::config.latency = 100;
    LatencyCallback cb;
    auto plugin = make(&cb);
    // Creating the object has already sent reports, so the checks count from here.
    const size_t reports = cb.latencies.size();
    // 44100 Hz gives the latency the new object already has, so there is nothing new to tell the
    // host.
    plugin->setSampleRate(44100.0f);
    EXPECT_EQ(cb.latencies.size(), reports) << "an unchanged figure is not reported again";
    plugin->setSampleRate(48000.0f);
    const int look = plugin->getLimiterLatency();
    ASSERT_EQ(cb.latencies.size(), reports + 1);
    EXPECT_EQ(cb.latencies.back(), 100 + look);

    // The effect's own change: reported at once, the dry path follows from the next block.
    plugin->findParameterByName("kBypass")->setValue(1.0f);
    // The field alone changes nothing outside the effect; the notification after it makes the
    // plug-in read the new figure.
    fake::lastEffect->latency = 250;
    fake::lastEffect->notifyLatencyChanged();
    EXPECT_EQ(cb.latencies.back(), 250 + look);
    EXPECT_EQ(plugin->getLatency(), 250 + look);
    // The report is already 250 plus the look-ahead while the delay line still holds 100. The line
    // is changed by the block that runs next, not by the notifying call.
    EXPECT_EQ(plugin->effectDelay().getDelay(), 100);
    const auto out = runSignal(*plugin, impulse(2048, 7, 0.8f), 512);
    EXPECT_EQ(plugin->effectDelay().getDelay(), 250);
    EXPECT_EQ(peakIndex(out), 7 + 250 + look);
}

TEST_F(PluginObjectTest, LimiterSwitchKeepsTheDelay) {
    fake::config.latency = 40;
    for (float enable : {0.0f, 1.0f}) {
        auto plugin = make();
        plugin->setSampleRate(48000.0f);
        plugin->findParameterByName("_kLimiterEnable")->setValue(enable);
        const auto processed = runSignal(*plugin, impulse(2048, 100, 0.5f), 256);
        // The limiter's delay stays in the path whether it is on or off. Otherwise the switch
        // would shift the audio against the latency the host compensates for.
        EXPECT_EQ(peakIndex(processed), 100 + plugin->getLatency()) << enable;
        EXPECT_NEAR(processed[100 + plugin->getLatency()], 0.5f, 0.05f);
    }
}

TEST_F(PluginObjectTest, BypassAfterLongPlayWithEditorClosedReplaysNoOldAudio) {
    fake::config.latency = 300;
    auto plugin = make();
    const int delay = plugin->getLatency();
    // 862 blocks of 512 are 441344 frames, played before the bypass is switched on.
    const int block = 512, blocks = 862;  // about 10 s at 44100 Hz
    std::vector<float> in(size_t(block) * (blocks + 2));
    // A ramp with a period of 50000 frames, so a sample read from the wrong place in the line has
    // a different value. The 0.001 keeps the start of each ramp apart from silence.
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i % 50000) / 50000.0f + 0.001f;
    std::vector<float> out(in.size()), outR(in.size());
    for (int b = 0; b < blocks + 2; ++b) {
        if (b == blocks) plugin->findParameterByName("kBypass")->setValue(1.0f);
        const size_t at = size_t(b) * block;
        fake::runBlock(*plugin, in.data() + at, in.data() + at, out.data() + at, outR.data() + at, block);
    }
    // The very first bypassed sample, 441344, must already equal input 440955, which is 389 frames
    // back. The latency line therefore has to be fed during normal processing too, or the bypass
    // would begin with stale audio.
    for (size_t i = size_t(blocks) * block; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - delay]) << i;
}

// The host's reset forgets the audio before it, non-finite samples too: bypassed
// afterwards, the latency line starts from silence.
TEST_F(PluginObjectTest, ResetEmptiesTheLatencyLines) {
    fake::config.latency = 300;
    auto plugin = make();
    const int block = 512;
    runSignal(*plugin, std::vector<float>(size_t(block) * 4, 0.5f), block);
    // The last block before the reset is all NaN, so both ordinary and non-finite audio have gone
    // in when reset is called.
    runSignal(*plugin, std::vector<float>(size_t(block), std::nanf("")), block);
    plugin->reset();
    plugin->findParameterByName("kBypass")->setValue(1.0f);
    const std::vector<float> out = runSignal(*plugin, std::vector<float>(size_t(block) * 2, 0.0f), block);
    // The comparison is exact over both blocks. Any 0.5 or NaN left in the 389 frames of delay
    // would come out near the start.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(PluginObjectTest, HostFloatingPointRegisterIsRestoredExactly) {
    auto plugin = make();
    const unsigned saved = _mm_getcsr();
    const unsigned host = 0x1F80u | 0x8000u | 0x0040u | 0x0021u;  // FTZ, DAZ, two sticky flags
    std::vector<float> in(256, 0.25f), out(256), outR(256);
    _mm_setcsr(host);
    // The block runs with the host's unusual register, and the next line reads it back before
    // other floating-point work can raise more flags.
    fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
    const unsigned after = _mm_getcsr();
    // Put back before the checks, so that the rest of the test program runs with its own register.
    _mm_setcsr(saved);
    EXPECT_EQ(after, host);
    // 0x1F80 is the power-on value: exceptions masked, no flush modes, no sticky flags. The effect
    // sees that and not the host's modes.
    EXPECT_EQ(fake::lastEffect->csrInProcess, 0x1F80u);
}

TEST_F(PluginObjectTest, GainsGlideAndApply) {
    auto plugin = make();
    plugin->findParameterByName("_kInputGain")->setValue(0.5f);
    std::vector<float> ones(2048, 1.0f);
    // The gain starts at 1 and glides to 0.5 instead of jumping. Its first step covers 0.0025 of
    // the 0.5 to go, so the first delayed sample, at index 89, is 0.9975.
    const auto out = runSignal(*plugin, ones, 512);
    EXPECT_FLOAT_EQ(out[89], 0.9975f);  // the first sample on the new target
    EXPECT_GT(out[200], 0.5f);
    EXPECT_NEAR(out.back(), 0.5f, 1e-4f);

    plugin->findParameterByName("_kOutputGain")->setValue(2.0f);
    plugin->reset();  // the stages jump to their targets
    const auto doubled = runSignal(*plugin, ones, 512);
    // The input gain of 0.5 and the output gain of 2.0 cancel out. Index 1000 lies well behind the
    // 89 frames of latency.
    EXPECT_FLOAT_EQ(doubled[1000], 1.0f);
}

TEST_F(PluginObjectTest, LongBlocksAreSlicedAtTheBlockSize) {
    auto plugin = make();
    // The 1000 frames sent in one call now exceed the block size: seven slices of 128 and a rest
    // of 104.
    plugin->setBlockSize(128);
    std::vector<float> in(1000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    std::vector<float> out(1000), outR(1000);
    fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 1000);
    // The input counts upwards, so a sample lost, repeated or swapped at a slice border would
    // break the row from there on.
    for (size_t i = 89; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 89]) << i;
}

TEST_F(PluginObjectTest, SidechainIsBusOneWhenPresent) {
    fake::config.sidechain = true;
    auto plugin = make();
    // Halves the main input, which then differs from what the host sent. The second block uses
    // that to tell which of the two the effect gets as its side-chain.
    plugin->findParameterByName("_kInputGain")->setValue(0.5f);
    // Makes the gain take its target at once, so that no glide blurs the difference.
    plugin->reset();
    std::vector<float> a(64, 0.1f), side(64, 0.2f), out(64), outR(64);
    fake::runBlock(*plugin, a.data(), a.data(), out.data(), outR.data(), 64, side.data(), side.data());
    EXPECT_EQ(fake::lastEffect->firstSidechainLeft, 0.2f);
    // Bus 0 again, as the host gave it: the input gain is not applied to it.
    fake::runBlock(*plugin, a.data(), a.data(), out.data(), outR.data(), 64);
    EXPECT_EQ(fake::lastEffect->firstSidechainLeft, 0.1f);
}

// One bad block must not stay in any state: what is not finite enters as 0, on
// the main input and the side-chain, processed and bypassed.
TEST_F(PluginObjectTest, NonFiniteInputIsReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool bypassed : {false, true}) {
        // Set again in each round, before the plug-in is made; the effect latency adds a delay
        // line in which bad samples could linger.
        fake::config.sidechain = true;
        fake::config.latency = 30;
        auto plugin = make();
        plugin->findParameterByName("_kLimiterEnable")->setValue(1.0f);
        plugin->findParameterByName("kBypass")->setValue(bypassed ? 1.0f : 0.0f);
        std::vector<float> clean(256, 0.25f), out(256), outR(256);
        for (float bad : {nan, inf, -inf}) {
            std::vector<float> dirty(256, bad);
            dirty[3] = 0.5f;  // finite samples of a bad block still pass
            fake::runBlock(*plugin, dirty.data(), dirty.data(), out.data(), outR.data(), 256, dirty.data(),
                           dirty.data());
            for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(outR[i])) << i;
            // The main input is good again, while the left side-chain alone still carries bad
            // samples. Two such blocks give anything kept from the bad one time to come out.
            for (int block = 0; block < 2; ++block) {
                fake::runBlock(*plugin, clean.data(), clean.data(), out.data(), outR.data(), 256, dirty.data(),
                               clean.data());
                for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(outR[i])) << i;
            }
        }
        EXPECT_FALSE(fake::lastEffect->sawNonFinite) << bypassed;
        // 30 + 89 frames of latency are far behind after 512 good ones, so the level must be back
        // at exactly 0.25. A NaN caught in a gain or envelope would not recover.
        EXPECT_EQ(out[255], 0.25f) << bypassed;
    }
}

TEST_F(PluginObjectTest, TempoReachesTheEffectOnlyWhenItChanges) {
    auto plugin = make();
    std::vector<float> a(64, 0.0f), out(64), outR(64);
    // Drops the calls made while the object was built, so the list holds what the four blocks
    // cause.
    fake::lastEffect->tempoCalls.clear();
    for (float tempo : {120.0f, 90.0f, 90.0f, 140.0f})
        fake::runBlock(*plugin, a.data(), a.data(), out.data(), outR.data(), 64, nullptr, nullptr, tempo);
    // The 120 of the first block brings no call, and neither does the repeated 90.
    EXPECT_EQ(fake::lastEffect->tempoCalls, (std::vector<float>{90.0f, 140.0f}));
}

TEST_F(PluginObjectTest, MetersHoldTheLargestPeakWhileTheEditorIsOpen) {
    auto plugin = make();
    fake::EditorShell* shell = fake::lastShell;
    ASSERT_NE(shell, nullptr);
    std::vector<float> out(256), outR(256);
    std::vector<float> loud(256, 0.0f);
    loud[10] = 0.9f;
    // Played with the editor closed. Its 0.9 must not turn up in the peaks handed over later,
    // where 0.75 is the largest.
    fake::runBlock(*plugin, loud.data(), loud.data(), out.data(), outR.data(), 256);
    EXPECT_EQ(shell->meterCalls, 0);  // closed: nobody is called

    shell->open();
    std::vector<float> quiet(256, 0.0f);
    quiet[3] = 0.25f;
    loud.assign(256, 0.0f);
    // Negative on purpose, since a peak is a magnitude.
    loud[200] = -0.75f;
    fake::runBlock(*plugin, quiet.data(), quiet.data(), out.data(), outR.data(), 256);
    fake::runBlock(*plugin, loud.data(), loud.data(), out.data(), outR.data(), 256);
    fake::runBlock(*plugin, quiet.data(), quiet.data(), out.data(), outR.data(), 256);
    fake::runBlock(*plugin, quiet.data(), quiet.data(), out.data(), outR.data(), 256);
    fake::runBlock(*plugin, quiet.data(), quiet.data(), out.data(), outR.data(), 256);
    // The shell is called for each of the five blocks, but four of them make 1024 frames, short of
    // the 1102.5 needed. The fifth brings 1280 and the one hand-over.
    EXPECT_EQ(shell->meterCalls, 5);
    ASSERT_EQ(shell->handOvers, 1);  // after 1280 frames > 1102.5
    EXPECT_FLOAT_EQ(shell->inputPeaks[0], 0.75f);
    // The output peak arrives 89 frames after the input, in the block after the loud one, and is
    // still inside the same hand-over period.
    EXPECT_FLOAT_EQ(shell->outputPeaks[1], 0.75f);
    EXPECT_EQ(shell->limiterGain, 1.0f);

    // Values that no meter gives, so a read that wrote nothing would be noticed.
    float peaks[2] = {-1.0f, -1.0f};
    fake::runBlock(*plugin, quiet.data(), quiet.data(), out.data(), outR.data(), 256);
    plugin->readInputPeaks(peaks);
    EXPECT_FLOAT_EQ(peaks[0], 0.25f);  // released by the hand-over, then one block
    plugin->resetMeters();
    plugin->readOutputPeaks(peaks);
    EXPECT_EQ(peaks[0], 0.0f);

    plugin->findParameterByName("kBypass")->setValue(1.0f);
    EXPECT_EQ(shell->bypassShown, std::vector<bool>{true});
    shell->close();
}

TEST_F(PluginObjectTest, HostChunkRoundTripsEveryParameterAndThePresetName) {
    auto plugin = make();
    const float values[8] = {1.5f, 4000.0f, -0.5f, 0.7f, 1.8f, 1.0f, 250.0f, 1.0f};
    // Sets the effect's rows and the framework's parameters alike, since a host chunk carries
    // both.
    for (int i = 0; i < 8; ++i) plugin->getParameter(i)->setValue(values[i]);
    plugin->getEffect()->setPresetName("Warm Room");
    const void* data = nullptr;
    const int32_t size = plugin->getChunk(&data);
    ASSERT_GT(size, 0);
    // The bytes are copied out, so the second object loads from storage that belongs to neither
    // plug-in.
    const std::string blob(static_cast<const char*>(data), size);

    auto other = make();
    EXPECT_TRUE(other->setChunk(blob.data(), int32_t(blob.size())));
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(other->getParameter(i)->getValue(), values[i]) << i;
    EXPECT_STREQ(other->getEffect()->getPresetName(), "Warm Room");
    EXPECT_TRUE(other->isBypassed());
    // The effect's own level followed the load, not just the parameter that stores it.
    EXPECT_FLOAT_EQ(fake::lastEffect->level.load(), 1.5f);
}

TEST_F(PluginObjectTest, DamagedChunksChangeNothing) {
    auto source = make();
    source->getParameter(0)->setValue(0.3f);
    const void* fxData = nullptr;
    uint32_t fxSize = 0;
    source->getEffect()->getChunk(&fxData, &fxSize);
    // Holds the effect's part alone. Half of it goes into a store below, to make a chunk whose
    // outer layer is readable and whose inner one is cut short.
    std::string ppch(static_cast<const char*>(fxData), fxSize);

    auto plugin = make();
    plugin->getParameter(0)->setValue(1.25f);
    plugin->getParameter(3)->setValue(0.4f);
    plugin->getEffect()->setPresetName("Kept");

    CSettingStore noFx;
    // A valid store with a name but no effect data. The name must not be taken over, so the effect
    // data has to be checked before anything is applied.
    noFx.addString("PRESET_NAME", "Other");
    CSettingStore broken;
    std::string damaged = ppch;
    damaged.resize(damaged.size() / 2);
    broken.addData("FX_DATA", damaged.data(), int32_t(damaged.size()));
    for (CSettingStore* store : {&noFx, &broken}) {
        const uint8_t* blob = nullptr;
        int32_t size = 0;
        store->serialize(&blob, &size);
        EXPECT_FALSE(plugin->setChunk(blob, size));
    }
    // Not a settings store at all, so this one has to fail at the outer layer.
    const std::string garbage(300, '\x5a');
    EXPECT_FALSE(plugin->setChunk(garbage.data(), int32_t(garbage.size())));
    EXPECT_FLOAT_EQ(plugin->getParameter(0)->getValue(), 1.25f);
    // Place 3 is the input gain, a framework parameter. It is checked beside an effect row because
    // a refusal has to leave both groups alone.
    EXPECT_FLOAT_EQ(plugin->getParameter(3)->getValue(), 0.4f);
    EXPECT_STREQ(plugin->getEffect()->getPresetName(), "Kept");
}

TEST_F(PluginObjectTest, PresetLoadKeepsFrameworkValuesAndBypass) {
    auto source = make();
    source->getParameter(0)->setValue(0.6f);
    // The preset is made with a different gain and bypass state than the plug-in that loads it, to
    // show which side wins.
    source->findParameterByName("_kInputGain")->setValue(1.9f);
    source->findParameterByName("kBypass")->setValue(0.0f);
    const void* fxData = nullptr;
    uint32_t fxSize = 0;
    source->getEffect()->getChunk(&fxData, &fxSize);
    const std::string preset(static_cast<const char*>(fxData), fxSize);

    auto plugin = make();
    plugin->findParameterByName("_kInputGain")->setValue(0.3f);
    plugin->findParameterByName("kBypass")->setValue(1.0f);
    plugin->getParameter(1)->setValue(300.0f);
    CInsertFX* fx = plugin->getEffect();
    // Between begin and end the chunk counts as a preset: the effect's rows take its values while
    // gain and bypass keep the plug-in's. The host chunk test loads the framework values as well.
    fx->beginPresetLoad();
    fx->setChunk(preset.data(), int32_t(preset.size()));
    fx->endPresetLoad();
    EXPECT_FLOAT_EQ(plugin->getParameter(0)->getValue(), 0.6f);
    EXPECT_FLOAT_EQ(plugin->getParameter(1)->getValue(), 1000.0f);  // the preset's value
    EXPECT_FLOAT_EQ(plugin->findParameterByName("_kInputGain")->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(plugin->findParameterByName("kBypass")->getValue(), 1.0f);
    EXPECT_TRUE(plugin->isBypassed());
}

TEST_F(PluginObjectTest, FactoryAndDescription) {
    PluginDescriptionList list;
    fillPluginDescription(list);
    ASSERT_EQ(list.count(), 1);
    const PluginDescription* d = list.get(0);
    EXPECT_EQ(d->kind, 1000);
    EXPECT_STREQ(d->versionText, "1.0.9");
    // The same version as the text, packed into one number: 1 * 65536 + 0 * 256 + 9 = 65545.
    EXPECT_EQ(d->versionCode, 65545);
    EXPECT_EQ(d->uniqueId, 0x51747374);
    EXPECT_STREQ(d->name, "QOR Testfx");
    EXPECT_STREQ(d->vendor, "Tarnwick");
    EXPECT_STREQ(d->suite, "Tarnwick Studio Line");
    EXPECT_EQ(d->inputPairs, 1);
    EXPECT_EQ(d->programCount, 1);
    EXPECT_FALSE(d->sidechainInput);

    for (int i = 0; i < 5; ++i) {
        PluginDescription extra = *d;
        extra.uniqueId = 100 + i;
        list.add(extra);
    }
    EXPECT_EQ(list.count(), 6);
    // Capacity runs ahead of the count, and growing must keep the earlier entries in order, as the
    // next two checks show.
    EXPECT_EQ(list.capacity(), 10);
    EXPECT_EQ(list.get(1)->uniqueId, 100);
    EXPECT_EQ(list.get(5)->uniqueId, 104);
    PluginDescriptionList copy;
    // Takes over the whole list and answers its last entry. The copy has elements of its own, so
    // its first address differs from the source's.
    EXPECT_EQ(copy.assignLast(list)->uniqueId, 104);
    EXPECT_NE(copy.get(0), list.get(0));

    std::unique_ptr<HalyardOS> a(createPlugin(nullptr, 0)), b(createPlugin(nullptr, 0));
    ASSERT_NE(a, nullptr);
    a->getParameter(0)->setValue(0.2f);
    // Changing one instance leaves the other at its default of 1.0, so parameters are not shared
    // between plug-ins.
    EXPECT_FLOAT_EQ(b->getParameter(0)->getValue(), 1.0f);
    EXPECT_NE(getModuleHandleOfPlugin(), nullptr);
}

TEST_F(PluginObjectTest, BypassReadsTheSwitchLikeAPresetLoadDoes) {
    auto plugin = make();
    ParameterProperty* bypass = plugin->findParameterByName("kBypass");
    const struct {
        float value;
        bool on;
    } cases[] = {{0.3f, false}, {1e-37f, false}, {0.5f, true}, {0.9f, true}, {0.0f, false}};
    // The switch is on from 0.5 upwards. 1e-37 is above zero and still off, which a plain test
    // against 0 would get wrong.
    for (const auto& c : cases) {
        bypass->setValue(c.value);
        EXPECT_EQ(plugin->isBypassed(), c.on) << c.value;
        CInsertFX* fx = plugin->getEffect();
        const void* data = nullptr;
        uint32_t size = 0;
        fx->getChunk(&data, &size);
        const std::string preset(static_cast<const char*>(data), size);
        fx->beginPresetLoad();
        // Loads the effect's own state straight back. The bypass state has to be the same
        // afterwards, so the load must read a half-way value such as 0.3 with the same threshold.
        fx->setChunk(preset.data(), int32_t(preset.size()));
        fx->endPresetLoad();
        EXPECT_EQ(plugin->isBypassed(), c.on) << c.value;
    }
}

TEST_F(PluginObjectTest, ParameterChangesFromAnotherThreadWhileBlocksRun) {
    auto plugin = make();
    fake::lastShell->open();
    ParameterProperty* bypass = plugin->findParameterByName("kBypass");
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The gain flips every round, the limiter every second and the bypass every fourth, so
            // that blocks meet the switches in changing combinations.
            plugin->findParameterByName("_kInputGain")->setValue(i & 1 ? 0.5f : 1.0f);
            plugin->findParameterByName("_kLimiterEnable")->setValue(float((i >> 1) & 1));
            plugin->findParameterByName("_kLimiterRelease")->setValue(10.0f + float(i % 100));
            bypass->setValue(float((i >> 2) & 1));
            float peaks[2], gain;
            plugin->readInputPeaks(peaks);
            plugin->readOutputPeaks(peaks);
            plugin->getLimiterGain(&gain);
            // Tells the audio loop how far this thread has come.
            rounds = i;
        }
    });
    std::vector<float> in(256, 0.25f), out(256), outR(256);
    // At least 400 blocks, and more until the other thread is past 50 rounds, so the two really
    // overlap.
    for (int b = 0; b < 400 || rounds.load() < 50; ++b)
        fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
    stop = true;
    host.join();

    bypass->setValue(1.0f);
    // After all the switching the bypass path must still lag by exactly the latency: 300 + 89 =
    // 389.
    const auto delayed = runSignal(*plugin, impulse(1024, 300, 0.8f), 256);
    EXPECT_EQ(peakIndex(delayed), 389);
    EXPECT_FLOAT_EQ(delayed[389], 0.8f);
    fake::lastShell->close();
}

TEST_F(PluginObjectTest, LimiterResetsOnlyWhenItsSwitchChanges) {
    for (bool toggle : {false, true}) {
        auto plugin = make();
        ParameterProperty* enable = plugin->findParameterByName("_kLimiterEnable");
        enable->setValue(1.0f);
        std::vector<float> click(256, 0.0f), silence(256, 0.0f), out(256), outR(256);
        // Close enough to the end of the block that the click is still inside the 89 frames of
        // look-ahead when the block is over.
        click[250] = 0.5f;
        fake::runBlock(*plugin, click.data(), click.data(), out.data(), outR.data(), 256);
        // The click now waits in the limiter's look-ahead.
        if (toggle) enable->setValue(0.0f);
        // Without the toggle this sets a value the switch already has. That must not reset the
        // limiter, or a host repeating its automation would cut out audio.
        enable->setValue(1.0f);
        fake::runBlock(*plugin, silence.data(), silence.data(), out.data(), outR.data(), 256);
        if (toggle) {
            EXPECT_EQ(peakIndex(out), 0);
            EXPECT_EQ(out[0], 0.0f);  // the reset emptied it
        } else {
            // 250 + 89 - 256 = 83, the place in the second block where a click that was kept comes
            // out.
            EXPECT_EQ(peakIndex(out), 250 + 89 - 256);
            EXPECT_NEAR(out[250 + 89 - 256], 0.5f, 0.05f);
        }
    }
}

namespace {
// Counts calls of the replacement hook, which shows that the newly installed one made the editor.
int otherShells = 0;
IPluginEditor* otherShell(CKeystone_HalyardPlugin* plugin) {
    ++otherShells;
    return new fake::EditorShell(plugin);
}
}  // namespace

// The installed hooks make the editor and read the default preset; without
// them a plug-in has no editor and its effect starts from the table.
TEST_F(PluginObjectTest, ShellHooksMakeTheEditorAndReadTheDefaultPreset) {
    // The hooks apply to the whole process. The destructor puts them back even when an ASSERT
    // leaves the test early, so later tests find their editor again.
    struct Restore {
        Halyard::ShellHooks hooks = Halyard::shellHooks();
        ~Restore() { Halyard::installShellHooks(hooks); }
    } restore;
    ASSERT_NE(restore.hooks.createEditorShell, nullptr) << "the test effect's own hooks";
    fake::config.presetFileOpens = true;

    Halyard::installShellHooks({});
    fake::presetReads.clear();
    {
        auto plugin = make();
        EXPECT_EQ(plugin->getEditor(), nullptr);
        EXPECT_TRUE(fake::presetReads.empty()) << "no preset reader, no read";
        EXPECT_FLOAT_EQ(fake::lastEffect->getParameter(0)->getValue(), 1.0f);
    }
    // Replaces the editor hook and keeps the preset reader, so exactly one preset read is expected
    // from the one plug-in made below.
    Halyard::installShellHooks({&otherShell, restore.hooks.readSinglePresetFile});
    {
        auto plugin = make();
        EXPECT_NE(plugin->getEditor(), nullptr);
        EXPECT_EQ(otherShells, 1) << "the newly installed shell";
        EXPECT_EQ(fake::presetReads.size(), 1u);
    }
}

namespace {

// Holds the rate change at its latency report until released.
struct HeldLatencyCallback : HalyardCallback {
    // armed stays false while the plug-in is built, so that its first reports pass. reached tells
    // the test that the rate change is stuck, and released lets it finish.
    std::atomic<bool> armed{false}, reached{false}, released{false};
    bool setLatency(int32_t) override {
        if (!armed.load()) return true;
        reached = true;
        while (!released.load()) std::this_thread::yield();
        return true;
    }
};

// Gives the latency of a fresh object at this rate, to compare with one whose rate was changed
// during playback.
int latencyAt(float rate) {
    CKeystone_HalyardPlugin plugin(nullptr);
    plugin.setSampleRate(rate);
    return plugin.getLatency();
}

}  // namespace

// A block that comes while the rate changes neither reaches the effect nor
// lets old input out; the next one runs at the new rate.
TEST_F(PluginObjectTest, ABlockDuringARateChangeIsSilent) {
    HeldLatencyCallback callback;
    auto plugin = make(&callback);
    std::vector<float> in(256, 0.25f), out(256, 1.0f), outR(256, 1.0f);
    fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
    const int calls = fake::lastEffect->processCalls;

    callback.armed = true;
    std::thread host([&] { plugin->setSampleRate(96000.0f); });
    while (!callback.reached.load()) std::this_thread::yield();
    // Filled with ones, so the zeros counted below must have been written by the block itself.
    std::fill(out.begin(), out.end(), 1.0f);
    std::fill(outR.begin(), outR.end(), 1.0f);
    // The block has to return without waiting for the rate change: this same thread releases the
    // change a few lines further down, so waiting would hang the test.
    fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
    // The effect is not called at all, so it cannot run half at the old rate and half at the new
    // one.
    EXPECT_EQ(fake::lastEffect->processCalls, calls);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 256);
    EXPECT_EQ(std::count(outR.begin(), outR.end(), 0.0f), 256);
    callback.released = true;
    host.join();

    fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
    EXPECT_EQ(fake::lastEffect->processCalls, calls + 1);
    EXPECT_EQ(plugin->getSampleRate(), 96000.0f);
    // The interrupted change must end with the same latency as an undisturbed one.
    EXPECT_EQ(plugin->getLatency(), latencyAt(96000.0f));
}

// Rate changes on a host thread while blocks run with the editor's meters on:
// afterwards the reported latency is the limiter's look-ahead at the last rate
// and the bypass path lags by exactly that.
TEST_F(PluginObjectTest, RateChangesWhileBlocksRun) {
    auto plugin = make();
    fake::lastShell->open();
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    std::atomic<bool> done{false};
    std::thread host([&] {
        // Sixty changes end with index 59, and 59 % 3 = 2, so the last rate is 96000.
        for (int i = 0; i < 60; ++i) plugin->setSampleRate(rates[i % 3]);
        done = true;
    });
    std::vector<float> in(256, 0.25f), out(256), outR(256);
    bool finite = true;
    // Runs 200 blocks or more, until the host thread has made its last change.
    for (int b = 0; b < 200 || !done.load(); ++b) {
        fake::runBlock(*plugin, in.data(), in.data(), out.data(), outR.data(), 256);
        // Collected in a flag over all blocks and checked once after the other thread has been
        // joined.
        for (float x : out) finite = finite && std::isfinite(x);
    }
    host.join();
    EXPECT_TRUE(finite);
    ASSERT_EQ(plugin->getSampleRate(), 96000.0f);
    // The effect adds no delay here, so the limiter's look-ahead is the whole latency.
    ASSERT_EQ(plugin->getLatency(), plugin->getLimiterLatency());
    ASSERT_GT(plugin->getLatency(), 0);

    plugin->findParameterByName(kIdBypass)->setValue(1.0f);
    const auto delayed = runSignal(*plugin, impulse(1024, 300, 0.8f), 256);
    // The position shows that the delay line matches the last rate, and not one of the rates
    // passed through on the way.
    EXPECT_EQ(peakIndex(delayed), 300 + plugin->getLatency());
    EXPECT_FLOAT_EQ(delayed[300 + plugin->getLatency()], 0.8f);
    fake::lastShell->close();
}
