// Checks an effect's parameter table row by row: each descriptor and the
// parameter made from it against the row a test expects.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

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

struct ExpectedParameterRow {
    const char* id;
    const char* name;
    const char* shortName;
    float minimum, maximum, defaultValue;
    int32_t displayType;
    bool hostVisible = true;
    float skew = 0.0f;
};

// Rows 0 .. count - 1, each with its index as code; none beyond them.
inline void expectParameterRows(CInsertFX& fx, const ExpectedParameterRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
        const ExpectedParameterRow& e = rows[i];
        const Halyard::ParameterDescriptor* d = fx.getParameterDescriptor(i);
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(d->id, e.id) << i;
        EXPECT_EQ(d->name, e.name) << i;
        EXPECT_EQ(d->shortName, e.shortName) << i;
        EXPECT_EQ(d->minimum, e.minimum) << i;
        EXPECT_EQ(d->maximum, e.maximum) << i;
        EXPECT_EQ(d->defaultValue, e.defaultValue) << i;
        EXPECT_EQ(d->initialValue, e.defaultValue) << i;
        EXPECT_EQ(d->displayType, e.displayType) << i;
        EXPECT_EQ(d->hostVisible, e.hostVisible) << i;
        EXPECT_EQ(d->skew, e.skew) << i;
        EXPECT_EQ(d->code, i);
        Halyard::ParameterProperty* p = fx.getParameter(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->getId(), e.id) << i;
        EXPECT_EQ(p->getValue(), e.defaultValue) << i;
        EXPECT_EQ(p->getHostFlag(), e.hostVisible) << i;
    }
    EXPECT_EQ(fx.getParameterDescriptor(count), nullptr);
}

}  // namespace qor_test
