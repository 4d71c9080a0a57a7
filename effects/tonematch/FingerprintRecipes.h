// The generated audio behind each recorded factory fingerprint: a few drum,
// bass, pad and noise voices at a tempo, shaped by up to three EQ bands.
#pragma once
#include <cstdint>
#include <vector>

namespace tonematch_fingerprints {

struct EqBand {
    int type;  // cookbook type: 6 peaking, 7 low shelf, 8 high shelf; 0 none
    float hz, q, gainDb;
};

struct Recipe {
    const char* name;
    float bpm;
    float white, pink;       // steady noise
    float kick, snare, hat;  // per beat, on beats 2 and 4 (3 in half time), per eighth
    bool halfTime;
    float bass, bassHz, wobbleHz;  // saw bass; a low-pass sweeping at wobbleHz, 0 = open
    float pad, padHz;              // major chord of detuned saws on padHz
    int harmonics;                 // harmonic series of padHz with 1/k partials, 0 = none
    EqBand eq[3];
};

constexpr float kRate = 44100.0f;

// Null for a name without a recipe.
const Recipe* findRecipe(const char* name);
// seconds of mono audio, peaks at 0.5.
std::vector<float> render(const Recipe& recipe, float seconds);

}  // namespace tonematch_fingerprints
