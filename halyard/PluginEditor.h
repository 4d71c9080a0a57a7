// What the framework drives of an editor: the idle list's open test and idle
// call, and the plug-in object's meter hand-over and bypass display. The
// toolkit's editor and the editor shell implement it.
#pragma once

class CKeystone_HalyardPlugin;
class CInsertFX;

namespace Halyard {

class IPluginEditor {
public:
    virtual ~IPluginEditor() = default;
    virtual bool isOpen() = 0;
    virtual void idle() = 0;
    // Audio thread, while open: frames of the block just processed.
    virtual void updateMeters(int frames, float sampleRate) {
        (void)frames;
        (void)sampleRate;
    }
    virtual void showBypass(bool on) { (void)on; }
};

// The effect's editor view as the effect base uses it: the current preset name.
class IEffectEditor {
public:
    virtual ~IEffectEditor() = default;
    virtual const char* getPresetName() = 0;
    // text is never null.
    virtual void setPresetName(const char* text) = 0;
};

// Supplied by the editor shell: a new shell for the plug-in object, owned by
// it; null leaves the plug-in without an editor.
IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin* plugin);

// Supplied by the preset file: loads the preset at path into the effect;
// false when the file cannot be opened.
bool readSinglePresetFile(::CInsertFX* effect, const char* path);

} // namespace Halyard
