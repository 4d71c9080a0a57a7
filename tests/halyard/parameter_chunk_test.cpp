// The parameters-only effect chunk: what it writes, and how a load treats
// host chunks, presets and blobs it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/ParameterChunk.h"
#include "halyard/ParameterProperty.h"

using namespace Halyard;

namespace {

struct Manager {
    CPropertyManager properties;
    Manager() {
        for (const char* id : {"Gain", "Tone"}) properties.addParameter(ParameterDescriptor{id, id, id, 0, 10, 5, 5, true, 0, 0, 0});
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
    CSettingStore junk;
    const uint8_t bytes[12] = {9, 9, 9};
    junk.addData("PP_DATA", bytes, 12);
    const uint8_t* blob = nullptr;
    int32_t length = 0;
    junk.serialize(&blob, &length);
    const std::vector<uint8_t> cases[] = {{}, {1, 2, 3}, cut, std::vector<uint8_t>(blob, blob + length)};
    const std::vector<uint8_t> before = m.chunk();
    for (const auto& c : cases) {
        Renaming converter;
        EXPECT_FALSE(readParameterChunk(m.properties, c.empty() ? nullptr : c.data(), int32_t(c.size()), false,
                                        converter))
            << c.size();
        EXPECT_EQ(m.chunk(), before) << c.size();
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
    void beforeBlock(bool hasBlock) override { note(hasBlock ? "block" : "noblock"); }
    void loaded(const CSettingStore& chunk) override { note(chunk.hasEntry("PP_DATA") ? "loaded" : "empty"); }
    void end(const CSettingStore&) override { note("end"); }
};

TEST(ParameterChunk, TheLoadCallsItsStepsInOrder) {
    Manager source;
    source.properties.getParameter(0)->setValue(7.0f);
    const std::vector<uint8_t> blob = source.chunk();
    CSettingStore other;
    other.addInt("OTHER", 1);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    other.serialize(&bytes, &length);
    const std::vector<uint8_t> withoutBlock(bytes, bytes + length);
    struct Case {
        const std::vector<uint8_t>* chunk;
        bool preset, suspendForPreset, blockRequired, taken;
        const char* steps;
    } cases[] = {
        {&blob, false, false, false, true, "begin(9,0)block(5,0)loaded(7,0)end(7,1)"},
        {&blob, true, false, false, true, "begin(9,0)block(9,0)loaded(7,1)end(7,2)"},
        {&blob, true, true, false, true, "begin(9,0)block(9,0)loaded(7,0)end(7,1)"},
        {&withoutBlock, false, false, false, true, "begin(9,0)noblock(5,0)empty(5,0)end(5,1)"},
        {&withoutBlock, false, false, true, false, ""},
    };
    for (const Case& c : cases) {
        Manager m;
        m.properties.getParameter(0)->setValue(9.0f);
        Listener listener;
        m.properties.getParameter(0)->addListener(&listener, false);
        Recording load(m, listener);
        load.suspendForPreset = c.suspendForPreset;
        load.blockRequired = c.blockRequired;
        Renaming converter;
        EXPECT_EQ(readParameterChunk(m.properties, c.chunk->data(), int32_t(c.chunk->size()), c.preset, converter, load),
                  c.taken)
            << c.steps;
        EXPECT_EQ(load.steps, c.steps);
        m.properties.getParameter(0)->removeListener(&listener);
    }
}

}  // namespace
