// The effect: its table and texts, module hooks, sub-blocks, the Offset range
// tied to Length, the built-in and the stored default pattern.
#include <filesystem>
#include <fstream>
#include <string>

#include "chopstep_fixture.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "tests/support/parameter_rows.h"

namespace chopstep_test {
namespace {

// Counts how often the effect reports changed parameters; the Offset test reads the total after
// each setting to see which of them cause a report.
struct CountingHost : IInsertFXHostCallback {
    void notifyParametersChanged() override { ++changes; }
    int changes = 0;
};

// Takes the pattern-only form of the chunk, which the default file test writes to disk. The switch
// is set back before returning, so later getChunk calls are not affected, and the bytes are copied
// because getChunk yields a bare pointer and size.
std::vector<uint8_t> patternOf(CFXChopstep& fx) {
    fx.setPatternOnly(true);
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    fx.setPatternOnly(false);
    return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the semicolon and an effect
    // made afterwards can read it whole. Opening also truncates, so a shorter text leaves no tail
    // of the previous one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// True when each lane has the even steps from 0 to 14 on and the others off. The steps past the 16
// in use are checked too, since a longer Length would bring them in.
bool isBuiltInPattern(const CGateEngine& e) {
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i)
            if (e.getStep(lane, i) != GateStep{uint8_t(i < 16 && i % 2 == 0), 1.0f, 1.0f, 0, 1.0f}) return false;
    return true;
}

TEST_F(ChopstepEffectTest, ParameterTableRowByRow) {
    auto fx = makeEffect();
    using namespace Halyard;
    qor_test::expectParameterTable(*fx, "tests/effects/chopstep/parameter_table.txt");
    EXPECT_EQ(fx->getParameterCount(), kParameterCount);
    EXPECT_EQ(parameter(*fx, kOffset)->getMin(), -8.0f) << "held to Length 16";
    EXPECT_EQ(parameter(*fx, kOffset)->getMax(), 8.0f);
    EXPECT_STREQ(fx->getEffectName(), "Chopstep");
    EXPECT_STREQ(getPluginName(), "QOR Chopstep");
    EXPECT_EQ(getPluginUniqueID(), 0x51637370);
    EXPECT_FALSE(hasSidechainInput());
}

TEST_F(ChopstepEffectTest, SpeedAndModeTexts) {
    auto fx = makeEffect();
    struct Case {
        int row;
        float value;
        const char* text;
    };
    // 6.995 must read as the speed at 7, so the value is not simply cut down to 6. 24 is one past
    // the last speed and gives no text, and Mode turns to Stereo at exactly 0.5.
    const Case cases[] = {
        {kSpeed, 2, "1/32"},     {kSpeed, 8, "1/128T"}, {kSpeed, 23, "1/1D"},   {kSpeed, 24, ""},
        {kSpeed, 6.995f, "1/1"}, {kMode, 0, "Mono"},    {kMode, 0.49f, "Mono"}, {kMode, 0.5f, "Stereo"},
    };
    for (const Case& c : cases) {
        char text[Halyard::kDisplayTextSize];
        parameter(*fx, c.row)->formatValue(c.value, text, 0);
        EXPECT_STREQ(text, c.text) << c.row << " " << c.value;
    }
}

TEST_F(ChopstepEffectTest, SubBlocksOfOneMillisecond) {
    auto fx = makeEffect();
    // A thousandth of the rate in whole frames: 44100 gives 44. The result stays at 1 or more, as
    // for 800, where a millisecond is 0.8 frames, and for a rate of 0.
    for (auto [rate, frames] : {std::pair{44100.0f, 44}, {48000.0f, 48}, {96000.0f, 96}, {800.0f, 1}, {0.0f, 1}}) {
        fx->setSampleRate(rate);
        EXPECT_EQ(fx->getSubBlockSize(), frames) << rate;
    }
}

TEST_F(ChopstepEffectTest, OffsetRangeFollowsLengthAndTheHostIsTold) {
    auto fx = makeEffect();
    CountingHost host;
    fx->setHostCallback(&host);
    set(*fx, kOffset, 4.0f);
    set(*fx, kLength, 5.0f);
    // Length 5 allows 5 / 2 = 2 steps each way, so the Offset of 4 is pulled down to 2, in the
    // parameter and in the DSP object alike. The new range and the pulled value together reach the
    // host as one report.
    EXPECT_EQ(parameter(*fx, kOffset)->getMin(), -2.0f);
    EXPECT_EQ(parameter(*fx, kOffset)->getMax(), 2.0f);
    EXPECT_EQ(parameter(*fx, kOffset)->getValue(), 2.0f);
    EXPECT_EQ(fx->getDsp()->getOffsetSteps(), 2);
    EXPECT_EQ(host.changes, 1);
    set(*fx, kLength, 32.0f);
    EXPECT_EQ(parameter(*fx, kOffset)->getMax(), 16.0f);
    EXPECT_EQ(parameter(*fx, kOffset)->getValue(), 2.0f) << "widening keeps the value";
    EXPECT_EQ(host.changes, 2);
    set(*fx, kOffset, -3.0f);
    EXPECT_EQ(host.changes, 2) << "only Length moves the range";
}

TEST_F(ChopstepEffectTest, WithoutADefaultFileTheBuiltInPatternPlays) {
    auto fx = makeEffect();
    const CGateEngine& e = engineOf(*fx);
    EXPECT_TRUE(isBuiltInPattern(e));
    // These are the effect's own start values; a bare engine is built with 32 steps at 1/64.
    EXPECT_EQ(int32_t(e.stepCount), 16);
    EXPECT_EQ(int32_t(e.speedIndex), kSpeed1_32);
    EXPECT_EQ(int32_t(e.mode), kModeMono);
    EXPECT_EQ(fx->editor(), nullptr) << "made when the host asks for it";
    Halyard::IEffectEditor* made = fx->createEditor();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, static_cast<Halyard::IEffectEditor*>(fx->editor()));
    EXPECT_EQ(fx->createEditor(), made) << "and kept";
}

TEST_F(ChopstepEffectTest, TheDefaultFileGivesANewInstanceItsPattern) {
    auto maker = makeEffect();
    set(*maker, kSpeed, kSpeed1_8T);
    set(*maker, kMix, 0.25f);
    engineOf(*maker).setStep(kLane1, 5, GateStep{1, 0.3f, 0.7f, 1, 0.9f});
    set(*maker, kLength, 32.0f);
    set(*maker, kOffset, -3.0f);
    const std::vector<uint8_t> pattern = patternOf(*maker);
    // The file has to be in place before the next makeEffect, because an instance picks up its
    // default pattern while it is made.
    writeFile(maker->defaultPresetPath(), pattern);

    auto fx = makeEffect();
    EXPECT_EQ(parameter(*fx, kSpeed)->getValue(), float(kSpeed1_8T));
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 0.25f);
    EXPECT_EQ(parameter(*fx, kOffset)->getValue(), -3.0f);
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 5), (GateStep{1, 0.3f, 0.7f, 1, 0.9f}));
    EXPECT_EQ(engineOf(*fx).getStep(kLane2, 5), engineOf(*fx).getStep(kLane1, 5)) << "mono mirrors";

    // Changed settings go back to the file's on the default-settings request.
    set(*fx, kMix, 0.8f);
    fx->loadDefaultPreset();
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 0.25f);
}

TEST_F(ChopstepEffectTest, DefaultFilesThatCannotHoldAPatternCountAsAbsent) {
    auto maker = makeEffect();
    const std::string path = maker->defaultPresetPath();
    // Heads cut off at several lengths, a longer head with garbage after it, and a long text
    // without one. Each must leave both the pattern and Mix at their built-in values, so a partly
    // read file may not show through.
    for (const std::string& bytes :
         {std::string(""), std::string("ID_ST"), std::string("ID_STORED"), std::string("ID_STORED_"),
          std::string("ID_STORED_SETTING garbage"), std::string("not a settings blob at all, but long enough")}) {
        writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        auto fx = makeEffect();
        EXPECT_TRUE(isBuiltInPattern(engineOf(*fx))) << bytes;
        EXPECT_EQ(parameter(*fx, kMix)->getValue(), 1.0f) << bytes;
    }
}

TEST_F(ChopstepEffectTest, ProcessWithoutTransportLeavesTheSignal) {
    auto fx = makeEffect();
    const std::vector<float> in = qor_test::whiteNoise(512, 12);
    std::vector<float> l = in, r = in, outL(512), outR(512);
    StereoBuffers i{l.data(), r.data()}, o{outL.data(), outR.data()};
    // The outputs are separate buffers that start at zero, so equality shows that the input was
    // really copied over, sample for sample.
    fx->process(i, o, nullptr, 512);
    EXPECT_EQ(outL, in);
    EXPECT_EQ(outR, in);
}

}  // namespace
}  // namespace chopstep_test
