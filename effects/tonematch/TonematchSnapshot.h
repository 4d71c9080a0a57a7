// What the Tonematch editor snapshot shows.
#pragma once

class CInsertFX;

namespace Tonematch {

// A current fingerprint recorded from noise falling with frequency, the factory
// "Trance" fingerprint of the open pack as the target and the fingerprint mix at
// half; the effect's editor, when made, shows them with the spectra of the last
// frame. Other effects are left alone.
void prepareEditorSnapshot(CInsertFX& effect);

}  // namespace Tonematch
