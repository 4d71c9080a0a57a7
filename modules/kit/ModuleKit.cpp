#include "modules/kit/ModuleKit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "halyard/CInsertFX.h"
#include "halyard/CPropertyManager.h"
#include "halyard/ParameterProperty.h"

namespace ModuleKit {

std::string presetKey(const PresetEntry& preset) { return std::string(preset.category) + "/" + preset.name; }

std::string presetEntryName(const PresetEntry& preset) { return "Presets/" + presetKey(preset) + ".fxPreset"; }

const PresetEntry* findPreset(const ModuleEntry& module, const char* key) {
    if (!key) return nullptr;
    for (const PresetEntry& preset : module.presets)
        if (presetKey(preset) == key) return &preset;
    return nullptr;
}

int32_t findParameter(CInsertFX& effect, const char* id) {
    if (!id) return -1;
    const int32_t count = effect.getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        Halyard::ParameterProperty* p = effect.getParameter(i);
        if (p && std::strcmp(p->getId(), id) == 0) return i;
    }
    return -1;
}

int32_t findHostParameter(CInsertFX& effect, const char* id) {
    const int32_t row = findParameter(effect, id);
    Halyard::CPropertyManager* manager = effect.getPropertyManager();
    if (row < 0 || !manager) return -1;
    const Halyard::ParameterProperty* wanted = effect.getParameter(row);
    for (int32_t i = 0; i < manager->getHostParameterCount(); ++i)
        if (manager->getHostParameter(i) == wanted) return i;
    return -1;
}

bool sameValue(float held, float wanted) {
    return std::fabs(double(held) - double(wanted)) <= 1e-6 * std::fmax(1.0, std::fabs(double(wanted)));
}

bool applyPreset(const ModuleEntry& module, const PresetEntry& preset, CInsertFX& effect, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "preset \"" + presetKey(preset) + "\" " + why;
        return false;
    };
    for (const PresetSetting& setting : preset.settings) {
        const int32_t index = findParameter(effect, setting.id);
        if (index < 0) return fail("sets \"" + std::string(setting.id ? setting.id : "") + "\", which is no parameter");
        Halyard::ParameterProperty* p = effect.getParameter(index);
        if (sameValue(p->getDefault(), setting.value))
            return fail("sets \"" + std::string(setting.id) + "\" to its default " + std::to_string(setting.value));
        p->setValue(setting.value);
    }
    // A later setting may narrow what an earlier one set.
    for (const PresetSetting& setting : preset.settings) {
        const float held = effect.getParameter(findParameter(effect, setting.id))->getValue();
        if (!sameValue(held, setting.value))
            return fail("sets \"" + std::string(setting.id) + "\" to " + std::to_string(setting.value) +
                        ", which the effect holds as " + std::to_string(held));
    }
    if (preset.state && !module.applyState) return fail("has state, and the module no hook to apply it");
    if (module.applyState && !module.applyState(preset, effect)) return fail("has state the module refuses");
    return true;
}

namespace {
bool fileNamePart(const char* text) {
    if (!text || !*text || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return false;
    return std::strpbrk(text, "/\\") == nullptr;
}
}  // namespace

std::string checkPresetTable(const ModuleEntry& module) {
    std::set<std::string> keys;
    for (const PresetEntry& preset : module.presets) {
        if (!fileNamePart(preset.category) || !fileNamePart(preset.name))
            return "preset \"" + std::string(preset.category ? preset.category : "") + "/" +
                   (preset.name ? preset.name : "") + "\" has a category or name that is no file name";
        if (!keys.insert(presetKey(preset)).second) return "preset \"" + presetKey(preset) + "\" is listed twice";
    }
    return {};
}

bool writeIfChanged(const std::string& path, const std::vector<uint8_t>& bytes, bool& changed) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            const std::vector<uint8_t> held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (held == bytes) return true;
        }
    }
    changed = true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool writeEntryList(const std::string& path, const std::vector<ExtraEntry>& entries, bool filesChanged) {
    std::string text;
    for (const ExtraEntry& entry : entries) text += entry.name + "=" + entry.file + "\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    if (filesChanged) std::remove(path.c_str());
    bool changed = false;
    return writeIfChanged(path, bytes, changed);
}

}  // namespace ModuleKit
