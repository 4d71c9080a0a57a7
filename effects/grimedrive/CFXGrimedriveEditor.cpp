/*
 * Places the knobs over the effect's parameters and holds a share of the film-strip image while
 * the view lives. The image is acquired before the Mix knob that is given it, and the destructor
 * undoes this in reverse.
 */
#include "effects/grimedrive/CFXGrimedriveEditor.h"

#include <cstring>

#include "effects/grimedrive/CFXGrimedrive.h"
#include "velum/CBitmap.h"

namespace Grimedrive {

Velum::CBitmap* gDialFilmstripImage = nullptr;

namespace {

struct BandDial {
    int32_t parameter, knobX, knobY, textX, textY;
};
constexpr BandDial kBandDials[] = {
    {kEQ1Freq, 193, 119, 238, 163},
    {kEQ1Gain, 166, 256, 218, 250},
    {kEQ2Freq, 465, 119, 402, 163},
    {kEQ2Gain, 492, 256, 422, 250},
};

constexpr Velum::SharedImageSlot kImages[] = {{&gDialFilmstripImage, "DialFilmstrip.png"}};

}  // namespace

CFXGrimedriveEditor::CFXGrimedriveEditor(CFXGrimedrive* effect) : CEffectEditor(effect), m_grimedrive(effect) {
    presetInterface_.setScanDepth(1);
    Velum::acquireSharedImages(kImages);
    // Without an effect there are no controls, but the images are already acquired, so the
    // destructor's release still has its counterpart.
    if (!effect) return;
    addBigParameterKnob(280, 155, 320, 280, effect->getParameter(kFuzz), false);
    addFilmstripKnob(302, 315, 332, 319, effect->getParameter(kMix), false, false, gDialFilmstripImage,
                     kFilmstripFrames, true);
    for (const BandDial& d : kBandDials)
        addParameterKnob(d.knobX, d.knobY, d.textX, d.textY, effect->getParameter(d.parameter), false, false);
}

CFXGrimedriveEditor::~CFXGrimedriveEditor() {
    // The Mix knob was handed the shared bitmap, so the controls go before the image is released.
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

Velum::CView* CFXGrimedriveEditor::newCopy() const {
    auto* copy = newSizedCopy(m_grimedrive);
    copy->setPresetName(const_cast<CFXGrimedriveEditor*>(this)->getPresetName());
    return copy;
}

}  // namespace Grimedrive
