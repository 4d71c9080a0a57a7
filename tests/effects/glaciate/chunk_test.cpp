// The effect chunk: layout of its entries, round trips, preset loads, the ID
// converter and damaged input.
#include <cstring>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "halyard/LittleEndian.h"
#include "tests/support/stored_block.h"
#include "tests/support/effect_chunks.h"

namespace glaciate_test {
namespace {

using Glaciate::CFXGlaciate;
using Halyard::readLEFloat;
using Halyard::readLEInt32;

// Copies the bytes out at once, so a chunk taken earlier can be compared with a later one whatever
// the effect does with its own buffer.
std::vector<uint8_t> chunkOf(CFXGlaciate& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// An absent entry and one without data both come back as an empty vector; tests that need the
// entry check its size.
std::vector<uint8_t> entry(const CSettingStore& store, const char* name) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(name, &data, &length);
    return data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{};
}

// The copy lets the result outlive the store, which blockAs below needs because its store is a
// local.
std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// Five parameters standing in for the framework's, which share the list.
const Halyard::ParameterDescriptor kFramework[5] = {
    {"_Gain", "Gain", "Gain", 0, 2, 1, 1, true, 0, 3, 0x4761696E},
    {"_Bypass", "Bypass", "Bypass", 0, 1, 0, 0, true, 0, 8, 0x42797073},
    {"_Limit", "Limiter", "Limit", 0, 1, 0, 0, true, 0, 8, 0x4C696D74},
    {"_Release", "Release", "Release", 1, 1000, 100, 100, true, 0, 0, 0x52656C73},
    {"_Ceiling", "Ceiling", "Ceiling", 0, 1, 1, 1, true, 0, 3, 0x4365696C},
};

class ChunkTest : public EffectTest {
protected:
    // Adds the framework rows to the effect's own parameters, giving the list of 77 that the round
    // trip counts. Tests that call makeEffect directly work without these five.
    std::unique_ptr<CFXGlaciate> makeFull() {
        auto fx = makeEffect();
        for (const auto& row : kFramework) fx->getPropertyManager()->addParameter(row);
        return fx;
    }
    // A non-default state in every part of the chunk.
    void shape(CFXGlaciate& fx) {
        // Lane A is set on steps 0, 3, 6 and so on, lane B on 1, 6, 11 and so on. Steps such as 6
        // have both, so the two bits are also tested together. The 7 in lane B shows that a chunk
        // keeps on or off and not the number: it reads back as 2.
        auto& s = fx.sequencer();
        for (int k = 0; k < 64; k += 3) s.laneA[k] = 1;
        for (int k = 1; k < 64; k += 5) s.laneB[k] = 7;
        for (int i = 0; i < 6; ++i) {
            // Envelope i gets i + 1 points, so the six entries differ in length. Time, value,
            // curve and flags all vary with j, which makes swapped points or fields show up.
            auto* env = fx.engine()->getEnvelope(i);
            env->removeAllPoints();
            env->setStartValue(0.1f * float(i), true);
            for (int j = 0; j <= i; ++j)
                env->insertPoint(j, EnvelopePoint(10.0 + j, 0.2f + 0.1f * j, 0.05f * j, 1 + j));
            BlockTable* t = fx.engine()->getStepTable(i);
            // Every level is distinct across the tables: entry 5 of table 2 is 0.006 + 2 = 2.006.
            for (unsigned k = 0; k < t->count(); ++k) t->entry(k)->level = 0.001f * float(k + 1) + float(i);
        }
        fx.setRecordSize(1);
        fx.getParameter(Glaciate::kFreeze)->setValue(1.0f);  // Freeze on with the sequencer off
        // The bound is the length of the list and not kParameterCount, so rows beyond the effect's
        // own are set as well.
        for (int i = Glaciate::kSpeed; i < fx.getPropertyManager()->getParameterCount(); ++i) {
            // The sequencer switch is left alone because the state wanted here is Freeze on with
            // the sequencer off.
            if (i == Glaciate::kSeqOnOff) continue;
            Halyard::ParameterProperty* p = fx.getPropertyManager()->getParameter(i);
            // Asks for a point 37% up the range, away from both ends: 0.74 for _Gain with its
            // range of 0 to 2, 370.63 for _Release with 1 to 1000.
            p->setValue(p->getMin() + (p->getMax() - p->getMin()) * 0.37f);
        }
    }
};

TEST_F(ChunkTest, EntriesAndLayout) {
    auto fx = makeFull();
    shape(*fx);
    // Gives one envelope without points. Its start value of 0.3 must still be written, as the loop
    // below checks.
    fx->engine()->getEnvelope(3)->removeAllPoints();
    const std::vector<uint8_t> blob = chunkOf(*fx);
    CSettingStore store;
    ASSERT_TRUE(store.parse(blob.data(), int32_t(blob.size())));
    // Ten entries are the parameter block, the record size, the active tab, the step pattern and
    // six envelopes.
    EXPECT_EQ(store.getEntryCount(), 10);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));
    EXPECT_EQ(store.getInt("RecordSize"), 1);
    EXPECT_EQ(store.getInt("ActiveTab"), 1) << "the tab an editor opens on";

    const std::vector<uint8_t> pattern = entry(store, "StepSequencer");
    // A 4-byte step count followed by one byte for each of the 64 steps.
    ASSERT_EQ(pattern.size(), 68u);
    EXPECT_EQ(readLEInt32(pattern.data()), 64);
    // Bit 0 is lane A and bit 1 is lane B. Step 3 gives 1, step 1 gives 2 and step 6 gives 3.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(pattern[size_t(4 + k)], (k % 3 == 0 ? 1 : 0) | (k % 5 == 1 ? 2 : 0)) << k;

    const char* names[6] = {"SpeedEnvelope", "PitchEnvelope", "Misc1Envelope",
                            "Misc2Envelope", "Misc3Envelope", "Misc4Envelope"};
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> e = entry(store, names[i]);
        const int n = i == 3 ? 0 : i + 1;
        // The fixed part is a level count (4 bytes), 32 float levels (128), an integer at 132, the
        // start value at 136 and the point count at 140. Points follow from 144 with 32 bytes
        // each, so the last envelope with 6 points takes 144 + 192 = 336 bytes.
        ASSERT_EQ(e.size(), size_t(144 + 32 * n)) << names[i];
        EXPECT_EQ(readLEInt32(e.data()), 32);
        // Level 5 lies at offset 4 + 4 * 5 = 24 and was shaped as 0.001 * 6 + i.
        EXPECT_FLOAT_EQ(readLEFloat(e.data() + 4 + 4 * 5), 0.006f + float(i));
        EXPECT_EQ(readLEInt32(e.data() + 132), 0);
        EXPECT_FLOAT_EQ(readLEFloat(e.data() + 136), 0.1f * float(i));
        EXPECT_EQ(readLEInt32(e.data() + 140), n);
        if (n > 1) {
            // The second point starts at 144 + 32 = 176. Within a record the time is a double at
            // 8, the value is at 16, the curve at 20 and the flags at 24; the integers at 0 and 28
            // are written as 0.
            const uint8_t* q = e.data() + 144 + 32;
            double t;
            // Copied with memcpy because a byte buffer gives no promise of alignment for a double.
            std::memcpy(&t, q + 8, 8);
            EXPECT_EQ(readLEInt32(q), 0);
            EXPECT_EQ(t, 11.0);
            EXPECT_FLOAT_EQ(readLEFloat(q + 16), 0.3f);
            EXPECT_FLOAT_EQ(readLEFloat(q + 20), 0.05f);
            EXPECT_EQ(readLEInt32(q + 24), 2);
            EXPECT_EQ(readLEInt32(q + 28), 0);
        }
    }
}

TEST_F(ChunkTest, RoundTripRestoresEverything) {
    auto a = makeFull();
    // The saving effect has an editor and the loading one has none, so the load must work without
    // a view.
    a->createEditor();
    shape(*a);
    const std::vector<uint8_t> blob = chunkOf(*a);
    auto b = makeFull();
    ASSERT_EQ(b->madeEditor(), nullptr);
    ASSERT_TRUE(b->readChunk(blob.data(), int32_t(blob.size())));
    EXPECT_EQ(b->madeEditor(), nullptr) << "a loaded chunk makes no editor view";

    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(b->sequencer().laneA[k], k % 3 == 0 ? 1 : 0);
        // Lane B was shaped with 7, but the pattern holds a bit, which loads as 2.
        EXPECT_EQ(b->sequencer().laneB[k], k % 5 == 1 ? 2 : 0);
    }
    for (int i = 0; i < 6; ++i) {
        auto* ea = a->engine()->getEnvelope(i);
        auto* eb = b->engine()->getEnvelope(i);
        EXPECT_EQ(eb->getStartValue(), ea->getStartValue());
        ASSERT_EQ(eb->getNumPoints(), ea->getNumPoints());
        for (int j = 0; j < ea->getNumPoints(); ++j) {
            EXPECT_EQ(eb->getPoint(j)->timeMs, ea->getPoint(j)->timeMs);
            EXPECT_EQ(eb->getPoint(j)->value, ea->getPoint(j)->value);
            EXPECT_EQ(eb->getPoint(j)->curve, ea->getPoint(j)->curve);
            EXPECT_EQ(eb->getPoint(j)->flags, ea->getPoint(j)->flags);
        }
        // The tables have 256 entries and the chunk carries 32. Effect a holds non-zero levels
        // beyond those, so entries 32 and up must be 0 in b.
        BlockTable* t = b->engine()->getStepTable(i);
        ASSERT_EQ(t->count(), 256u);
        for (unsigned k = 0; k < 256; ++k)
            EXPECT_EQ(t->entry(k)->level, k < 32 ? a->engine()->getStepTable(i)->entry(k)->level : 0.0f) << k;
    }
    EXPECT_EQ(b->recordSizeIndex(), 1);
    // The loaded index is already 1 here, but the engine still reports its earlier length until
    // setSampleRate is called.
    EXPECT_EQ(b->engine()->getRecordLength(), 2646010);  // taken over at the next rate change
    b->setSampleRate(48000.0f);
    EXPECT_EQ(b->engine()->getRecordLength(), 882010);

    const auto* pa = a->getPropertyManager();
    const auto* pb = b->getPropertyManager();
    ASSERT_EQ(pb->getParameterCount(), 77);
    // Exact comparison is right because values must survive the chunk without rounding.
    for (int i = 0; i < 77; ++i) EXPECT_EQ(pb->getParameter(i)->getValue(), pa->getParameter(i)->getValue()) << i;

    // Lane B reads back as 2, which writes the same bit: the chunk is identical.
    EXPECT_EQ(chunkOf(*b), blob);
}

TEST_F(ChunkTest, PresetLoadKeepsRecordTimeAndFrameworkValues) {
    auto source = makeFull();
    shape(*source);
    const std::vector<uint8_t> blob = chunkOf(*source);

    auto fx = makeFull();
    // Record size 5 and a gain of 1.9 differ from the source's 1 and 0.74, so a value taken from
    // the chunk would be noticed.
    fx->setRecordSize(5);
    Halyard::ParameterProperty* gain = fx->getPropertyManager()->findParameterByName("_Gain");
    gain->setValue(1.9f);
    // The begin and end calls must enclose readChunk; they are what makes this a preset load and
    // not a host load.
    fx->beginPresetLoad();
    ASSERT_TRUE(fx->readChunk(blob.data(), int32_t(blob.size())));
    fx->endPresetLoad();
    EXPECT_EQ(fx->recordSizeIndex(), 5);
    EXPECT_EQ(gain->getValue(), 1.9f);
    for (int i = Glaciate::kSpeed; i < Glaciate::kParameterCount; ++i) EXPECT_EQ(value(*fx, i), value(*source, i)) << i;
}

TEST_F(ChunkTest, ConverterMapsSpeedToTimeAndDropsOverlongIds) {
    // This manager plays the part of an older set of parameters. Its saved block alone makes a
    // loadable chunk, since the other entries may be absent.
    Halyard::CPropertyManager old;
    const Halyard::ParameterDescriptor stored[2] = {
        {"Speed Env. Enable", "x", "x", 0, 1, 1, 1, true, 0, 8, 0},
        {std::string(200, 'G'), "y", "y", 128, 4096, 2048, 2048, true, 0, 13, 1},
    };
    old.addParameter(stored[0])->setValue(0.0f);
    // 300 lies inside the row's range, so if the 200-character ID were taken for the grain size,
    // the check below would see 300 and not 2048.
    old.addParameter(stored[1])->setValue(300.0f);
    const uint8_t* block = nullptr;
    const int32_t length = old.saveChunk(&block);
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    const std::vector<uint8_t> blob = blobOf(store);

    auto fx = makeEffect();
    fx->beginPresetLoad();
    ASSERT_TRUE(fx->readChunk(blob.data(), int32_t(blob.size())));
    fx->endPresetLoad();
    EXPECT_EQ(value(*fx, Glaciate::kTimeEnvEnable), 0.0f);
    EXPECT_EQ(value(*fx, Glaciate::kGrainSize), 2048.0f);  // untouched

    // Calls the converter directly. An empty result means the ID is dropped: that happens to one
    // starting with an underscore and to one of 136 characters, even though the latter contains
    // "Speed ".
    Glaciate::CFXGlaciateConverter c(0, 0, true);
    EXPECT_STREQ(c.convertId("Speed Env. Length"), "Time Env. Length");
    EXPECT_STREQ(c.convertId("Volume"), "Volume");
    EXPECT_STREQ(c.convertId("_Gain"), "");
    EXPECT_STREQ(c.convertId((std::string(130, 'a') + "Speed ").c_str()), "");
}

TEST_F(ChunkTest, DamagedEntriesAreReadOnlyAsFarAsTheyReach) {
    // The effect is shaped before the load, so values that are kept can be told from values that
    // are reset.
    auto fx = makeFull();
    shape(*fx);
    CSettingStore store;
    CSettingStore fresh;
    // A whole parameter block is taken from an unshaped effect, because readChunk refuses a chunk
    // without one and the damaged entries would then not be read at all.
    const std::vector<uint8_t> defaults = chunkOf(*makeFull());
    ASSERT_TRUE(fresh.parse(defaults.data(), int32_t(defaults.size())));
    const std::vector<uint8_t> block = entry(fresh, "PP_DATA");
    store.addData("PP_DATA", block.data(), int32_t(block.size()));
    // Pattern with 10 steps, all set.
    std::vector<uint8_t> pattern(68, 3);
    // The count overwrites the first four bytes. Steps 10 to 63 still hold 3 in the entry, yet
    // must load as 0 because they lie past the count.
    Halyard::writeLEInt32(pattern.data(), 10);
    store.addData("StepSequencer", pattern.data(), 68);
    // An envelope claiming 3 points and 32 levels, cut after one point.
    std::vector<uint8_t> env(144 + 32 + 16, 0);
    // The entry has 192 bytes: the fixed 144, one whole record of 32 and half of a second. The
    // count at 140 says 3, but a point is taken only when its full record is there, so one is
    // loaded.
    Halyard::writeLEInt32(env.data(), 32);
    for (int k = 0; k < 32; ++k) Halyard::writeLEFloat(env.data() + 4 + 4 * k, 0.5f);
    Halyard::writeLEFloat(env.data() + 136, 0.75f);
    Halyard::writeLEInt32(env.data() + 140, 3);
    const double t = 42.0;
    std::memcpy(env.data() + 144 + 8, &t, 8);
    Halyard::writeLEFloat(env.data() + 144 + 16, 0.25f);
    store.addData("PitchEnvelope", env.data(), int32_t(env.size()));
    // Levels only: 5 bytes reach into the second level.
    std::vector<uint8_t> shortEnv(9, 0);
    // Nine bytes hold the count, one whole level and a single byte of the next. Level 0 loads as
    // 0.9 and level 1 becomes 0.
    Halyard::writeLEInt32(shortEnv.data(), 32);
    Halyard::writeLEFloat(shortEnv.data() + 4, 0.9f);
    store.addData("Misc1Envelope", shortEnv.data(), 9);
    store.addInt("RecordSize", 9);
    const std::vector<uint8_t> blob = blobOf(store);
    // The load succeeds in spite of the damage, because the parameter block is intact.
    ASSERT_TRUE(fx->readChunk(blob.data(), int32_t(blob.size())));

    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(fx->sequencer().laneA[k], k < 10 ? 1 : 0) << k;
        EXPECT_EQ(fx->sequencer().laneB[k], k < 10 ? 2 : 0) << k;
    }
    auto* pitch = fx->engine()->getEnvelope(1);
    ASSERT_EQ(pitch->getNumPoints(), 1);
    EXPECT_EQ(pitch->getPoint(0)->timeMs, 42.0);
    EXPECT_EQ(pitch->getStartValue(), 0.75f);
    EXPECT_EQ(fx->engine()->getStepTable(1)->entry(31)->level, 0.5f);
    // Shaping had put 1.033 here, so the 0 shows that levels past the saved 32 are cleared.
    EXPECT_EQ(fx->engine()->getStepTable(1)->entry(32)->level, 0.0f);
    auto* misc1 = fx->engine()->getEnvelope(2);
    // Shaping gave this envelope three points. An entry that ends before its point count clears
    // them, while the start value stays.
    EXPECT_EQ(misc1->getNumPoints(), 0);
    EXPECT_FLOAT_EQ(misc1->getStartValue(), 0.2f);  // not in the entry: kept
    EXPECT_EQ(fx->engine()->getStepTable(2)->entry(0)->level, 0.9f);
    EXPECT_EQ(fx->engine()->getStepTable(2)->entry(1)->level, 0.0f);
    EXPECT_EQ(fx->recordSizeIndex(), 1);                         // 9 is no record time
    EXPECT_EQ(fx->engine()->getEnvelope(0)->getNumPoints(), 1);  // no entry: kept
}

// Bytes that do not parse, and chunks whose parameter block is missing, empty
// or cut short, in host and preset loads alike.
TEST_F(ChunkTest, RefusedBlobsChangeNothing) {
    auto fx = makeFull();
    shape(*fx);
    // Differs from the 4 that blockAs stores, so a record size applied too early would show in the
    // comparison.
    fx->setRecordSize(5);
    // Comparing whole chunks covers everything that gets saved, without a check for each field.
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> garbage(300, 0x5A);
    std::vector<uint8_t> header(before.begin(), before.begin() + 40);
    // Builds a blob that parses and has sound entries beside the bad parameter block. Were those
    // entries applied before the block is judged, the pattern and record size would change. A null
    // pointer leaves the block out; a pointer to an empty vector adds one of zero length.
    const auto blockAs = [&](const std::vector<uint8_t>* block) {
        CSettingStore store;
        if (block) store.addData("PP_DATA", block->data(), int32_t(block->size()));
        store.addInt("RecordSize", 4);
        std::vector<uint8_t> pattern(68, 3);
        Halyard::writeLEInt32(pattern.data(), 10);
        store.addData("StepSequencer", pattern.data(), 68);
        return blobOf(store);
    };
    CSettingStore saved;
    ASSERT_TRUE(saved.parse(before.data(), int32_t(before.size())));
    const std::vector<uint8_t> empty, cut = qor_test::cutByOneRecord(entry(saved, "PP_DATA"));
    // An empty result would merely repeat the case of the empty block.
    ASSERT_FALSE(cut.empty());
    for (const std::vector<uint8_t>& bad :
         {garbage, header, std::vector<uint8_t>{}, blockAs(nullptr), blockAs(&empty), blockAs(&cut)})
        for (bool preset : {false, true}) {
            if (preset) fx->beginPresetLoad();
            EXPECT_FALSE(fx->readChunk(bad.data(), int32_t(bad.size()))) << bad.size() << " " << preset;
            // Also called after a refused load, so that the next round does not start inside a
            // preset load.
            if (preset) fx->endPresetLoad();
            EXPECT_EQ(chunkOf(*fx), before) << bad.size() << " " << preset;
        }
    EXPECT_FALSE(fx->readChunk(nullptr, 100));
    EXPECT_EQ(chunkOf(*fx), before);
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in; a preset tells what it
// loads as it goes, then every parameter once more.
TEST_F(ChunkTest, ListenersHearALoadOnceAfterItsSteps) {
    // The helper receives a factory and makes its own effects, through makeEffect and so without
    // the five framework rows.
    EXPECT_EQ(qor_test::heardOfLoads([this] { return makeEffect(); }, Glaciate::kGrainSize, Glaciate::kVolume),
              (qor_test::HeardOfLoads{{1, 1, 1, 1}, {2, 2, 2, 2}}));
}

}  // namespace
}  // namespace glaciate_test
