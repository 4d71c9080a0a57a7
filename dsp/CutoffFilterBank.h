// A stereo low-pass followed by a high-pass, 12, 24, 48 or 96 dB/oct each,
// whose cutoffs glide toward their targets in one-millisecond steps while
// audio is processed. Peaking filters ride on both cutoffs as resonances, and
// an optional second stereo signal can be given the filtered path's phase.
// Four cutoff-table lanes make the bank several megabytes: keep it inside its
// owner, never on the stack.
#pragma once

#include "dsp/CutoffTableFilter.h"
#include "dsp/FXBase.h"
#include "dsp/RbjBiquad.h"
#include "dsp/quill/BiquadArrays.h"

class CutoffFilterBank {
public:
    CutoffFilterBank();
    ~CutoffFilterBank() = default;
    CutoffFilterBank(const CutoffFilterBank&) = delete;
    CutoffFilterBank& operator=(const CutoffFilterBank&) = delete;

    // Glide step of fs / 1000 samples, held at 1 or more.
    void setSampleRate(float fs);
    // Targets only; the glide moves the cutoffs during processing.
    void setLowpassCutoff(float hz);
    void setHighpassCutoff(float hz);
    // Choice 1 .. 4 (clamped) selects 12, 24, 48 or 96 dB/oct and clears that
    // side's filter state.
    void setLowpassSlope(int choice);
    void setHighpassSlope(int choice);
    // Resonance targets 0..1, reached by the glide.
    void setLowpassResonance(float v) { lowpassResonanceTarget = v; }
    void setHighpassResonance(float v) { highpassResonanceTarget = v; }
    // Width of the resonance peak: 0.96 v + 0.54 octaves.
    void setLowpassResonanceWidth(float v) { lowpassResonanceWidth = 0.96f * v + 0.54f; }
    void setHighpassResonanceWidth(float v) { highpassResonanceWidth = 0.96f * v + 0.54f; }
    // Jumps every glide to its target and clears all filter state (the side
    // signal's all-passes keep theirs); the next block starts with a glide step.
    void reset();
    // Clears the state of the side signal's all-passes.
    void clearSideSignal();
    // out may be in; sideSignal, when given, is phase-aligned in place (and may
    // be in). Runs in sub-blocks of glideStep samples, one glide step before
    // each, and the rest of the block as one once the glide is steady; a
    // sub-block a block ends inside goes on at the start of the next, so the
    // glide moves the same for every division of the audio into blocks.
    void process(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal, int frames);
    // One glide step of both sides and the resonance update.
    void updateGlide();
    // Whether the next glide step would change nothing: cutoffs within 1 Hz of
    // their targets and resonance amounts that no longer move.
    bool glideSteady() const;
    // The whole block as one sub-block after a single glide step.
    void processSingleStep(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal, int frames);

    // The slopes a new bank has.
    static constexpr int kInitialSlope = 12;
    // Made at the initial slopes, the high-pass lanes as high-passes.
    CutoffTableFilter lowpassLeft{8, kInitialSlope / 12};
    CutoffTableFilter lowpassRight{8, kInitialSlope / 12};
    CutoffTableFilter highpassLeft{8, kInitialSlope / 12, 1};
    CutoffTableFilter highpassRight{8, kInitialSlope / 12, 1};
    RbjBiquad lowpassResonance;
    RbjBiquad highpassResonance;
    float lowpassTarget = 22050.0f;
    float lowpassCutoff = 22050.0f;
    float lowpassResonanceAmount = 0.0f;
    float lowpassResonanceWidth = 1.02f;
    float lowpassResonanceTarget = 0.0f;
    float highpassTarget = 20.0f;
    float highpassCutoff = 20.0f;
    float highpassResonanceAmount = 0.0f;
    float highpassResonanceWidth = 1.02f;
    float highpassResonanceTarget = 0.0f;
    float steepGlideFactor = 1.0f;
    int bypass = 0;
    int glideStep = 44;
    // Samples left of the glide step under way.
    int glideLeft = 0;
    int lowpassSlope = kInitialSlope;
    int highpassSlope = kInitialSlope;
    quill::BiquadArraysStereo sideHighpassAllpassLeft{12};
    quill::BiquadArraysStereo sideHighpassAllpassRight{12};
    quill::BiquadArraysStereo sideLowpassAllpassLeft{12};
    quill::BiquadArraysStereo sideLowpassAllpassRight{12};

private:
    void processBlock(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal, int offset, int n);
};

// left.process on the left channel and right.process on the right, to the bit,
// both lanes at once where they run the same form with one to four stages a
// cascade; out may be in.
void processLanePair(CutoffTableFilter& left, CutoffTableFilter& right, const StereoBuffers& in,
                     const StereoBuffers& out, int frames);
