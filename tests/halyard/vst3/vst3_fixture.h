// A component made in-process over the test effect, initialised with a
// recording handler, and a stand-in plug-in object with a table of its own.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/vst3/Halyard_VST3.h"
#include "halyard/vst3/HalyardVST3Parameter.h"
#include "halyard/vst3/Halyard_VST3_EditorView.h"
#include "test_support.h"
#include "testfx.h"
#include "vst3_host.h"

namespace vst3test {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Halyard::Halyard_VST3;

inline std::string narrow(const TChar* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(char(*text));
    return out;
}

inline std::u16string wide(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(char16_t(*text));
    return out;
}

// A plug-in object whose host parameters are the given IDs.
class TablePlugin : public Halyard::HalyardOS {
public:
    explicit TablePlugin(Halyard::HalyardCallback* cb);
    ~TablePlugin() override;
    Halyard::ParameterProperty* getHostParameter(int32_t i) override {
        return i >= 0 && i < int32_t(params.size()) ? params[size_t(i)].get() : nullptr;
    }
    int32_t getHostParameterCount() override { return int32_t(params.size()); }
    void setSampleRate(float rate) override {
        ++rateCalls;
        HalyardOS::setSampleRate(rate);
    }
    void setBlockSize(int32_t frames) override {
        ++blockCalls;
        HalyardOS::setBlockSize(frames);
    }
    void processMidi(std::vector<Halyard::MidiEventRecord>& events) override {
        midi.insert(midi.end(), events.begin(), events.end());
        HalyardOS::processMidi(events);
    }
    // A chunk of one float: the first parameter's value, loaded without notifying anyone.
    bool setChunk(const void* data, int32_t size) override {
        if (size != 4 || params.empty()) return false;
        float v = 0.0f;
        std::memcpy(&v, data, 4);
        params[0]->notifyFlag.store(false);
        params[0]->setValue(v);
        params[0]->notifyFlag.store(true);
        return true;
    }
    void resume() override { activity.push_back("resume"); }
    void suspend() override { activity.push_back("suspend"); }
    void reset() override { activity.push_back("reset"); }
    std::vector<std::unique_ptr<Halyard::ParameterProperty>> params;
    std::vector<Halyard::MidiEventRecord> midi;  // as handed over, before decoding
    std::vector<std::string> activity;
    int rateCalls = 0;
    int blockCalls = 0;
};

// IDs the next TablePlugin gets.
extern std::vector<std::string> tableIds;
extern TablePlugin* lastTable;
Halyard::HalyardOS* makeTablePlugin(Halyard::HalyardCallback* cb, int32_t);

class ComponentTest : public qor_test::HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new initialised component (released by the fixture).
    Halyard_VST3* make(Halyard_VST3::PluginMaker maker = &createPlugin);
    ParamID idOf(const char* title);
    // One block of n frames; changes and the context are optional.
    tresult run(int n, IParameterChanges* changes = nullptr, Vst::ProcessContext* context = nullptr, int inChannels = 2,
                int outChannels = 2);

    Halyard_VST3* c = nullptr;
    vst3host::ComponentHandler handler;
    std::vector<Halyard_VST3*> made;
    std::unique_ptr<vst3host::Buses> in, out;
};

}  // namespace vst3test
