// The large spectrum display of the Tonematch editor: input and output spectra
// with a fast-rise, slow-fall hold, the area between them, the delta scaled by
// the fingerprint mix and the curve held within the boost range, over a dB grid
// and a logarithmic axis from 25 Hz to 22050 Hz.
//
// Threads: curves and parameter changes may come on any thread; each curve
// crosses through a triple buffer and the GUI thread derives, holds and draws.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "CORE/CoreHandOver.h"
#include "halyard/ParameterProperty.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Tonematch {

class CFXTonematch;

class CMagnitudeView : public Velum::CView, public Velum::CTimerObject, public Halyard::ParameterChangeListener {
public:
    enum Trace : int32_t { kInput = 0, kOutput = 1, kDelta = 2, kTraceCount = 3 };
    static constexpr int32_t kCurveLength = 16384;
    static constexpr int32_t kDrawnBins = 8192;
    static constexpr int32_t kHoldIntervalMs = 25;
    static constexpr float kHoldFall = 0.06f;

    CMagnitudeView(const Velum::CRect& rect, CFXTonematch* effect);
    ~CMagnitudeView() override;
    CMagnitudeView(const CMagnitudeView&) = delete;
    CMagnitudeView& operator=(const CMagnitudeView&) = delete;

    void draw(Velum::CDrawContext* context) override;
    void timerFired(int32_t elapsedMs) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Any thread, never waiting; each given curve holds 16384 values. Writers of
    // one curve take turns.
    void setMagnitudes(const float* input, const float* output, const float* delta);
    // GUI thread: takes up the curves and values that arrived and derives the
    // shown delta and the applied curve; true when anything changed.
    bool takeHandOver();

    void setShowInput(bool on) { show_[kInput].store(on, std::memory_order_relaxed); }
    void setShowOutput(bool on) { show_[kOutput].store(on, std::memory_order_relaxed); }
    void setShowDifference(bool on) { show_[kDelta].store(on, std::memory_order_relaxed); }
    bool showsInput() const { return show_[kInput].load(std::memory_order_relaxed); }
    bool showsOutput() const { return show_[kOutput].load(std::memory_order_relaxed); }
    bool showsDifference() const { return show_[kDelta].load(std::memory_order_relaxed); }

    // GUI thread.
    const Velum::CRect& getPlotRect() const { return plot_; }
    const float* shownCurve(int32_t trace) const { return shown_[trace]; }
    const float* incomingCurve(int32_t trace) const { return handOver_[trace].front().values; }
    const float* appliedCurve() const { return applied_; }
    float getMix() const { return mix_; }
    float getRange() const { return range_; }

    // The scales, in view coordinates.
    double levelY(float db) const;
    double bipolarY(float db) const;
    double frequencyX(double hz) const;
    // The value a pixel column of the plot shows of a curve (null: 0 dB).
    float columnValue(const float* curve, int32_t column) const;

private:
    struct Curve {
        float values[kCurveLength];
    };
    void derive();
    void makeColumns();
    // The points of one trace, left to right, into points_.
    void tracePoints(const float* curve, bool bipolar);

    CFXTonematch* effect_;
    Halyard::ParameterProperty* mixParameter_ = nullptr;
    Halyard::ParameterProperty* rangeParameter_ = nullptr;
    std::atomic<float> pendingMix_{0.0f};
    std::atomic<float> pendingRange_{0.0f};
    std::atomic<bool> valuesChanged_{false};
    float mix_ = 0.0f;
    float range_ = 0.0f;
    Velum::CRect plot_;
    Core::TripleBuffer<Curve> handOver_[kTraceCount];
    float shown_[kTraceCount][kCurveLength] = {};
    float applied_[kCurveLength] = {};
    std::atomic<bool> show_[kTraceCount] = {false, false, false};
    // What the last drawing showed of the traces; the timer redraws only for a change.
    bool drawnShow_[kTraceCount] = {false, false, false};
    bool drawn_ = false;
    // Bin range of each plot column at the rate they were made for, and the
    // points of one trace; made at the first draw.
    std::vector<int32_t> columnLo_;
    std::vector<int32_t> columnHi_;
    std::vector<Velum::CPoint> points_;
    float columnRate_ = 0.0f;
};

}  // namespace Tonematch
