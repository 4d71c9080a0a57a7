// What tools/run-main renders through the module: the wide-bass phrase at
// 48 kHz, steep splits, the low band mono and the top band wider from the start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/bandwide/BandwideResources.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"
#include "modules/kit/ModuleKit.h"
#include "tests/support/test_support.h"
#include "wav_file.h"

namespace bandwide_test {
namespace {

// Power of (l - r) / 2 at 20 .. 100 Hz in 0.5 Hz steps, Hann-windowed, from `from` on.
double lowSidePower(const std::vector<float>& l, const std::vector<float>& r, size_t from, double rate) {
    // Needs at least two samples from `from` on, since the window divides by n - 1. The sum is not
    // scaled by length, so only results over equally long stretches at one rate can be compared.
    const size_t n = l.size() - from;
    std::vector<double> side(n);
    for (size_t i = 0; i < n; ++i) {
        // The window runs from 0 at both ends to 1 in the middle, which keeps stronger sound above
        // 100 Hz from leaking into the low bins.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        side[i] = w * 0.5 * (double(l[from + i]) - double(r[from + i]));
    }
    double power = 0.0;
    for (double hz = 20.0; hz <= 100.0; hz += 0.5) {
        // Goertzel
        const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
        // The filter state starts afresh for each of the 161 frequencies, and the last two states
        // give the squared magnitude.
        double s1 = 0.0, s2 = 0.0;
        for (const double x : side) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    return power;
}

class BandwideDemo : public qor_test::HomeTest {
protected:
    Halyard::HalyardCallback callback_;
};

TEST_F(BandwideDemo, TheSideSignalBelow100HzEndsFortyDecibelsUnderTheInputs) {
    // The settings come from the module's own demo entry, so a change to the demo is tested here
    // without copying its values.
    const ModuleKit::DemoSetting& demo = Bandwide::kModule.demo;
    ASSERT_EQ(demo.signal, ModuleKit::DemoSignal::kWideBass);
    EXPECT_EQ(demo.rate, 48000.0);
    EXPECT_EQ(demo.seconds, 6.0);
    // Every move is made before the first block, so the settings hold the whole demo.
    std::vector<ModuleKit::PresetSetting> settings;
    for (const ModuleKit::DemoMove& move : demo.moves) {
        EXPECT_EQ(move.seconds, 0.0) << move.id;
        settings.push_back({move.id, move.value});
    }
    ASSERT_EQ(settings.size(), 3u);

    CKeystone_HalyardPlugin plugin(&callback_);
    // Rate and block size are set before the reset, and the preset is applied after it, so the
    // reset cannot undo the demo's settings.
    plugin.setSampleRate(float(demo.rate));
    plugin.setBlockSize(512);
    plugin.reset();
    ASSERT_NE(plugin.getEffect(), nullptr);
    const ModuleKit::PresetEntry preset{"", "demo", settings};
    std::string error;
    ASSERT_TRUE(ModuleKit::applyPreset(Bandwide::kModule, preset, *plugin.getEffect(), &error)) << error;

    const size_t frames = size_t(demo.seconds * demo.rate);
    vst2host::Audio in = vst2host::makeWideBassPhrase(120.0, 0.5f, demo.rate, frames, 2);
    ASSERT_EQ(in.channels.size(), 2u);
    std::vector<float> outL(frames), outR(frames);
    for (size_t at = 0; at < frames; at += 512) {
        // 6 s at 48 kHz are 288000 frames, or 562 blocks of 512 and a last one of 256.
        const int n = int(std::min<size_t>(512, frames - at));
        float* inputs[2] = {in.channels[0].data() + at, in.channels[1].data() + at};
        float* outputs[2] = {outL.data() + at, outR.data() + at};
        Halyard::ProcessContext ctx(inputs, 1, outputs, 1, n);
        ctx.transport.tempo = 120.0f;
        plugin.process(&ctx);
    }
    // Silence would also pass the limit on the low side signal, so the output must first prove to
    // be sounding and finite.
    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << i;
        peak = std::max({peak, double(std::fabs(outL[i])), double(std::fabs(outR[i]))});
    }
    EXPECT_GT(peak, 0.05) << "not silent";
    // After a second, past the glide to the steep slope.
    const size_t from = size_t(demo.rate);
    // Both signals are measured over the same last five seconds, so the missing scaling cancels in
    // the ratio.
    const double input = lowSidePower(in.channels[0], in.channels[1], from, demo.rate);
    const double output = lowSidePower(outL, outR, from, demo.rate);
    ASSERT_GT(input, 0.0);
    // These are powers, hence the factor 10: -40 dB is a ten-thousandth of the power, a hundredth
    // of the amplitude.
    EXPECT_LT(10.0 * std::log10(output / input), -40.0) << "low side " << 10.0 * std::log10(output / input) << " dB";
}

}  // namespace
}  // namespace bandwide_test
