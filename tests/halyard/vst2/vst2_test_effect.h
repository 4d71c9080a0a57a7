// A test effect answering the module hooks as the first effect module does
// (name, unique ID, latency 7708, one-millisecond slices), and a recording
// toolkit editor in place of the editor shell.
#pragma once
#include <string>
#include <vector>

#include "halyard/CInsertFX.h"
#include "halyard/DelayCompensator.h"
#include "tests/support/row_test_effect.h"
#include "velum/CVelumineEditor.h"

namespace vst2test {

struct Config {
    bool sidechain = false;
    bool editor = true;
    bool millisecondSlices = true;  // else the whole block
    double editorWidth = 800.7;
    double editorHeight = 600.2;
    int openEditors = 0;  // editor opens not yet closed, across editor objects
};
extern Config config;

// Rows: 0 "Output Level" (short "Lvl"), the gain; 1 "Tone".
class Effect : public RowTestEffect {
public:
    static const Halyard::ParameterDescriptor kRows[2];
    static constexpr int32_t kLatency = 7708;

    Effect();
    int32_t getLatency() override { return kLatency; }
    int32_t getSubBlockSize() override {
        return config.millisecondSlices ? static_cast<int32_t>(m_sampleRate * 0.001f) : -1;
    }
    void reset() override { ++resets; }

    DelayCompensator delay;
    int resets = 0;
    // Per process call: frames, sample position, musical position, tempo, input sample 0 of both sides.
    struct Slice {
        int32_t frames;
        double samplePosition;
        double musicalPosition;
        float tempo;
        float left0;
        float right0;
        float level;
        float sideLeft0 = 0.0f;
    };
    std::vector<Slice> slices;

protected:
    // Records the slice, with the side-chain's first sample when there is one.
    void observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Delays the output by the latency.
    void finish(StereoBuffers& out, int32_t frames) override;
};

extern Effect* lastEffect;

class Editor : public Velum::CVelumineEditor {
public:
    explicit Editor(Halyard::HalyardOS* plugin);
    ~Editor() override;
    bool open(void* parent) override;
    void close() override;
    void idle() override { ++idles; }
    bool onWheel(float distance) override;
    bool onKeyDown(const Velum::CKeyCode& key) override;

    std::vector<void*> openedOn;
    int closes = 0;
    int idles = 0;
    std::vector<float> wheels;
    std::vector<int32_t> keys;
};

extern Editor* lastEditor;

}  // namespace vst2test
