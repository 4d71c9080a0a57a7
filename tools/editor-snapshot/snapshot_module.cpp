/*
 * Builds a plug-in object around a chosen effect and lends out its editor shell. openShell selects
 * the module, since the hooks at the end answer from that selection, then makes the plug-in,
 * applies the stored settings and files the object under its shell pointer. playTone and
 * releaseShell look it up there. Settings have to be stored before openShell runs, as a shell
 * already open does not see later ones.
 */
#include "snapshot_module.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ProcessContext.h"
#include "velum/CVelumineEditor.h"

namespace snapshot {
namespace {

// The module of the newest plug-in object; the hooks answer for it.
const SnapshotModule* gModule = nullptr;
Settings gSettings;

// The plug-in is given the callback's address. Members are destroyed in reverse order, so the
// callback outlives it, and the heap allocation keeps that address fixed when ownership moves into
// the table.
struct OpenPlugin {
    Halyard::HalyardCallback callback;
    std::unique_ptr<CKeystone_HalyardPlugin> plugin;
};

std::map<Velum::CVelumineEditor*, std::unique_ptr<OpenPlugin>>& openPlugins() {
    static std::map<Velum::CVelumineEditor*, std::unique_ptr<OpenPlugin>> table;
    return table;
}

}  // namespace

Velum::CVelumineEditor* openShell(const SnapshotModule& module) {
    // Only the address is kept, so the module must outlive its use by the hooks and playTone.
    gModule = &module;
    auto open = std::make_unique<OpenPlugin>();
    open->plugin = std::make_unique<CKeystone_HalyardPlugin>(&open->callback);
    auto* shell = dynamic_cast<Velum::CVelumineEditor*>(open->plugin->getEditor());
    if (!shell) return nullptr;
    open->plugin->setSampleRate(44100.0f);
    for (const auto& [id, value] : gSettings) {
        if (Halyard::ParameterProperty* p = open->plugin->findParameterByName(id.c_str())) {
            p->setValue(value);
            continue;
        }
        CInsertFX* effect = open->plugin->getEffect();
        // Returning null here also destroys the plug-in, so a refused setting leaves nothing in
        // the table.
        if (!effect || !module.setting || !module.setting(*effect, id.c_str(), value)) return nullptr;
    }
    // Runs after the settings, so the effect already has them.
    if (module.prepare && open->plugin->getEffect()) module.prepare(*open->plugin->getEffect());
    openPlugins()[shell] = std::move(open);
    return shell;
}

void setShellSettings(const Settings& settings) { gSettings = settings; }

void releaseShell(Velum::CVelumineEditor* shell) {
    // The plug-in object owns its shell.
    openPlugins().erase(shell);
}

void playTone(Velum::CVelumineEditor* shell) {
    const auto open = openPlugins().find(shell);
    if (open == openPlugins().end() || !gModule || !(gModule->toneHz > 0.0)) return;
    CKeystone_HalyardPlugin& plugin = *open->second->plugin;
    constexpr int kBlock = 512;
    constexpr double kRate = 44100.0;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Whole blocks only: 87 of 512 make 44544 samples, just over one second.
    for (int done = 0; done < int(kRate); done += kBlock) {
        // Counting from the start of the tone keeps the sine's phase continuous across blocks.
        for (int i = 0; i < kBlock; ++i)
            inL[size_t(i)] = inR[size_t(i)] =
                0.5f * float(std::sin(2.0 * M_PI * gModule->toneHz * double(done + i) / kRate));
        Halyard::ProcessContext context(in, 1, out, 1, kBlock);
        context.transport.samplePosition = double(done);
        plugin.process(&context);
    }
}

}  // namespace snapshot

// The module hooks, answering for the module whose plug-in object is being made.
const char* getPluginName() { return snapshot::gModule ? snapshot::gModule->pluginName : "QOR Snapshot"; }
int32_t getPluginUniqueID() { return snapshot::gModule ? snapshot::gModule->uniqueId : 0; }
CInsertFX* createInsertFX() { return snapshot::gModule ? snapshot::gModule->createEffect() : nullptr; }
bool hasSidechainInput() { return false; }
