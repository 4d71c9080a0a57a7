// What the framework drives of an editor: the idle list's open test and idle
// call, the plug-in object's meter hand-over and bypass display, and what the
// bindings need to show it in a host's window. The toolkit's editor and the
// editor shell implement it.
#pragma once
#include <cstdint>

class CKeystone_HalyardPlugin;
class CInsertFX;

namespace Halyard {

// A key as the bindings pass it on: the character (7-bit), the virtual key
// code and the modifier bits of the VST 2 key record.
struct EditorKey {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

// The editor's extent in pixels.
struct EditorRect {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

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

    // What a binding asks of an editor it shows in a host's window. An editor
    // without a window of its own answers false to hasWindow and the rest.
    virtual bool hasWindow() { return false; }
    virtual bool getEditorRect(EditorRect& rect) {
        (void)rect;
        return false;
    }
    // Opens on the host's native parent window (a window handle or X11 id).
    virtual bool openEditor(void* parent) {
        (void)parent;
        return false;
    }
    virtual void closeEditor() {}
    // True when the editor took the key or the wheel.
    virtual bool editorKey(bool down, const EditorKey& key) {
        (void)down;
        (void)key;
        return false;
    }
    virtual bool editorWheel(float distance) {
        (void)distance;
        return false;
    }
};

// The effect's editor view as the effect base uses it: the current preset name.
class IEffectEditor {
public:
    virtual ~IEffectEditor() = default;
    virtual const char* getPresetName() = 0;
    // text is never null.
    virtual void setPresetName(const char* text) = 0;
};

// What the editor shell and the preset reader lend the framework, installed by
// a program at load (the editor shell's own in every module). A hook left null
// means no editor, or no preset file: the effect starts from its table.
// createEditorShell: a new shell for the plug-in object, owned by it; null
// leaves the plug-in without an editor. readSinglePresetFile: loads the preset
// at path into the effect; false, the effect unchanged, when it was not loaded.
struct ShellHooks {
    IPluginEditor* (*createEditorShell)(::CKeystone_HalyardPlugin* plugin) = nullptr;
    bool (*readSinglePresetFile)(::CInsertFX* effect, const char* path) = nullptr;
};

// Replaces the hooks; answers true, for a static initialiser to call. Not
// while a plug-in object is being made.
bool installShellHooks(const ShellHooks& hooks);
const ShellHooks& shellHooks();

}  // namespace Halyard
