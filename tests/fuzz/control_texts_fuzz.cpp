// A parameter with an arbitrary display type, range, value, name and text-parameter text,
// shown through a control's read-out, a bound value display and labels. Layout: display type, then
// value, minimum and maximum as four little-endian bytes each, then the name up to a zero
// byte and the text after it (both any length, any bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/ParameterProperty.h"
#include "velum/CParamDisplay.h"
#include "velum/Velum_Label.h"

namespace {

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    Halyard::ParameterProperty parameter;
    parameter.setDisplayType(data[0] % 16);
    parameter.setMin(readFloat(data + 5));
    parameter.setMax(readFloat(data + 9));
    const std::string rest(reinterpret_cast<const char*>(data + 13), size - 13);
    const size_t split = rest.find('\0');
    parameter.setName(rest.substr(0, split).c_str());
    std::string text = split == std::string::npos ? std::string() : rest.substr(split + 1);
    parameter.userData = text.data();  // zero-terminated by the string
    parameter.setValue(readFloat(data + 1));

    auto* display = new Velum::Velum_ParamDisplay(Velum::CRect(0, 0, 80, 20), nullptr, 0);
    for (int form = 0; form < 4; ++form) {
        display->setTwoLine(form & 1);
        display->setShowDecimals(form & 2);
        display->setParameter(&parameter);
        char value[Velum::CParamDisplay::kTextSize + 8];
        std::memset(value, 'x', sizeof value);
        display->copyValueText(value, Velum::CParamDisplay::kTextSize);
        check(std::strlen(value) < size_t(Velum::CParamDisplay::kTextSize));
        display->updateReadout();
        check(std::strlen(display->getReadoutText()) < size_t(Velum::CControl::kReadoutSize));
    }
    Velum::Velum_Label::CInfo info;
    info.size = Velum::CRect(0, 0, 80, 20);
    info.text = text.c_str();
    auto* label = new Velum::Velum_Label(info);
    check(std::strlen(label->getText()) <= size_t(label->getCapacity()));
    info.parameter = &parameter;
    auto* named = new Velum::Velum_Label(info);
    check(std::strcmp(named->getText(), parameter.getName()) == 0);
    named->forget();
    label->forget();
    display->setParameter(nullptr);
    check(parameter.getListenerCount() == 0);
    display->forget();
    return 0;
}
