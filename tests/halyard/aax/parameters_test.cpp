/*
 * Checks how the wrapper maps the plug-in's parameter table to AAX parameters and carries values
 * both ways. Host updates go through the AAX parameter to the plug-in, while plug-in changes and
 * edit gestures go out to the host, whose immediate echo is dropped. Bypass takes two routes: a
 * table with its own bypass parameter supplies it, and one without gets an extra master bypass.
 * Small substitute classes provide the second kind of table and a wrapper that can make no
 * plug-in.
 */
#include <cmath>
#include <cstring>

#include "aax_fixture.h"

namespace aaxfx {
namespace {

TEST_F(AaxTest, EveryHostParameterBecomesAnAaxParameter) {
    aaxhost::Instance& i = instance(kStereo);
    CKeystone_HalyardPlugin* plugin = pluginOf(i);
    ASSERT_NE(plugin, nullptr);
    const AAX_CParameterManager& params = i.effect()->Parameters();
    const int32_t n = plugin->getHostParameterCount();
    ASSERT_GT(n, 4);
    ASSERT_EQ(params.NumParameters(), n);
    for (int32_t j = 0; j < n; ++j) {
        SCOPED_TRACE(j);
        Halyard::ParameterProperty* p = plugin->getHostParameter(j);
        const AAX_IParameter* a = params.GetParameter(j);
        EXPECT_STREQ(a->Identifier(), p->getId());
        EXPECT_STREQ(a->Name(), p->getId());
        // A freshly made plug-in still holds its defaults, so its current value doubles as the
        // expected default.
        EXPECT_DOUBLE_EQ(a->GetNormalizedDefaultValue(), double(p->getNormalizedValue()));
        EXPECT_EQ(a->GetType(), AAX_eParameterType_Continuous);
        EXPECT_TRUE(a->Automatable());
    }
    // The table has its own bypass, so no additional parameter is made.
    EXPECT_EQ(params.GetParameterByID("MasterBypassID"), nullptr);
    AAX_CString bypass;
    EXPECT_EQ(i.effect()->GetMasterBypassParameter(&bypass), AAX_SUCCESS);
    EXPECT_EQ(bypass, "kBypass");
    EXPECT_EQ(plugin->getBlockSize(), 1024);
    EXPECT_FLOAT_EQ(plugin->getSampleRate(), 44100.0f);

    // The bypass parameter posts its packet to field 0; others post nothing.
    ASSERT_EQ(i.update("kBypass", 1.0), AAX_SUCCESS);
    EXPECT_TRUE(plugin->isBypassed());
    ASSERT_EQ(i.packets.size(), 1u);
    EXPECT_EQ(i.packets[0].field, 0);
    EXPECT_EQ(i.packets[0].id, "kBypass");
    ASSERT_EQ(i.update("_kOutputGain", 0.25), AAX_SUCCESS);
    EXPECT_EQ(i.packets.size(), 1u);
    EXPECT_EQ(i.update("NoSuchParameter", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
}

// A plug-in object whose host table has no bypass parameter.
class BareOS : public Halyard::HalyardOS {
public:
    // Both parameters are set up from kRows, in row order, so index 0 is Drive and index 1 is Mix.
    explicit BareOS(Halyard::HalyardCallback* callback) : HalyardOS(callback) {
        for (int k = 0; k < 2; ++k) m_params[k].setFromDescriptor(&kRows[k]);
    }
    Halyard::ParameterProperty* getHostParameter(int32_t j) override {
        return j >= 0 && j < 2 ? &m_params[j] : nullptr;
    }
    int32_t getHostParameterCount() override { return 2; }
    Halyard::ParameterProperty* findParameterByName(const char* id) override {
        for (auto& p : m_params)
            if (std::strcmp(p.getId(), id) == 0) return &p;
        return nullptr;
    }
    // Records the call before forwarding it, so tests can count calls while isBypassed() still
    // follows the base class.
    void setBypass(bool on) override {
        bypassCalls.push_back(on);
        HalyardOS::setBypass(on);
    }

    std::vector<bool> bypassCalls;

private:
    static const Halyard::ParameterDescriptor kRows[2];
    Halyard::ParameterProperty m_params[2];
};

// Drive runs from 0 to 10 with a default of 2.5, which normalises to 2.5 / 10 = 0.25, the value
// the test expects. Neither row is a bypass.
const Halyard::ParameterDescriptor BareOS::kRows[2] = {
    {"Drive", "Drive", "Drv", 0.0f, 10.0f, 2.5f, 2.5f, true, 0.0f, Halyard::kDisplayNumber, 0},
    {"Mix", "Mix", "Mix", 0.0f, 1.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayNumber, 1},
};

// Substitutes the plug-in object: newPlugin() gives a BareOS bound to this wrapper, or null when
// make is false, which drives the failed initialisation.
class BareWrapper : public Halyard_AAX_Wrapper {
public:
    explicit BareWrapper(bool make) : Halyard_AAX_Wrapper(0), m_make(make) {}
    BareOS* made = nullptr;

protected:
    Halyard::HalyardOS* newPlugin() override { return m_make ? (made = new BareOS(this)) : nullptr; }

private:
    bool m_make;
};

TEST_F(AaxTest, TableWithoutBypassGetsTheMasterBypass) {
    auto* w = new BareWrapper(true);
    // The record comes from the normal registration, but the instance is given this wrapper.
    aaxhost::Instance i(describe(), kStereo, w);
    ASSERT_EQ(i.initialize(), AAX_SUCCESS);
    const AAX_CParameterManager& params = w->Parameters();
    ASSERT_EQ(params.NumParameters(), 3);
    EXPECT_STREQ(params.GetParameter(0)->Identifier(), "Drive");
    EXPECT_DOUBLE_EQ(params.GetParameter(0)->GetNormalizedDefaultValue(), 0.25);
    const AAX_IParameter* bypass = params.GetParameterByID("MasterBypassID");
    ASSERT_NE(bypass, nullptr);
    EXPECT_STREQ(bypass->Name(), "Master Bypass");
    EXPECT_EQ(bypass->GetNumberOfSteps(), 2u);
    EXPECT_EQ(bypass->GetType(), AAX_eParameterType_Discrete);
    EXPECT_DOUBLE_EQ(bypass->GetNormalizedValue(), 0.0);
    AAX_CString text;
    // The text depends on the value: bypass at 0 and on at 1, checked again after the update.
    bypass->GetValueString(&text);
    EXPECT_EQ(text, "bypass");
    AAX_CString id;
    w->GetMasterBypassParameter(&id);
    EXPECT_EQ(id, "MasterBypassID");

    ASSERT_EQ(i.update("MasterBypassID", 1.0), AAX_SUCCESS);
    // Exactly one call per update: a repeated setBypass would lengthen the list.
    EXPECT_EQ(w->made->bypassCalls, std::vector<bool>{true});
    EXPECT_TRUE(w->made->isBypassed());
    bypass->GetValueString(&text);
    EXPECT_EQ(text, "on");
    ASSERT_EQ(i.packets.size(), 1u);
    EXPECT_EQ(i.packets[0].field, 0);
    EXPECT_EQ(i.packets[0].id, "MasterBypassID");
    ASSERT_EQ(i.update("MasterBypassID", 0.0), AAX_SUCCESS);
    EXPECT_EQ(w->made->bypassCalls, (std::vector<bool>{true, false}));

    // The default chunk holds the master bypass and no framework parameter.
    std::vector<unsigned char> record;
    ASSERT_EQ(i.saveChunk(kAAX_DefaultChunkID, &record), AAX_SUCCESS);
    const std::string data(record.begin() + 56, record.end());
    EXPECT_NE(data.find("MasterBypassID"), std::string::npos);
    EXPECT_EQ(data.find("Drive"), std::string::npos);
}

TEST_F(AaxTest, InitWithoutPluginObjectFailsAndAddsNothing) {
    auto* w = new BareWrapper(false);
    aaxhost::Instance i(describe(), kStereo, w);
    EXPECT_EQ(i.initialize(), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(w->Parameters().NumParameters(), 0);
    uint32_t size = 0;
    EXPECT_EQ(w->GetChunkSize(kAAXFrameworkChunkID, &size), AAX_ERROR_NULL_OBJECT);
    // The master bypass is not added either when there is no plug-in, so its identifier is
    // unknown.
    EXPECT_EQ(i.update("MasterBypassID", 1.0), AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F(AaxTest, ChunkUpdatesChangeNothing) {
    aaxhost::Instance& i = instance(kStereo);
    Halyard::ParameterProperty* gain = pluginOf(i)->findParameterByName("_kOutputGain");
    const float before = gain->getNormalizedValue();
    const double aaxBefore = i.value("_kOutputGain");
    // An update marked as coming from a chunk is accepted but moves neither the plug-in's value
    // nor the AAX one; the same call without that source, below, moves both.
    ASSERT_EQ(i.update("_kOutputGain", 0.1, AAX_eUpdateSource_Chunk), AAX_SUCCESS);
    EXPECT_EQ(gain->getNormalizedValue(), before);
    EXPECT_EQ(i.value("_kOutputGain"), aaxBefore);
    ASSERT_EQ(i.update("_kOutputGain", 0.1), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(gain->getNormalizedValue(), 0.1f);
    // The tolerance covers a trip through float: 0.1 becomes about 0.1000000015.
    EXPECT_NEAR(i.value("_kOutputGain"), 0.1, 1e-7);
}

TEST_F(AaxTest, EditGesturesReachTheHostAndTheirEchoIsDropped) {
    aaxhost::Instance& i = instance(kStereo);
    // Makes the host answer each set at once with an update, while performEdit is still running.
    i.echoSetParameter = true;
    Halyard_AAX_Wrapper* w = wrapperOf(i);
    const std::string id3 = i.effect()->Parameters().GetParameter(3)->Identifier();
    Halyard::ParameterProperty* p3 = pluginOf(i)->getHostParameter(3);
    // A value the plug-in moves itself reaches the host at once.
    p3->setNormalized(0.6f);
    ASSERT_EQ(i.sets.size(), 1u);
    EXPECT_EQ(i.sets[0].first, id3);
    EXPECT_FLOAT_EQ(float(i.sets[0].second), 0.6f);
    i.sets.clear();

    w->beginEdit(3);
    w->performEdit(3, 0.25f);
    w->endEdit(3);
    EXPECT_EQ(i.touched, std::vector<std::string>{id3});
    EXPECT_EQ(i.released, std::vector<std::string>{id3});
    ASSERT_EQ(i.sets.size(), 1u);
    EXPECT_EQ(i.sets[0].first, id3);
    EXPECT_DOUBLE_EQ(i.sets[0].second, 0.25);
    EXPECT_DOUBLE_EQ(i.value(id3.c_str()), 0.25);
    // The synchronous echo did not reach the framework.
    EXPECT_FLOAT_EQ(p3->getNormalizedValue(), 0.6f);
    // An update arriving later does.
    i.update(id3.c_str(), 0.25);
    EXPECT_FLOAT_EQ(p3->getNormalizedValue(), 0.25f);

    // Indexes outside the table are ignored.
    for (int32_t bad : {-1, pluginOf(i)->getHostParameterCount()}) {
        w->beginEdit(bad);
        w->performEdit(bad, 0.5f);
        w->endEdit(bad);
    }
    EXPECT_EQ(i.touched.size(), 1u);
    EXPECT_EQ(i.sets.size(), 1u);
    EXPECT_EQ(i.released.size(), 1u);
}

TEST_F(AaxTest, CallbackAnswersFromTheController) {
    aaxhost::Instance& i = instance(kStereo);
    Halyard_AAX_Wrapper* w = wrapperOf(i);
    int32_t n = 0;
    for (int32_t expected : {1, 2, 3}) {
        // Each query answers one more than the last, although no parameter has moved between them.
        ASSERT_EQ(w->GetNumberOfChanges(&n), AAX_SUCCESS);
        EXPECT_EQ(n, expected);
    }
    // Removes anything reported during initialisation so that only this call is seen.
    i.latencies.clear();
    EXPECT_TRUE(w->setLatency(128));
    EXPECT_EQ(i.latencies, std::vector<int32_t>{128});

    char text[300];
    // The fill shows how far the copy writes: a 280-character name is cut to 255, its terminator
    // lands at index 255, and index 256 keeps its x.
    std::memset(text, 'x', sizeof text);
    i.hostName = std::string(280, 'h');
    EXPECT_TRUE(w->getHostProductString(text));
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(text[256], 'x');
    i.hostName = "Studio Host";
    EXPECT_TRUE(w->getHostProductString(text));
    EXPECT_STREQ(text, "Studio Host");
    EXPECT_STREQ(pluginOf(i)->getHostFormatName(), "AAX");

    i.transport.tempo = 97.5;
    EXPECT_FLOAT_EQ(w->getTempo(), 97.5f);
    // A transport that fails and one that is absent give the same fallback tempo of 10.
    i.transport.fail = true;
    EXPECT_FLOAT_EQ(w->getTempo(), 10.0f);
    i.hasTransport = false;
    EXPECT_FLOAT_EQ(w->getTempo(), 10.0f);
}

TEST_F(AaxTest, WrapperFieldNeedsRoomForThePointer) {
    aaxhost::Instance& i = instance(kStereo);
    i.clearWrapperField();
    // Four bytes cannot hold a 64-bit pointer, so the reset is refused and the cleared slot stays
    // null; the default size afterwards lets the wrapper's address be written.
    EXPECT_EQ(i.resetField(8, 4), AAX_ERROR_INVALID_ARGUMENT);
    // The context is read as an array of pointers: entry 8 leads to the block in which the wrapper
    // pointer is stored.
    const auto* block = static_cast<Halyard_AAX_Wrapper* const*>(static_cast<void**>(i.context())[8]);
    EXPECT_EQ(*block, nullptr);
    EXPECT_EQ(i.resetField(8), AAX_SUCCESS);
    EXPECT_EQ(*block, wrapperOf(i));
    // Other private fields are zero-filled.
    int32_t* side = static_cast<int32_t*>(static_cast<void**>(i.context())[3]);
    *side = 77;
    EXPECT_EQ(i.resetField(3), AAX_SUCCESS);
    EXPECT_EQ(*side, 0);
}

}  // namespace
}  // namespace aaxfx
