// The Tonelift transposer: the delay-line transposer with three sources of its
// window length (fixed, tracked pitch periods, tempo), a smoother for window
// changes that arrive without a request, and a formant stage.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "dsp/CTransposeDelay.h"
#include "effects/tonelift/DualBiquad.h"
#include "effects/tonelift/PitchTracker.h"

namespace Tonelift {

struct StereoSample {
    double left;
    double right;
};

// Pre-emphasis and prediction before the lines, all-pole colouring and
// de-emphasis after the mix, from the predictor's weights and coefficient.
class FormantStage {
public:
    explicit FormantStage(int32_t order);
    // Histories and states to 0, the predictor reset.
    void clear();
    // The channel's input with its prediction taken away.
    double whiten(int channel, double x);
    // The channel's output coloured by the weights again.
    double recolour(int channel, double y);

    AdaptivePredictor predictor;
    double previousInput[2] = {};
    double deEmphasis[2] = {};
    std::unique_ptr<double[]> inputHistory[2];
    std::unique_ptr<double[]> outputHistory[2];
};

class CToneliftTransposer : public CTransposeDelay {
public:
    enum WindowMode : int32_t { kFixedWindow = 0, kTrackedWindow = 1, kTempoWindow = 2 };

    // On clear lines given (see CTransposeDelay), or fresh ones.
    explicit CToneliftTransposer(ZeroPages* clearLines = nullptr);

    // Answers 1 - ratio.
    double setCents(double cents);
    // Wet share in percent; answers the dry gain.
    double setMix(double percent);
    void setFeedback(double percent);
    void setPolarity(bool inverted);
    // Also resets both filters: their subdivision jumps to its target.
    void setAntiAlias(bool on);
    // Taken from 1 ms while the window fits the lines; at once in mode Fixed.
    void setGrainSize(double ms);
    void setWindowMode(int32_t mode);
    void setFormantStage(bool on);
    // The window stays counted at the transposer's own 44.1 kHz; the smoother
    // and the tracker run at the host rate.
    void setSampleRate(double hz);
    StereoSample processSample(double xL, double xR);
    // reset(), clearing only the slots written since the lines were last clear.
    void resetClearingWritten();
    // Where at most kHandOverSlots slots were written since the lines were
    // last clear, those are cleared and the lines handed to `to`; only
    // destruction may follow a true answer.
    bool handOverClearLines(ZeroPages& to);
    static constexpr int32_t kHandOverSlots = 16384;

    double fixedWindowMs = 20.0;
    double periodsPerWindow = 8.0;
    double beatsPerWindow = 0.5;
    double tempo = 120.0;
    int32_t windowMode = kFixedWindow;
    bool formantOn = false;
    PitchTracker tracker;
    DualBiquad windowSmoother;
    FormantStage formant;
    // Writes since the lines were last all zero, up to the ring's length.
    int32_t writtenSlots = 0;

private:
    // tapValue, but slots no write has reached since the lines were clear give
    // the zeros they hold without their pages being touched.
    double writtenTap(const double* line, double delay) const {
        return static_cast<int>(delay) > writtenSlots ? 0.0 : tapValue(line, delay);
    }
    double windowTarget(double xL, double xR);
    void advanceTap();

    // The taps' last crossfade phases and their squared cosines.
    double m_phase[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    double m_weight[2] = {};
};

}  // namespace Tonelift
