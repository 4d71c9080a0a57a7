// The per-sample recurrences that the filters run over the public arrays of a
// quill::BiquadArrays, one state set at a time (left or right channel).
#pragma once

#include "dsp/quill/BiquadArrays.h"

namespace biquad_run {

struct StateSet {
    double* x1;
    double* x2;
    double* y1;
    double* y2;
};

inline StateSet leftState(quill::BiquadArrays& c) { return {c.x1, c.x2, c.y1, c.y2}; }
inline StateSet rightState(quill::BiquadArraysStereo& c) { return {c.x1R, c.x2R, c.y1R, c.y2R}; }

// Two channels side by side, lane 0 the left, and the roundings between
// single and double precision for a value or a pair.
using DoublePair = double __attribute__((vector_size(16)));
using FloatPair = float __attribute__((vector_size(8)));
inline float single(double v) { return static_cast<float>(v); }
inline FloatPair single(DoublePair v) { return __builtin_convertvector(v, FloatPair); }
inline FloatPair single(FloatPair v) { return v; }
inline double widened(float v) { return v; }
inline DoublePair widened(FloatPair v) { return __builtin_convertvector(v, DoublePair); }

// Direct form I through the stages in use. With roundStages every stage output
// is rounded to single precision before it is stored and passed on.
// Coefficients and state from anything holding their arrays, of doubles or
// of pairs of doubles (then a value is a pair too).
template <bool roundStages, class Coefficients, class State, class Value>
inline Value directFormIOver(const Coefficients& c, State& s, int stages, Value x) {
    for (int i = 0; i < stages; ++i) {
        Value y = c.b0[i] * x + c.b1[i] * s.x1[i] + c.b2[i] * s.x2[i] - c.a1[i] * s.y1[i] - c.a2[i] * s.y2[i];
        if (roundStages) y = widened(single(y));
        s.x2[i] = s.x1[i];
        s.x1[i] = x;
        s.y2[i] = s.y1[i];
        s.y1[i] = y;
        x = y;
    }
    return x;
}

template <bool roundStages = false>
inline double directFormI(const quill::BiquadArrays& c, const StateSet& s, double x) {
    StateSet state = s;
    return directFormIOver<roundStages>(c, state, c.numStages, x);
}

inline double directFormI(quill::BiquadArrays& c, double x) { return directFormI<false>(c, leftState(c), x); }

// Direct form II, w1 and w2 kept in the y1 and y2 arrays of the state set:
// w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2.
// Coefficients and state from anything holding their arrays, of doubles or
// of pairs of doubles (then a value is a pair too).
template <class Coefficients, class State, class Value>
inline Value directFormIIOver(const Coefficients& c, State& s, int stages, Value x) {
    for (int i = 0; i < stages; ++i) {
        const Value w = x - c.a1[i] * s.y1[i] - c.a2[i] * s.y2[i];
        const Value y = c.b0[i] * w + c.b1[i] * s.y1[i] + c.b2[i] * s.y2[i];
        s.y2[i] = s.y1[i];
        s.y1[i] = w;
        x = y;
    }
    return x;
}

inline double directFormII(const quill::BiquadArrays& c, const StateSet& s, double x) {
    StateSet state = s;
    return directFormIIOver(c, state, c.numStages, x);
}

// Direct form I in single-precision arithmetic on coefficients and states read
// from, and stored back into, the double arrays.
template <class Coefficients, class State, class Value>
inline Value directFormISingleOver(const Coefficients& c, State& s, int stages, Value x) {
    for (int i = 0; i < stages; ++i) {
        const Value y = single(c.b0[i]) * x + single(c.b1[i]) * single(s.x1[i]) + single(c.b2[i]) * single(s.x2[i]) -
                        single(c.a1[i]) * single(s.y1[i]) - single(c.a2[i]) * single(s.y2[i]);
        s.x2[i] = s.x1[i];
        s.x1[i] = widened(x);
        s.y2[i] = s.y1[i];
        s.y1[i] = widened(y);
        x = y;
    }
    return x;
}

inline float directFormISingle(const quill::BiquadArrays& c, const StateSet& s, float x) {
    StateSet state = s;
    return directFormISingleOver(c, state, c.numStages, x);
}

// A cascade of N stages held in locals for the length of a block, so that the
// per-sample loop keeps its state in registers. run has the arithmetic of
// directFormI, runDirectFormII and runDirectFormISingle that of their namesakes.
template <int N>
struct LocalCascade {
    double b0[N], b1[N], b2[N], a1[N], a2[N];
    double x1[N], x2[N], y1[N], y2[N];

    LocalCascade() = default;
    LocalCascade(const quill::BiquadArrays& c, const StateSet& s) {
        for (int i = 0; i < N; ++i) {
            b0[i] = c.b0[i];
            b1[i] = c.b1[i];
            b2[i] = c.b2[i];
            a1[i] = c.a1[i];
            a2[i] = c.a2[i];
            x1[i] = s.x1[i];
            x2[i] = s.x2[i];
            y1[i] = s.y1[i];
            y2[i] = s.y2[i];
        }
    }
    void store(const StateSet& s) const {
        for (int i = 0; i < N; ++i) {
            s.x1[i] = x1[i];
            s.x2[i] = x2[i];
            s.y1[i] = y1[i];
            s.y2[i] = y2[i];
        }
    }
    // directFormII and directFormISingle on the locals.
    double runDirectFormII(double x) { return directFormIIOver(*this, *this, N, x); }
    float runDirectFormISingle(float x) { return directFormISingleOver(*this, *this, N, x); }
    template <bool roundStages = false>
    double run(double x) {
        return directFormIOver<roundStages>(*this, *this, N, x);
    }
};

// N stages of a left and a right cascade side by side in the lanes of pairs.
template <int N>
struct LocalCascadePair {
    DoublePair b0[N], b1[N], b2[N], a1[N], a2[N];
    DoublePair x1[N], x2[N], y1[N], y2[N];

    void load(const quill::BiquadArrays& l, const StateSet& ls, const quill::BiquadArrays& r, const StateSet& rs) {
        for (int i = 0; i < N; ++i) {
            b0[i] = DoublePair{l.b0[i], r.b0[i]};
            b1[i] = DoublePair{l.b1[i], r.b1[i]};
            b2[i] = DoublePair{l.b2[i], r.b2[i]};
            a1[i] = DoublePair{l.a1[i], r.a1[i]};
            a2[i] = DoublePair{l.a2[i], r.a2[i]};
            x1[i] = DoublePair{ls.x1[i], rs.x1[i]};
            x2[i] = DoublePair{ls.x2[i], rs.x2[i]};
            y1[i] = DoublePair{ls.y1[i], rs.y1[i]};
            y2[i] = DoublePair{ls.y2[i], rs.y2[i]};
        }
    }
    void store(const StateSet& ls, const StateSet& rs) const {
        for (int lane = 0; lane < 2; ++lane) {
            const StateSet& st = lane == 0 ? ls : rs;
            for (int i = 0; i < N; ++i) {
                st.x1[i] = x1[i][lane];
                st.x2[i] = x2[i][lane];
                st.y1[i] = y1[i][lane];
                st.y2[i] = y2[i][lane];
            }
        }
    }
    DoublePair directFormII(DoublePair x) { return directFormIIOver(*this, *this, N, x); }
    // LocalCascade::run lane by lane: the same operations in the same order.
    template <bool roundStages = false>
    DoublePair run(DoublePair x) {
        return directFormIOver<roundStages>(*this, *this, N, x);
    }
    // As directFormISingle, the states kept in double as it keeps them.
    FloatPair directFormISingle(FloatPair x) { return directFormISingleOver(*this, *this, N, x); }
};

}  // namespace biquad_run
