// A parameter with an arbitrary display type, range, value, name and text-parameter text,
// shown through a control's read-out, a bound value display, labels, a mini dial and a
// dual slider. Layout: display type, then value, minimum and maximum as four little-endian
// bytes each, then the name up to a zero byte and the text after it (any length, any bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/ParameterProperty.h"
#include "velum/CParamDisplay.h"
#include "velum/Velum_ParamDisplay.h"
#include "velum/Velum_Label.h"
#include "velum/Velum_MiniDial.h"
#include "velum/CDualSlider.h"
#include "velum/CFrame.h"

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
    Velum::Velum_MiniDial::CInfo dialInfo;
    dialInfo.rect = Velum::CRect(0, 0, 80, 14);
    dialInfo.parameter = &parameter;
    dialInfo.flags = Velum::kMiniDialValue | (data[0] & 0x40);
    auto* dial = new Velum::Velum_MiniDial(dialInfo);
    char dialText[Velum::Velum_MiniDial::kValueTextSize];
    dial->valueText(dialText);
    check(std::strlen(dialText) < size_t(Velum::Velum_MiniDial::kValueTextSize));
    dial->forget();
    // The slider's pair text of the parameter with itself, through a frame that keeps it.
    struct KeepFrame : Velum::CFrame {
        KeepFrame() : CFrame(Velum::CRect(0, 0, 100, 40), nullptr, nullptr) {}
        void setReadoutText(const char* t) override { kept = t; }
        std::string kept;
    };
    auto* frame = new KeepFrame();
    auto* slider =
        new Velum::CDualSlider(Velum::CRect(0, 0, 100, 40), Velum::CRect(0, 0, 90, 10), Velum::CRect(5, 5, 85, 30), 4,
                               3, 3, &parameter, &parameter, nullptr, nullptr);
    frame->addView(slider);
    slider->updateReadout();
    check(frame->kept.size() < size_t(Velum::CDualSlider::kPairTextSize));
    frame->removeAll(true);
    frame->forget();
    display->setParameter(nullptr);
    check(parameter.getListenerCount() == 0);
    display->forget();
    return 0;
}
