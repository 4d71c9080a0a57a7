/*
 * Turns a module's constant tables of images and presets into the contents of its pack, and checks
 * those tables on the way. A preset is found by its key and put on a fresh effect by parameter ID.
 * The effect is then asked for its chunk, so a preset must be applied before the chunk is taken.
 * Where the module has a preset form, that chunk is taken apart and rebuilt around a new parameter
 * block. Failures come back as a reason in text or as false, and nothing is kept here between
 * calls.
 */
#include "modules/kit/ModuleKit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "halyard/CInsertFX.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterChunk.h"
#include "halyard/ParameterProperty.h"
#include "modules/kit/ShellImages.h"

namespace ModuleKit {

// A null category counts as an empty one and a null name as empty text: "Pads" and "Warm" give
// "Pads/Warm", no category gives "Warm".
std::string presetKey(const PresetEntry& preset) {
    const std::string name = preset.name ? preset.name : "";
    return preset.category && *preset.category ? std::string(preset.category) + "/" + name : name;
}

std::string presetEntryName(const PresetEntry& preset) { return "Presets/" + presetKey(preset) + ".fxPreset"; }

// Compares whole keys, case included, and returns the first match. The pointer leads into the
// module's own table, so it is good only as long as that table is.
const PresetEntry* findPreset(const ModuleEntry& module, const char* key) {
    if (!key) return nullptr;
    for (const PresetEntry& preset : module.presets)
        if (presetKey(preset) == key) return &preset;
    return nullptr;
}

namespace {
// A null name matches nothing, not even another null.
bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

const ImageEntry* shellImage(const char* name) {
    for (const ImageEntry& image : kShellImages)
        if (sameName(image.name, name)) return &image;
    return nullptr;
}
}  // namespace

// The pointers lead into the shell's table and the module's, so the module entry must outlive the
// list. A module image that shares a shell name without the replace flag leaves both in the list,
// which checkImageNames reports.
std::vector<const ImageEntry*> packImages(const ModuleEntry& module) {
    std::vector<const ImageEntry*> images;
    for (const ImageEntry& shell : kShellImages) {
        bool replaced = false;
        for (const ImageEntry& own : module.images)
            replaced = replaced || (own.replacesShellImage && sameName(own.name, shell.name));
        if (!replaced) images.push_back(&shell);
    }
    for (const ImageEntry& own : module.images) images.push_back(&own);
    return images;
}

std::string checkImageNames(const ModuleEntry& module) {
    std::set<std::string> names;
    for (const ImageEntry& own : module.images) {
        const std::string name = own.name ? own.name : "";
        // The set catches repeats among the module's own images only; the shell's names are looked
        // up separately below. A null name is treated as empty, so two nameless images count as a
        // repeat.
        if (!names.insert(name).second) return "image \"" + name + "\": it is listed twice";
        const bool shell = shellImage(own.name) != nullptr;
        if (shell && !own.replacesShellImage)
            return "image \"" + name + "\": it is listed twice (it is one of the shell's)";
        if (!shell && own.replacesShellImage) return "image \"" + name + "\": it replaces no shell image";
    }
    return {};
}

int32_t findParameter(CInsertFX& effect, const char* id) {
    if (!id) return -1;
    const int32_t count = effect.getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        Halyard::ParameterProperty* p = effect.getParameter(i);
        // Null rows are skipped but still counted, so the result is an index getParameter takes as
        // it is.
        if (p && std::strcmp(p->getId(), id) == 0) return i;
    }
    return -1;
}

namespace {
// The host index of the parameter under the ID, and the parameter.
int32_t hostParameter(CInsertFX& effect, const char* id, Halyard::ParameterProperty** found) {
    *found = nullptr;
    Halyard::CPropertyManager* manager = effect.getPropertyManager();
    if (!id || !manager) return -1;
    const int32_t row = findParameter(effect, id);
    // The effect's own rows come first; the manager's look-up by name serves parameters that are
    // not among them.
    const Halyard::ParameterProperty* wanted = row >= 0 ? effect.getParameter(row) : manager->findParameterByName(id);
    if (!wanted) return -1;
    // Matched by address, not by ID, because the row in the effect's list need not be the index in
    // the host's list.
    for (int32_t i = 0; i < manager->getHostParameterCount(); ++i)
        if (manager->getHostParameter(i) == wanted) {
            *found = manager->getHostParameter(i);
            return i;
        }
    return -1;
}
}  // namespace

Halyard::ParameterProperty* findHostParameterProperty(CInsertFX& effect, const char* id) {
    Halyard::ParameterProperty* found = nullptr;
    hostParameter(effect, id, &found);
    return found;
}

int32_t findHostParameter(CInsertFX& effect, const char* id) {
    Halyard::ParameterProperty* found = nullptr;
    return hostParameter(effect, id, &found);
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
        // A setting equal to the default would change nothing on a fresh effect, so it is reported
        // as a mistake in the table. The tolerance applies here too: 440.0002 counts as a default
        // of 440.
        if (sameValue(p->getDefault(), setting.value))
            return fail("sets \"" + std::string(setting.id) + "\" to its default " + std::to_string(setting.value));
        p->setValue(setting.value);
    }
    // A later setting may narrow what an earlier one set.
    for (const PresetSetting& setting : preset.settings) {
        // The index needs no check, as the first loop has found every ID. Reading back only after
        // all are set also catches an ID listed twice with different values: set to 2 and then 3,
        // it holds 3 and the first entry fails.
        const float held = effect.getParameter(findParameter(effect, setting.id))->getValue();
        if (!sameValue(held, setting.value))
            return fail("sets \"" + std::string(setting.id) + "\" to " + std::to_string(setting.value) +
                        ", which the effect holds as " + std::to_string(held));
    }
    if (preset.state && !module.applyState) return fail("has state, and the module no hook to apply it");
    // The hook runs for every preset of a module that has one, also for those whose state is null,
    // so it must cope with that.
    if (module.applyState && !module.applyState(preset, effect)) return fail("has state the module refuses");
    return true;
}

// Stores the effect as it stands, without applying any preset itself. On failure the chunk is left
// empty, so no half-made one reaches the caller.
bool presetChunk(const ModuleEntry& module, CInsertFX& effect, std::vector<uint8_t>& chunk, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        chunk.clear();
        return false;
    };
    const void* data = nullptr;
    uint32_t size = 0;
    effect.getChunk(&data, &size);
    // The upper limit keeps the cast to int32_t for the parser below from turning negative.
    if (!data || size == 0 || size > uint32_t(INT32_MAX)) return fail("the effect gives no chunk");
    const auto* bytes = static_cast<const uint8_t*>(data);
    chunk.assign(bytes, bytes + size);
    const PresetForm& form = module.presetForm;
    // Without a prefix the effect's own chunk is the result, and the form's records are ignored.
    if (!form.idPrefix) return true;

    constexpr const char* kBlock = Halyard::kParameterChunkEntry;
    CSettingStore store;
    Halyard::CPropertyManager* manager = effect.getPropertyManager();
    if (!store.parse(data, int32_t(size)) || !store.hasEntry(kBlock) || !manager)
        return fail("the preset form is for a chunk with a \"PP_DATA\" block");
    // Owns the temporary parameters; the plain pointers in the list below stay valid only while
    // this vector lives.
    std::vector<std::unique_ptr<Halyard::ParameterProperty>> records;
    auto add = [&](const std::string& id, float minimum, float maximum, float value) {
        auto record = std::make_unique<Halyard::ParameterProperty>();
        record->setId(id.c_str());
        record->setMin(minimum);
        record->setMax(maximum);
        record->setValue(value);
        records.push_back(std::move(record));
    };
    // Works on copies under the prefixed IDs, so the effect's own parameters keep their names.
    // With the prefix "A_", an ID "Gain" is stored as "A_Gain".
    for (int32_t i = 0; i < manager->getParameterCount(); ++i)
        if (Halyard::ParameterProperty* p = manager->getParameter(i))
            add(form.idPrefix + std::string(p->getId()), p->getMin(), p->getMax(), p->getValue());
    // The records' IDs go in as written, without the prefix, and after all the parameters.
    for (const StoredRecord& record : form.records)
        add(record.id ? record.id : "", record.minimum, record.maximum, record.value);
    std::vector<Halyard::ParameterProperty*> list;
    for (const auto& record : records) list.push_back(record.get());
    Halyard::CPropertyManager writer;
    // The new block is saved with the same compression setting as the effect's manager uses.
    writer.setCompression(manager->getCompression());
    const uint8_t* block = nullptr;
    const int32_t length = writer.saveParameters(list, &block);
    if (length <= 0) return fail("the preset form's parameter block cannot be made");
    // The block in its place, the effect's other entries as they are.
    CSettingStore stored;
    // Going through the entries in their order keeps the new block at the position the old one
    // had.
    for (int32_t k = 0; k < store.getEntryCount(); ++k) {
        const char* name = store.getEntryName(k);
        if (std::strcmp(name, kBlock) == 0) {
            stored.addData(kBlock, block, length);
            continue;
        }
        const uint8_t* bytes = nullptr;
        int32_t bytesLength = 0;
        store.getEntryData(k, &bytes, &bytesLength);
        stored.addData(name, bytes, bytesLength);
    }
    const uint8_t* blob = nullptr;
    int32_t blobSize = 0;
    stored.serialize(&blob, &blobSize);
    if (!blob || blobSize <= 0) return fail("the preset form's chunk cannot be made");
    chunk.assign(blob, blob + blobSize);
    return true;
}

namespace {
// Refuses what would change the folder when put into a path: an empty part, "." or "..", and
// either kind of slash.
bool fileNamePart(const char* text) {
    if (!text || !*text || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return false;
    return std::strpbrk(text, "/\\") == nullptr;
}
}  // namespace

std::string checkPresetTable(const ModuleEntry& module) {
    std::set<std::string> keys;
    for (const PresetEntry& preset : module.presets) {
        // Only an empty category means none; a null one is refused here, although presetKey would
        // accept it.
        const bool noCategory = preset.category && !*preset.category;
        if ((!noCategory && !fileNamePart(preset.category)) || !fileNamePart(preset.name))
            return "preset \"" + std::string(preset.category ? preset.category : "") + "/" +
                   (preset.name ? preset.name : "") + "\" has a category or name that is no file name";
        // Neither part can hold a slash by now, so two keys are equal only when both category and
        // name are.
        if (!keys.insert(presetKey(preset)).second) return "preset \"" + presetKey(preset) + "\" is listed twice";
    }
    return {};
}

// The flag is set but never cleared, so one variable can gather the outcome of several calls. It
// is also set when the write then fails.
bool writeIfChanged(const std::string& path, const std::vector<uint8_t>& bytes, bool& changed) {
    {
        // The inner block closes the reading stream before the same path is opened for writing.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            const std::vector<uint8_t> held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (held == bytes) return true;
        }
    }
    changed = true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes what is still buffered, so that a late write error shows in the check that
    // follows.
    out.close();
    if (!out) {
        // A partly written file is removed, so that nothing later takes it for a finished one.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool writeEntryList(const std::string& path, const std::vector<ExtraEntry>& entries, bool filesChanged) {
    std::string text;
    // The order of the entries is part of the text, so the same entries in another order count as
    // a change.
    for (const ExtraEntry& entry : entries) text += entry.name + "=" + entry.file + "\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // With the old list gone, the comparison finds no file and writes a new one even when the text
    // is the same. Otherwise new file contents under unchanged names would leave the list
    // untouched.
    if (filesChanged) std::remove(path.c_str());
    bool changed = false;
    return writeIfChanged(path, bytes, changed);
}

}  // namespace ModuleKit
