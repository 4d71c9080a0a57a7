/*
 * Turns parameter values into display text and typed text back into values. Each formatting
 * function ends in ParameterProperty::formatValue, which builds name, value and unit in a local
 * work array and copies the result, cut to size, into the caller's buffer. The value text comes
 * from the first formatter hook that is set, or else from formatByType, which picks a layout by
 * display type. In the other direction setFromText reads a number, adapts it to the display type
 * and hands the result to setValue.
 */
#include "halyard/ParameterText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/ParameterNumbers.h"

namespace Halyard {

namespace {

const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
// Names without the padding blank of kNoteNames, because noteFromText removes blanks before it
// looks a name up. Both lists run in semitone order from C, so an index is also the semitone
// within the octave.
const char* const kNoteEntryNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Room for the name prefix (127 + ": "), a hook's value text and the unit.
constexpr size_t kWorkSize = 128 + 2 + kDisplayTextSize + 64;

// Copies text into buffer, cut to bufferSize - 1 characters and a terminator.
void copyCut(char* buffer, int32_t bufferSize, const char* text) {
    // bufferSize must be at least 1, since 0 would wrap to a huge limit here. With bufferSize 4,
    // "Hello" becomes "Hel" and a terminator.
    const size_t n = strnlen(text, size_t(bufferSize) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// Appends text to the terminated buffer, cut in the same way.
void appendCut(char* buffer, int32_t bufferSize, const char* text) {
    // The limit keeps used at bufferSize - 1 or less, so at least one byte is left for copyCut's
    // terminator. In a full buffer nothing is added.
    const size_t used = strnlen(buffer, size_t(bufferSize) - 1);
    copyCut(buffer + used, int32_t(size_t(bufferSize) - used), text);
}

// Value text by display type, without name and unit.
void formatByType(int32_t type, float v, float minimum, float maximum, bool noDecimals, char* out, size_t size) {
    switch (type) {
    case kDisplayFraction: {
        // Each side is scaled by its own limit, so both ends read 100. On the negative side v /
        // minimum is positive and the sign comes from the format: -0.5 in a range from -1 to 1
        // gives "-50.00". The plus sign appears just for ranges that reach below zero.
        if (v >= 0.0f) {
            const float p = v / maximum * 100.0f;
            if (minimum < 0.0f)
                std::snprintf(out, size, noDecimals ? "+%.0f" : "+%.2f", p);
            else
                std::snprintf(out, size, noDecimals ? "%.0f" : "%.2f", p);
        } else {
            std::snprintf(out, size, noDecimals ? "-%.0f" : "-%.2f", v / minimum * 100.0f);
        }
        break;
    }
    case kDisplayGain: {
        // Decibels of a linear factor: 0.5 gives "-6.02" and 1 gives "+0.00". Zero has a logarithm
        // of minus infinity, which falls in the branch below -99 and reads "-oo".
        const float d = 20.0f * std::log10(v);
        if (d >= 0.0f)
            std::snprintf(out, size, noDecimals ? "+%2.0f" : "+%2.2f", d);
        else if (d < -99.0f)
            std::snprintf(out, size, "-oo");
        else
            std::snprintf(out, size, noDecimals ? "%2.0f" : "%2.2f", d);
        break;
    }
    case kDisplaySignedFraction:
        // Zero takes the second branch, where a minimum of 0 would otherwise mean dividing 0 by 0.
        // The factor -100 restores the sign that v / minimum cancels.
        if (v > 0.0f)
            std::snprintf(out, size, noDecimals ? "+%2.0f%%" : "+%2.2f%%", v / maximum * 100.0f);
        else
            std::snprintf(out, size, noDecimals ? "%.0f%%" : "%2.2f%%", minimum == 0.0f ? 0.0f : v / minimum * -100.0f);
        break;
    case kDisplaySemitones:
        // Rounding goes towards zero on both sides, so semitones and cents share a sign: 2.5 gives
        // "+2 +50 cent" and -2.5 gives "-2 -50 cent".
        if (v > 0.0f) {
            const float whole = std::floor(v);
            std::snprintf(out, size, "+%i +%i cent", truncateToInt32(whole), truncateToInt32((v - whole) * 100.0f));
        } else {
            const float whole = std::ceil(v);
            std::snprintf(out, size, "%i %i cent", truncateToInt32(whole), truncateToInt32((v - whole) * 100.0f));
        }
        break;
    case kDisplaySwitch: std::snprintf(out, size, "%s", v >= 0.5f ? "On" : "Off"); break;
    case kDisplayPan:
        if (v > 0.0f)
            std::snprintf(out, size, "Right %2.0f", v / maximum * 100.0f);
        else if (v == 0.0f)
            std::snprintf(out, size, "Center");
        else
            std::snprintf(out, size, "Left %2.0f", v / maximum * -100.0f);
        break;
    case kDisplayNote: {
        // Whole-number arithmetic on floor(v), kept inside a range where it is exact.
        double n = std::floor(double(v));
        // NaN is the one value unequal to itself. It becomes 0 here because converting it to an
        // integer is undefined.
        if (!(n == n)) n = 0.0;
        n = n < -1e15 ? -1e15 : (n > 1e15 ? 1e15 : n);
        const long long note = (long long)n;
        // Division rounds down for negative notes too, which plain integer division would not.
        // Note 60 gives 60 / 12 - 2, so "C 3"; note -1 gives octave -3 and index 11, so "B -3".
        const long long octave = (note >= 0 ? note / 12 : -((-note + 11) / 12)) - 2;
        std::snprintf(out, size, "%s%lld", kNoteNames[((note % 12) + 12) % 12], octave);
        break;
    }
    case kDisplayInteger: std::snprintf(out, size, "%i", roundedIntOf(v)); break;
    // Ratios from 10 upwards read as infinite, whatever the parameter's maximum.
    case kDisplayRatio:
        if (v < 10.0f)
            std::snprintf(out, size, " 1 : %.2f", v);
        else
            std::snprintf(out, size, " 1 : inf");
        break;
    default: std::snprintf(out, size, noDecimals ? "%.0f" : "%.1f", v); break;
    }
}

// Position of a typed note name in the note list, or -1.
int noteIndex(const std::string& name) {
    for (int i = 0; i < 12; ++i)
        if (name == kNoteEntryNames[i]) return i;
    return -1;
}

// Reads a name, an optional sharp and an octave: "C#3" gives (3 + 2) * 12 + 1 = 61, the reverse of
// the note case in formatByType. Text of fewer than two characters returns leading, the number the
// caller already parsed.
float noteFromText(const char* text, double leading) {
    if (std::strlen(text) < 2) return float(leading);
    std::string s(text);
    removeChars(s, " ");
    std::string name = s.substr(0, 1);
    if (s.size() > 1 && s[1] == '#') name += '#';
    long octave = std::strtol(s.c_str() + name.size(), nullptr, 10);
    // The limit keeps the multiplication by 12 below within a 32-bit long.
    octave = octave < -1000000 ? -1000000 : (octave > 1000000 ? 1000000 : octave);
    const int index = noteIndex(name);
    const long semitones = (octave + 2) * 12 + (index >= 0 ? index : 0);
    // The added 0.02 puts the value just above the whole note, so a small rounding loss later
    // still gives the same note when formatByType takes the floor.
    return float(semitones) + 0.02f;
}

}  // namespace

void ParameterProperty::formatValue(float value, char* buffer, int32_t flags, int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return;
    buffer[0] = 0;

    // The hooks receive no buffer size, so they write into this array and not into the caller's
    // buffer, which may be shorter.
    char work[kWorkSize];
    work[0] = 0;
    size_t prefix = 0;
    if (flags & kFormatName) {
        std::snprintf(work, kWorkSize, "%s: ", m_name.getBuffer());
        prefix = std::strlen(work);
    }
    char* text = work + prefix;
    const size_t room = kWorkSize - prefix;
    text[0] = 0;
    const bool withUnit = (flags & kFormatUnit) != 0;

    // The order sets the precedence: plain function, function with context, formatter object.
    // Hooks are given withUnit, and the unit is appended here just for the built-in formats.
    if (plainFormatter) {
        plainFormatter(value, text, withUnit);
    } else if (contextFormatter) {
        contextFormatter(this, value, text, withUnit, userData);
    } else if (formatterObject) {
        formatterObject->formatValue(getValue(), text, withUnit);
    } else {
        formatByType(m_displayType, value, m_min, m_max, (flags & kFormatNoDecimals) != 0, text, room);
        if (withUnit) appendCut(work, int32_t(kWorkSize), m_unit.getBuffer());
    }
    // Ends the text inside the array even if a hook filled it completely, so copyCut cannot read
    // past it when bufferSize is larger than kWorkSize.
    work[kWorkSize - 1] = 0;
    copyCut(buffer, bufferSize, work);
}

void ParameterProperty::setFromText(const char* text) {
    if (!text) return;
    const double t = std::atof(text);
    double v = t;
    switch (m_displayType) {
    case kDisplayFraction:
    case kDisplayPan: v = t / 100.0; break;
    // The inverse of the decibel display: -6 gives 10 to the power -0.3, about 0.501.
    case kDisplayGain: v = std::pow(10.0, t * 0.05); break;
    case kDisplayText:
        // For text parameters userData is a character buffer of m_userDataCapacity bytes. The
        // typed text goes there and the numeric value becomes 0.
        if (userData && m_userDataCapacity >= 1) copyCut(static_cast<char*>(userData), m_userDataCapacity, text);
        v = 0.0;
        break;
    case kDisplayNote: v = noteFromText(text, t); break;
    case kDisplayRatio: {
        // Takes the part after the colon, so " 1 : 4.00" and "1:4" both give 4, while a bare "4"
        // keeps t. "-inf" is tested first because it also contains "inf".
        if (const char* part = std::strstr(text, ": ")) {
            part += 2;
            if (std::strstr(part, "-inf"))
                v = m_min;
            else if (std::strstr(part, "inf"))
                v = m_max;
            else
                v = std::atof(part);
        } else if (const char* colon = std::strchr(text, ':')) {
            v = std::atof(colon + 1);
        }
        break;
    }
    default: break;
    }
    setValue(float(v));
}

void formatParameterValueText(ParameterProperty* parameter, float value, char* buffer, bool noName, bool withUnit,
                              bool highPrecision, int32_t bufferSize) {
    if (!parameter) return;
    // noName and highPrecision work in reverse: each adds its flag when false. With a unit but
    // neither name nor high precision, the result is kFormatUnit | kFormatNoDecimals.
    const int32_t flags =
        (noName ? 0 : kFormatName) | (withUnit ? kFormatUnit : 0) | (highPrecision ? 0 : kFormatNoDecimals);
    parameter->formatValue(value, buffer, flags, bufferSize);
}

void formatParameterText(ParameterProperty* parameter, char* buffer, bool noName, bool withUnit, bool highPrecision,
                         int32_t bufferSize) {
    if (!parameter) return;
    formatParameterValueText(parameter, parameter->getValue(), buffer, noName, withUnit, highPrecision, bufferSize);
}

void formatParameterPairText(ParameterProperty* a, ParameterProperty* b, char* buffer, int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return;
    buffer[0] = 0;
    if (!a) return;
    a->formatValue(a->getValue(), buffer, kFormatName | kFormatUnit, bufferSize);
    if (!b) return;
    appendCut(buffer, bufferSize, " / ");
    // formatValue writes from the start of its buffer, so the second text needs its own array
    // before it can be appended.
    char second[kDisplayTextSize];
    b->formatValue(b->getValue(), second, kFormatName | kFormatUnit, kDisplayTextSize);
    appendCut(buffer, bufferSize, second);
}

}  // namespace Halyard
