#include "effects/glaciate/GlaciateParameters.h"

#include <cstdio>
#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"

namespace Glaciate {

const NoteValueList& kEnvelopeLengthValues = envelopeLengthValues();
const NoteValueList& kSequencerResolutionValues = sequencerResolutionValues();

namespace {

using Halyard::ParameterDescriptor;
using namespace Halyard;

struct Row {
    const char* id;
    const char* name;
    const char* shortName;
    float minimum, maximum, defaultValue;
    int32_t type;
};

constexpr float kLengthMaxPlaceholder = -1.0f;  // replaced by the list size - 1

const Row kRows[kParameterCount] = {
    {"Freeze", "Freeze", "Freeze", 0, 1, 0, kDisplaySwitch},
    {"Reset", "Reset", "Reset", 0, 1, 0, kDisplaySwitch},
    {"Speed", "Speed", "Speed", 0, 1, 1, kDisplayFraction},
    {"GrainSize", "Grain Size", "GrainSize", 128, 4096, 2048, kDisplayInteger},
    {"GrainOverlap", "Grain Overlap", "Gr.Overlap", 0, 1, 1, kDisplayFraction},
    {"GrainSpeed", "Pitch", "Pitch", -100, 100, 0, kDisplayPercent},
    {"MixGrainSpect.", "Mix Grain<->Spectral", "Mix grain<>spect.", 0, 1, 0, kDisplayFraction},
    {"SpectralSmear", "Spectral Smear", "Spec.Smear", 0, 1, 0, kDisplayFraction},
    {"Volume", "Volume", "Volume", 0, 2, 1, kDisplayGain},
    {"Reducer", "Reducer", "Reducer", 0, 1, 1, kDisplayFraction},
    {"Time Env. Enable", "Time Env. Enable", "TimeEnv.Enable", 0, 1, 1, kDisplaySwitch},
    {"Time Env. Mode", "Time Env. Mode", "TimeEnv.Mode", 0, 1, 1, kDisplaySwitch},
    {"Time Env. NumSteps", "Time Env. Step Count", "TimeEnv.StpCnt", 2, 32, 16, kDisplayInteger},
    {"Time Env. Length", "Time Env. Length", "TimeEnv.Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"Time Env. Loop", "Time Env. Loop", "TimeEnv.Loop", 0, 1, 1, kDisplaySwitch},
    {"Time Env. PingPong", "Time Env. PingPong", "TimeEnv.PingPong", 0, 1, 0, kDisplaySwitch},
    {"Time Env. Speed", "Time Env. to Speed", "TimeEnv.2Speed", 0, 1, 0, kDisplayFraction},
    {"Pitch Env. Enable", "Pitch Env. Enable", "PitchEnv.Enable", 0, 1, 1, kDisplaySwitch},
    {"Pitch Env. Mode", "Pitch Env. Mode", "PitchEnv.Mode", 0, 1, 1, kDisplaySwitch},
    {"Pitch Env. NumSteps", "Pitch Env. Step Count", "PitchEnv.StpCnt", 2, 32, 16, kDisplayInteger},
    {"Pitch Env. Length", "Pitch Env. Length", "PitchEnv.Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"Pitch Env. Loop", "Pitch Env. Loop", "PitchEnv.Loop", 0, 1, 1, kDisplaySwitch},
    {"Pitch Env. PingPong", "Pitch Env. PingPong", "PitchEnv.PingPong", 0, 1, 0, kDisplaySwitch},
    {"Pitch Env. GrainPitch", "Pitch Env. Strength", "PitchEnv.Grainpitch", 0, 1, 1, kDisplayFraction},
    {"MiscEnv.1Enable", "MiscEnv.1 Enable", "MiscEnv.1Enable", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.1Mode", "MiscEnv.1 Mode", "MiscEnv.1Mode", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.1NumSteps", "MiscEnv.1 Step Count", "MiscEnv.1StpCnt", 2, 32, 16, kDisplayInteger},
    {"MiscEnv.1Length", "MiscEnv.1 Length", "MiscEnv.1Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"MiscEnv.1Loop", "MiscEnv.1 Loop", "MiscEnv.1Loop", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.1PingPong", "MiscEnv.1 PingPong", "MiscEnv.1PingPong", 0, 1, 0, kDisplaySwitch},
    {"MiscEnv.1GrainSize", "MiscEnv.1 Grain Size", "MiscEnv.1GrainSize", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.1GrainOverlap", "MiscEnv.1 Grain Overlap", "MiscEnv.1GrainOvrLp", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.1Volume", "MiscEnv.1 Volume", "MiscEnv.1Volume", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.1SpecMix", "MiscEnv.1 Spectral Mix", "MiscEnv.1SpecMix", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.1SpecHold", "MiscEnv.1 Spectral Hold", "MiscEnv.1SpecHld", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.2Enable", "MiscEnv.2 Enable", "MiscEnv.2Enable", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.2Mode", "MiscEnv.2 Mode", "MiscEnv.2Mode", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.2NumSteps", "MiscEnv.2 Step Count", "MiscEnv.2StpCnt", 2, 32, 16, kDisplayInteger},
    {"MiscEnv.2Length", "MiscEnv.2 Length", "MiscEnv.2Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"MiscEnv.2Loop", "MiscEnv.2 Loop", "MiscEnv.2Loop", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.2PingPong", "MiscEnv.2 PingPong", "MiscEnv.2PingPong", 0, 1, 0, kDisplaySwitch},
    {"MiscEnv.2GrainSize", "MiscEnv.2 Grain Size", "MiscEnv.2GrainSize", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.2GrainOverlap", "MiscEnv.2 Grain Overlap", "MiscEnv.2GrainOvrLp", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.2Volume", "MiscEnv.2 Volume", "MiscEnv.2Volume", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.2SpecMix", "MiscEnv.2 Spectral Mix", "MiscEnv.2SpecMix", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.2SpecHold", "MiscEnv.2 Spectral Hold", "MiscEnv.2SpecHld", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.3Enable", "MiscEnv.3 Enable", "MiscEnv.3Enable", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.3Mode", "MiscEnv.3 Mode", "MiscEnv.3Mode", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.3NumSteps", "MiscEnv.3 Step Count", "MiscEnv.3StpCnt", 2, 32, 16, kDisplayInteger},
    {"MiscEnv.3Length", "MiscEnv.3 Length", "MiscEnv.3Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"MiscEnv.3Loop", "MiscEnv.3 Loop", "MiscEnv.3Loop", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.3PingPong", "MiscEnv.3 PingPong", "MiscEnv.3PingPong", 0, 1, 0, kDisplaySwitch},
    {"MiscEnv.3SpecMix", "MiscEnv.3 Spectral Mix", "MiscEnv.3SpecMix", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.3Highpass", "MiscEnv.3 Highpass", "MiscEnv.3Highpass", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.3Lowpass", "MiscEnv.3 Lowpass", "MiscEnv.3Lowpass", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.3Volume", "MiscEnv.3 Volume", "MiscEnv.3Volume", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.3Reducer", "MiscEnv.3 Reducer", "MiscEnv.3Reducer", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.4Enable", "MiscEnv.4 Enable", "MiscEnv.4Enable", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.4Mode", "MiscEnv.4 Mode", "MiscEnv.4Mode", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.4NumSteps", "MiscEnv.4 Step Count", "MiscEnv.4StpCnt", 2, 32, 16, kDisplayInteger},
    {"MiscEnv.4Length", "MiscEnv.4 Length", "MiscEnv.4Length", 0, kLengthMaxPlaceholder, 7, kDisplayInteger},
    {"MiscEnv.4Loop", "MiscEnv.4 Loop", "MiscEnv.4Loop", 0, 1, 1, kDisplaySwitch},
    {"MiscEnv.4PingPong", "MiscEnv.4 PingPong", "MiscEnv.4PingPong", 0, 1, 0, kDisplaySwitch},
    {"MiscEnv.4SpecMix", "MiscEnv.4 Spectral Mix", "MiscEnv.4SpecMix", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.4Highpass", "MiscEnv.4 Highpass", "MiscEnv.4Highpass", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.4Lowpass", "MiscEnv.4 Lowpass", "MiscEnv.4Lowpass", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.4Volume", "MiscEnv.4 Volume", "MiscEnv.4Volume", -1, 1, 0, kDisplayFraction},
    {"MiscEnv.4Reducer", "MiscEnv.4 Reducer", "MiscEnv.4Reducer", -1, 1, 0, kDisplayFraction},
    {"SeqLength", "Sequencer Length", "Seq.Length", 0, 15, 3, kDisplayInteger},
    {"SeqOffset", "Sequencer Offset", "Seq.Offset", -0.5f, 0.5f, 0, kDisplayFraction},
    {"SeqOnOff", "Sequencer On/Off", "Seq.On/Off", 0, 1, 0, kDisplaySwitch},
    {"SeqResolution", "Sequencer Resolution", "Seq.Resltn", 0, 15, 3, kDisplayInteger},
};

std::vector<ParameterDescriptor> buildTable() {
    const float lengthMax = float(kEnvelopeLengthValues.size()) - 1.0f;
    std::vector<ParameterDescriptor> table;
    table.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i) {
        const Row& r = kRows[i];
        const float maximum = isEnvelopeLengthRow(i) ? lengthMax : r.maximum;
        table.push_back(ParameterDescriptor{r.id, r.name, r.shortName, r.minimum, maximum, r.defaultValue,
                                            r.defaultValue, true, 0.0f, r.type, i});
    }
    return table;
}

void copyText(char* text, const char* from) {
    std::snprintf(text, Halyard::kDisplayTextSize, "%s", from);
}

}  // namespace

const std::vector<ParameterDescriptor> kGlaciateParameters = buildTable();

namespace {
bool isEnvelopeRow(int i, EnvelopeRow row) {
    for (int e = 0; e < kEnvelopeCount; ++e)
        if (i == envelopeRow(e, row)) return true;
    return false;
}
}  // namespace

bool isEnvelopeModeRow(int i) { return isEnvelopeRow(i, kEnvMode); }
bool isEnvelopeLengthRow(int i) { return isEnvelopeRow(i, kEnvLength); }

void formatNoteLength(float value, char* text, bool) {
    if (!text) return;
    const int index = int(value);
    if (index >= 0 && index < int(kEnvelopeLengthValues.size()))
        copyText(text, kEnvelopeLengthValues[index].text);
    else
        text[0] = '\0';
}

void formatEnvelopeMode(float value, char* text, bool) {
    if (text) copyText(text, value < 0.5f ? "Normal" : "Step");
}

void formatSequencerResolution(float value, char* text, bool) {
    if (!text) return;
    const int index = int(value + 0.02f);
    if (index >= 0 && index <= 15 && index < int(kSequencerResolutionValues.size()))
        copyText(text, kSequencerResolutionValues[index].text);
    else
        text[0] = '\0';
}

void formatSequencerLength(Halyard::ParameterProperty*, float value, char* text, bool, void* userData) {
    if (!text) return;
    text[0] = '\0';
    const auto* effect = static_cast<const CFXGlaciate*>(userData);
    if (!effect) return;
    std::snprintf(text, Halyard::kDisplayTextSize, "%i", effect->sequencer().stepsPerGroup * int(value + 1.02f));
}

void formatSequencerOffset(Halyard::ParameterProperty*, float value, char* text, bool, void* userData) {
    if (!text) return;
    text[0] = '\0';
    auto* effect = static_cast<CFXGlaciate*>(userData);
    if (!effect) return;
    int perGroup = 4;
    int groups = 1;
    if (Halyard::ParameterProperty* length = effect->getParameter(kSeqLength)) {
        perGroup = effect->sequencer().stepsPerGroup;
        groups = int(length->getValue() + 1.02f);
    }
    std::snprintf(text, Halyard::kDisplayTextSize, "%i", int(value * float(perGroup * groups)));
}

}  // namespace Glaciate
