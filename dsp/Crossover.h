// Multiband crossover. A split divides one channel at one frequency: a
// Butterworth low-pass of order k applied twice, and the all-pass of the same
// poles, the high band being that all-pass minus the doubled low-pass, so the
// two bands add up to the all-passed input. A pair holds the left and right
// split of one frequency; a bank arranges a main pair with a lower and an
// upper pair and two compensation all-passes into up to four aligned bands.
#pragma once

#include "dsp/quill/BiquadArrays.h"
#include "dsp/quill/Complex.h"

class CrossoverSplit {
public:
    // 44100 Hz, 1000 Hz, order min(maxOrder, 2), designed; each cascade holds
    // at most maxOrder / 2 stages.
    explicit CrossoverSplit(int maxOrder);
    ~CrossoverSplit() = default;
    CrossoverSplit(const CrossoverSplit&) = delete;
    CrossoverSplit& operator=(const CrossoverSplit&) = delete;

    // Ignored unless fs > 0 and new; redesigns, keeping the filter state.
    void setSampleRate(double fs);
    // Clears the state of the three cascades.
    void reset();
    // Designs the three cascades from sampleRate, frequency and order; the
    // filter state stays.
    void design();

    // Doubled low-pass magnitude at sampleRate, written (from 0 dB or 1) or accumulated.
    void getLowpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels,
                                     bool accumulate) const;
    void getLowpassComplexResponse(const double* hz, quill::Complex* out, int count, bool accumulate) const;
    // High band: all-pass minus the doubled low-pass.
    void getHighpassComplexResponse(const double* hz, quill::Complex* out, int count, bool accumulate) const;
    void getHighpassMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels,
                                      bool accumulate) const;

    quill::BiquadArrays lowPassA;
    quill::BiquadArrays lowPassB;
    quill::BiquadArrays allPass;
    double sampleRate;
    double frequency;
    int order;
    int maxOrder;
};

class CrossoverPair {
public:
    CrossoverPair() = default;

    CrossoverSplit left{8};
    CrossoverSplit right{8};
    bool active = true;
    bool mono = false;
};

class CrossoverBank {
public:
    CrossoverBank() = default;

    // Every split's rate change, then the compensation refresh.
    void setSampleRate(double fs);
    // State of all six splits and both channels of both compensation cascades.
    void reset();
    // lowBranchCompensation takes the upper pair's left all-pass,
    // highBranchCompensation the lower pair's; states stay.
    void refreshCompensation();
    // With the bank's and all pairs' flags set, only the left input is filtered
    // and every right band is a copy of the left one.
    void setMono(bool on);
    // Band 0 .. 3 (lowest first) of the left channel; -100 where a band is
    // absent or above Nyquist, limited to -150 .. +10.
    void getBandMagnitudeResponse(const double* hz, double* out, int count, int band, bool inDecibels) const;
    // channels: eight buffers. Reads the stereo input from 0 and 1 and writes
    // band b to 2b (left) and 2b + 1 (right); unused bands are zero.
    void process(float* const* channels, int frames);

    CrossoverPair mainPair;
    CrossoverPair subPairs[2];
    quill::BiquadArraysStereo lowBranchCompensation{4};
    quill::BiquadArraysStereo highBranchCompensation{4};
    bool mono = false;
    bool fullPrecision = true;

private:
    template <typename Form>
    void run(float* const* channels, int frames);
};
