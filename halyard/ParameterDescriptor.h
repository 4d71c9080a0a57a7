// One row of a static parameter table; parameter objects are built from rows.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Halyard {

// How a plain value becomes text and typed text a value; also decides the unit.
enum ParameterDisplayType : int32_t {
    kDisplayMilliseconds = 0,  // "ms", one decimal
    kDisplayFraction = 1,      // "%", percent of the range end
    kDisplayPercent = 2,       // "%", already in percent
    kDisplayGain = 3,          // "dB", a linear factor shown in decibels
    kDisplayDecibels = 4,      // "dB", already in decibels
    kDisplayFrequency = 5,     // "Hz"
    kDisplaySignedFraction = 6,
    kDisplaySemitones = 7,  // semitones and cents
    kDisplaySwitch = 8,     // "On" / "Off"
    kDisplayPan = 9,        // "Left", "Center", "Right"
    kDisplayNumber = 10,
    kDisplayText = 11,  // text kept in the parameter's user data
    kDisplayNote = 12,  // note name and octave
    kDisplayInteger = 13,
    kDisplayRatio = 14,  // " 1 : x"
    kDisplayGeneric = 15,
};

// The unit a display type gives a parameter: "ms", "%", "dB", "Hz" or empty.
const char* displayTypeUnit(int32_t displayType);

struct ParameterDescriptor {
    std::string id;         // at most 51 characters; unique within a module
    std::string name;       // display name, at most 127 characters
    std::string shortName;  // at most 63 characters
    float minimum;
    float maximum;
    float initialValue;
    float defaultValue;
    bool hostVisible;
    float skew;
    int32_t displayType;
    int32_t code;  // row number for effect rows, a four-character code for framework rows
};

// A field a row must name: a row that leaves it out does not compile.
template <class T>
struct RequiredField {
    template <class U>
    requires std::convertible_to<U, T>
    constexpr RequiredField(U&& v) : value(std::forward<U>(v)) {}
    T value;
};

// A table row by field name, the names in this order (a row that gives them in
// another order does not compile under GCC and warns under clang). The value is
// initial value and default; a row without a short name shows its name there.
struct ParameterRow {
    RequiredField<int32_t> code;
    RequiredField<std::string_view> id;
    RequiredField<std::string_view> name;
    std::string_view shortName = {};
    RequiredField<float> minimum;
    RequiredField<float> maximum;
    RequiredField<float> value;
    RequiredField<int32_t> displayType;
    float skew = 0.0f;
    bool hostVisible = true;
};

inline ParameterDescriptor parameterRow(const ParameterRow& row) {
    const std::string_view shortName = row.shortName.data() ? row.shortName : row.name.value;
    return {std::string(row.id.value),
            std::string(row.name.value),
            std::string(shortName),
            row.minimum.value,
            row.maximum.value,
            row.value.value,
            row.value.value,
            row.hostVisible,
            row.skew,
            row.displayType.value,
            row.code.value};
}

}  // namespace Halyard
