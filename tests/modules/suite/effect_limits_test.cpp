// The effect inside a plug-in object, driven past what a host sends: at every
// rate a binding takes with every parameter at its ends, and after blocks of
// samples no signal has, given to the effect itself past the plug-in object's
// input guard, where each reset a host brings about (a stop and a start, its
// own state loaded again, a rate change) must leave none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/HostLimits.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ProcessContext.h"
#include "tests/support/test_support.h"

namespace ModuleSuite {
namespace {

enum class Reset { StopAndStart, OwnStateLoaded, RateChanged };

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// A plug-in object of the module at a rate, its transport playing at 120 BPM.
class Object {
public:
    explicit Object(float rate = kRate)
        : m_rate(rate), m_in(4, std::vector<float>(kBlock)), m_out(2, std::vector<float>(kBlock)) {
        m_plugin.setSampleRate(rate);
        m_plugin.setBlockSize(kBlock);
        m_plugin.reset();
    }
    CKeystone_HalyardPlugin& plugin() { return m_plugin; }

    // The settings the demo ends with.
    void applyDemoEnd() {
        for (const auto& [index, value] : hostParameters().demoEnd)
            if (Halyard::ParameterProperty* p = m_plugin.getHostParameter(index)) p->setNormalized(float(value));
    }
    // The effect's own parameters at normalised values, those at an even host
    // index at one, the others at the other; the rows every module shares keep theirs.
    void setOwnParameters(float even, float odd) {
        for (int32_t i = 0; i < int32_t(hostParameters().ids.size()); ++i) {
            const std::string& id = hostParameters().ids[size_t(i)];
            if (id.empty() || id[0] == '_' || id == "kBypass") continue;
            if (Halyard::ParameterProperty* p = m_plugin.getHostParameter(i)) p->setNormalized(i % 2 ? odd : even);
        }
    }

    // The signal through the plug-in object; false when an output sample is
    // not finite. The largest output magnitude goes to peak when given.
    bool playFinite(const std::vector<float>& signal, double* energy = nullptr, float* peak = nullptr) {
        bool finite = true;
        for (size_t done = 0; done < signal.size(); done += kBlock) {
            const int n = int(std::min<size_t>(kBlock, signal.size() - done));
            for (std::vector<float>& channel : m_in)
                std::copy_n(signal.begin() + std::ptrdiff_t(done), n, channel.begin());
            float* in[4] = {m_in[0].data(), m_in[1].data(), m_in[2].data(), m_in[3].data()};
            float* out[2] = {m_out[0].data(), m_out[1].data()};
            Halyard::ProcessContext context(in, entry().sidechain ? 2 : 1, out, 1, n);
            context.transport = transport(n);
            m_plugin.process(&context);
            for (int i = 0; i < n; ++i) {
                finite = finite && std::isfinite(m_out[0][size_t(i)]) && std::isfinite(m_out[1][size_t(i)]);
                if (energy) *energy += double(m_out[0][size_t(i)]) * m_out[0][size_t(i)];
                if (peak) *peak = std::max({*peak, std::fabs(m_out[0][size_t(i)]), std::fabs(m_out[1][size_t(i)])});
            }
        }
        return finite;
    }

    // Blocks of ±value given to the effect itself, as no host input reaches it.
    void poisonEffect(float value, int blocks) {
        std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
        for (int i = 0; i < kBlock; ++i) in[size_t(i)] = i % 2 ? -value : value;
        CInsertFX* effect = m_plugin.getEffect();
        for (int b = 0; b < blocks; ++b) {
            StereoBuffers src{in.data(), in.data()}, dst{outL.data(), outR.data()};
            const Halyard::TransportInfo t = transport(kBlock);
            if (entry().sidechain)
                effect->processSidechain(src, src, dst, &t, kBlock);
            else
                effect->process(src, dst, &t, kBlock);
        }
    }

private:
    Halyard::TransportInfo transport(int n) {
        Halyard::TransportInfo t;
        t.playing = true;
        t.tempo = 120.0f;
        t.samplePosition = m_position;
        t.musicalPosition = m_position / (m_rate * 0.5);
        m_position += n;
        return t;
    }
    float m_rate;
    Halyard::HalyardCallback m_callback;
    CKeystone_HalyardPlugin m_plugin{&m_callback};
    std::vector<std::vector<float>> m_in, m_out;
    double m_position = 0.0;
};

std::vector<float> noise(size_t frames, float level = 0.5f) {
    Noise n{99};
    std::vector<float> v(frames);
    for (float& x : v) x = level * n.next();
    return v;
}

// The settings each rate is tried at: the defaults, the demo's, and the
// effect's parameters at their ends, all alike or alternating.
struct Setting {
    const char* what;
    float even = -1.0f, odd = -1.0f;  // normalised; below 0 for none
    bool demo = false;
};
const Setting kSettings[] = {{"defaults"},
                             {"the demo's end", -1.0f, -1.0f, true},
                             {"every parameter lowest", 0.0f, 0.0f},
                             {"every parameter highest", 1.0f, 1.0f},
                             {"even lowest, odd highest", 0.0f, 1.0f},
                             {"even highest, odd lowest", 1.0f, 0.0f}};

class EffectAtRate : public qor_test::HomeTest, public ::testing::WithParamInterface<float> {};

// At every rate from 8 to 384 kHz and the highest a binding takes, at each of
// the settings above, 0 dBFS noise and the silence after it: every output
// sample finite and under +60 dBFS, where a filter past its stable range would
// grow without end.
TEST_P(EffectAtRate, FiltersStayStableAtTheirEnds) {
    const float rate = GetParam();
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.what);
        Object object(rate);
        if (setting.demo) object.applyDemoEnd();
        if (setting.even >= 0.0f) object.setOwnParameters(setting.even, setting.odd);
        float peak = 0.0f;
        const size_t frames = size_t(rate * 0.25f) + size_t(std::max(object.plugin().getLatency(), 0));
        EXPECT_TRUE(object.playFinite(noise(frames, 1.0f), nullptr, &peak));
        EXPECT_TRUE(object.playFinite(std::vector<float>(frames, 0.0f), nullptr, &peak));
        EXPECT_LT(peak, 1000.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectAtRate,
                         ::testing::Values(8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f,
                                           float(Halyard::kMaxSampleRate)),
                         [](const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param)); });

class EffectResets : public qor_test::HomeTest, public ::testing::WithParamInterface<Reset> {};

// The energy of noise played after a second of silence that follows the
// reset, the effect having been fed blocks of ±huge first when huge > 0.
double energyAfterReset(Reset reset, float huge) {
    Object object;
    object.applyDemoEnd();
    EXPECT_NE(object.plugin().getEffect(), nullptr);
    if (!object.plugin().getEffect()) return 0.0;
    EXPECT_TRUE(object.playFinite(noise(8192)));
    const void* data = nullptr;
    const int32_t size = object.plugin().getChunk(&data);
    EXPECT_GT(size, 0);
    const std::vector<uint8_t> state(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (huge > 0.0f) object.poisonEffect(huge, 4);
    object.playFinite(std::vector<float>(kBlock, 0.0f));  // what the effect makes of it is its own
    switch (reset) {
    case Reset::StopAndStart: object.plugin().reset(); break;
    case Reset::OwnStateLoaded: EXPECT_TRUE(object.plugin().setChunk(state.data(), int32_t(state.size()))); break;
    case Reset::RateChanged: object.plugin().setSampleRate(44100.0f); break;
    }
    double energy = 0.0;
    EXPECT_TRUE(object.playFinite(std::vector<float>(size_t(kRate), 0.0f))) << "silence after the reset";
    EXPECT_TRUE(object.playFinite(noise(size_t(kRate)), &energy)) << "noise after the reset";
    return energy;
}

// After the reset every sample is finite and the noise comes through as it
// does after the same reset without the huge blocks (an effect frozen at the
// demo's end, its record cleared by the reset, may be silent in both).
TEST_P(EffectResets, LeaveNothingOfAHugeBlock) {
    const double clean = energyAfterReset(GetParam(), 0.0f);
    for (float huge : {1e30f, 3.4e38f}) {
        SCOPED_TRACE(huge);
        const double energy = energyAfterReset(GetParam(), huge);
        EXPECT_GE(energy, 0.5 * clean) << "the noise comes through after the reset";
        EXPECT_LE(energy, 2.0 * clean + 1e-6) << "nothing of the huge blocks comes through";
    }
}

std::string resetName(const ::testing::TestParamInfo<Reset>& info) {
    switch (info.param) {
    case Reset::StopAndStart: return "StopAndStart";
    case Reset::OwnStateLoaded: return "OwnStateLoaded";
    case Reset::RateChanged: return "RateChanged";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Resets, EffectResets,
                         ::testing::Values(Reset::StopAndStart, Reset::OwnStateLoaded, Reset::RateChanged), resetName);

}  // namespace
}  // namespace ModuleSuite
