/*
 * Ties one framework parameter to the host's parameter table and carries values both ways. A host
 * value comes in through setNormalized, which passes it on to the framework parameter. A change on
 * the framework side arrives in parameterChanged, which refreshes the stored value and, when the
 * host still has to hear of it, leaves a cause bit for the component's pump to collect. Text and
 * plain values go through one skew curve in toPlain, with toNormalized as its inverse.
 */
#include "halyard/vst3/HalyardVST3Parameter.h"

#include <cstdio>
#include <string>

#include "halyard/HostLimits.h"
#include "halyard/ParameterText.h"

namespace Halyard {

using namespace Steinberg;
using namespace Steinberg::Vst;

void widenToField(TChar* field, const char* text, int32_t capacity) {
    // A null field or a capacity below 1 leaves everything untouched, and a null text gives an
    // empty field.
    if (!field || capacity <= 0) return;
    int32_t i = 0;
    if (text)
        for (; i < capacity - 1 && text[i]; ++i) field[i] = TChar(int16_t(int8_t(text[i])));
    field[i] = 0;
}

HalyardVST3Parameter::HalyardVST3Parameter(ParameterProperty* parameter, ParamID id, bool isProgramChange,
                                           int32_t stepCount, bool isBypass)
    : m_parameter(parameter), m_isProgramChange(isProgramChange) {
    // The component takes the program change row off this listener list itself before the row is
    // freed; the destructor here does not.
    parameter->addListener(this, true);
    info.id = id;
    // A row without a name shows its short name.
    widenToField(info.title, *parameter->getName() ? parameter->getName() : parameter->getShortName(), 128);
    widenToField(info.shortTitle, parameter->getShortName(), 128);
    info.units[0] = 0;
    info.stepCount = stepCount;
    info.defaultNormalizedValue = parameter->getNormalizedDefault();
    info.unitId = kRootUnitId;
    info.flags = parameter->getHostFlag() ? ParameterInfo::kCanAutomate : 0;
    // A program change row replaces the flags, so it is not automatable, while bypass below only
    // adds its flag.
    if (isProgramChange) {
        info.defaultNormalizedValue = 0.0;
        info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    }
    if (isBypass) {
        info.defaultNormalizedValue = 0.0;
        info.flags |= ParameterInfo::kIsBypass;
    }
}

HalyardVST3Parameter::~HalyardVST3Parameter() = default;

bool HalyardVST3Parameter::setNormalized(ParamValue v) {
    if (isBeingEdited()) return true;
    v = finiteNormalized(v);
    // The framework parameter gets the value as a float; the store below keeps the host's double,
    // so it reads back unrounded.
    m_parameter->setNormalizedExcept(this, float(v));
    valueNormalized.store(v, std::memory_order_relaxed);
    return true;
}

void HalyardVST3Parameter::toString(ParamValue v, String128 string) const {
    v = finiteNormalized(v);
    char text[128];
    formatParameterValueText(m_parameter, float(toPlain(v)), text, true, true, true, int32_t(sizeof text));
    widenToField(string, text, 128);
}

bool HalyardVST3Parameter::fromString(const TChar* string, ParamValue& v) const {
    if (!string) return false;
    std::string text;
    // Characters outside ASCII become '?', so sscanf stops there: "12 dB" gives 12, and text with
    // no leading number is refused with v unchanged.
    for (int32_t i = 0; string[i] && i < 4096; ++i) text.push_back(string[i] < 0x80 ? char(string[i]) : '?');
    double number = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &number) != 1) return false;
    const double x = m_parameter->plainToNormalized(number);
    // NaN fails both range tests and the x == x test, and ends as 0.
    v = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : (x == x ? x : 0.0));
    return true;
}

ParamValue HalyardVST3Parameter::toPlain(ParamValue v) const {
    const float x = float(v);
    const float s = m_parameter->getSkew();
    const float lo = m_parameter->getMin();
    const float hi = m_parameter->getMax();
    // Both branches keep 0 and 1 in place and bend what lies between: at x = 0.5 a skew of 1 gives
    // 0.333 and a skew of -1 gives 0.667.
    const float f =
        s < 0.0f ? (1.0f - s) * x / (1.0f - s * x) : 1.0f - (1.0f + s) * (1.0f - x) / (s * (1.0f - x) + 1.0f);
    return double(lo + (hi - lo) * f);
}

ParamValue HalyardVST3Parameter::toNormalized(ParamValue plain) const {
    const float s = m_parameter->getSkew();
    const float lo = m_parameter->getMin();
    const float hi = m_parameter->getMax();
    const float a = (float(plain) - lo) / (hi - lo);
    // Undoes the curve of toPlain, so the sign test is mirrored: with a skew of 1, a = 0.333
    // returns to 0.5.
    const float r =
        s > 0.0f ? (1.0f + s) * a / (1.0f + s * a) : 1.0f - (1.0f - s) * (1.0f - a) / (1.0f - s * (1.0f - a));
    return double(r);
}

void HalyardVST3Parameter::parameterChanged(IPluginParameter* parameter) {
    if (parameter != m_parameter) return;
    valueNormalized.store(double(m_parameter->getNormalizedValue()), std::memory_order_relaxed);
    if (!m_reports || m_isProgramChange || !m_parameter->getHostFlag() || m_reports->isHostEcho(m_parameter)) return;
    // The cause is set before the report is posted; the other way round, the pump could take the
    // post, find no cause here and leave the change waiting.
    m_unreported.fetch_or(m_reports->causeHere(), std::memory_order_acq_rel);
    m_reports->reportOwed();
}

}  // namespace Halyard
