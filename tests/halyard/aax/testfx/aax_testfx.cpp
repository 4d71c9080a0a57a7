// The test effect's own hooks give way to the Glaciate module's.
#define getPluginName testfx_getPluginName
// Both this file and the included one define these four hooks, and renaming the included ones
// avoids a second definition. The macros have to be undefined before the definitions further down,
// or those would be renamed too.
#define getPluginUniqueID testfx_getPluginUniqueID
#define createInsertFX testfx_createInsertFX
#define hasSidechainInput testfx_hasSidechainInput
#include "tests/halyard/fake_plugin.cpp"
#undef getPluginName
#undef getPluginUniqueID
#undef createInsertFX
#undef hasSidechainInput

#include "aax_testfx.h"

namespace aaxfx {

ViewShell* lastView = nullptr;
std::vector<RecordingEffect*> processOrder;

void RecordingEffect::observe(const StereoBuffers& in, const StereoBuffers* side,
                              const Halyard::TransportInfo* transport, int32_t frames) {
    // Values are copied because the buffers belong to the caller. A missing transport is stored as
    // a default one, a missing side-chain as 0.
    calls.push_back({transport ? *transport : Halyard::TransportInfo{}, frames, side ? side->left[0] : 0.0f,
                     side ? side->right[0] : 0.0f});
    processOrder.push_back(this);
    fake::Effect::observe(in, side, transport, frames);
}

ViewShell::ViewShell(CKeystone_HalyardPlugin* p) : Velum::CVelumineEditor(p) {
    // 640.5 wide and 360 high; the half pixel makes a host view's rounding visible.
    setEditorRect(Velum::CRect(10.0, 20.0, 650.5, 380.0));
}

bool ViewShell::open(void* parentWindow) {
    window = parentWindow;
    ++opens;
    opened = true;
    return true;
}

void ViewShell::close() {
    ++closes;
    opened = false;
}

}  // namespace aaxfx

const char* getPluginName() { return "QOR Glaciate"; }
int32_t getPluginUniqueID() { return 0x51676C63; }  // 'Qglc'
// The render tests cast to this type to read the recorded calls.
CInsertFX* createInsertFX() { return new aaxfx::RecordingEffect; }
bool hasSidechainInput() { return fake::config.sidechain; }

namespace {

Halyard::IPluginEditor* createViewShell(CKeystone_HalyardPlugin* plugin) {
    // Null stands for a plug-in without an editor; lastView then keeps its earlier value.
    if (!fake::config.withEditorShell) return nullptr;
    auto* shell = new aaxfx::ViewShell(plugin);
    aaxfx::lastView = shell;
    return shell;
}

// Installed after the test effect's own, in this file, so it holds.
const bool kViewShellHooks = Halyard::installShellHooks({&createViewShell, &fake::readPresetFile});

}  // namespace
