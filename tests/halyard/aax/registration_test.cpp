/*
 * Checks what the plug-in tells an AAX host about itself: one effect, three components for its
 * channel layouts, their properties, context fields and render procedures. The same expectations
 * run against the built module and the in-process registration, so both must agree. Further cases
 * withhold descriptors or property maps and describe single components directly, to show which
 * parts survive and which inputs decide a field.
 */
#include <set>

#include "aax_fixture.h"

namespace aaxfx {
namespace {

constexpr int32_t kId = 0x51676C63;            // 'Qglc'
constexpr int32_t kManufacturer = 0x734E726B;  // 'sNrk'

// The registration every component of the test effect must show.
void expectGlaciateEffect(const aaxhost::EffectRecord& e, bool sidechain) {
    EXPECT_EQ(e.id, "com.tarnwick.qor_glaciate");
    EXPECT_EQ(e.names, (std::vector<std::string>{"QOR Glaciate (AAX)", "QOR Glaciate (AAX)", "QORGlciate (AAX)",
                                                 "QORGlcat (AAX)", "QORGlct(AAX)", "QORGlct(AAX)"}));
    EXPECT_EQ(e.categories, std::vector<uint32_t>{0u});
    ASSERT_EQ(e.components.size(), 3u);
    // Plug-in IDs rise by one per component, in the order mono, mono to stereo, stereo.
    const struct {
        int32_t plugInId, in, out;
    } expected[3] = {{kId, 1, 1}, {kId + 1, 1, 0x10002}, {kId + 2, 0x10002, 0x10002}};
    std::set<AAX_CProcessProc> procs;
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const aaxhost::ComponentRecord& c = e.components[k];
        // Compared as an ordered list, so the side-chain entry must sit between 60 and 51.
        // Property 12 is the same in every component, while 13 is the component's own ID.
        std::vector<std::pair<int32_t, int32_t>> props = {{11, kManufacturer}, {12, kId}, {60, 1}};
        if (sidechain) props.push_back({116, 1});
        props.insert(props.end(), {{51, expected[k].in}, {52, expected[k].out}, {13, expected[k].plugInId}});
        EXPECT_EQ(c.properties, props);
        ASSERT_NE(c.proc, nullptr);
        // A set drops duplicates, so three entries at the end mean three different procedures.
        procs.insert(c.proc);
        ASSERT_NE(c.field(3), nullptr);
        // Field 3 is present either way; only its kind changes with the side chain.
        EXPECT_EQ(c.field(3)->kind, sidechain ? "side-chain" : "private");
        ASSERT_NE(c.field(6), nullptr);
        EXPECT_EQ(c.field(6)->kind, "private");
        ASSERT_NE(c.field(7), nullptr);
        EXPECT_EQ(c.field(7)->kind, "midi");
        EXPECT_EQ(c.field(7)->type, 3);
        EXPECT_EQ(c.field(7)->name, "Transport");
        ASSERT_NE(c.field(8), nullptr);
        EXPECT_EQ(c.field(8)->kind, "private");
        // Eight bytes hold one 64-bit pointer, the wrapper's address.
        EXPECT_EQ(c.field(8)->size, 8);
        ASSERT_NE(c.field(0), nullptr);
        EXPECT_EQ(c.field(0)->kind, "data-in");
        EXPECT_EQ(c.field(0)->size, 4);
        for (const auto& f : c.fields) EXPECT_NE(f.kind, "aux-out");
    }
    EXPECT_EQ(procs.size(), 3u);
    EXPECT_NE(e.proc(0), nullptr);
    EXPECT_NE(e.proc(1), nullptr);
}

// Identity belongs to the collection rather than to the effect, so this check also serves
// registrations that end without one.
void expectIdentity(const aaxhost::Collection& c) {
    EXPECT_EQ(c.manufacturer, "Brannoch Audio");
    EXPECT_EQ(c.packages, std::vector<std::string>{"QOR Glaciate"});
    EXPECT_TRUE(c.versionSet);
    EXPECT_EQ(c.version, 1u);
}

TEST_F(AaxTest, ModuleRegistersOneEffectWithThreeComponents) {
    std::string error;
    // Loads the built module, so its exported entry points are exercised rather than functions
    // linked into the test.
    auto module = aaxhost::Module::load(AAX_TEST_MODULE, &error);
    ASSERT_TRUE(module) << error;
    aaxhost::Collection collection;
    ASSERT_EQ(module->startAndRegister(collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    expectGlaciateEffect(collection.effects[0], false);
    expectIdentity(collection);

    uint64_t version = 0;
    EXPECT_EQ(module->entries().getSDKVersion(&version), AAX_SUCCESS);
    EXPECT_EQ(version, kAAX_SDKVersion);
    EXPECT_EQ(module->entries().getSDKVersion(nullptr), AAX_ERROR_NULL_OBJECT);

    // The module cannot be unloaded while one of its objects lives.
    EXPECT_EQ(module->entries().canUnloadNow(), 0);
    {
        // Local rather than made by the fixture, so the instance and its GUI are gone at the end
        // of the block, before the last query.
        aaxhost::Instance instance(collection.effects[0], kStereo);
        ASSERT_EQ(instance.initialize(), AAX_SUCCESS);
        ASSERT_NE(instance.createGui(), nullptr);
        EXPECT_EQ(module->entries().canUnloadNow(), 1);
    }
    EXPECT_EQ(module->entries().canUnloadNow(), 0);
}

TEST_F(AaxTest, ComponentsBindTheirRenderProcedures) {
    const aaxhost::EffectRecord& e = describe();
    expectGlaciateEffect(e, false);
    // Comparing addresses works only in-process, where the test links the same procedures that are
    // registered.
    EXPECT_EQ(e.components[kMono].proc, &processMono);
    EXPECT_EQ(e.components[kMonoToStereo].proc, &processMonoToStereo);
    EXPECT_EQ(e.components[kStereo].proc, &processStereo);
}

TEST_F(AaxTest, SidechainDescriptionDeclaresItInEveryComponent) {
    // Must be set before describe(), because registration reads the configuration as it stands.
    fake::config.sidechain = true;
    expectGlaciateEffect(describe(), true);
}

TEST_F(AaxTest, MissingDescriptorsFailButKeepTheIdentity) {
    struct Case {
        const char* what;
        bool descriptors, components;
    } cases[] = {{"no effect descriptor", false, true}, {"no component descriptor", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aaxhost::Collection collection;
        collection.giveDescriptors = c.descriptors;
        collection.giveComponentDescriptors = c.components;
        EXPECT_EQ(GetEffectDescriptions(&collection), AAX_ERROR_NULL_OBJECT);
        EXPECT_TRUE(collection.effects.empty());
        // The manufacturer, package and version are still recorded although registration fails.
        expectIdentity(collection);
    }
}

TEST_F(AaxTest, ComponentWithoutPropertyMapHasNoRenderProcedure) {
    aaxhost::Collection collection;
    // Properties are lost without a map and no procedure is bound, yet registration succeeds and
    // the context fields are still declared.
    collection.givePropertyMaps = false;
    EXPECT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    ASSERT_EQ(collection.effects[0].components.size(), 3u);
    for (const auto& c : collection.effects[0].components) {
        EXPECT_TRUE(c.properties.empty());
        EXPECT_EQ(c.proc, nullptr);
        EXPECT_NE(c.field(8), nullptr);
    }
}

}  // namespace
}  // namespace aaxfx

namespace aaxfx {
namespace {

// Needs no fixture: it feeds describeAlgorithmComponent() a hand-made description and reads back
// what was recorded.
TEST(AaxComponent, DescriptionDecidesFieldsAndIds) {
    struct Case {
        const char* what;
        int32_t kind;
        bool sidechain;
        uint32_t in, out;
        const char* field3;
        const char* field6;
        const char* midiName;
        // Derived from uniqueId 100: mono adds 0, mono to stereo 1 and stereo 2, giving 100, 101
        // and 102.
        int32_t plugInId;  // INT_MIN: no ID and no render procedure
    } cases[] = {
        {"effect, stereo", kPluginKindEffect, false, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, "private",
         "private", "", 102},
        {"side-chain effect, mono", kPluginKindEffect, true, AAX_eStemFormat_Mono, AAX_eStemFormat_Mono, "side-chain",
         "private", "", 100},
        {"MIDI effect", kPluginKindMidiEffect, false, AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo, "private", "midi",
         "Glow BoxMidi In", 101},
        {"instrument", kPluginKindInstrument, false, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, "private", "midi",
         "Glow BoxMidi In", 102},
        {"stereo in, mono out", kPluginKindEffect, false, AAX_eStemFormat_Stereo, AAX_eStemFormat_Mono, "private",
         "private", "", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginDescription d;
        d.uniqueId = 100;
        d.name = "Glow Box";
        d.kind = c.kind;
        d.sidechainInput = c.sidechain;
        aaxhost::Collection collection;
        AAX_IComponentDescriptor* component = collection.NewDescriptor()->NewComponentDescriptor();
        describeAlgorithmComponent(component, d, c.in, c.out);
        AAX_IEffectDescriptor* descriptor = collection.NewDescriptor();
        descriptor->AddComponent(component);
        collection.AddEffect("x", descriptor);
        const aaxhost::ComponentRecord& r = collection.effects.at(0).components.at(0);
        EXPECT_EQ(r.field(3)->kind, c.field3);
        EXPECT_EQ(r.field(6)->kind, c.field6);
        if (std::string(c.field6) == "midi") {
            EXPECT_EQ(r.field(6)->type, AAX_eMIDINodeType_LocalInput);
            // The name is the plug-in name and Midi In joined without a space.
            EXPECT_EQ(r.field(6)->name, c.midiName);
            EXPECT_EQ(r.field(6)->mask, 0xFFFFu);
        }
        EXPECT_EQ(r.property(116, 0), c.sidechain ? 1 : 0);
        EXPECT_EQ(r.property(51), int32_t(c.in));
        EXPECT_EQ(r.property(52), int32_t(c.out));
        // INT_MIN is also what a missing property must give, which is how the stereo-to-mono case
        // shows that no ID was set.
        EXPECT_EQ(r.property(13), c.plugInId);
        EXPECT_EQ(r.proc != nullptr, c.plugInId != INT_MIN);
    }
}

}  // namespace
}  // namespace aaxfx
