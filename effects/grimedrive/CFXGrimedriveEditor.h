// The Grimedrive editor view: the big Fuzz dial, the Mix dial and the four
// band dials, each with its value text.
#pragma once
#include "insertfx/CFXGenericEditor.h"

namespace Grimedrive {

class CFXGrimedrive;

// Module-wide, shared by the editors of every instance.
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames

class CFXGrimedriveEditor : public Velum::CEffectEditor<CFXGrimedriveEditor> {
public:
    static constexpr const char* kClassName = "CFXGrimedriveEditor";
    static constexpr int32_t kFilmstripFrames = 128;

    explicit CFXGrimedriveEditor(CFXGrimedrive* effect);
    ~CFXGrimedriveEditor() override;

    // The same controls over the same effect, with this editor's size and preset name.
    CView* newCopy() const override;

private:
    CFXGrimedrive* m_grimedrive;
};

}  // namespace Grimedrive
