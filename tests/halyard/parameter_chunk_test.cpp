// The parameters-only effect chunk: what it writes, and how a load treats
// host chunks, presets and blobs it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/ParameterChunk.h"
#include "halyard/ParameterProperty.h"
#include "tests/support/settings_blobs.h"

using namespace Halyard;

namespace {

// Gain is at index 0 and Tone at 1. Both run from 0 to 10 with a default of 5, so a test that sets
// other values can recognise a reset by the 5.
struct Manager {
    CPropertyManager properties;
    Manager() {
        for (const char* id : {"Gain", "Tone"})
            properties.addParameter(ParameterDescriptor{id, id, id, 0, 10, 5, 5, true, 0, 0, 0});
    }
    // The bytes are copied out while the store still exists, because data is a pointer this method
    // does not own.
    std::vector<uint8_t> chunk() {
        CSettingStore store;
        const void* data = nullptr;
        uint32_t size = 0;
        writeParameterChunk(properties, store, &data, &size);
        const auto* p = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(p, p + size);
    }
    float value(int i) { return properties.getParameter(i)->getValue(); }
};

// Counts the notifications of one parameter.
struct Listener : ParameterChangeListener {
    int heard = 0;
    void parameterChanged(IPluginParameter*) override { ++heard; }
};

// Maps "Old" onto "Tone", keeps the rest.
struct Renaming : CPropertyManager::IIDConverter {
    // Returns a literal or the incoming pointer, so nothing refers to the temporary string made
    // for the comparison.
    const char* convertId(const char* id) override { return std::string(id) == "Old" ? "Tone" : id; }
};

TEST(ParameterChunk, WritesTheBlockAloneAndReadsItBack) {
    Manager a;
    a.properties.getParameter(0)->setValue(7.0f);
    const std::vector<uint8_t> blob = a.chunk();
    CSettingStore store;
    ASSERT_TRUE(store.parse(blob.data(), int32_t(blob.size())));
    EXPECT_TRUE(store.hasEntry("PP_DATA"));
    Manager b;
    Listener listener;
    // Watches Tone, which stands at 5 in both managers: its one notification comes although the
    // load leaves the value as it was.
    b.properties.getParameter(1)->addListener(&listener, false);
    Renaming converter;
    ASSERT_TRUE(readParameterChunk(b.properties, blob.data(), int32_t(blob.size()), false, converter));
    EXPECT_EQ(b.value(0), 7.0f);
    // Writing the loaded parameters again gives the same bytes, so nothing is lost on the way.
    EXPECT_EQ(b.chunk(), blob);
    EXPECT_EQ(listener.heard, 1) << "every listener hears its parameter once";
    // The listener is declared after b and so is destroyed before it; taken off here, it leaves no
    // dangling pointer in the manager.
    b.properties.getParameter(1)->removeListener(&listener);
}

TEST(ParameterChunk, AHostChunkResetsWhatItLacksAPresetKeepsIt) {
    CPropertyManager older;
    // The chunk holds a single value under the name Old and says nothing about Gain.
    older.addParameter(ParameterDescriptor{"Old", "Old", "Old", 0, 10, 5, 5, true, 0, 0, 0})->setValue(2.0f);
    CSettingStore store;
    const void* data = nullptr;
    uint32_t size = 0;
    writeParameterChunk(older, store, &data, &size);
    const std::vector<uint8_t> blob(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    for (bool preset : {false, true}) {
        Manager m;
        m.properties.getParameter(0)->setValue(9.0f);
        Renaming converter;
        ASSERT_TRUE(readParameterChunk(m.properties, blob.data(), int32_t(blob.size()), preset, converter));
        EXPECT_EQ(m.value(1), 2.0f) << "through the converter";
        // A host chunk is a full state, so Gain, which it lacks, goes from 9 back to the default
        // 5; a preset leaves the 9 alone.
        EXPECT_EQ(m.value(0), preset ? 9.0f : 5.0f) << preset;
    }
}

TEST(ParameterChunk, RefusedBlobsChangeNothing) {
    Manager m;
    // Set away from the default of 5, so that a load which resets the parameters before refusing
    // would show.
    m.properties.getParameter(0)->setValue(3.0f);
    std::vector<uint8_t> cut = m.chunk();
    cut.resize(cut.size() - 4);
    // Raw records, the last one cut off.
    m.properties.setCompression(false);
    // Without compression the records lie in the block as they are, so taking kRecordSize bytes
    // off the end removes exactly one. The bytes are copied into both vectors before compression
    // is turned back on.
    const uint8_t* raw = nullptr;
    const int32_t rawLength = m.properties.saveChunk(&raw);
    std::vector<uint8_t> lastRecordCut(raw, raw + rawLength - CPropertyManager::kRecordSize);
    // A whole block of no records.
    std::vector<uint8_t> noRecords(raw, raw + CPropertyManager::kHeaderSize);
    for (int at : {32, 36, 44}) std::fill_n(noRecords.begin() + at, 4, 0);
    m.properties.setCompression(true);
    CPropertyManager shared;
    // This block is whole, but its one row, kBypass, is not among m's parameters. Loading it would
    // set nothing, so it has to be refused as well.
    shared.addParameter(ParameterDescriptor{"kBypass", "kBypass", "kBypass", 0, 1, 0, 0, true, 0, 0, 0});
    const uint8_t* sharedBlock = nullptr;
    const int32_t sharedLength = shared.saveChunk(&sharedBlock);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"no store", {1, 2, 3}},
        {"store cut short", cut},
        {"block missing", qor_test::blobOf({{"OTHER", {1, 2, 3, 4}}})},
        {"block empty", qor_test::blobOf({{"PP_DATA", {}}, {"OTHER", {1}}})},
        {"block of junk", qor_test::blobOf({{"PP_DATA", std::vector<uint8_t>(12, 9)}})},
        {"block cut by one record", qor_test::blobOf({{"PP_DATA", lastRecordCut}})},
        {"block of no records", qor_test::blobOf({{"PP_DATA", noRecords}})},
        {"block of shared rows only",
         qor_test::blobOf({{"PP_DATA", std::vector<uint8_t>(sharedBlock, sharedBlock + sharedLength)}})},
    };
    // Taken with compression back on, as the later m.chunk() calls write it; otherwise the bytes
    // could differ for that reason alone.
    const std::vector<uint8_t> before = m.chunk();
    for (const auto& c : cases)
        for (bool preset : {false, true}) {
            Renaming converter;
            EXPECT_FALSE(readParameterChunk(m.properties, c.bytes.empty() ? nullptr : c.bytes.data(),
                                            int32_t(c.bytes.size()), preset, converter))
                << c.what << " " << preset;
            EXPECT_EQ(m.chunk(), before) << c.what << " " << preset;
            // What a lenient parse leaves: a block there is refused even where none is needed.
            CSettingStore lenient;
            // The result does not matter here: parse may keep entries it read before a fault, and
            // the load has to judge what is left in the store.
            lenient.parse(c.bytes.data(), int32_t(c.bytes.size()));
            for (bool optional : {false, true}) {
                // When the block is optional, a store without one is acceptable, so that pairing
                // is no refusal and is left out.
                if (optional && !lenient.hasEntry("PP_DATA")) continue;
                ParameterChunkLoad load;
                load.blockOptional = optional;
                load.suspendForPreset = true;
                EXPECT_FALSE(readParameterChunk(m.properties, lenient, preset, converter, load))
                    << c.what << " " << preset << " " << optional;
                EXPECT_EQ(m.chunk(), before) << c.what << " " << preset << " " << optional;
            }
        }
}

// Notes at each step of a load what the parameters and a listener show then.
struct Recording : ParameterChunkLoad {
    Manager& m;
    Listener& listener;
    std::string steps;
    Recording(Manager& manager, Listener& heard) : m(manager), listener(heard) {}
    // Appends the step with Gain's value and the notifications heard so far. For example,
    // block(5,0) means that Gain stood at 5 and nothing had been announced when beforeBlock ran.
    // The value is cut to an int, which suits the whole numbers used here.
    void note(const char* step) {
        steps += std::string(step) + "(" + std::to_string(int(m.value(0))) + "," + std::to_string(listener.heard) + ")";
    }
    void prepare(const CSettingStore&) override { note("prepare"); }
    void begin() override { note("begin"); }
    void beforeBlock() override { note("block"); }
    // The suffix shows that the load passes on the whole store, so an effect can read its other
    // entries at this step.
    void loaded(const CSettingStore& chunk) override { note(chunk.hasEntry("OTHER") ? "loaded+other" : "loaded"); }
    void end(const CSettingStore&) override { note("end"); }
};

// A manager whose first parameter stands at `value`, its listener and a load
// that notes its steps.
struct Watched {
    // The manager and listener come before the load, which binds references to them; members are
    // destroyed in reverse order, so both outlive it.
    Manager m;
    Listener listener;
    Recording load{m, listener};
    Renaming converter;
    explicit Watched(float value) {
        // The value is set before the listener is added, so the count starts at 0.
        m.properties.getParameter(0)->setValue(value);
        m.properties.getParameter(0)->addListener(&listener, false);
    }
    // The body of a destructor runs before the members go, so manager and listener both still
    // exist here.
    ~Watched() { m.properties.getParameter(0)->removeListener(&listener); }
};

// The steps as each effect that reads its chunk through the load sets it up.
TEST(ParameterChunk, TheLoadCallsItsStepsInOrder) {
    Manager source;
    // The stored 7, the target's 9 and the default 5 all differ, so each figure in the steps tells
    // where the value came from.
    source.properties.getParameter(0)->setValue(7.0f);
    const std::vector<uint8_t> blob = source.chunk();
    const std::vector<uint8_t> withOther =
        qor_test::blobOf({{"PP_DATA", qor_test::entryOf(blob, "PP_DATA")}, {"OTHER", {1}}});
    const std::vector<uint8_t> patternOnly = qor_test::blobOf({{"OTHER", {1}}});
    // In the expected steps, a fall from 9 to 5 between begin and block is the reset, which host
    // chunks get and presets do not. A count that rises between block and loaded means the new
    // value was heard as it was set; one that rises between loaded and end is the closing
    // notification. A preset with both ends at (7,2). Suspending drops the first and clearing
    // notifyAfterPreset drops the second, so either way it ends at (7,1).
    struct Case {
        const char* effects;
        const std::vector<uint8_t>* chunk;
        // The two preset flags leave host chunks unaffected: their values are held back and
        // announced once, at the end. With blockOptional, a store without PP_DATA still runs
        // through all the steps: a host chunk ends at the default 5, a preset keeps its 9, and the
        // listener hears one notification.
        bool preset, suspendForPreset, notifyAfterPreset, blockOptional;
        const char* steps;
    } cases[] = {
        {"host chunk: all", &blob, false, false, true, false, "prepare(9,0)begin(9,0)block(5,0)loaded(7,0)end(7,1)"},
        {"preset: Sweepline Chopstep Glaciate Prismatic Tonematch", &blob, true, false, true, false,
         "prepare(9,0)begin(9,0)block(9,0)loaded(7,1)end(7,2)"},
        {"preset: Curvebend", &blob, true, true, true, false, "prepare(9,0)begin(9,0)block(9,0)loaded(7,0)end(7,1)"},
        {"host chunk: Curvebend", &blob, false, true, true, false,
         "prepare(9,0)begin(9,0)block(5,0)loaded(7,0)end(7,1)"},
        {"preset: Mouthform", &blob, true, false, false, false, "prepare(9,0)begin(9,0)block(9,0)loaded(7,1)end(7,1)"},
        {"host chunk: Mouthform", &blob, false, false, false, false,
         "prepare(9,0)begin(9,0)block(5,0)loaded(7,0)end(7,1)"},
        {"more entries", &withOther, false, false, true, false,
         "prepare(9,0)begin(9,0)block(5,0)loaded+other(7,0)end(7,1)"},
        {"pattern with a block: Chopstep", &withOther, false, false, true, true,
         "prepare(9,0)begin(9,0)block(5,0)loaded+other(7,0)end(7,1)"},
        {"pattern without a block: Chopstep", &patternOnly, false, false, true, true,
         "prepare(9,0)begin(9,0)block(5,0)loaded+other(5,0)end(5,1)"},
        {"pattern preset without a block: Chopstep", &patternOnly, true, false, true, true,
         "prepare(9,0)begin(9,0)block(9,0)loaded+other(9,0)end(9,1)"},
    };
    for (const Case& c : cases)
        for (bool parsed : {false, true}) {
            // Each run needs a fresh manager and listener, because a load changes the value and
            // raises the count.
            Watched w(9.0f);
            w.load.suspendForPreset = c.suspendForPreset;
            w.load.notifyAfterPreset = c.notifyAfterPreset;
            w.load.blockOptional = c.blockOptional;
            CSettingStore store;
            ASSERT_TRUE(store.parse(c.chunk->data(), int32_t(c.chunk->size())));
            // The overload for a parsed store and the one for raw bytes have to go through
            // identical steps.
            EXPECT_TRUE(parsed ? readParameterChunk(w.m.properties, store, c.preset, w.converter, w.load)
                               : readParameterChunk(w.m.properties, c.chunk->data(), int32_t(c.chunk->size()), c.preset,
                                                    w.converter, w.load))
                << c.effects << " " << parsed;
            EXPECT_EQ(w.load.steps, c.steps) << c.effects << " " << parsed;
        }
}

// Glaciate, Curvebend and Chopstep keep the entries a blob holds before a
// damaged one; the load takes such a store, the bytes alone it refuses.
TEST(ParameterChunk, AStoreOfTheEntriesBeforeADamagedOneLoads) {
    Manager source;
    source.properties.getParameter(0)->setValue(7.0f);
    std::vector<uint8_t> damaged =
        qor_test::blobOf({{"PP_DATA", qor_test::entryOf(source.chunk(), "PP_DATA")}, {"OTHER", {1}}});
    damaged[48] = uint8_t(damaged[48] + 1);  // one entry more counted than stored
    CSettingStore lenient;
    // The count claims three entries where two are stored. parse reports the fault but keeps the
    // two it read before missing the third.
    ASSERT_FALSE(lenient.parse(damaged.data(), int32_t(damaged.size())));
    ASSERT_TRUE(lenient.hasEntry("OTHER"));
    Watched w(5.0f);
    EXPECT_FALSE(
        readParameterChunk(w.m.properties, damaged.data(), int32_t(damaged.size()), false, w.converter, w.load));
    // The refusal comes before prepare, so none of the load's steps runs for bytes that do not
    // parse.
    EXPECT_EQ(w.load.steps, "");
    ASSERT_TRUE(readParameterChunk(w.m.properties, lenient, false, w.converter, w.load));
    // Gain starts at its default here, so block(5,0) says nothing about a reset; the 7 is what
    // proves that the block in the partial store was read.
    EXPECT_EQ(w.load.steps, "prepare(5,0)begin(5,0)block(5,0)loaded+other(7,0)end(7,1)");
}

}  // namespace
