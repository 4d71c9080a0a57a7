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

struct Manager {
    CPropertyManager properties;
    Manager() {
        for (const char* id : {"Gain", "Tone"})
            properties.addParameter(ParameterDescriptor{id, id, id, 0, 10, 5, 5, true, 0, 0, 0});
    }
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
    b.properties.getParameter(1)->addListener(&listener, false);
    Renaming converter;
    ASSERT_TRUE(readParameterChunk(b.properties, blob.data(), int32_t(blob.size()), false, converter));
    EXPECT_EQ(b.value(0), 7.0f);
    EXPECT_EQ(b.chunk(), blob);
    EXPECT_EQ(listener.heard, 1) << "every listener hears its parameter once";
    b.properties.getParameter(1)->removeListener(&listener);
}

TEST(ParameterChunk, AHostChunkResetsWhatItLacksAPresetKeepsIt) {
    CPropertyManager older;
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
        EXPECT_EQ(m.value(0), preset ? 9.0f : 5.0f) << preset;
    }
}

TEST(ParameterChunk, RefusedBlobsChangeNothing) {
    Manager m;
    m.properties.getParameter(0)->setValue(3.0f);
    std::vector<uint8_t> cut = m.chunk();
    cut.resize(cut.size() - 4);
    // Raw records, the last one cut off.
    m.properties.setCompression(false);
    const uint8_t* raw = nullptr;
    const int32_t rawLength = m.properties.saveChunk(&raw);
    std::vector<uint8_t> lastRecordCut(raw, raw + rawLength - CPropertyManager::kRecordSize);
    // A whole block of no records.
    std::vector<uint8_t> noRecords(raw, raw + CPropertyManager::kHeaderSize);
    for (int at : {32, 36, 44}) std::fill_n(noRecords.begin() + at, 4, 0);
    m.properties.setCompression(true);
    CPropertyManager shared;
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
    const std::vector<uint8_t> before = m.chunk();
    for (const auto& c : cases)
        for (bool preset : {false, true}) {
            Renaming converter;
            EXPECT_FALSE(readParameterChunk(m.properties, c.bytes.empty() ? nullptr : c.bytes.data(),
                                            int32_t(c.bytes.size()), preset, converter))
                << c.what << " " << preset;
            EXPECT_EQ(m.chunk(), before) << c.what << " " << preset;
        }
}

// Notes at each step of a load what the parameters and a listener show then.
struct Recording : ParameterChunkLoad {
    Manager& m;
    Listener& listener;
    std::string steps;
    Recording(Manager& manager, Listener& heard) : m(manager), listener(heard) {}
    void note(const char* step) {
        steps += std::string(step) + "(" + std::to_string(int(m.value(0))) + "," + std::to_string(listener.heard) + ")";
    }
    void begin() override { note("begin"); }
    void beforeBlock() override { note("block"); }
    void loaded(const CSettingStore& chunk) override { note(chunk.hasEntry("OTHER") ? "loaded+other" : "loaded"); }
    void end(const CSettingStore&) override { note("end"); }
};

TEST(ParameterChunk, TheLoadCallsItsStepsInOrder) {
    Manager source;
    source.properties.getParameter(0)->setValue(7.0f);
    const std::vector<uint8_t> blob = source.chunk();
    const std::vector<uint8_t> withOther =
        qor_test::blobOf({{"PP_DATA", qor_test::entryOf(blob, "PP_DATA")}, {"OTHER", {1}}});
    struct Case {
        const std::vector<uint8_t>* chunk;
        bool preset, suspendForPreset;
        const char* steps;
    } cases[] = {
        {&blob, false, false, "begin(9,0)block(5,0)loaded(7,0)end(7,1)"},
        {&blob, true, false, "begin(9,0)block(9,0)loaded(7,1)end(7,2)"},
        {&blob, true, true, "begin(9,0)block(9,0)loaded(7,0)end(7,1)"},
        {&withOther, false, false, "begin(9,0)block(5,0)loaded+other(7,0)end(7,1)"},
    };
    for (const Case& c : cases) {
        Manager m;
        m.properties.getParameter(0)->setValue(9.0f);
        Listener listener;
        m.properties.getParameter(0)->addListener(&listener, false);
        Recording load(m, listener);
        load.suspendForPreset = c.suspendForPreset;
        Renaming converter;
        EXPECT_TRUE(
            readParameterChunk(m.properties, c.chunk->data(), int32_t(c.chunk->size()), c.preset, converter, load))
            << c.steps;
        EXPECT_EQ(load.steps, c.steps);
        m.properties.getParameter(0)->removeListener(&listener);
    }
}

}  // namespace
