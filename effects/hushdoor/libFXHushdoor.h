// The gate: keeps the signal while the detector (the main input or the
// side-chain) lies above the threshold and lowers it to the floor gain
// otherwise, with attack, hold and release ramps bent by two shape controls.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"

namespace libFX {

class libFXHushdoor : public CFXBase {
public:
    libFXHushdoor();

    // Any thread; the rows of the effect's table by index. Values that are
    // not finite are ignored.
    void setParameter(int index, float value) override;
    // Audio thread or between blocks: the smoothed values jump to their
    // targets; the gate's state stays.
    void reset() override;
    // Audio thread. sidechain without channels means none; gainOut (frames
    // values) may be null. out may be in. Allocates nothing.
    void processBlock(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int frames,
                      bool playing, float* gainOut);

    // The GUI thread's De-Click switch: 0.1 ms more attack from the next step
    // recomputation on.
    void setDeClick(bool on) { deClick = on; }
    bool getDeClick() const { return deClick; }
    bool usesSidechain() const { return useSidechain; }

    float getGain() const { return gain; }
    float getThreshold() const { return threshold; }
    float getFloor() const { return floor; }
    float getAttackStep() const { return attackStep; }
    float getReleaseStep() const { return releaseStep; }

private:
    // The per-sample increments from the timing and the floor target.
    void recomputeSteps();

    // Written by the thread that changes a parameter, read per block.
    Relaxed<float> thresholdTarget{0.0f};
    Relaxed<float> floorTarget{0.0f};
    Relaxed<float> attackMs{0.0f};
    Relaxed<float> holdMs{0.0f};
    Relaxed<float> releaseMs{0.0f};
    Relaxed<bool> useSidechain{false};
    Relaxed<float> attackShapeTarget{0.0f};
    Relaxed<float> releaseShapeTarget{0.0f};
    Relaxed<bool> deClick{true};
    Relaxed<float> attackStep{0.0f};
    Relaxed<float> releaseStep{0.0f};

    // Audio thread.
    float threshold = 0.0f;
    float floor = 0.0f;
    float attackShape = 0.0f;
    float releaseShape = 0.0f;
    float gain = 0.0f;
    float holdCounter = 0.0f;
    bool holding = false;
    bool attacking = false;
    bool lastPlaying = false;
};

}  // namespace libFX
