// What the kit's makers and the module test suite share: factory presets
// applied by parameter ID, and the files a maker hands the pack builder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modules/kit/ModuleEntry.h"

namespace Halyard {
class ParameterProperty;
}

namespace ModuleKit {

// "<category>/<name>", or "<name>" with an empty category.
std::string presetKey(const PresetEntry& preset);
// "Presets/<key>.fxPreset", the preset's entry in the pack.
std::string presetEntryName(const PresetEntry& preset);

// The module's factory preset under the key "<category>/<name>"; null when none.
const PresetEntry* findPreset(const ModuleEntry& module, const char* key);
// The images of the module's pack: the shell's, each but those the module
// draws in their place, then the module's own.
std::vector<const ImageEntry*> packImages(const ModuleEntry& module);

// Why the module's own images cannot join the shell's (a name listed twice,
// a shell image taken without saying so, a replacement of none); empty when
// they can.
std::string checkImageNames(const ModuleEntry& module);

// Row of the effect's parameter list with the ID; -1 when none has it.
int32_t findParameter(CInsertFX& effect, const char* id);

// The parameter a host sees under the ID: one of the effect's rows, or one of
// the plug-in object's own (gains, limiter, bypass) when the effect sits in
// one; null when none.
Halyard::ParameterProperty* findHostParameterProperty(CInsertFX& effect, const char* id);

// Index among the parameters a host sees of that parameter; -1 when none.
int32_t findHostParameter(CInsertFX& effect, const char* id);

// Whether a parameter holds a plain value, up to the float steps its normalised
// form costs.
bool sameValue(float held, float wanted);

// Sets a fresh effect to the preset: its settings in order, then its state
// through the module's hook. False with the reason when a setting names no
// parameter, sets a default or does not hold, or the state is refused; the
// effect may then be left part-way.
bool applyPreset(const ModuleEntry& module, const PresetEntry& preset, CInsertFX& effect, std::string* error);

// The effect chunk a preset file of the module holds for the effect as it
// stands: its own chunk, with the "PP_DATA" block in the module's preset form
// when it has one. False with the reason when the effect gives no chunk, or
// the form is asked of a chunk that holds other entries besides that block.
bool presetChunk(const ModuleEntry& module, CInsertFX& effect, std::vector<uint8_t>& chunk, std::string* error);

// Why the module's preset table cannot be made (two presets under one key, a
// name that is no file name); empty when it can.
std::string checkPresetTable(const ModuleEntry& module);

// Writes the bytes unless the file holds them already, so that what depends on
// it is not made again; sets `changed` when it wrote. False when it cannot.
bool writeIfChanged(const std::string& path, const std::vector<uint8_t>& bytes, bool& changed);

// The list of "<entry name>=<file>" lines a maker gives the pack builder.
// Rewritten when it differs or `filesChanged`, so the pack follows the files.
bool writeEntryList(const std::string& path, const std::vector<ExtraEntry>& entries, bool filesChanged);

}  // namespace ModuleKit
