// An engine set up as the effect sets it: parameter ranges and defaults of the
// effect's table, record length, rate and tempo.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/glaciate/libFXGlaciate.h"

namespace glaciate_test {

struct TableRow {
    float minimum, maximum, defaultValue;
};

// Ranges and defaults of the 72 parameters.
inline const std::vector<TableRow>& tableRows() {
    static const std::vector<TableRow> rows = [] {
        std::vector<TableRow> r = {
            {0, 1, 0},   {0, 1, 0}, {0, 1, 1},      {128, 4096, 2048}, {0, 1, 1},
            {-100, 100, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 1}, {0, 1, 1},
        };
        const float lengthMax = float(envelopeLengthValues().size() - 1);
        for (int slot = 0; slot < 6; ++slot) {
            r.push_back({0, 1, 1});              // Enable
            r.push_back({0, 1, 1});              // Mode: steps
            r.push_back({2, 32, 16});            // NumSteps
            r.push_back({0, lengthMax, 7});      // Length
            r.push_back({0, 1, 1});              // Loop
            r.push_back({0, 1, 0});              // PingPong
            const int amounts = slot < 2 ? 1 : 5;
            for (int a = 0; a < amounts; ++a) r.push_back(slot < 2 ? TableRow{0, 1, slot == 1 ? 1.0f : 0.0f}
                                                                    : TableRow{-1, 1, 0});
        }
        r.push_back({0, 15, 3});
        r.push_back({-0.5f, 0.5f, 0});
        r.push_back({0, 1, 0});
        r.push_back({0, 15, 3});
        return r;
    }();
    return rows;
}

inline bool isLengthRow(int i) { return i == 13 || i == 20 || i == 27 || i == 38 || i == 49 || i == 60; }

// Sends one parameter the way the effect does: Length rows as a note-value
// index followed by that value's length in whole notes.
inline void sendParameter(Glaciate::libFXGlaciate& e, int i, float value) {
    if (isLengthRow(i)) {
        const int index = int(value + 0.02f);
        e.setEnvelopeLength(i, index);
        e.setParameter(i, float(envelopeLengthValues()[index].lengthInBars));
    } else {
        e.setParameter(i, value);
    }
}

// Runs `in` through the engine in the 44- and 45-frame slices a 48 kHz host gives.
inline std::vector<float> run(Glaciate::libFXGlaciate& e, const std::vector<float>& in) {
    std::vector<float> out(in.size()), outR(in.size());
    size_t pos = 0;
    for (int k = 0; pos < in.size(); ++k) {
        const int n = std::min<int>(k % 12 == 11 ? 44 : 45, int(in.size() - pos));
        StereoBuffers src{const_cast<float*>(&in[pos]), const_cast<float*>(&in[pos])};
        StereoBuffers dst{&out[pos], &outR[pos]};
        e.process(src, dst, n);
        pos += n;
    }
    return out;
}

// One process call over `frames` frames of silence.
inline void runSilence(Glaciate::libFXGlaciate& e, int frames) {
    std::vector<float> buf(std::max(frames, 1), 0.0f), out(buf.size()), outR(buf.size());
    StereoBuffers src{buf.data(), buf.data()}, dst{out.data(), outR.data()};
    e.process(src, dst, frames);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        lock.create();
        ranges.resize(72);
        for (int i = 0; i < 72; ++i) ranges[i] = {tableRows()[i].minimum, tableRows()[i].maximum, 0.0f};
        engine = makeEngine();
    }
    void TearDown() override {
        engine.reset();
        lock.destroy();
    }

    std::unique_ptr<Glaciate::libFXGlaciate> makeEngine() {
        auto e = std::make_unique<Glaciate::libFXGlaciate>(&lock);
        e->parameterRanges = ranges.data();
        e->setRecordLength(int(44100 * 10.0) + 10);
        e->setSampleRate(44100.0f);
        e->setTempo(120.0f);
        for (int i = 0; i < 72; ++i) sendParameter(*e, i, tableRows()[i].defaultValue);
        e->reset();
        return e;
    }

    CCriticalSection lock;
    std::vector<Glaciate::ParameterRange> ranges;
    std::unique_ptr<Glaciate::libFXGlaciate> engine;
};

}  // namespace glaciate_test
