// A test effect with the module hooks, and recording stand-ins for the editor
// shell, the effect's editor view and the preset file.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/DelayCompensator.h"
#include "halyard/PluginEditor.h"
#include "tests/support/row_test_effect.h"

namespace fake {

// What the next effect and module hooks answer; reset by each fixture.
struct Config {
    int latency = 0;
    double latencyRate = 0.0;     // what getLatencyRate answers
    double converterDelay = 0.0;  // what getConverterDelay answers
    int subBlock = -1;
    bool sidechain = false;
    bool presetFileOpens = false;
    bool withEditorShell = true;
};
extern Config config;

class GenericEditor : public Halyard::IEffectEditor {
public:
    const char* getPresetName() override { return presetName.c_str(); }
    void setPresetName(const char* text) override { presetName = text; }
    std::string presetName = "Default Preset";
};

// Rows: 0 "Level" (the gain the effect applies), 1 "Tone" (skewed), 2 a row
// whose ID and name carry directives.
class Effect : public RowTestEffect {
public:
    static const Halyard::ParameterDescriptor kRows[3];

    Effect();
    ~Effect() override;

    Halyard::IEffectEditor* makeEditor() override;
    GenericEditor* editor() const;
    int32_t getLatency() override { return latency; }
    double getLatencyRate() override { return latencyRate; }
    double getConverterDelay() override { return converterDelay; }
    int32_t getSubBlockSize() override { return subBlock; }
    void reset() override { ++resets; }
    void setTempo(float bpm) override {
        CInsertFX::setTempo(bpm);
        tempoCalls.push_back(bpm);
    }
    void parameterChanged(Halyard::IPluginParameter* p) override;

    int latency;
    double latencyRate;
    double converterDelay;
    int subBlock;
    DelayCompensator delay;
    std::atomic<int> resets{0};
    int processCalls = 0;
    std::vector<float> tempoCalls;
    std::vector<std::string> notifiedIds;
    unsigned csrInProcess = 0;
    float firstSidechainLeft = 0.0f;
    // Set when an input or side-chain sample that is not finite arrives.
    bool sawNonFinite = false;

protected:
    void observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Delays the output by the latency.
    void finish(StereoBuffers& out, int32_t frames) override;
};

// The newest effect the hooks created.
extern Effect* lastEffect;
// Paths the preset-file stand-in was asked to read.
extern std::vector<std::string> presetReads;

class EditorShell : public Halyard::IPluginEditor {
public:
    explicit EditorShell(CKeystone_HalyardPlugin* p) : plugin(p) {}
    ~EditorShell() override;
    void open();
    void close();
    bool isOpen() override { return opened; }
    void idle() override { ++idles; }
    void updateMeters(int frames, float sampleRate) override;
    void showBypass(bool on) override { bypassShown.push_back(on); }

    CKeystone_HalyardPlugin* plugin;
    bool opened = false;
    int idles = 0;
    int meterCalls = 0;
    int handOvers = 0;
    int count = 0;
    float inputPeaks[2] = {};
    float outputPeaks[2] = {};
    float limiterGain = 0.0f;
    std::vector<bool> bypassShown;
};

// The newest shell the hook created.
extern EditorShell* lastShell;

}  // namespace fake
