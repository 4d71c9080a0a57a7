// What the Tonematch editor snapshot shows.
#pragma once

class CInsertFX;

namespace Tonematch {

// A current fingerprint recorded from noise falling with frequency and the
// factory "Trance" fingerprint of the open pack as the target; the effect's
// editor, when made, shows both. Other effects are left alone.
void prepareEditorSnapshot(CInsertFX& effect);

}  // namespace Tonematch
