/*
 * Checks the text side of parameters: values formatted by display type and flags, text read back
 * into values, and the limits kept while writing. Tables pair a type and a range with an input and
 * its expected result, and each row gets a fresh parameter because type and range both shape the
 * outcome. Buffers are filled with '#' beforehand so that a write past the limit shows. Formatter
 * hooks replace the built-in value text, with plainFormatter ahead of contextFormatter and that
 * ahead of formatterObject.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "halyard/ParameterText.h"

using namespace Halyard;

namespace {

void setup(ParameterProperty& p, int type, float minimum, float maximum) {
    p.setDisplayType(type);
    p.setMin(minimum);
    p.setMax(maximum);
}

// size must not exceed kDisplayTextSize, the real size of the local buffer. The text is copied
// into the returned string before that buffer goes away.
std::string format(ParameterProperty& p, float v, int flags, int size = kDisplayTextSize) {
    char buffer[kDisplayTextSize];
    std::memset(buffer, '#', sizeof(buffer));
    p.formatValue(v, buffer, flags, size);
    return buffer;
}

}  // namespace

TEST(ParameterText, DisplayTypes) {
    // Type 3 shows a linear gain in decibels: 0.5 gives 20 * log10(0.5) = -6.02, and 0 has its own
    // text because its logarithm is not finite. Type 12 takes the octave as the note divided by
    // 12, rounded down, minus 2: 60 gives 5 - 2 = 3 and -1 gives -1 - 2 = -3, where integer
    // division would give -2. Type 14 shows the maximum as inf.
    const struct {
        int type;
        float minimum, maximum, value;
        // Bit 1 adds the unit, bit 2 puts the name in front and bit 4 picks the short form, so 5
        // turns 0.25 into "25%". Type 6 shows its percent sign even with 0.
        int flags;
        const char* text;
    } cases[] = {
        {3, 0, 4, 1.0f, 0, "+0.00"},         {3, 0, 4, 1.0f, 1, "+0.00dB"},   {3, 0, 4, 0.5f, 0, "-6.02"},
        {3, 0, 4, 0.0f, 0, "-oo"},           {3, 0, 4, 2.0f, 4, "+ 6"},       {1, -1, 1, 0.25f, 0, "+25.00"},
        {1, -1, 1, -0.5f, 0, "-50.00"},      {1, 0, 1, 0.25f, 0, "25.00"},    {1, 0, 1, 0.25f, 5, "25%"},
        {6, -1, 1, -0.5f, 0, "-50.00%"},     {6, 0, 1, 0.0f, 0, "0.00%"},     {7, -4, 4, 1.5f, 0, "+1 +50 cent"},
        {7, -4, 4, -1.5f, 0, "-1 -50 cent"}, {7, -4, 4, 0.0f, 0, "0 0 cent"}, {8, 0, 1, 0.5f, 0, "On"},
        {8, 0, 1, 0.49f, 0, "Off"},          {9, -1, 1, 0.0f, 0, "Center"},   {9, -1, 1, 0.5f, 0, "Right 50"},
        {9, -1, 1, -0.5f, 0, "Left 50"},     {12, 0, 127, 61, 0, "C#3"},      {12, 0, 127, 72, 0, "C 4"},
        {12, 0, 127, 11, 0, "B -2"},         {12, 0, 127, 60, 0, "C 3"},      {12, 0, 127, 0, 0, "C -2"},
        {12, -24, 127, -1, 0, "B -3"},       {13, 0, 10, 2.99f, 0, "3"},      {14, 1, 10, 4, 0, " 1 : 4.00"},
        {14, 1, 10, 10, 0, " 1 : inf"},      {0, 0, 100, 12, 0, "12.0"},      {0, 0, 100, 12, 1, "12.0ms"},
        {5, 0, 20000, 440, 4, "440"},        {11, 0, 1, 0, 1, "0.0"},         {15, 0, 1, 0.25f, 0, "0.2"},
    };
    for (auto& k : cases) {
        ParameterProperty p;
        // The range decides about the sign: for type 1, 0.25 reads "+25.00" in -1..1 but "25.00"
        // in 0..1.
        setup(p, k.type, k.minimum, k.maximum);
        EXPECT_EQ(format(p, k.value, k.flags), k.text) << "type " << k.type << " value " << k.value;
    }
}

TEST(ParameterText, NamePrefixUnitAndFreeFunctions) {
    ParameterProperty p;
    setup(p, 0, 0, 100);
    p.setName("Volume");
    p.setValue(12.0f);
    EXPECT_EQ(format(p, 12.0f, 2), "Volume: 12.0");
    EXPECT_EQ(format(p, 12.0f, 3), "Volume: 12.0ms");

    char buffer[kDisplayTextSize];
    formatParameterText(&p, buffer, false, true, true);
    EXPECT_STREQ(buffer, "Volume: 12.0ms");
    // p still holds 12, so "33" can only come from the argument; the short form drops the
    // decimals.
    formatParameterValueText(&p, 33.3f, buffer, true, false, false);
    EXPECT_STREQ(buffer, "33");
    // A null parameter leaves the buffer as it was, so callers must not count on getting an empty
    // text.
    std::strcpy(buffer, "kept");
    formatParameterText(nullptr, buffer, false, true, true);
    EXPECT_STREQ(buffer, "kept");

    struct Out : Core::CStringBufferd<64> {
    } out;
    p.getDisplayText(12.25, &out);
    EXPECT_STREQ(out.getBuffer(), "12.2");
}

TEST(ParameterText, PairText) {
    ParameterProperty a, b;
    setup(a, 0, 0, 100);
    a.setName("Attack");
    a.setValue(5.0f);
    setup(b, 8, 0, 1);
    b.setName("Sync");
    b.setValue(1.0f);
    char buffer[kDisplayTextSize];
    formatParameterPairText(&a, &b, buffer);
    EXPECT_STREQ(buffer, "Attack: 5.0ms / Sync: On");
    // A missing second parameter also drops the separator, while a missing first one empties the
    // whole text.
    formatParameterPairText(&a, nullptr, buffer);
    EXPECT_STREQ(buffer, "Attack: 5.0ms");
    formatParameterPairText(nullptr, &b, buffer);
    EXPECT_STREQ(buffer, "");
}

TEST(ParameterText, EveryTextIsCutToTheBuffer) {
    ParameterProperty a, b;
    const std::string longName(127, 'n');
    for (ParameterProperty* p : {&a, &b}) {
        setup(*p, 0, 0, 100);
        p->setName(longName.c_str());
    }
    char small[16];
    std::memset(small, '#', sizeof(small));
    // The size counts the terminator: 10 leaves nine characters, all taken from the name, and the
    // byte at index 10 stays untouched.
    a.formatValue(1.0f, small, 3, 10);
    EXPECT_EQ(std::string(small), std::string(9, 'n'));
    EXPECT_EQ(small[10], '#');

    // A pair of long names overflows 256 characters and is cut there.
    char pair[kDisplayTextSize + 8];
    std::memset(pair, '#', sizeof(pair));
    // Two names of 127 with ": " after each and " / " between them already make 261 characters,
    // before any value text.
    formatParameterPairText(&a, &b, pair);
    EXPECT_EQ(std::strlen(pair), size_t(kDisplayTextSize - 1));
    EXPECT_EQ(pair[kDisplayTextSize], '#');
    EXPECT_EQ(std::string(pair).substr(0, 129), longName + ": ");

    char tiny[4];
    std::memset(tiny, '#', sizeof(tiny));
    // With size 1 there is room for the terminator only.
    formatParameterPairText(&a, &b, tiny, 1);
    EXPECT_EQ(tiny[0], 0);
    EXPECT_EQ(tiny[1], '#');
}

namespace {
// The hook is not told how large the buffer is, so it has to keep its text short by itself.
void plainHook(float value, char* text, bool withUnit) { std::sprintf(text, "<%g%s>", value, withUnit ? " u" : ""); }
void contextHook(ParameterProperty* p, float value, char* text, bool, void* user) {
    // user is the parameter's userData, which this hook expects to be a terminated string; the
    // test sets it before the hook runs.
    std::sprintf(text, "%s=%g/%s", p->getId(), value, static_cast<const char*>(user));
}
struct ObjectHook : IParameterFormatter {
    void formatValue(float value, char* text, bool) override { std::sprintf(text, "obj %g", value); }
};
}  // namespace

TEST(ParameterText, HooksInOrderWriteTheWholeValueText) {
    ParameterProperty p;
    setup(p, 0, 0, 100);
    p.setId("X");
    p.setName("Hooked");
    p.setValue(7.0f);
    ObjectHook object;
    char user[] = "ctx";
    p.userData = user;
    p.formatterObject = &object;
    EXPECT_EQ(format(p, 3.0f, 1), "obj 7");  // the object gets the current value
    // The earlier hook stays set, so the changed text shows that this one goes first. Flag 2 still
    // puts the name in front of a hook's text.
    p.contextFormatter = contextHook;
    EXPECT_EQ(format(p, 3.0f, 3), "Hooked: X=3/ctx");
    p.plainFormatter = plainHook;
    EXPECT_EQ(format(p, 3.0f, 1), "<3 u>");  // no unit appended by the framework
}

TEST(ParameterText, SetFromText) {
    const struct {
        int type;
        float minimum, maximum;
        const char* text;
        // "-6" for type 3 gives 10^(-6/20) = 0.501187. Note names come back 0.02 above the whole
        // number, so "B -2" gives 11.02, while a bare "7" stays exactly 7.
        float value, tolerance;
    } cases[] = {
        {3, 0, 4, "-6", 0.501187f, 1e-5f},
        {3, 0, 4, "+3.00dB", 1.412538f, 1e-5f},
        {12, 0, 127, "C# 3", 61.02f, 1e-4f},
        {12, 0, 127, "c#3", 60.02f, 1e-4f},
        {12, 0, 127, "C#3", 61.02f, 1e-4f},
        {12, 0, 127, "B -2", 11.02f, 1e-4f},
        {12, 0, 127, "7", 7.0f, 0},
        {14, 1, 20, "1 : inf", 20.0f, 0},
        {14, 1, 20, " 1 : -inf", 1.0f, 0},
        {14, 1, 20, " 1 : 4.00", 4.0f, 0},
        {14, 1, 20, "1:3", 3.0f, 0},
        {14, 1, 20, "5", 5.0f, 0},
        {8, 0, 1, "On", 0.0f, 0},
        {1, -1, 1, "-50", -0.5f, 1e-7f},
        {9, -1, 1, "25", 0.25f, 1e-7f},
        {9, -1, 1, "Left 50", 0.0f, 0},
        {0, 0, 100, "12.5ms", 12.5f, 0},
        {0, 0, 100, "250", 100.0f, 0},
        {0, 0, 100, "junk", 0.0f, 0},
    };
    for (auto& k : cases) {
        ParameterProperty p;
        setup(p, k.type, k.minimum, k.maximum);
        // A fresh parameter already holds 0, so without this a row expecting 0 would pass even if
        // the text were ignored.
        p.setValue(0.5f);
        p.setFromText(k.text);
        EXPECT_NEAR(p.getValue(), k.value, k.tolerance) << "type " << k.type << " text '" << k.text << "'";
    }
}

TEST(ParameterText, DisplayedTextReadsBack) {
    const struct {
        int type;
        float minimum, maximum, value, tolerance;
    } cases[] = {{3, 0, 4, 1.5f, 1e-3f},
                 {12, 0, 127, 61.0f, 0.05f},
                 {14, 1, 20, 4.0f, 1e-6f},
                 {1, 0, 1, 0.37f, 1e-6f},
                 {1, -1, 1, -0.37f, 1e-6f}};
    for (auto& k : cases) {
        ParameterProperty p;
        setup(p, k.type, k.minimum, k.maximum);
        // The unit is included, so reading back has to cope with it. Rounding sets the tolerance:
        // 1.5 shows as "+3.52dB", which reads back as about 1.4997.
        const std::string shown = format(p, k.value, 1);
        p.setFromText(shown.c_str());
        EXPECT_NEAR(p.getValue(), k.value, k.tolerance) << shown;
    }
}

TEST(ParameterText, TextEntryIsCutToTheUserBuffer) {
    ParameterProperty p;
    p.setDisplayType(11);
    p.setValue(0.5f);
    p.setFromText("no buffer");  // no user data: value only
    EXPECT_EQ(p.getValue(), 0.0f);

    char buffer[12];
    std::memset(buffer, '#', sizeof(buffer));
    p.userData = buffer;
    // A buffer without a stated capacity is not written to, since its length is unknown.
    p.setFromText("without capacity");
    EXPECT_EQ(buffer[0], '#');

    // Eight bytes hold seven characters and the terminator, so buffer[8] must still be '#'.
    p.setUserDataCapacity(8);
    p.setFromText("A preset name that is too long");
    EXPECT_STREQ(buffer, "A prese");
    EXPECT_EQ(buffer[8], '#');
    p.setFromText("Init");
    EXPECT_STREQ(buffer, "Init");

    std::string before(buffer);
    // Null text is ignored and leaves the earlier entry in place.
    p.setFromText(nullptr);
    EXPECT_EQ(std::string(buffer), before);
}
