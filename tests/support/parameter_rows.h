// Checks an effect's parameter table row by row against a file kept beside
// its tests: each descriptor and the parameter made from it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halyard/CInsertFX.h"

namespace qor_test {

// A row's value set and read through the effect's parameter.
template <class Effect>
void set(Effect& fx, int32_t row, float v) {
    fx.getParameter(row)->setValue(v);
}
template <class Effect>
float value(Effect& fx, int32_t row) {
    return fx.getParameter(row)->getValue();
}

// A row as stored state and hosts read it: code, ID, names, range, initial and
// default value, display type, host flag, skew, and the value texts (with unit)
// at the ends of the range and at the default. Floats print to the last bit.
inline std::string describeParameterRow(CInsertFX& fx, int32_t code) {
    const Halyard::ParameterDescriptor* d = fx.getParameterDescriptor(code);
    Halyard::ParameterProperty* p = fx.getParameter(code);
    if (!d || !p) return "missing";
    auto number = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(v));
        return std::string(text);
    };
    auto shown = [p](float v) {
        char text[Halyard::kDisplayTextSize] = {};
        p->formatValue(v, text, Halyard::kFormatUnit);
        return std::string(text);
    };
    std::ostringstream line;
    line << d->code << " " << d->id << " | " << d->name << " | " << d->shortName << " | " << number(d->minimum) << " "
         << number(d->maximum) << " " << number(d->initialValue) << " " << number(d->defaultValue) << " | type "
         << d->displayType << " host " << d->hostVisible << " skew " << number(d->skew) << " | " << shown(d->minimum)
         << " | " << shown(d->defaultValue) << " | " << shown(d->maximum);
    return line.str();
}

// The effect's table against a file of one described row a line (its path from
// the tree's root): row i has code i, its parameter carries the row's ID, host
// flag and default, and no row follows the last.
inline void expectParameterTable(CInsertFX& fx, const std::string& file) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    ASSERT_FALSE(expected.empty()) << file;
    const int32_t count = int32_t(expected.size());
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(describeParameterRow(fx, i), expected[size_t(i)]) << file << ": row " << i;
        const Halyard::ParameterDescriptor* d = fx.getParameterDescriptor(i);
        Halyard::ParameterProperty* p = fx.getParameter(i);
        if (!d || !p) continue;
        EXPECT_EQ(d->code, i);
        EXPECT_STREQ(p->getId(), d->id.c_str()) << i;
        EXPECT_EQ(p->getValue(), d->defaultValue) << i;
        EXPECT_EQ(p->getHostFlag(), d->hostVisible) << i;
    }
    EXPECT_EQ(fx.getParameterDescriptor(count), nullptr) << file;
}

}  // namespace qor_test
