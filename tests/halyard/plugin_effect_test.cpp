// The effect base: stored-ID conversion, parameter names from rows, state
// chunks and preset loads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fake_fixture.h"

using namespace Halyard;

// Checks the parts of the effect base that turn stored or host data into parameters: ID
// conversion, number substitution, index lookup, renaming, latency scaling, preset loading and
// state chunks. The first tests use the converter, the substitution and a small LookupFX directly,
// while the later ones build a fake::Effect on the fake::PluginTest fixture. Those set
// fake::config before creating the effect, then compare parameter values and the effect's own
// counters. The last test shares one effect between two threads and requires every figure it reads
// to belong to one whole sample rate.
TEST(PluginEffect, ConvertsStoredIds) {
    const struct {
        const char* stored;
        int32_t instance, variant;
        bool drop;
        const char* expected;
    } cases[] = {
        {"_kInputGain", 0, 0, true, ""},
        {"_kInputGain", 0, 0, false, "_kInputGain"},
        {"kBypass", 0, 0, true, "kBypass"},
        {"Freeze", 0, 0, true, "Freeze"},
        {"#FX#kPad3FX2Drive", 0, 0, false, "#FX#kPad1FX0Drive"},
        {"#FX#kPad2FX12Tone", 0, 3, false, "#FX#kPad1FX3Tone"},
        {"#FX#kPad%iFX0_Gain", 0, 0, false, "#FX#kPad1FX0_Gain"},
        {"#FX#kPad%iFX0_Gain", 0, 0, true, "#FX#kPad1FX0_Gain"},
        {"#FX#kPad4FX1Mix", 6, 2, false, "#FX#kPad7FX2Mix"},
        {"#FX#kPadNoEffect", 0, 0, false, ""},
        {"#FX", 0, 0, false, ""},
        {"#FX#kPad1FX", 0, 0, false, "#FX#kPad1FX0"},
        // Directives in stored text stay text.
        {"#FX#kPad%sFX%n%999d", 0, 0, false, "#FX#kPad1FX0n%999d"},
        {"%s%n%999d", 0, 0, false, "%s%n%999d"},
    };
    for (const auto& c : cases) {
        // The constructor takes variant before instance, the reverse of the row's order. The pad
        // number becomes instance + 1 and the FX number the variant: instance 6 with variant 2
        // turns kPad4FX1Mix into kPad7FX2Mix. The drop flag empties an ID with a leading
        // underscore; one further inside, as in FX0_Gain, does not count.
        CInsertFX::CInserFXPPIDConverter converter(c.variant, c.instance, c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.expected) << c.stored;
    }

    CInsertFX::CInserFXPPIDConverter converter(0, 0, false);
    // Longer than the result buffer, with directives at the end. Both the rewritten ID and the
    // plain one below must be cut to leave room for the terminator, and the rewritten prefix must
    // survive the cut.
    const std::string hostile = "#FX#kPad%iFX1" + std::string(500, 'x') + "%999d%s";
    const char* out = converter.convertId(hostile.c_str());
    EXPECT_EQ(std::strlen(out), size_t(CInsertFX::CInserFXPPIDConverter::kResultSize - 1));
    EXPECT_EQ(std::string(out).rfind("#FX#kPad1FX0xxx", 0), 0u);
    const std::string plain(400, 'y');
    EXPECT_EQ(std::strlen(converter.convertId(plain.c_str())), 127u);
}

namespace {

const ParameterDescriptor kLookupRows[] = {
    parameterRow({.code = 0, .id = "Mix", .name = "Mix", .minimum = 0, .maximum = 1, .value = 1, .displayType = 0}),
    parameterRow({.code = 1, .id = "Drive", .name = "Drive", .minimum = 0, .maximum = 1, .value = 0, .displayType = 0}),
};

struct LookupEditor : IEffectEditor {
    explicit LookupEditor(void*) {}
    const char* getPresetName() override { return ""; }
    void setPresetName(const char*) override {}
};

// A framework parameter at place 0, then the table's rows last first, so that
// no row's place is its code.
template <ParameterLookup Rule>
class LookupFX : public CEffectFX<"Lookup", LookupFX<Rule>, LookupEditor, CTableInsertFX<kLookupRows, 2>, Rule> {
public:
    LookupFX() {
        parameters[0] = this->m_properties.addParameter(parameterRow({.code = 1000,
                                                                      .id = "Bypass",
                                                                      .name = "Bypass",
                                                                      .minimum = 0,
                                                                      .maximum = 1,
                                                                      .value = 0,
                                                                      .displayType = 0}));
        // With Bypass, code 1000, at place 0, Drive (code 1) takes place 1 and Mix (code 0) takes
        // place 2. Index 0 therefore tells a lookup by code from a lookup by place.
        parameters[1] = this->m_properties.addParameter(kLookupRows[1]);
        parameters[2] = this->m_properties.addParameter(kLookupRows[0]);
    }
    bool readChunk(const void*, int32_t) { return false; }
    void parameterChanged(IPluginParameter*) override {}

    // Kept in the order of addition, so that lookUp can turn a returned pointer back into a place
    // by comparing addresses.
    ParameterProperty* parameters[3] = {};  // by place
};

// What getParameter answers for each asked index, as the place of the answer (-1 for none).
template <ParameterLookup Rule>
std::vector<int> lookUp(const std::vector<int32_t>& indices) {
    LookupFX<Rule> fx;
    std::vector<int> places;
    for (int32_t index : indices) {
        ParameterProperty* found = fx.getParameter(index);
        int place = -1;
        for (int k = 0; k < 3; ++k)
            if (found == fx.parameters[k]) place = k;
        // A null answer stays at -1. A pointer that is none of the three added parameters is a
        // failure of its own, so it cannot pass as "not found".
        EXPECT_TRUE(!found || place >= 0) << index;
        places.push_back(place);
    }
    return places;
}

}  // namespace

// Index 0 is Bypass by place but Mix, at place 2, by code. Index 2 is no row's code, so OwnCode
// finds nothing while CodeThenPlace falls back to place 2. Code 1000 belongs to a framework
// parameter outside the table, which CodeThenPlace finds and OwnCode does not.
TEST(PluginEffect, GetParameterFollowsTheEffectsLookupRule) {
    const std::vector<int32_t> indices = {-1, 0, 1, 2, 3, 1000};
    // Place: the manager's list; own code: the table's codes only; code then place: any code, else the place.
    EXPECT_EQ(lookUp<ParameterLookup::ByPlace>(indices), (std::vector<int>{-1, 0, 1, 2, -1, -1}));
    EXPECT_EQ(lookUp<ParameterLookup::OwnCode>(indices), (std::vector<int>{-1, 2, 1, -1, -1, -1}));
    EXPECT_EQ(lookUp<ParameterLookup::CodeThenPlace>(indices), (std::vector<int>{-1, 2, 1, 2, -1, 0}));
}

TEST(PluginEffect, NumbersReplaceOnlyIntegerDirectives) {
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"Drive", "Drive"},
        {"Band%i", "Band4"},
        {"%d/%i", "4/9"},
        {"%i%i%i", "49%i"},
        {"Odd %s %n %x %%", "Odd %s %n %x %%"},
        {"%999d", "%999d"},
        {"trailing %", "trailing %"},
    };
    // Two numbers are on offer, used from left to right. A third %i finds none left and stays in
    // the text, so "%i%i%i" gives "49%i".
    const int32_t numbers[] = {4, 9};
    for (const auto& c : cases) {
        char out[64];
        substituteNumbers(c.pattern, numbers, 2, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.pattern;
    }
    // Room for five characters and the terminator: "Band4" fits exactly and "_Gain" is cut. The
    // result is the length written, 5, not the length the whole text would have had.
    char small[6];
    EXPECT_EQ(substituteNumbers("Band%i_Gain", numbers, 2, small, sizeof small), 5);
    EXPECT_STREQ(small, "Band4");
}

class PluginEffectTest : public fake::PluginTest {};

TEST_F(PluginEffectTest, NamesComeFromRowsWithoutFormatting) {
    fake::Effect fx;
    EXPECT_STREQ(fx.getParameter(0)->getId(), "Level");
    EXPECT_STREQ(fx.getParameter(2)->getId(), "Band1_Gain%s");
    EXPECT_STREQ(fx.getParameter(2)->getName(), "Band 0 Gain %s%n");
    // Emptied so that the count below covers just the renaming call.
    fx.notifiedIds.clear();
    // The first number goes into the ID plus one and the second into the name as it is: 4 and 2
    // give Band5 and "Band 2". The %s and %n in the row's text must come through as plain
    // characters.
    fx.applyParameterNames(4, 2);
    EXPECT_STREQ(fx.getParameter(2)->getId(), "Band5_Gain%s");
    EXPECT_STREQ(fx.getParameter(2)->getName(), "Band 2 Gain %s%n");
    EXPECT_STREQ(fx.getParameter(1)->getId(), "Tone");
    EXPECT_EQ(fx.notifiedIds.size(), 3u);  // each renamed parameter told its listener
    EXPECT_EQ(fx.getInstanceNumber(), 4);
}

// The frames are multiplied by rate / latencyRate when the effect has a rate of its own, then the
// converter delay is added, and the sum is rounded once. 7708 * 48000 / 44100 = 8389.66, and with
// 9.2 added 8398.86 gives 8399. The result is held between 0 and 1 << 28, and a NaN ends as 0.
TEST_F(PluginEffectTest, HostLatencyScalesFramesOfTheEffectsOwnRate) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        float rate;
        int frames;
        double latencyRate, converterDelay;
        int32_t expected;
    } cases[] = {
        {48000.0f, 7708, 0.0, 0.0, 7708},      // counted at the host rate
        {48000.0f, 7708, 44100.0, 0.0, 8390},  // 8389.6 rounded
        {48000.0f, 7708, 44100.0, 9.2, 8399},
        {22050.0f, 3, 44100.0, 0.0, 2},    // 1.5 rounds away from zero
        {48000.0f, 2, 0.0, -5.0, 0},       // never below 0
        {48000.0f, 2, 0.0, inf, 1 << 28},  // held to what the lines can take
        {std::numeric_limits<float>::infinity(), 7708, 44100.0, 0.0, 1 << 28},
        {48000.0f, 2, 0.0, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        fake::config.latency = c.frames;
        fake::config.latencyRate = c.latencyRate;
        fake::config.converterDelay = c.converterDelay;
        fake::Effect fx;
        fx.setSampleRate(c.rate);
        EXPECT_EQ(fx.getHostLatency(), c.expected) << c.rate << " " << c.frames << " " << c.converterDelay;
    }
}

TEST_F(PluginEffectTest, DefaultPresetFallsBackToDefaults) {
    fake::Effect fx;
    // Creating the effect already tries the default preset once, before any explicit load.
    ASSERT_EQ(fake::presetReads.size(), 1u);
    const std::string& path = fake::presetReads[0];
    EXPECT_NE(path.find("Testfx/Default Preset.fxPreset"), std::string::npos) << path;
    // Moved off the default of 1.0 so that the reset shows. The file does not open here, and
    // loadDefaultPreset must then put the table's value back.
    fx.getParameter(0)->setValue(0.25f);
    fx.loadDefaultPreset();
    EXPECT_FLOAT_EQ(fx.getParameter(0)->getValue(), 1.0f);

    fake::config.presetFileOpens = true;  // a file that opened keeps what it set
    fx.getParameter(0)->setValue(0.25f);
    fx.loadDefaultPreset();
    EXPECT_FLOAT_EQ(fx.getParameter(0)->getValue(), 0.25f);
}

TEST_F(PluginEffectTest, OwnPresetMatchesFirst64Characters) {
    fake::Effect fx;
    // The zeroed array keeps every byte after the name at 0. The two names differ in their sixth
    // letter alone, so a match on a shorter prefix would accept both.
    char header[200] = {};
    std::strcpy(header, "Testfx");
    EXPECT_TRUE(fx.isOwnPreset(header));
    std::strcpy(header, "Testfy");
    EXPECT_FALSE(fx.isOwnPreset(header));
    EXPECT_FALSE(fx.isOwnPreset(nullptr));
}

TEST_F(PluginEffectTest, ChunkRefusedBeforeAnythingIsReset) {
    fake::Effect fx;
    fx.getParameter(0)->setValue(1.5f);
    fx.getParameter(1)->setValue(5000.0f);
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    ASSERT_GT(size, 0u);
    // Copied into the test's own storage, because the effect is changed and loaded again before
    // these bytes are used.
    std::string saved(static_cast<const char*>(data), size);

    // These values differ from the saved ones, so a refused chunk that had applied or reset
    // anything would show in the checks below.
    fx.getParameter(0)->setValue(0.5f);
    fx.getParameter(1)->setValue(200.0f);
    const int resetsBefore = fx.resets;
    std::string damaged = saved;
    damaged[0] = 'x';  // no "ppCh" tag
    EXPECT_FALSE(fx.setChunk(damaged.data(), int32_t(damaged.size())));
    // The tag is intact this time and the length is what is wrong, so the size has to be checked
    // as well as the tag.
    EXPECT_FALSE(fx.setChunk(saved.data(), 20));  // cut inside the header
    EXPECT_FLOAT_EQ(fx.getParameter(0)->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(fx.getParameter(1)->getValue(), 200.0f);
    EXPECT_EQ(fx.resets, resetsBefore);

    EXPECT_TRUE(fx.setChunk(saved.data(), int32_t(saved.size())));
    EXPECT_FLOAT_EQ(fx.getParameter(0)->getValue(), 1.5f);
    EXPECT_FLOAT_EQ(fx.level.load(), 1.5f);  // listeners heard the load
    EXPECT_FLOAT_EQ(fx.getParameter(1)->getValue(), 5000.0f);
    EXPECT_EQ(fx.resets, resetsBefore + 1);
}

namespace {

// Keeps a time in samples at the rate, as the effects do with their parameters.
class TimedEffect : public fake::Effect {
public:
    void applyParameter(Halyard::ParameterProperty* p) override {
        // Reads the rate as the effect does when a parameter changes: 88200 at 44100 Hz and 192000
        // at 96000 Hz.
        samples.store(2.0f * m_sampleRate, std::memory_order_relaxed);
        fake::Effect::applyParameter(p);
    }
    std::atomic<float> samples{0.0f};
};

}  // namespace

// A host thread changes the rate while automation and latency queries run on another.
TEST_F(PluginEffectTest, RateChangesBesideParameterChangesAndLatencyReads) {
    // 441 frames at 44100 Hz stay 441 there and become 960 at 96000 Hz, so each rate has a latency
    // that cannot be mistaken for the other's.
    fake::config.latency = 441;
    fake::config.latencyRate = 44100.0;
    TimedEffect fx;
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0}, strange{0};
    std::thread automation([&] {
        while (!stop.load()) {
            fx.applyParameter(fx.getParameter(0));
            const float s = fx.samples.load(std::memory_order_relaxed);
            const int32_t latency = fx.getHostLatency();
            // The two figures are checked one by one, not as a pair, because the rate may change
            // between the two reads. Another value would mean a calculation that mixed two rates.
            if ((s != 88200.0f && s != 192000.0f) || (latency != 441 && latency != 960)) strange.fetch_add(1);
            changes.fetch_add(1);
        }
    });
    // Runs at least 2000 changes and goes on until the other thread has made 100 rounds, so a
    // thread that starts late still overlaps with the rate changes.
    for (int i = 0; i < 2000 || changes.load() < 100; ++i) fx.setSampleRate(i % 2 ? 96000.0f : 44100.0f);
    stop = true;
    automation.join();
    EXPECT_EQ(strange.load(), 0) << "every change saw one whole rate";
}
