// The effect chunk: its entries and curve layout, round trips, the older
// curve entries, damaged curve entries, presets, and stored-ID conversion.
#include <cstring>
#include <limits>
#include <string>

#include "curvebend_fixture.h"
#include "halyard/CSettingStore.h"
#include "halyard/LittleEndian.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/settings_blobs.h"
#include "tests/support/stored_block.h"
#include "tests/support/effect_chunks.h"

namespace curvebend_test {
namespace {

using namespace Curvebend;
using fuzz_support::chunkOf;
using qor_test::blobOf;
using qor_test::Bytes;
using qor_test::entryOf;

// Builds curve entries byte by byte, loads them into an effect and compares its curves, parameters
// and bent output with the expected ones. curveEntry makes one entry, withDefaultBlock puts a
// valid parameter block in front of it, load passes the chunk on, and shapeOf flattens a curve
// into a list that can be compared at once. The block is essential, because a chunk without a
// whole one changes nothing, not even a curve whose entry is sound. A load between beginPresetLoad
// and endPresetLoad keeps the parameters that the block does not hold, while a plain host load of
// a default block resets them.
constexpr int kPos = libFXCurvebend::kPositive;
constexpr int kNeg = libFXCurvebend::kNegative;

struct Record {
    double timeMs;
    float value;
    float curve;
    // Stored with the point but left out of shapeOf; only the comparison of whole entries for the
    // default chunk sees it, and that one expects 1.
    int32_t word;
};

// A curve entry: the current form with a start value, or the older one.
Bytes curveEntry(float start, int32_t count, const std::vector<Record>& records, bool legacy = false,
                 int32_t recordSize = 32) {
    // The current header holds the start value at 0, the count at 4 and the record size at 8. The
    // older one has no start value, so its count is at 0 and its record size at 4.
    const size_t header = legacy ? 8 : 16;
    // The length follows the records actually given and not count, so an entry can claim more or
    // fewer points than it carries. Bytes that are not written below stay zero.
    Bytes b(header + 32 * records.size(), 0);
    uint8_t* fields = legacy ? b.data() : b.data() + 4;
    if (!legacy) Halyard::writeLEFloat(b.data(), start);
    Halyard::writeLEInt32(fields, count);
    // Only the number in the header changes with recordSize; the records themselves are still laid
    // out 32 bytes apart.
    Halyard::writeLEInt32(fields + 4, recordSize);
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* q = b.data() + header + 32 * i;
        Halyard::writeLEDouble(q + 8, records[i].timeMs);
        Halyard::writeLEFloat(q + 16, records[i].value);
        Halyard::writeLEFloat(q + 20, records[i].curve);
        Halyard::writeLEInt32(q + 24, records[i].word);
    }
    return b;
}

void load(CFXCurvebend& fx, const Bytes& chunk) { fx.setChunk(chunk.data(), int32_t(chunk.size())); }

// A chunk of the entries after the parameter block of a fresh effect.
Bytes withDefaultBlock(std::vector<std::pair<const char*, Bytes>> entries) {
    CFXCurvebend fresh;
    // The list is taken by value, so the block can be put at its front without changing the
    // caller's entries.
    entries.insert(entries.begin(), {"PP_DATA", entryOf(chunkOf(fresh), "PP_DATA")});
    return blobOf(entries);
}

// A curve as (start, time, value, ...) for comparing.
std::vector<double> shapeOf(libFX::CFixedTimeNPoint& c) {
    // The floats are widened to double, so expected lists have to say 0.6f and not 0.6, which is a
    // different double.
    std::vector<double> s{c.getStartValue()};
    for (int i = 0; i < c.getNumPoints(); ++i) {
        s.push_back(c.getPoint(i)->timeMs);
        s.push_back(c.getPoint(i)->value);
        s.push_back(c.getPoint(i)->curve);
    }
    return s;
}

const std::vector<Record> kShape = {{250.0, 0.6f, 0.05f, 1}, {750.0, 0.9f, -0.02f, 1}};

TEST_F(CurvebendEffectTest, DefaultChunkHoldsTheParametersAndTwoStraightCurves) {
    auto fx = makeEffect();
    const Bytes chunk = chunkOf(*fx);
    CSettingStore store;
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(store.getEntryCount(), 3);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));
    const Bytes expected = curveEntry(0.0f, 1, {{1000.0, 1.0f, 0.0f, 1}});
    // A 16-byte header and one 32-byte record.
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(entryOf(chunk, "EnvPos"), expected);
    EXPECT_EQ(entryOf(chunk, "EnvNeg"), expected);
}

TEST_F(CurvebendEffectTest, ChunkRoundTripsParametersAndCurves) {
    auto fx = makeEffect();
    set(*fx, kPreGain, 2.0f);
    set(*fx, kFilter, -0.25f);
    set(*fx, kOversampling, 3.0f);
    set(*fx, kScaleNegative, 0.5f);
    setCurve(*fx->getCurve(kPos), 0.1f, {{400.0, 0.5f}, {600.0, 1.0f}});
    setCurve(*fx->getCurve(kNeg), 0.3f, {{1000.0, 0.7f}});
    const Bytes chunk = chunkOf(*fx);

    auto second = makeEffect();
    // Counted after the effect is made, so the tables built at creation are not mistaken for the
    // load's own rebuild.
    const int before = second->engine()->getTablesBuilt();
    load(*second, chunk);
    EXPECT_EQ(second->engine()->getTablesBuilt(), before + 1) << "one rebuild ends every chunk load";
    // Saving the loaded effect again has to give the same bytes, which covers the parameters and
    // curves not compared one by one below.
    EXPECT_EQ(chunkOf(*second), chunk);
    EXPECT_EQ(parameter(*second, kPreGain)->getValue(), 2.0f);
    EXPECT_EQ(parameter(*second, kScaleNegative)->getValue(), 0.5f);
    EXPECT_EQ(shapeOf(*second->getCurve(kNeg)), shapeOf(*fx->getCurve(kNeg)));
    // The tables follow the loaded curves.
    fx->curvesChanged();
    // One input of each sign, so that both curves take part.
    EXPECT_EQ(second->engine()->bend(0.3f), fx->engine()->bend(0.3f));
    EXPECT_EQ(second->engine()->bend(-0.3f), fx->engine()->bend(-0.3f));
}

TEST_F(CurvebendEffectTest, OlderCurveEntriesAreReadOnlyWithoutTheCurrentOnes) {
    auto fx = makeEffect();
    const std::vector<double> straight = shapeOf(*fx->getCurve(kPos));
    // Only "EnvelopeNegative": the negative curve with start 0, the positive one kept.
    load(*fx, withDefaultBlock({{"EnvelopeNegative", curveEntry(0.0f, 2, kShape, true)}}));
    EXPECT_EQ(shapeOf(*fx->getCurve(kPos)), straight);
    const std::vector<double> legacy = shapeOf(*fx->getCurve(kNeg));
    // The start is 0 because the older form has no field for it.
    EXPECT_EQ(legacy, (std::vector<double>{0.0, 250.0, 0.6f, 0.05f, 750.0, 0.9f, -0.02f}));

    // Both forms: the current one alone counts.
    load(*fx, withDefaultBlock({{"EnvPos", curveEntry(0.4f, 1, {{1000.0, 0.5f, 0.0f, 1}})},
                                {"EnvelopePositive", curveEntry(0.0f, 2, kShape, true)},
                                {"EnvelopeNegative", curveEntry(0.0f, 1, {{1000.0, 0.2f, 0.0f, 1}}, true)}}));
    EXPECT_EQ(shapeOf(*fx->getCurve(kPos)), (std::vector<double>{0.4f, 1000.0, 0.5f, 0.0f}));
    // One current entry is enough to shut out all older ones: "EnvelopeNegative" is ignored
    // although the chunk has no "EnvNeg", so the negative curve keeps the shape of the load
    // before.
    EXPECT_EQ(shapeOf(*fx->getCurve(kNeg)), legacy);

    // A current entry with another record size is refused and the older ones stay unread.
    load(*fx, withDefaultBlock({{"EnvPos", curveEntry(0.0f, 2, kShape, false, 24)},
                                {"EnvelopePositive", curveEntry(0.0f, 2, kShape, true)}}));
    // A refused current entry still counts as present, so the older one is no fallback and the
    // curve stays at its previous shape.
    EXPECT_EQ(shapeOf(*fx->getCurve(kPos)), (std::vector<double>{0.4f, 1000.0, 0.5f, 0.0f}));
}

TEST_F(CurvebendEffectTest, DamagedCurveEntriesLeaveTheirCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Bytes cut = curveEntry(0.2f, 2, kShape);
    // One byte short of the current 16-byte header; the older entry below is cut to one byte short
    // of its 8.
    cut.resize(15);
    Bytes cutLegacy = curveEntry(0.0f, 2, kShape, true);
    cutLegacy.resize(7);
    // Each record is valid by itself, so the number of points is the only ground for refusing this
    // entry.
    std::vector<Record> many(size_t(libFXCurvebend::kMaxCurvePoints + 1), Record{1.0, 0.5f, 0.0f, 1});
    // Each entry has one thing wrong with it. In "NaN time" the first record is good and the
    // second is not, which shows that a curve is refused as a whole and not loaded up to the
    // damage.
    const struct {
        const char* what;
        const char* entry;
        Bytes bytes;
    } cases[] = {
        {"header cut", "EnvPos", cut},
        {"older header cut", "EnvelopePositive", cutLegacy},
        {"negative count", "EnvPos", curveEntry(0.2f, -1, kShape)},
        {"no whole record", "EnvPos", curveEntry(0.2f, 3, {})},
        {"count 0", "EnvPos", curveEntry(0.2f, 0, kShape)},
        {"record size", "EnvPos", curveEntry(0.2f, 2, kShape, false, 33)},
        {"negative time", "EnvPos", curveEntry(0.2f, 2, {{-1.0, 0.5f, 0.0f, 1}, {100.0, 0.5f, 0.0f, 1}})},
        {"NaN time", "EnvPos", curveEntry(0.2f, 2, {{100.0, 0.5f, 0.0f, 1}, {double(nan), 0.5f, 0.0f, 1}})},
        {"infinite time", "EnvelopePositive", curveEntry(0.0f, 1, {{inf, 0.5f, 0.0f, 1}}, true)},
        {"NaN value", "EnvPos", curveEntry(0.2f, 1, {{100.0, nan, 0.0f, 1}})},
        {"infinite curve", "EnvPos", curveEntry(0.2f, 1, {{100.0, 0.5f, float(inf), 1}})},
        {"NaN start", "EnvPos", curveEntry(nan, 1, {{100.0, 0.5f, 0.0f, 1}})},
        {"too many points", "EnvPos", curveEntry(0.2f, int32_t(many.size()), many)},
    };
    for (const auto& c : cases) {
        auto fx = makeEffect();
        // A shape unlike the default one, so a curve that was reset instead of kept would be
        // noticed too.
        setCurve(*fx->getCurve(kPos), 0.1f, {{500.0, 0.3f}, {500.0, 0.8f}});
        fx->curvesChanged();
        const std::vector<double> before = shapeOf(*fx->getCurve(kPos));
        // The output is remembered along with the points, because the tables could change even
        // where the points do not.
        const float bent = fx->engine()->bend(0.4f);
        set(*fx, kMix, 0.5f);
        // The block comes from a fresh effect, so it is a full set of default parameters and the
        // load itself goes through; only the curve entry is turned away.
        load(*fx, withDefaultBlock({{c.entry, c.bytes}}));
        EXPECT_EQ(shapeOf(*fx->getCurve(kPos)), before) << c.what;
        EXPECT_EQ(fx->engine()->bend(0.4f), bent) << c.what;
        EXPECT_EQ(parameter(*fx, kMix)->getValue(), 1.0f) << c.what << ": the host chunk still resets the parameters";
    }
}

TEST_F(CurvebendEffectTest, CurveEntryClaimingMorePointsLoadsTheWholeRecordsPresent) {
    auto fx = makeEffect();
    // The entry has 16 + 2 * 32 = 80 bytes and is cut to 75. That leaves 59 bytes after the
    // header, room for one whole record, so only the point at 250 is loaded however many the count
    // claims.
    Bytes entry = curveEntry(0.25f, 1000000, kShape);
    entry.resize(entry.size() - 5);  // the second record is cut
    load(*fx, withDefaultBlock({{"EnvNeg", entry}}));
    EXPECT_EQ(shapeOf(*fx->getCurve(kNeg)), (std::vector<double>{0.25f, 250.0, 0.6f, 0.05f}));
}

TEST_F(CurvebendEffectTest, BytesWithoutWholeSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.25f);
    setCurve(*fx->getCurve(kPos), 0.1f, {{1000.0, 0.5f}});
    const Bytes before = chunkOf(*fx);
    const int builds = fx->engine()->getTablesBuilt();
    const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes curve = curveEntry(0.4f, 1, {{1000.0, 0.9f, 0.0f, 1}});
    const Bytes cut = qor_test::cutByOneRecord(entryOf(before, "PP_DATA"));
    // If the cut block were empty, its case would only repeat the one with an empty "PP_DATA".
    ASSERT_FALSE(cut.empty());
    // Three of the cases carry a sound curve entry. It must not be loaded either, so the parameter
    // block has to be judged before any curve is touched.
    const Bytes cases[] = {
        junk,
        blobOf({{"EnvPos", curve}}),
        blobOf({{"PP_DATA", {}}, {"EnvPos", curve}}),
        blobOf({{"PP_DATA", cut}, {"EnvPos", curve}}),
    };
    for (const Bytes& bytes : cases)
        for (bool preset : {false, true}) {
            // The same bytes go through both kinds of load, and a refused preset load is still
            // closed with endPresetLoad.
            if (preset) fx->beginPresetLoad();
            EXPECT_FALSE(fx->setChunk(bytes.data(), int32_t(bytes.size()))) << bytes.size();
            if (preset) fx->endPresetLoad();
        }
    // A null pointer with a positive length, then a real pointer with a negative one; both must
    // leave the effect as it was.
    fx->setChunk(nullptr, 100);
    fx->setChunk(junk.data(), -4);
    EXPECT_EQ(chunkOf(*fx), before);
    // A load that succeeds builds the tables once, so an unchanged count shows that these were
    // refused before that step.
    EXPECT_EQ(fx->engine()->getTablesBuilt(), builds);
}

TEST_F(CurvebendEffectTest, PresetLoadKeepsWhatThePresetDoesNotHold) {
    auto source = makeEffect();
    set(*source, kPostGain, 0.5f);

    auto fx = makeEffect();
    set(*fx, kMix, 0.25f);
    setCurve(*fx->getCurve(kNeg), 0.5f, {{1000.0, 0.5f}});
    // A preset holding PostGain alone, through the stored-ID rules of a preset.
    Halyard::ParameterProperty* post = parameter(*source, kPostGain);
    Halyard::CPropertyManager manager;
    const uint8_t* single = nullptr;
    // The saved bytes are reached through a pointer and a length, and are copied into Bytes below
    // while manager still exists.
    const int32_t length = manager.saveParameters({post}, &single);
    fx->beginPresetLoad();
    load(*fx, blobOf({{"PP_DATA", Bytes(single, single + length)}}));
    fx->endPresetLoad();
    EXPECT_EQ(parameter(*fx, kPostGain)->getValue(), 0.5f);
    // A host chunk with a default block would have put Mix back to 1; inside a preset load, a
    // parameter missing from the block keeps its value.
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 0.25f);
    EXPECT_EQ(fx->getCurve(kNeg)->getStartValue(), 0.5f);
}

TEST_F(CurvebendEffectTest, StoredIdsOfTheMultiEffectFormMapToTheirRowIds) {
    // With a '_' after the pad and effect numbers, what follows it is the row's ID. Without one,
    // the numbers themselves are rewritten.
    CInsertFX::CPadNameConverter converter(0, 0, false);
    EXPECT_STREQ(converter.convertId("PreGain"), "PreGain");
    EXPECT_STREQ(converter.convertId("#FX#kPad0FX1_PreGain"), "PreGain");
    EXPECT_STREQ(converter.convertId("#FX#kPad0FX1Mix"), "#FX#kPad1FX0Mix") << "no '_': the framework's form";
    EXPECT_STREQ(converter.convertId(nullptr), "");
    // The last argument selects the rules of a preset, under which the framework's input gain is
    // given an empty ID.
    CInsertFX::CPadNameConverter preset(0, 0, true);
    EXPECT_STREQ(preset.convertId("_kInputGain"), "");

    // A block stored with such IDs loads into the rows.
    Halyard::ParameterProperty stored;
    stored.setId("#FX#kPad0FX1_Filter");
    // The minimum is lowered first, so that -0.75 lies within the range when the value is set.
    stored.setMin(-1.0f);
    stored.setValue(-0.75f);
    Halyard::CPropertyManager manager;
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveParameters({&stored}, &block);
    auto fx = makeEffect();
    load(*fx, blobOf({{"PP_DATA", Bytes(block, block + length)}}));
    EXPECT_EQ(parameter(*fx, kFilter)->getValue(), -0.75f);
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in, and so does a preset.
TEST_F(CurvebendEffectTest, ListenersHearALoadOnceAfterItsSteps) {
    EXPECT_EQ(qor_test::heardOfLoads([this] { return makeEffect(); }, kMix, kPreGain),
              (qor_test::HeardOfLoads{{1, 1, 1, 1}, {1, 1, 1, 1}}));
}

}  // namespace
}  // namespace curvebend_test
