// The test module's effect: a gain ("Level", 0..2) and a plain range parameter
// ("Range", 0..10) over a pass-through, with a record of the sub-blocks it ran,
// module hooks, and an editor whose frame records the keys it gets.
#pragma once
#include <cstdint>

#include "halyard/CInsertFX.h"
#include "tests/support/row_test_effect.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"

namespace testfx {

struct Config {
    int32_t subBlock = -1;
    bool sidechain = false;
};
extern Config config;

constexpr int kMaxRuns = 64;
// One sub-block as the effect saw it.
struct Run {
    int32_t frames;
    float level;
    float firstIn[2];
    float firstSide[2];
    float tempo;
};

class Effect : public RowTestEffect {
public:
    static const Halyard::ParameterDescriptor kRows[2];
    Effect();
    ~Effect() override;
    int32_t getSubBlockSize() override { return m_subBlock; }

    Run runs[kMaxRuns] = {};
    int runCount = 0;

protected:
    // Records the sub-block.
    void observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* transport,
                 int32_t frames) override;

private:
    int32_t m_subBlock;
};

// The newest effect made by the hook.
extern Effect* lastEffect;

// A frame that records the last key and takes every key.
class KeyFrame : public Velum::CFrame {
public:
    using CFrame::CFrame;
    int32_t onKeyDown(Velum::CKeyCode& key) override {
        lastDown = key;
        ++downs;
        return 1;
    }
    int32_t onKeyUp(Velum::CKeyCode& key) override {
        lastUp = key;
        return -1;
    }
    Velum::CKeyCode lastDown{};
    Velum::CKeyCode lastUp{};
    int downs = 0;
};

class Editor : public Velum::CVelumineEditor {
public:
    explicit Editor(Halyard::HalyardOS* plugin);
    Velum::CFrame* createFrame(const Velum::CRect& rect, void* parentWindow, Velum::CVelumineEditor* e) override;
    bool onWheel(float distance) override {
        lastWheel = distance;
        return getFrame() != nullptr;
    }
    float lastWheel = 0.0f;
};

}  // namespace testfx
