#include "effects/tonematch/CFXTonematchEditor.h"

#include "effects/tonematch/CFXTonematch.h"

namespace Tonematch {

CFXTonematchEditor::CFXTonematchEditor(CFXTonematch* effect) : CFXGenericEditor(effect), effect_(effect) {}

void CFXTonematchEditor::idle() {
    if (effect_ && effect_->takeRecordStoppedNotice()) notify(nullptr, kNotifyRecordStopped);
}

}  // namespace Tonematch
