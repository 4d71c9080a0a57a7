#include "vst3_fixture.h"

namespace vst3test {

std::vector<std::string> tableIds;
TablePlugin* lastTable = nullptr;

TablePlugin::TablePlugin(Halyard::HalyardCallback* cb) : HalyardOS(cb) {
    for (const std::string& id : tableIds) {
        auto p = std::make_unique<Halyard::ParameterProperty>();
        p->setId(id.c_str());
        p->setName(id.c_str());
        params.push_back(std::move(p));
    }
    lastTable = this;
}

TablePlugin::~TablePlugin() {
    // A newer object may already have taken lastTable, and that pointer must survive this one's
    // end.
    if (lastTable == this) lastTable = nullptr;
}

Halyard::HalyardOS* makeTablePlugin(Halyard::HalyardCallback* cb, int32_t) { return new TablePlugin(cb); }

void ComponentTest::SetUp() {
    HomeTest::SetUp();
    testfx::config = testfx::Config{};
}

void ComponentTest::TearDown() {
    for (Halyard_VST3* m : made) {
        m->terminate();
        m->release();
    }
    made.clear();
    HomeTest::TearDown();
}

Halyard_VST3* ComponentTest::make(Halyard_VST3::PluginMaker maker) {
    auto* m = new Halyard_VST3(0, maker);
    made.push_back(m);
    EXPECT_EQ(m->initialize(nullptr), kResultOk);
    c = m;
    return m;
}

ParamID ComponentTest::idOf(const char* title) {
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        ParameterInfo info;
        c->getParameterInfo(i, info);
        if (narrow(info.title) == title) return info.id;
    }
    ADD_FAILURE() << "no parameter " << title;
    // The failure is already recorded; this value just lets the caller carry on.
    return 0xFFFFFFFF;
}

// The buses stay in the fixture so a test can read the output afterwards. With n = 0 they still
// hold one frame, while numSamples stays 0.
tresult ComponentTest::run(int n, IParameterChanges* changes, Vst::ProcessContext* context, int inChannels,
                           int outChannels) {
    in = std::make_unique<vst3host::Buses>(std::vector<int>{inChannels}, std::max(n, 1));
    out = std::make_unique<vst3host::Buses>(std::vector<int>{outChannels}, std::max(n, 1));
    ProcessData data;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = in->buffers.data();
    data.outputs = out->buffers.data();
    data.inputParameterChanges = changes;
    data.processContext = context;
    return c->process(data);
}

}  // namespace vst3test
