// The factory fingerprints the module's hook makes for its pack: each reads
// back, "Default" is flat, the recorded ones peak at 0 dB with silent bin 0
// and tail, and their spectra suit their names.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "effects/tonematch/TonematchResources.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// The hook's entries, made once for the program in a folder of its own.
class TonematchFactory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new qor_test::TempHome;
        const std::filesystem::path folder = home_->root() / "fingerprints";
        std::filesystem::create_directories(folder);
        std::vector<ModuleKit::ExtraEntry> entries;
        made_ = kModule.writeExtraEntries(folder.c_str(), entries);
        for (const ModuleKit::ExtraEntry& entry : entries) files_[entry.name] = entry.file;
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
        files_.clear();
    }

    // bands 0: the magnitudes as stored, without a band curve.
    static std::unique_ptr<FingerprintRecord> factory(const char* name, int32_t bands = 16) {
        auto r = makeRecord(1.0f);
        r->bandCount = bands;
        const auto file = files_.find(std::string(kFactoryFingerprintFolder) + name + kFingerprintExtension);
        EXPECT_NE(file, files_.end()) << name << " is no entry";
        if (file != files_.end()) {
            EXPECT_TRUE(CFXTonematch::readFingerprintFile(*r, file->second.c_str())) << name;
        }
        return r;
    }

    static inline qor_test::TempHome* home_ = nullptr;
    static inline bool made_ = false;
    static inline std::map<std::string, std::string> files_;
};

// The band curve's level at a frequency.
float at(const FingerprintRecord& r, float hz) { return r.bandCurve[int(hz / kBinWidth)]; }

TEST_F(TonematchFactory, EveryFingerprintReadsBack) {
    ASSERT_TRUE(made_);
    EXPECT_EQ(files_.size(), size_t(kFactoryFingerprintCount));
    std::set<std::vector<float>> distinct;
    for (const char* name : kFactoryFingerprints) {
        auto r = factory(name, 0);
        std::vector<float> magnitudes(r->magnitudes, r->magnitudes + kRecordSize);
        distinct.insert(magnitudes);
        if (std::string(name) == "Default") {
            for (float m : magnitudes) ASSERT_EQ(m, 0.0f) << "flat";
            continue;
        }
        EXPECT_EQ(magnitudes[0], kSilence) << name;
        EXPECT_EQ(*std::max_element(magnitudes.begin(), magnitudes.end()), 0.0f) << name;
        for (int k = 8193; k < kRecordSize; ++k) ASSERT_EQ(magnitudes[size_t(k)], kSilence) << name << " " << k;
        for (int k = 1; k <= 8192; ++k) ASSERT_GT(magnitudes[size_t(k)], -150.0f) << name << " " << k;
    }
    EXPECT_EQ(distinct.size(), size_t(kFactoryFingerprintCount));
}

TEST_F(TonematchFactory, SpectraSuitTheirNames) {
    auto white = factory("Noise White"), pink = factory("Noise Pink");
    EXPECT_NEAR(at(*white, 200), at(*white, 8000), 3.0f) << "flat";
    EXPECT_GT(at(*pink, 200) - at(*pink, 8000), 12.0f) << "about 3 dB an octave down";
    auto mids = factory("Loud Mids");
    EXPECT_GT(at(*mids, 1000) - at(*mids, 150), 6.0f);
    EXPECT_GT(at(*mids, 1000) - at(*mids, 7000), 6.0f);
    auto vocals = factory("More Room 4 Vocs");
    EXPECT_LT(at(*vocals, 1500) - at(*pink, 1500), -4.0f) << "room cut where voices sit";
    auto harmonics = factory("Harmonics in A");
    const float* top = std::max_element(harmonics->magnitudes, harmonics->magnitudes + 8192);
    EXPECT_NEAR(double(top - harmonics->magnitudes) * kBinWidth, 110.0, 2 * kBinWidth) << "the A at 110 Hz";
    auto hats = factory("Swede Hihat Brill"), dubstep = factory("Dubstep 1");
    EXPECT_GT(at(*hats, 10000) - at(*dubstep, 10000), 6.0f) << "brilliance";
    EXPECT_GT(at(*dubstep, 55) - at(*dubstep, 5000), 20.0f) << "sub bass";
}

// The demo starts from its signal recorded as the current fingerprint and a
// factory target, fully mixed in; without its target it fails.
TEST_F(TonematchFactory, DemoRecordsItsSignalAgainstAFactoryTarget) {
    ASSERT_TRUE(made_);
    ASSERT_NE(kModule.demo.prepare, nullptr);
    std::vector<ModuleKit::ExtraEntry> entries;
    for (const auto& [name, file] : files_) entries.push_back({name, file});
    const std::vector<float> signal = sine(48000 * 2, 330.0, 48000.0);
    auto fx = std::make_unique<CFXTonematch>();
    fx->setSampleRate(48000.0f);
    ASSERT_TRUE(kModule.demo.prepare(*fx, signal, 48000.0, entries));
    EXPECT_TRUE(fx->currentHasData());
    EXPECT_FALSE(fx->isRecording());
    EXPECT_TRUE(fx->targetHasData());
    EXPECT_EQ(fx->getFingerprintMix(), 1.0f);
    // The label the demo's chunk stores is a factory file's name, no build folder.
    const std::string label = fx->getFingerprintLabel();
    EXPECT_EQ(label.find('/'), std::string::npos) << label;
    EXPECT_EQ(files_.count(kFactoryFingerprintFolder + label), 1u) << label;
    const float* top = std::max_element(fx->currentRecord().magnitudes, fx->currentRecord().magnitudes + 8192);
    EXPECT_NEAR(double(top - fx->currentRecord().magnitudes) * kBinWidth * 48000.0 / 44100.0, 330.0, 3 * kBinWidth)
        << "the signal is what was recorded";

    auto bare = std::make_unique<CFXTonematch>();
    bare->setSampleRate(48000.0f);
    EXPECT_FALSE(kModule.demo.prepare(*bare, signal, 48000.0, {}));
    EXPECT_FALSE(bare->targetHasData());
}

}  // namespace
}  // namespace tonematch_test
