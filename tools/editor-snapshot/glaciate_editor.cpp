// "glaciate": the editor shell around the Glaciate editor view, every parameter at
// its default and the Time page shown.
#include "effects/glaciate/CFXGlaciate.h"
#include "snapshot_module.h"
#include "velum/EditorSnapshot.h"

namespace snapshot {
namespace {

CInsertFX* createGlaciate() { return new Glaciate::CFXGlaciate; }

const SnapshotModule kGlaciateModule{"QOR Glaciate", 0x51676C63, &createGlaciate};

Velum::CVelumineEditor* createGlaciateShell() { return openShell(kGlaciateModule); }

}  // namespace

void registerGlaciateEditor() { Velum::registerSnapshotEditor("glaciate", &createGlaciateShell, &releaseShell); }

}  // namespace snapshot
