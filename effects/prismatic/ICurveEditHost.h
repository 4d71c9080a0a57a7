// What the curve editors need of the effect whose curves they edit: its curve
// store, applied curves, edit-state words, node lists and curve operations.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "halyard/ParameterProperty.h"

namespace Prismatic {

class CNodeEQCurve;

constexpr int kCurveCount = 4;
constexpr int kCurvePairs = 4098;  // pairs of every array of the curve store

// The effect's curve store: gain g of bin b stands as the pair (g, g) at floats 2b, 2b + 1.
struct CurveStore {
    int32_t binCount;  // FFT size / 2
    float first;
    float second;
    float freeCurves[kCurveCount][2 * kCurvePairs];
    float nodeCurves[kCurveCount][2 * kCurvePairs];
    float mixed[2 * kCurvePairs];
};

enum CurveEditMode : int32_t { kEditFree = 0, kEditNodes = 1 };

// The effect's curve-edit state words.
struct CurveEditState {
    int32_t morphMix;
    int32_t activeCurve;  // 0..3
    int32_t editMode[kCurveCount];
    float randomAmount;  // 0..1
    float secondAmount;  // 0..1
    int32_t combine;
};
static_assert(sizeof(CurveEditState) == 9 * 4, "nine 32-bit words");

// The editors, the audio thread and chunk loads on host threads share the words
// without a lock: relaxed atomics.
inline int32_t loadStateWord(const int32_t& word) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(word)).load(std::memory_order_relaxed);
}
inline void storeStateWord(int32_t& word, int32_t value) {
    std::atomic_ref<int32_t>(word).store(value, std::memory_order_relaxed);
}

// Rows of one curve's parameters: curve k's are 4k + offset.
enum CurveParameterOffset : int32_t {
    kCurveLPFrequency = 0,
    kCurveHPFrequency = 1,
    kCurveSlope = 2,
    kCurveSweep = 3,
    kCurveParameterRows = 4
};

class ICurveEditHost {
public:
    virtual ~ICurveEditHost() = default;

    // Null while the effect has no store.
    virtual const CurveStore* getCurveStore() = 0;
    // kCurvePairs floats: curve k's gains as the last frame applied them.
    virtual const float* getAppliedCurve(int curve) = 0;
    // The same kCurvePairs floats copied out while the audio thread cannot write them; false without a curve.
    virtual bool copyAppliedCurve(int curve, float* destination) {
        const float* applied = getAppliedCurve(curve);
        if (!applied || !destination) return false;
        std::copy(applied, applied + kCurvePairs, destination);
        return true;
    }
    // Gain b of curve k's free-hand or node array into destination[b], for b below
    // the store's bin count and capacity, copied while no other thread writes the
    // store; returns how many, 0 without a store.
    virtual int copyStoredGains(int curve, bool nodes, float* destination, int capacity) {
        const CurveStore* store = getCurveStore();
        if (!store || !destination || curve < 0 || curve >= kCurveCount) return 0;
        const int bins = std::clamp(store->binCount, 0, std::clamp(capacity, 0, kCurvePairs));
        const float* gains = nodes ? store->nodeCurves[curve] : store->freeCurves[curve];
        for (int b = 0; b < bins; ++b) destination[b] = gains[2 * b];
        return bins;
    }
    virtual CurveEditState* getCurveEditState() = 0;
    virtual CNodeEQCurve* getNodeCurve(int curve) = 0;

    virtual int getFFTSize() = 0;
    virtual float getBinWidth() = 0;
    virtual int frequencyToBin(float hz) = 0;
    virtual float getSweepFactor(int curve) = 0;
    virtual float getSampleRate() = 0;
    virtual Halyard::ParameterProperty* getParameter(int32_t index) = 0;

    // Both channels' processed spectra, 2 x fftSize floats each; nothing while the
    // engine's lock is busy or the engine's size is not fftSize.
    virtual void getOutputSpectrum(float* left, float* right, int fftSize) = 0;
    // Stores values 0..count as curve k's free-hand gains when count is the store's bin count.
    virtual void setFreeCurve(int curve, const float* values, int count) = 0;
    virtual void renderNodeCurve(int curve) = 0;
    virtual void resetCurve(int curve) = 0;
    virtual void randomizeCurve(int curve) = 0;
    virtual void resetCurveArrays(int curve) = 0;
    virtual void markCurvesDirty() = 0;
};

}  // namespace Prismatic
