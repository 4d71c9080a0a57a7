// An effect that keeps the curve editors' contract the way the Prismatic effect
// does: a curve store of nine arrays of (g, g) pairs, applied curves, the
// edit-state words, four node lists, the curve operations and each curve's four
// parameters; it logs the calls the editors make.
#pragma once
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects/prismatic/CNodeEQCurve.h"
#include "effects/prismatic/ICurveEditHost.h"
#include "effects/shared/ClibFXLFO.h"
#include "halyard/ParameterProperty.h"

namespace prismatic_test {

using Prismatic::CurveEditState;
using Prismatic::CurveStore;
using Prismatic::kCurveCount;
using Prismatic::kCurvePairs;

class FakeCurveHost : public Prismatic::ICurveEditHost {
public:
    // Tests set and read the fields directly. A logging call adds its entry before it checks
    // anything, so a refused call still shows in log, and a nested call adds its own entry after
    // the outer one.
    explicit FakeCurveHost(int fft = 1024) : store(new CurveStore()) {
        static const char* kNames[] = {"LP Frequency %d", "HP Frequency %d", "Slope %d", "Sweep %d"};
        for (int c = 0; c < kCurveCount; ++c) {
            for (int r = 0; r < 4; ++r) {
                char id[32];
                std::snprintf(id, sizeof id, kNames[r], c + 1);
                // Four parameters a curve, in the order of kNames: the slope of curve 2 is at 4 *
                // 2 + 2 = 10 and carries the id Slope 3, since ids count from 1.
                Halyard::ParameterProperty& p = parameters[4 * c + r];
                p.setId(id);
                p.setName(id);
                p.setMin(r < 2 ? 0.0f : (r == 3 ? -1.0f : 0.0f));
                p.setMax(r < 2 ? 22050.0f : 1.0f);
                // The low-pass starts at the top and the high-pass at 0, so the cut-offs leave the
                // whole range open; slope and sweep start at 0.
                p.setDefault(r == 0 ? 22050.0f : 0.0f);
                p.setValue(r == 0 ? 22050.0f : 0.0f);
            }
            nodes[c].setDefaultNodes();
            std::fill(applied[c], applied[c] + kCurvePairs, 1.0f);
        }
        setStoreSize(fft);
    }

    // Allocates the store's arrays for an FFT size, all gains 1.
    void setStoreSize(int fft) {
        fftSize = fft;
        // 512 for an FFT size of 1024. The fills below cover the full array length, not just this
        // count, so no gain of an earlier size is left behind.
        store->binCount = fft / 2;
        for (int c = 0; c < kCurveCount; ++c) {
            std::fill(store->freeCurves[c], store->freeCurves[c] + 2 * kCurvePairs, 1.0f);
            std::fill(store->nodeCurves[c], store->nodeCurves[c] + 2 * kCurvePairs, 1.0f);
        }
        std::fill(store->mixed, store->mixed + 2 * kCurvePairs, 1.0f);
    }
    float freeGain(int curve, int bin) const { return store->freeCurves[curve][2 * bin]; }
    float nodeGain(int curve, int bin) const { return store->nodeCurves[curve][2 * bin]; }

    const CurveStore* getCurveStore() override { return hasStore ? store.get() : nullptr; }
    const float* getAppliedCurve(int curve) override { return applied[curve]; }
    CurveEditState* getCurveEditState() override { return &state; }
    Prismatic::CNodeEQCurve* getNodeCurve(int curve) override { return &nodes[curve]; }
    int getFFTSize() override { return fftSize; }
    // 44100 Hz and size 1024 give 22050 / 512, about 43.07 Hz.
    float getBinWidth() override { return sampleRate * 0.5f / (float(fftSize) * 0.5f); }
    int frequencyToBin(float hz) override {
        // Truncates: 1000 Hz lands at 23.2 and gives bin 23. The clamp allows fftSize / 2 itself,
        // the last bin.
        const int bin = int(hz / getBinWidth());
        return std::clamp(bin, 0, fftSize / 2);
    }
    float getSweepFactor(int curve) override { return sweep[curve]; }
    float getSampleRate() override { return sampleRate; }
    Halyard::ParameterProperty* getParameter(int32_t index) override {
        return index >= 0 && index < 16 ? &parameters[index] : nullptr;
    }
    void getOutputSpectrum(float* left, float* right, int size) override {
        ++spectrumCalls;
        // Both buffers stay as they were when busy or at another size, though the call is counted.
        // Otherwise the whole of spectrum is copied, so each buffer must hold spectrum.size()
        // floats.
        if (spectrumBusy || size != fftSize) return;
        std::copy(spectrum.begin(), spectrum.end(), left);
        std::copy(spectrum.begin(), spectrum.end(), right);
    }
    void setFreeCurve(int curve, const float* values, int count) override {
        log.push_back("setFreeCurve " + std::to_string(curve) + " " + std::to_string(count));
        if (count != store->binCount) return;
        // Reads count + 1 values, bin count included, so the caller must pass 513 values for a
        // count of 512.
        for (int b = 0; b <= count; ++b)
            store->freeCurves[curve][2 * b] = store->freeCurves[curve][2 * b + 1] = values[b];
        written = count + 1;
    }
    void renderNodeCurve(int curve) override {
        log.push_back("renderNodeCurve " + std::to_string(curve));
        // The copy takes what the render has just made, so the order matters.
        nodes[curve].renderCurve(getBinWidth(), fftSize);
        nodes[curve].copyCurveAsComplexGains(store->nodeCurves[curve], fftSize);
    }
    void resetCurve(int curve) override {
        log.push_back("resetCurve " + std::to_string(curve));
        // Node mode puts the default nodes back and renders them, leaving the free curve alone;
        // free mode sets this curve's arrays and the shared mix to 1.
        if (state.editMode[curve] != 0) {
            nodes[curve].setDefaultNodes();
            renderNodeCurve(curve);
            return;
        }
        resetCurveArrays(curve);
    }
    void randomizeCurve(int curve) override {
        log.push_back("randomizeCurve " + std::to_string(curve));
        // The chained assignment draws once a bin, so both values of a pair get the same number.
        for (int b = 0; b < fftSize / 2; ++b)
            store->freeCurves[curve][2 * b] = store->freeCurves[curve][2 * b + 1] =
                float(libFX::lfoRandom()) / 32767.0f;
    }
    void resetCurveArrays(int curve) override {
        log.push_back("resetCurveArrays " + std::to_string(curve));
        for (int b = 0; b < store->binCount; ++b) {
            store->mixed[2 * b] = store->mixed[2 * b + 1] = 1.0f;
            store->freeCurves[curve][2 * b] = store->freeCurves[curve][2 * b + 1] = 1.0f;
            store->nodeCurves[curve][2 * b] = store->nodeCurves[curve][2 * b + 1] = 1.0f;
        }
    }
    void markCurvesDirty() override { log.push_back("markCurvesDirty"); }

    // setStoreSize refills this object in place, so a pointer from getCurveStore stays valid
    // across size changes.
    std::unique_ptr<CurveStore> store;
    bool hasStore = true;
    float applied[kCurveCount][kCurvePairs];
    CurveEditState state{};
    Prismatic::CNodeEQCurve nodes[kCurveCount];
    Halyard::ParameterProperty parameters[16];
    float sweep[kCurveCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int fftSize = 1024;
    float sampleRate = 44100.0f;
    std::vector<float> spectrum;
    bool spectrumBusy = false;
    int spectrumCalls = 0;
    // Values taken by the last accepted setFreeCurve, 513 for a count of 512; a refused one leaves
    // it unchanged.
    int written = 0;
    std::vector<std::string> log;
};

}  // namespace prismatic_test
