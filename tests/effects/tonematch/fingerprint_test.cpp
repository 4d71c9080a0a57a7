// Fingerprint blobs and files: layout, round trip, refusals, and targets
// loaded from files, "Default" included.
#include <algorithm>
#include <filesystem>
#include <limits>

#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// Builds fingerprints as setting stores, turns them into bytes and reads them back, first in
// memory, then through files and last as the effect's target. A read answers false for a wrong ID
// or version, but true for a store whose magnitudes it cannot use, and then copies none. Loading a
// target builds on that answer: it sets the label, the data flag and the delta, and gives a file
// named Default a flat spectrum when it cannot be read. Most records are filled beforehand with a
// level their input does not hold, so a bin that was left alone can be told from one that was
// written.
TEST(TonematchBlob, HoldsItsFourEntriesInOrder) {
    auto r = makeRecord(-3.0f);
    r->magnitudes[16384] = 7.0f;
    const Bytes blob = blobOf(*r);
    EXPECT_EQ(entryNames(blob), (std::vector<std::string>{"ID", "VERSION", "FFT_SIZE", "ORIGINAL_MAGNITUDES"}));
    CSettingStore store;
    ASSERT_TRUE(store.parse(blob.data(), int32_t(blob.size())));
    EXPECT_STREQ(store.findString("ID"), "Tonematch Fingerprint");
    EXPECT_EQ(store.getInt("VERSION"), 1);
    EXPECT_EQ(store.getInt("FFT_SIZE"), 16384);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    store.findData("ORIGINAL_MAGNITUDES", &data, &size);
    // 65540 bytes are 16385 floats of 4 bytes, bins 0 to 16384, one more than the FFT size. The
    // last one starts at byte 4 * 16384 = 65536.
    ASSERT_EQ(size, 65540);
    EXPECT_EQ(Halyard::readLEFloat(data), -3.0f);
    EXPECT_EQ(Halyard::readLEFloat(data + 4 * 16384), 7.0f);
}

// A blob that passes the checks but carries no usable magnitudes, and blobs
// that fail them: the record keeps its magnitudes either way.
TEST(TonematchBlob, RefusedOrEmptyBlobsLeaveTheRecord) {
    const Bytes magnitudes(65540, 0);
    // 65532 bytes are 16383 floats, one short of the 16384 a read needs. The zeros would stand out
    // against the record's -5 if even a part were copied.
    const Bytes shortMagnitudes(65532, 0);
    // The wrong ID differs from the right one only in its small f, so the comparison minds case. A
    // true answer does not mean that magnitudes arrived: an FFT size of 8192 also answers true and
    // copies nothing.
    struct Case {
        const char* what;
        const char* id;
        int32_t version, fftSize;
        const Bytes* data;
        bool answer;
    } cases[] = {
        {"wrong id", "Tonematch fingerprint", 1, 16384, &magnitudes, false},
        {"no id", nullptr, 1, 16384, &magnitudes, false},
        {"version 2", "Tonematch Fingerprint", 2, 16384, &magnitudes, false},
        {"fft size 8192", "Tonematch Fingerprint", 1, 8192, &magnitudes, true},
        {"no magnitudes", "Tonematch Fingerprint", 1, 16384, nullptr, true},
        {"short magnitudes", "Tonematch Fingerprint", 1, 16384, &shortMagnitudes, true},
    };
    const Bytes leading(65536, 0);
    for (const Case& c : cases) {
        CSettingStore store;
        if (c.id) store.addString("ID", c.id);
        store.addInt("VERSION", c.version);
        store.addInt("FFT_SIZE", c.fftSize);
        if (c.data) store.addData("ORIGINAL_MAGNITUDES", c.data->data(), int32_t(c.data->size()));
        auto r = makeRecord(-5.0f);
        // The record's own count decides how its band curve is worked out, so it has to be set
        // before a read.
        r->bandCount = 8;
        EXPECT_EQ(CFXTonematch::readFingerprint(*r, store), c.answer) << c.what;
        for (int k = 0; k < kRecordSize; ++k) ASSERT_EQ(r->magnitudes[k], -5.0f) << c.what << " " << k;
    }
    // Bins 0 .. 16383 alone are enough; the last value then stays.
    CSettingStore store;
    store.addString("ID", "Tonematch Fingerprint");
    store.addInt("VERSION", 1);
    store.addInt("FFT_SIZE", 16384);
    store.addData("ORIGINAL_MAGNITUDES", leading.data(), int32_t(leading.size()));
    auto r = makeRecord(-5.0f);
    EXPECT_TRUE(CFXTonematch::readFingerprint(*r, store));
    // 65536 bytes are 16384 floats: they fill bins 0 to 16383 and leave bin 16384 at its old -5.
    EXPECT_EQ(r->magnitudes[16383], 0.0f);
    EXPECT_EQ(r->magnitudes[16384], -5.0f);

    // Levels that are not numbers read as silence.
    auto odd = makeRecord(-1.0f);
    odd->magnitudes[3] = std::numeric_limits<float>::quiet_NaN();
    odd->magnitudes[4] = std::numeric_limits<float>::infinity();
    odd->magnitudes[5] = -std::numeric_limits<float>::infinity();
    CSettingStore parsed;
    const Bytes blob = blobOf(*odd);
    ASSERT_TRUE(parsed.parse(blob.data(), int32_t(blob.size())));
    auto read = makeRecord(0.0f);
    read->bandCount = 16;
    ASSERT_TRUE(CFXTonematch::readFingerprint(*read, parsed));
    EXPECT_EQ(read->magnitudes[3], kSilence);
    EXPECT_EQ(read->magnitudes[4], kSilence);
    EXPECT_EQ(read->magnitudes[5], kSilence);
    EXPECT_EQ(read->magnitudes[6], -1.0f);
    // A single NaN or infinity left in the magnitudes would carry through the sums of its band
    // into the curve.
    for (float v : read->bandCurve) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(TonematchTest, AWrittenFileReadsBackIntoTheReadersBandCount) {
    auto fx = makeEffect();
    record(*fx, noise(40000, 9));
    const std::string path = (home_.home() / "Take.Fingerprint").string();
    fx->writeFingerprintFile(path.c_str());
    auto r = makeRecord(1.0f);
    // The file holds no band count, so the reader's 4 stays although the effect that wrote it
    // works with 16.
    r->bandCount = 4;
    ASSERT_TRUE(CFXTonematch::readFingerprintFile(*r, path.c_str()));
    for (int k = 0; k < kRecordSize; ++k) ASSERT_EQ(r->magnitudes[k], fx->currentRecord().magnitudes[k]) << k;
    EXPECT_EQ(r->bandCount, 4);
    // Works the curve out again from the same magnitudes with 4 bands; an exact match shows that
    // the read did this itself and did not keep the 1.0 it started with.
    auto same = makeRecord(0.0f);
    std::copy(r->magnitudes, r->magnitudes + kRecordSize, same->magnitudes);
    CFXTonematch::computeBandCurve(*same, 4);
    EXPECT_TRUE(std::equal(r->bandCurve, r->bandCurve + kRecordSize, same->bandCurve));
}

TEST_F(TonematchTest, UnreadableFilesAreRefused) {
    const std::string good = writeFingerprint("good.Fingerprint", -1.0f);
    const std::string garbage = home_.writeFile("garbage.Fingerprint", "not a fingerprint").string();
    const std::string empty = home_.writeFile("empty.Fingerprint", "").string();
    // A folder looks like a file of some size but yields no bytes.
    const std::string folder = (home_.home() / "Folder.Fingerprint").string();
    std::filesystem::create_directories(folder);
    const std::string missing = (home_.home() / "missing.Fingerprint").string();
    // One record serves all the refused files, so a change made by any of them would show in the
    // checks that follow it.
    auto r = makeRecord(-9.0f);
    for (const std::string& path : {garbage, empty, folder, missing}) {
        EXPECT_FALSE(CFXTonematch::readFingerprintFile(*r, path.c_str())) << path;
        ASSERT_EQ(r->magnitudes[100], -9.0f) << path;
    }
    EXPECT_FALSE(CFXTonematch::readFingerprintFile(*r, nullptr));
    // The good file comes last and shows that the refusals were due to the files and that the
    // record can still be filled.
    EXPECT_TRUE(CFXTonematch::readFingerprintFile(*r, good.c_str()));
    EXPECT_EQ(r->magnitudes[100], -1.0f);
}

TEST_F(TonematchTest, TargetFilesAndTheDefaultRule) {
    auto fx = makeEffect();
    record(*fx, noise(20000, 5));
    const std::string missingOther = (home_.home() / "Fingerprints/Trance.fingerprint").string();
    // This path has to come before the Default one: it shows the label and the data flag still
    // untouched.
    fx->loadTargetFingerprint(missingOther.c_str());
    EXPECT_FALSE(fx->targetHasData()) << "a missing file of another name changes nothing";
    EXPECT_STREQ(fx->getFingerprintLabel(), "no fingerprint");

    const std::string missingDefault = (home_.home() / "Fingerprints/Default.fingerprint").string();
    // There is no such file, yet the name alone makes the target flat and counts as loaded, with
    // the whole path as its label.
    fx->loadTargetFingerprint(missingDefault.c_str());
    EXPECT_TRUE(fx->targetHasData());
    EXPECT_EQ(fx->getFingerprintLabel(), missingDefault);
    EXPECT_EQ(fx->targetRecord().magnitudes[0], kSilence) << "as every band curve leaves it";
    for (int k = 1; k < kRecordSize; ++k) ASSERT_EQ(fx->targetRecord().magnitudes[k], 0.0f) << k;
    for (int k = 0; k < kRecordSize; ++k) ASSERT_EQ(fx->targetRecord().bandCurve[k], 0.0f) << k;
    for (int k = 0; k <= 8192; ++k)
        ASSERT_EQ(fx->deltaRecord().bandCurve[k], -fx->currentRecord().bandCurve[k]) << "the negated current " << k;
    EXPECT_EQ(fx->targetRecord().bandCount, 16) << "kept";

    // A valid target after the flat one gets its band curve at the effect's count.
    set(*fx, kNumBands, 0.0f);
    // All bins are at -12, so the average of a band is -12 however wide it is, and the check below
    // does not depend on the 4-band layout.
    const std::string valid = writeFingerprint("valid.Fingerprint", -12.0f);
    fx->loadTargetFingerprint(valid.c_str());
    EXPECT_EQ(fx->targetRecord().bandCount, 4);
    EXPECT_EQ(fx->targetRecord().bandCurve[1000], -12.0f);
    // Target minus current, worked out anew on each load with the target's new curve.
    EXPECT_EQ(fx->deltaRecord().bandCurve[1000], -12.0f - fx->currentRecord().bandCurve[1000]);
    EXPECT_EQ(fx->getFingerprintLabel(), valid);

    // A file that fails the checks changes nothing unless it is named Default.
    CSettingStore wrong;
    wrong.addString("ID", "Something Else");
    wrong.addInt("VERSION", 1);
    const Bytes wrongBlob = serialized(wrong);
    const std::string other =
        home_.writeFile("Other.Fingerprint", std::string(wrongBlob.begin(), wrongBlob.end())).string();
    fx->loadTargetFingerprint(other.c_str());
    EXPECT_EQ(fx->getFingerprintLabel(), valid);
    EXPECT_EQ(fx->targetRecord().bandCurve[1000], -12.0f);
    // The rule goes by the file's name, whatever its folder, and the capital F in the extension
    // makes no difference.
    const std::string badDefault =
        home_.writeFile("x/Default.Fingerprint", std::string(wrongBlob.begin(), wrongBlob.end())).string();
    fx->loadTargetFingerprint(badDefault.c_str());
    // The wrong ID refuses the file, so the valid target's -12 is replaced by 0 instead of being
    // kept as for Other.Fingerprint.
    EXPECT_EQ(fx->targetRecord().bandCurve[1000], 0.0f) << "a Default that does not read is flat";
    EXPECT_EQ(fx->getFingerprintLabel(), badDefault);
}

TEST_F(TonematchTest, AnEmptyFingerprintFileKeepsTheOldMagnitudesButCounts) {
    auto fx = makeEffect();
    fx->loadTargetFingerprint(writeFingerprint("a.Fingerprint", -7.0f).c_str());
    CSettingStore store;
    store.addString("ID", "Tonematch Fingerprint");
    store.addInt("VERSION", 1);
    // The ID and version pass, but this size makes the read skip the magnitudes and still answer
    // true.
    store.addInt("FFT_SIZE", 8192);
    const Bytes blob = serialized(store);
    const std::string path = home_.writeFile("b.Fingerprint", std::string(blob.begin(), blob.end())).string();
    fx->loadTargetFingerprint(path.c_str());
    // The load counts as done, so the label names the second file while the spectrum is still the
    // -7 of the first.
    EXPECT_EQ(fx->getFingerprintLabel(), path);
    EXPECT_TRUE(fx->targetHasData());
    EXPECT_EQ(fx->targetRecord().magnitudes[500], -7.0f);
}

TEST_F(TonematchTest, WritingToAnUnwritablePathIsQuiet) {
    auto fx = makeEffect();
    fx->restoreFlatFingerprint();
    const std::string path = (home_.home() / "no/such/folder/x.Fingerprint").string();
    // The call gives no result to check, so the test rests on its returning without an exception
    // and on the file's absence. Missing parent folders are not created.
    fx->writeFingerprintFile(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tonematch_test
