/*
 * Supplies an effect and an editor that record what they are called with, plus the module hooks
 * that hand them out. Tests change config to choose their behaviour and reach the newest objects
 * through lastEffect and lastEditor.
 */
#include "vst2_test_effect.h"

#include "halyard/CKeystone_HalyardPlugin.h"

namespace vst2test {

Config config;
Effect* lastEffect = nullptr;
Editor* lastEditor = nullptr;

const Halyard::ParameterDescriptor Effect::kRows[2] = {
    {"Level", "Output Level", "Lvl", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayGain, 0},
    {"Tone", "Tone", "Tone", 20.0f, 20000.0f, 1000.0f, 1000.0f, true, 0.8f, Halyard::kDisplayFrequency, 1},
};

Effect::Effect() : RowTestEffect("Glaciate", kRows) {
    delay.init(kLatency + 1);
    delay.setDelay(kLatency);
    applyParameterNames(0, 0);
    loadDefaultPreset();
    lastEffect = this;
}

void Effect::observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* t,
                     int32_t frames) {
    // Recording stops at 4096 slices, which bounds memory in long runs. Without transport the
    // position and tempo fields hold -1.
    if (slices.size() < 4096)
        slices.push_back(Slice{frames, t ? t->samplePosition : -1.0, t ? t->musicalPosition : -1.0,
                               t ? t->tempo : -1.0f, in.left[0], in.right[0], level, side ? side->left[0] : 0.0f});
}

void Effect::finish(StereoBuffers& out, int32_t frames) {
    delay.process(out.left, out.right, out.left, out.right, frames);
}

Editor::Editor(Halyard::HalyardOS* plugin) : CVelumineEditor(plugin) {
    setEditorRect(Velum::CRect{0.0, 0.0, config.editorWidth, config.editorHeight});
    lastEditor = this;
}

Editor::~Editor() {
    // A newer editor may already have taken the pointer, and it must stay reachable when an older
    // one is destroyed.
    if (lastEditor == this) lastEditor = nullptr;
}

bool Editor::open(void* parent) {
    openedOn.push_back(parent);
    // Counted in config, not here, so the balance survives this object.
    ++config.openEditors;
    return true;
}

void Editor::close() {
    ++closes;
    --config.openEditors;
}

bool Editor::onWheel(float distance) {
    wheels.push_back(distance);
    return true;
}

bool Editor::onKeyDown(const Velum::CKeyCode& key) {
    keys.push_back(key.character);
    // The key is recorded even when the answer is "not handled".
    return key.character == 'a';
}

}  // namespace vst2test

const char* getPluginName() { return "QOR Glaciate"; }
int32_t getPluginUniqueID() { return 0x51676C63; }  // 'Qglc'
CInsertFX* createInsertFX() { return new vst2test::Effect; }
bool hasSidechainInput() { return vst2test::config.sidechain; }

namespace {
Halyard::IPluginEditor* createEditor(CKeystone_HalyardPlugin* plugin) {
    return vst2test::config.editor ? new vst2test::Editor(plugin) : nullptr;
}
// Initialized while the module loads, so the hooks are in place before an entry function can be
// called.
const bool kShellHooks = Halyard::installShellHooks({&createEditor, nullptr});
}  // namespace
