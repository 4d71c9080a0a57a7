// The factory fingerprints the build made: each reads back, "Default" is
// flat, the recorded ones peak at 0 dB with silent bin 0 and tail, and their
// spectra suit their names.
#include <algorithm>
#include <cmath>
#include <set>

#include "effects/tonematch/TonematchResources.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

std::string factoryPath(const char* name) {
    return std::string(QOR_BINARY_DIR) + "/tools/tonematch-fingerprints/Fingerprints/" + name + kFingerprintExtension;
}

// bands 0: the magnitudes as stored, without a band curve.
std::unique_ptr<FingerprintRecord> factory(const char* name, int32_t bands = 16) {
    auto r = makeRecord(1.0f);
    r->bandCount = bands;
    EXPECT_TRUE(CFXTonematch::readFingerprintFile(*r, factoryPath(name).c_str())) << name;
    return r;
}

// The band curve's level at a frequency.
float at(const FingerprintRecord& r, float hz) { return r.bandCurve[int(hz / kBinWidth)]; }

TEST(TonematchFactory, EveryFingerprintReadsBack) {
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

TEST(TonematchFactory, SpectraSuitTheirNames) {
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

}  // namespace
}  // namespace tonematch_test
