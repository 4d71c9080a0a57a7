#include "effects/sibilcut/SibilcutResources.h"

#include <memory>
#include <string>
#include <string_view>

#include "effects/sibilcut/SibilcutParameters.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterProperty.h"

namespace Sibilcut {

namespace {

constexpr const char* kStoredIdPrefix = "#FX#kPad1FX0_";

// The framework's records as presets carry them: gains 1, limiter on with
// its 45 ms release, bypass off. Loading drops the first four and restores bypass.
struct FrameworkRecord {
    const char* id;
    float minimum, maximum, value;
};
constexpr FrameworkRecord kFrameworkRecords[] = {
    {"_kInputGain", 0, 2, 1},     {"_kOutputGain", 0, 2, 1},
    {"_kLimiterEnable", 0, 1, 1}, {"_kLimiterRelease", 0.9f, 1000, 45},
    {"kBypass", 0, 1, 0},
};

// Plain values as the presets store them; rows at their default are left out.
constexpr PresetSetting kDrumDeSharper[] = {{"DetectionGain", 1.70027f}, {"LowFrequency", 5985.4f},
                                            {"HighFrequency", 10572},    {"Threshold", 0.295011f},
                                            {"Range", 0.0630957f},       {"ProcessWidth", 0.1f},
                                            {"Speed", 0.4436f}};
constexpr PresetSetting kFemaleSibilcut1[] = {{"DetectionGain", 1.73577f}, {"LowFrequency", 7290.02f},
                                              {"HighFrequency", 9877.03f}, {"Threshold", 0.17245f},
                                              {"Range", 0.368628f},        {"ProcessWidth", 0.955446f},
                                              {"Speed", 0.5149f}};
constexpr PresetSetting kFemaleSibilcut2[] = {{"DetectionGain", 1.73577f}, {"LowFrequency", 7892.54f},
                                              {"HighFrequency", 10479.5f}, {"Threshold", 0.192449f},
                                              {"Range", 0.215589f},        {"ProcessWidth", 1},
                                              {"Speed", 0.18325f}};
constexpr PresetSetting kFemaleSibilcut3[] = {{"DetectionGain", 15.8489f},
                                              {"LowFrequency", 8810.26f},
                                              {"HighFrequency", 9190.86f},
                                              {"Threshold", 0.272448f},
                                              {"Range", 0.328767f},
                                              {"ProcessWidth", 0.933498f},
                                              {"Speed", 0.5f}};
constexpr PresetSetting kMaleSibilcut1[] = {{"DetectionGain", 1.73577f}, {"LowFrequency", 6013.05f},
                                            {"HighFrequency", 8600.07f}, {"Threshold", 0.17245f},
                                            {"Range", 0.360464f},        {"ProcessWidth", 0.614286f},
                                            {"Speed", 0.4159f}};
constexpr PresetSetting kMaleSibilcut2[] = {{"DetectionGain", 2.81476f}, {"LowFrequency", 5001.1f},
                                            {"HighFrequency", 6501.04f}, {"Threshold", 0.292448f},
                                            {"Range", 0.494249f},        {"ProcessWidth", 0.811377f},
                                            {"Speed", 0.6931f}};
constexpr PresetSetting kMaleSibilcut3[] = {{"DetectionGain", 1.41254f},
                                            {"LowFrequency", 7290.02f},
                                            {"HighFrequency", 9877.03f},
                                            {"Threshold", 0.437446f},
                                            {"Range", 0.393724f},
                                            {"ProcessWidth", 0.955446f},
                                            {"Speed", 0.01f}};
constexpr PresetSetting kMaleRapSibilcut[] = {{"DetectionGain", 2.6365f}, {"LowFrequency", 6012.26f},
                                              {"HighFrequency", 10035},   {"Threshold", 0.222449f},
                                              {"Range", 0.633668f},       {"ProcessWidth", 1},
                                              {"Speed", 0.4258f}};
constexpr PresetSetting kRestoreSibilcutMaterial1[] = {
    {"DetectionGain", 15.8489f}, {"LowFrequency", 7078.36f}, {"HighFrequency", 10452.8f},
    {"Threshold", 0.262448f},    {"Range", 2.61247f},        {"ProcessWidth", 1},
    {"Speed", 0.1783f}};
constexpr PresetSetting kRestoreSibilcutMaterial2[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 7078.36f}, {"HighFrequency", 10452.8f},
    {"Threshold", 0.227449f},   {"Range", 3.17918f},        {"ProcessWidth", 0.960967f},
    {"Speed", 0.21295f}};
constexpr PresetSetting kRestoreSibilcutMaterial3[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 7392.3f}, {"HighFrequency", 8974.31f},
    {"Threshold", 0.192449f},   {"Range", 2.85945f},       {"ProcessWidth", 0.301478f},
    {"Speed", 0.7129f}};
constexpr PresetSetting kSnareEliminator[] = {{"DetectionGain", 1.11929f}, {"LowFrequency", 4000},
                                              {"HighFrequency", 5312.65f}, {"Threshold", 0.119093f},
                                              {"Range", 0.114852f},        {"ProcessWidth", 1},
                                              {"Speed", 0.5743f}};
constexpr PresetSetting kSpecialFx1[] = {{"DetectionGain", 1.41254f}, {"HighFrequency", 12000},
                                         {"Threshold", 0.240012f},    {"Range", 15.8489f},
                                         {"ProcessWidth", 0.1f},      {"Speed", 1}};
constexpr PresetSetting kSpecialFx2[] = {{"DetectionGain", 2.67119f},
                                         {"LowFrequency", 5000},
                                         {"HighFrequency", 5554.07f},
                                         {"Threshold", 0.270012f},
                                         {"Range", 15.8489f},
                                         {"ProcessWidth", 0.765403f},
                                         {"Speed", 1}};
constexpr PresetSetting kSpecialFx3[] = {{"DetectionGain", 2.67119f},
                                         {"LowFrequency", 5000},
                                         {"HighFrequency", 5554.07f},
                                         {"Threshold", 0.0350153f},
                                         {"Range", 0.0630957f},
                                         {"ProcessWidth", 1},
                                         {"Speed", 0.01f}};
constexpr PresetSetting kTheLispler[] = {{"DetectionGain", 2.6365f},  {"LowFrequency", 7392.3f},
                                         {"HighFrequency", 8974.31f}, {"Threshold", 0.192449f},
                                         {"Range", 0.0630957f},       {"ProcessWidth", 0.21134f},
                                         {"Speed", 0.2971f}};
constexpr PresetSetting kTrebleBooster[] = {{"DetectionGain", 15.8489f},
                                            {"LowFrequency", 5000},
                                            {"HighFrequency", 12000},
                                            {"Threshold", 0.0600149f},
                                            {"Range", 4.1917f},
                                            {"ProcessWidth", 0.1f},
                                            {"Speed", 1}};
}  // namespace

const FactoryPreset kFactoryPresets[] = {
    {"Drums", "Drum De-Sharper", kDrumDeSharper, int32_t(std::size(kDrumDeSharper))},
    {"Vocals", "Female Sibilcut 1", kFemaleSibilcut1, int32_t(std::size(kFemaleSibilcut1))},
    {"Vocals", "Female Sibilcut 2", kFemaleSibilcut2, int32_t(std::size(kFemaleSibilcut2))},
    {"Vocals", "Female Sibilcut 3", kFemaleSibilcut3, int32_t(std::size(kFemaleSibilcut3))},
    {"Vocals", "Male Sibilcut 1", kMaleSibilcut1, int32_t(std::size(kMaleSibilcut1))},
    {"Vocals", "Male Sibilcut 2", kMaleSibilcut2, int32_t(std::size(kMaleSibilcut2))},
    {"Vocals", "Male Sibilcut 3", kMaleSibilcut3, int32_t(std::size(kMaleSibilcut3))},
    {"Vocals", "Male Rap Sibilcut", kMaleRapSibilcut, int32_t(std::size(kMaleRapSibilcut))},
    {"Restoration", "Restore Sibilcut Material 1", kRestoreSibilcutMaterial1,
     int32_t(std::size(kRestoreSibilcutMaterial1))},
    {"Restoration", "Restore Sibilcut Material 2", kRestoreSibilcutMaterial2,
     int32_t(std::size(kRestoreSibilcutMaterial2))},
    {"Restoration", "Restore Sibilcut Material 3", kRestoreSibilcutMaterial3,
     int32_t(std::size(kRestoreSibilcutMaterial3))},
    {"Drums", "Snare Eliminator", kSnareEliminator, int32_t(std::size(kSnareEliminator))},
    {"Special", "Special FX1", kSpecialFx1, int32_t(std::size(kSpecialFx1))},
    {"Special", "Special FX2", kSpecialFx2, int32_t(std::size(kSpecialFx2))},
    {"Special", "Special FX3", kSpecialFx3, int32_t(std::size(kSpecialFx3))},
    {"Vocals", "The Lispler", kTheLispler, int32_t(std::size(kTheLispler))},
    {"Special", "Treble Booster", kTrebleBooster, int32_t(std::size(kTrebleBooster))},
};
const int32_t kFactoryPresetCount = int32_t(std::size(kFactoryPresets));

int32_t findParameter(const char* id) {
    if (!id) return -1;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (kSibilcutParameters[i].id == std::string_view(id)) return i;
    return -1;
}

std::vector<uint8_t> factoryPresetChunk(const FactoryPreset& preset) {
    std::vector<std::unique_ptr<Halyard::ParameterProperty>> records;
    for (int32_t i = 0; i < kParameterCount; ++i) {
        auto p = std::make_unique<Halyard::ParameterProperty>();
        p->setFromDescriptor(&kSibilcutParameters[i]);
        records.push_back(std::move(p));
    }
    for (int32_t k = 0; k < preset.count; ++k) {
        const int32_t row = findParameter(preset.settings[k].id);
        if (row < 0) return {};
        records[size_t(row)]->setValue(preset.settings[k].value);
    }
    for (int32_t i = 0; i < kParameterCount; ++i)
        records[size_t(i)]->setId((std::string(kStoredIdPrefix) + kSibilcutParameters[i].id).c_str());
    for (const FrameworkRecord& f : kFrameworkRecords) {
        auto p = std::make_unique<Halyard::ParameterProperty>();
        p->setId(f.id);
        p->setMin(f.minimum);
        p->setMax(f.maximum);
        p->setValue(f.value);
        records.push_back(std::move(p));
    }
    std::vector<Halyard::ParameterProperty*> list;
    for (const auto& p : records) list.push_back(p.get());
    Halyard::CPropertyManager manager;
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveParameters(list, &block);
    if (length <= 0) return {};
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return blob && size > 0 ? std::vector<uint8_t>(blob, blob + size) : std::vector<uint8_t>();
}

}  // namespace Sibilcut
