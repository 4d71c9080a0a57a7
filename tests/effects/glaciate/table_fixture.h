// Ranges and defaults of the effect's 72 parameters, sent to an engine the way
// the effect sends them.
#pragma once
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/glaciate/engine/libFXGlaciate.h"

namespace glaciate_test {

struct TableRow {
    float minimum, maximum, defaultValue;
};

// Ranges and defaults of the 72 parameters.
inline const std::vector<TableRow>& tableRows() {
    static const std::vector<TableRow> rows = [] {
        std::vector<TableRow> r = {
            {0, 1, 0},      {0, 1, 0}, {0, 1, 1}, {128, 4096, 2048}, {0, 1, 1},
            {-100, 100, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 1},         {0, 1, 1},
        };
        const float lengthMax = float(envelopeLengthValues().size() - 1);
        for (int slot = 0; slot < Glaciate::kEnvelopeCount; ++slot) {
            r.push_back({0, 1, 1});          // Enable
            r.push_back({0, 1, 1});          // Mode: steps
            r.push_back({2, 32, 16});        // NumSteps
            r.push_back({0, lengthMax, 7});  // Length
            r.push_back({0, 1, 1});          // Loop
            r.push_back({0, 1, 0});          // PingPong
            const int amounts = slot < 2 ? 1 : 5;
            for (int a = 0; a < amounts; ++a)
                r.push_back(slot < 2 ? TableRow{0, 1, slot == 1 ? 1.0f : 0.0f} : TableRow{-1, 1, 0});
        }
        r.push_back({0, 15, 3});
        r.push_back({-0.5f, 0.5f, 0});
        r.push_back({0, 1, 0});
        r.push_back({0, 15, 3});
        return r;
    }();
    return rows;
}

inline bool isLengthRow(int i) {
    for (int e = 0; e < Glaciate::kEnvelopeCount; ++e)
        if (i == Glaciate::envelopeRow(e, Glaciate::kEnvLength)) return true;
    return false;
}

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

// Ranges of every row, linear.
inline std::vector<Glaciate::ParameterRange> tableRanges() {
    std::vector<Glaciate::ParameterRange> r;
    for (const TableRow& row : tableRows()) r.push_back({row.minimum, row.maximum, 0.0f});
    return r;
}

// Record length, rate, tempo and every default, then a reset.
inline void applyDefaults(Glaciate::libFXGlaciate& e, const Glaciate::ParameterRange* ranges) {
    e.parameterRanges = ranges;
    e.setRecordLength(int(44100 * 10.0) + 10);
    e.setSampleRate(44100.0f);
    e.setTempo(120.0f);
    for (int i = 0; i < Glaciate::kParameterCount; ++i) sendParameter(e, i, tableRows()[i].defaultValue);
    e.reset();
}

}  // namespace glaciate_test
