// The Blurwarp editor view. For now the generic editor: the analyser it will
// feed has no view yet, so the two analyser calls do nothing.
#pragma once
#include "dsp/FXBase.h"
#include "insertfx/CFXGenericEditor.h"

namespace Blurwarp {

class CFXBlurwarpEditor : public Velum::CFXGenericEditor {
public:
    explicit CFXBlurwarpEditor(CInsertFX* effect) : CFXGenericEditor(effect) {}
    // Audio thread, while the editor is open.
    void pushAnalyserSamples(const StereoBuffers&, int) {}
    void setAnalyserSampleRate(float) {}
};

}  // namespace Blurwarp
