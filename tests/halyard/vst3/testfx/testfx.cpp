/*
 * The plug-in behind the component tests: a two-parameter effect that records what each run was
 * given, an editor of a fixed size, and the free functions the shell calls to learn the name and
 * ID and to create the effect. Tests steer it through config and find the newest effect through
 * lastEffect.
 */
#include "testfx.h"

#include "halyard/CKeystone_HalyardPlugin.h"

namespace testfx {

Config config;
Effect* lastEffect = nullptr;

const Halyard::ParameterDescriptor Effect::kRows[2] = {
    {"Level", "Level", "Lvl", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayGain, 0},
    {"Range", "Range", "Rng", 0.0f, 10.0f, 5.0f, 5.0f, true, 0.0f, Halyard::kDisplayNumber, 1},
};

Effect::Effect() : RowTestEffect("Vtfx", kRows), m_subBlock(config.subBlock) {
    loadDefaultPreset();
    lastEffect = this;
}

// Clears the pointer only if it is still this effect's, so an older one destroyed late does not
// hide its successor.
Effect::~Effect() {
    if (lastEffect == this) lastEffect = nullptr;
}

void Effect::observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* transport,
                     int32_t frames) {
    // Once the array is full, further runs go unrecorded; a test sets runCount to 0 to start over.
    if (runCount >= kMaxRuns) return;
    Run& r = runs[runCount++];
    r.frames = frames;
    r.level = level;
    r.firstIn[0] = in.left[0];
    r.firstIn[1] = in.right[0];
    r.firstSide[0] = side ? side->left[0] : 0.0f;
    r.firstSide[1] = side ? side->right[0] : 0.0f;
    r.tempo = transport ? transport->tempo : 0.0f;
}

Editor::Editor(Halyard::HalyardOS* plugin) : CVelumineEditor(plugin) {
    setEditorRect(Velum::CRect(0, 0, 320.75, 240.5));
}

Velum::CFrame* Editor::createFrame(const Velum::CRect& rect, void* parentWindow, Velum::CVelumineEditor* e) {
    return new KeyFrame(rect, parentWindow, e);
}

}  // namespace testfx

const char* getPluginName() { return "QOR Vtfx"; }
int32_t getPluginUniqueID() { return 0x51676C63; }  // 'Qglc'
CInsertFX* createInsertFX() { return new testfx::Effect; }
bool hasSidechainInput() { return testfx::config.sidechain; }

namespace {
Halyard::IPluginEditor* createEditor(CKeystone_HalyardPlugin* plugin) { return new testfx::Editor(plugin); }
// A namespace-scope constant, so the hook is installed while the module's statics are initialised.
const bool kShellHooks = Halyard::installShellHooks({&createEditor, nullptr});
}  // namespace
