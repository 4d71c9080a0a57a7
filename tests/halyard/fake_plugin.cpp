/*
 * Supplies an effect with three parameters, an editor shell and the module hooks that create them,
 * and notes what the plug-in code does to them. The constructor and the hooks take their answers
 * from config, and the newest objects are left in lastEffect and lastShell until they are
 * destroyed. During processing, observe inspects the input and finish delays the output by the
 * latency.
 */
#include "fake_plugin.h"

#include <cmath>

#include <xmmintrin.h>

#include "halyard/IdleList.h"

namespace fake {

Config config;
Effect* lastEffect = nullptr;
EditorShell* lastShell = nullptr;
std::vector<std::string> presetReads;

const Halyard::ParameterDescriptor Effect::kRows[3] = {
    {"Level", "Level", "Lvl", 0.0f, 2.0f, 1.0f, 1.0f, true, 0.0f, Halyard::kDisplayGain, 0},
    {"Tone", "Tone", "Tone", 20.0f, 20000.0f, 1000.0f, 1000.0f, true, 0.8f, Halyard::kDisplayFrequency, 1},
    {"Band%i_Gain%s", "Band %d Gain %s%n", "Band", -1.0f, 1.0f, 0.0f, 0.0f, false, 0.0f, Halyard::kDisplayNumber, 2},
};

// Copies its figures from config once, so a later change to config reaches the next effect, not
// this one.
Effect::Effect()
    : RowTestEffect("Testfx", kRows),
      latency(config.latency),
      latencyRate(config.latencyRate),
      converterDelay(config.converterDelay),
      subBlock(config.subBlock) {
    delay.init(32000);
    delay.setDelay(latency);
    applyParameterNames(0, 0);
    loadDefaultPreset();
    lastEffect = this;
}

Effect::~Effect() {
    releaseEditor();
    // Guarded because an older effect may go while lastEffect already points to a newer one.
    if (lastEffect == this) lastEffect = nullptr;
}

Halyard::IEffectEditor* Effect::makeEditor() { return new GenericEditor; }

GenericEditor* Effect::editor() const { return static_cast<GenericEditor*>(madeEditor()); }

void Effect::parameterChanged(Halyard::IPluginParameter* p) {
    auto* property = static_cast<Halyard::ParameterProperty*>(p);
    notifiedIds.push_back(property->getId());
    RowTestEffect::parameterChanged(p);
}

void Effect::observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo*,
                     int32_t frames) {
    ++processCalls;
    // Keeps the SSE control register as it stands during processing, so a test can see which
    // floating-point modes are in force.
    csrInProcess = _mm_getcsr();
    for (int32_t i = 0; i < frames; ++i)
        if (!std::isfinite(in.left[i]) || !std::isfinite(in.right[i])) sawNonFinite = true;
    if (!side) return;
    firstSidechainLeft = side->left[0];
    for (int32_t i = 0; i < frames; ++i)
        if (!std::isfinite(side->left[i]) || !std::isfinite(side->right[i])) sawNonFinite = true;
}

void Effect::finish(StereoBuffers& out, int32_t frames) {
    delay.process(out.left, out.right, out.left, out.right, frames);
}

EditorShell::~EditorShell() {
    // Without this, a shell destroyed while open would stay in the idle list as a dangling
    // pointer.
    Halyard::IdleList::remove(this);
    if (lastShell == this) lastShell = nullptr;
}

void EditorShell::open() {
    plugin->resetMeters();
    opened = true;
    Halyard::IdleList::add(this);
}

void EditorShell::close() {
    Halyard::IdleList::remove(this);
    opened = false;
}

void EditorShell::updateMeters(int frames, float sampleRate) {
    ++meterCalls;
    count += frames;
    // The limit is 25 ms of frames, 1102.5 at 44100 Hz, so blocks of 512 hand over on the third
    // call, at 1536. The count restarts at 0 and the surplus is dropped.
    if (count > sampleRate * 25.0f * 0.001f) {
        count = 0;
        ++handOvers;
        plugin->getLimiterGain(&limiterGain);
        plugin->readInputPeaks(inputPeaks);
        plugin->readOutputPeaks(outputPeaks);
    }
}

}  // namespace fake

const char* getPluginName() { return "QOR Testfx"; }
int32_t getPluginUniqueID() { return 0x51747374; }  // 'Qtst'
CInsertFX* createInsertFX() { return new fake::Effect; }
bool hasSidechainInput() { return fake::config.sidechain; }

namespace fake {

Halyard::IPluginEditor* createShell(CKeystone_HalyardPlugin* plugin) {
    if (!fake::config.withEditorShell) return nullptr;
    fake::lastShell = new fake::EditorShell(plugin);
    return fake::lastShell;
}

bool readPresetFile(CInsertFX*, const char* path) {
    fake::presetReads.push_back(path);
    return fake::config.presetFileOpens;
}

const bool kShellHooks = Halyard::installShellHooks({&createShell, &readPresetFile});

}  // namespace fake
