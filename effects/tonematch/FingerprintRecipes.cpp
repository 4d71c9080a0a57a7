/*
 * Synthesises short mono test signals from a table of named recipes. A caller looks a recipe up
 * with findRecipe and passes it to render, which adds the voices sample by sample, runs the
 * finished buffer through the recipe's EQ bands and scales the peak to 0.5. Noise, oscillator and
 * filter states are local to one render call, so calls share nothing but the constant table.
 */
#include "effects/tonematch/FingerprintRecipes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/shared/CCookbookBiquad.h"

namespace tonematch_fingerprints {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// name, bpm, white, pink, kick, snare, hat, half time, bass, Hz, wobble, pad, Hz, harmonics, EQ
const Recipe kRecipes[] = {
    {"Dubstep 1", 140, 0, 0, 0.9f, 0.6f, 0.2f, true, 0.8f, 55, 2.33f, 0.1f, 220, 0, {{7, 100, 0.7f, 3}}},
    {"Dubstep 2", 140, 0, 0, 0.9f, 0.6f, 0.1f, true, 0.8f, 46, 4.67f, 0.0f, 0, 0, {{8, 6000, 0.7f, -4}}},
    {"Dubstep 3", 140, 0, 0.02f, 0.8f, 0.5f, 0.3f, true, 0.7f, 41, 1.17f, 0.2f, 220, 0, {{6, 900, 1, 3}}},
    {"Dubstep Snare", 70, 0, 0.01f, 0, 1.0f, 0, false, 0, 0, 0, 0, 0, 0, {{6, 200, 1.5f, 4}}},
    {"Electro House 1", 128, 0, 0, 1.0f, 0.4f, 0.4f, false, 0.6f, 82, 0, 0.3f, 440, 0, {{8, 8000, 0.7f, 2}}},
    {"Electro House 2", 128, 0, 0, 1.0f, 0.5f, 0.3f, false, 0.7f, 73, 0.5f, 0.2f, 370, 0, {{6, 1200, 1, 4}}},
    {"Hands Up 1", 140, 0, 0, 1.0f, 0.3f, 0.3f, false, 0.4f, 110, 0, 0.6f, 330, 0, {}},
    {"Hands Up 2", 140, 0, 0, 0.9f, 0.3f, 0.4f, false, 0.4f, 98, 0, 0.7f, 392, 0, {{6, 3000, 1, 3}}},
    {"Harmonics in A", 120, 0, 0, 0, 0, 0, false, 0, 0, 0, 0.8f, 110, 40, {}},
    {"Loud Mids", 120, 0.3f, 0.2f, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, {{6, 1000, 0.8f, 12}}},
    {"Minimal 1", 124, 0.01f, 0, 0.8f, 0, 0.2f, false, 0.3f, 55, 0, 0, 0, 0, {}},
    {"Minimal 2", 124, 0, 0, 0.8f, 0.2f, 0.1f, false, 0, 0, 0, 0.1f, 262, 0, {{8, 5000, 0.7f, -3}}},
    {"More Room 4 Vocs", 120, 0, 0.5f, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, {{6, 1500, 0.5f, -8}}},
    {"Noise Perfect Mst", 120, 0, 0.5f, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, {{7, 120, 0.7f, 2}, {8, 10000, 0.7f, -2}}},
    {"Noise Pink", 120, 0, 0.5f, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, {}},
    {"Noise White", 120, 0.5f, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, {}},
    {"Swede Hihat Brill", 128, 0, 0, 0.5f, 0, 0.8f, false, 0, 0, 0, 0, 0, 0, {{8, 8000, 0.7f, 6}}},
    {"Trance", 138, 0, 0, 0.9f, 0.3f, 0.3f, false, 0.5f, 110, 0, 0.5f, 440, 0, {{8, 9000, 0.7f, 2}}},
};

// White and pink draw from one seed, and the fixed start value gives each new Noise the same
// sequence. The multiplication wraps modulo 2^32, which is well defined for unsigned integers.
struct Noise {
    uint32_t seed = 12345u;
    float white() {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly: 0 maps to -1 and 16777215 to just under 1.
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
    // Three one-pole stages spread over the octaves: about -3 dB per octave.
    float p0 = 0, p1 = 0, p2 = 0;
    float pink() {
        const float w = white();
        p0 = 0.99765f * p0 + w * 0.0990460f;
        p1 = 0.96300f * p1 + w * 0.2965164f;
        p2 = 0.57000f * p2 + w * 1.0526913f;
        return 0.25f * (p0 + p1 + p2 + w * 0.1848f);
    }
};

// The phase stays in [0, 1), so the output stays in [-1, 1). At 441 Hz it advances 0.01 per sample
// and wraps after 100 samples.
struct Saw {
    double phase = 0.0;
    float next(double hz) {
        phase += hz / kRate;
        phase -= std::floor(phase);
        return float(2.0 * phase - 1.0);
    }
};

CCookbookBiquad design(int type, float hz, float q, float gainDb) {
    CCookbookBiquad f;
    f.setSampleRate(int(kRate));
    f.setType(type);
    f.setQ(q);
    f.setGain(gainDb);
    f.setFrequency(hz);
    return f;
}

}  // namespace

// Compares the exact name, case included. The result points into the constant table, so it stays
// valid and must not be freed.
const Recipe* findRecipe(const char* name) {
    for (const Recipe& r : kRecipes)
        if (name && std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// The length is truncated to whole samples, and 0 seconds gives an empty vector. The recipe's bpm
// must be above 0 because the beat length divides by it: 140 bpm gives about 0.429 s.
std::vector<float> render(const Recipe& r, float seconds) {
    const size_t n = size_t(seconds * kRate);
    std::vector<float> out(n, 0.0f);
    Noise noise;
    const double beat = 60.0 / double(r.bpm);
    CCookbookBiquad snareTone = design(1, 1000, 0.7f, 0), hatTone = design(1, 7000, 0.7f, 0);
    CCookbookBiquad bassFilter = design(0, 2000, 2.0f, 0);
    Saw bass, pad[9];
    double kickPhase = 0.0;
    std::vector<double> partials(size_t(std::max(r.harmonics, 0)), 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double inBeat = std::fmod(t, beat);
        // Position in a bar of four beats, 0 to 3, so half time puts the snare on index 2, the
        // third beat.
        const int beatIndex = int(t / beat) % 4;
        float x = r.white * noise.white() + r.pink * noise.pink();
        if (r.kick > 0) {
            // The pitch falls from 150 Hz at the beat towards 45 Hz, about 50 Hz after 0.1 s.
            // Summing phase steps keeps the sine continuous while its frequency moves.
            kickPhase += kTwoPi * (45.0 + 105.0 * std::exp(-inBeat * 30.0)) / kRate;
            x += r.kick * float(std::sin(kickPhase) * std::exp(-inBeat * 8.0));
        }
        const bool snareBeat = r.halfTime ? beatIndex == 2 : (beatIndex == 1 || beatIndex == 3);
        if (r.snare > 0 && snareBeat) {
            const float body = snareTone.tick(snareTone.left, noise.white());
            x += r.snare * float(std::exp(-inBeat * 18.0)) * (body + 0.5f * float(std::sin(kTwoPi * 185.0 * inBeat)));
        }
        if (r.hat > 0) {
            const double inEighth = std::fmod(t, beat / 2.0);
            x += r.hat * float(std::exp(-inEighth * 40.0)) * hatTone.tick(hatTone.left, noise.white());
        }
        if (r.bass > 0) {
            // The cutoff is set anew every 32 samples, not each sample, and swings between 250 and
            // 2000 Hz. With wobbleHz 0 it keeps the 2000 Hz set above.
            if (i % 32 == 0 && r.wobbleHz > 0)
                bassFilter.setFrequency(float(250.0 + 1750.0 * (0.5 + 0.5 * std::sin(kTwoPi * r.wobbleHz * t))));
            x += r.bass * bassFilter.tick(bassFilter.left, bass.next(r.bassHz));
        }
        if (r.pad > 0 && r.harmonics == 0) {
            static const double kChord[3] = {1.0, 1.25, 1.5}, kDetune[3] = {0.994, 1.0, 1.006};
            float sum = 0.0f;
            // Three detuned saws for each of three chord notes: v = 5 is the second note with the
            // third detune, so 220 Hz becomes 220 * 1.25 * 1.006 = 276.65 Hz.
            for (int v = 0; v < 9; ++v) sum += pad[v].next(r.padHz * kChord[v / 3] * kDetune[v % 3]);
            x += r.pad * sum / 9.0f;
        }
        // Empty unless the recipe asks for harmonics, which then replace the chord. Forty partials
        // on 110 Hz reach 4400 Hz.
        for (size_t k = 0; k < partials.size(); ++k) {
            partials[k] += kTwoPi * r.padHz * double(k + 1) / kRate;
            x += r.pad * float(std::sin(partials[k]) / double(k + 1));
        }
        out[i] = x;
    }
    for (const EqBand& band : r.eq) {
        // Bands a recipe leaves out are zero-initialised, so their type is 0.
        if (band.type == 0) continue;
        CCookbookBiquad eq = design(band.type, band.hz, band.q, band.gainDb);
        for (float& v : out) v = eq.tick(eq.left, v);
    }
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // A silent buffer is left alone, which avoids dividing by zero.
    if (peak > 0.0f)
        for (float& v : out) v *= 0.5f / peak;
    return out;
}

}  // namespace tonematch_fingerprints
