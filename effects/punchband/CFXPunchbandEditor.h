// The Punchband editor view: per band an on/off and a solo button, the
// sensitivity slider with its transient meter, attack and sustain dials with
// their texts and LED rings; the split frequency dial and text, two link
// buttons and the scope display. Band 2 is greyed while one band runs.
#pragma once
#include <cstdint>

#include "effects/punchband/PunchbandViews.h"
#include "insertfx/CFXGenericEditor.h"

namespace Punchband {

class CFXPunchband;

// Module-wide images, shared by the editors of every instance.
struct SharedImages {
    Velum::CBitmap* onOff = nullptr;  // "OnOff_Button.png": asked for, drawn by no view
    Velum::CBitmap* solo = nullptr;
    Velum::CBitmap* onOffSmall = nullptr;
    Velum::CBitmap* dialStrip = nullptr;
    Velum::CBitmap* link = nullptr;
    Velum::CBitmap* sliderLed = nullptr;
    Velum::CBitmap* sliderHandle = nullptr;
    Velum::CBitmap* sliderHandleGreyed = nullptr;
    Velum::CBitmap* singleLed = nullptr;
    Velum::CBitmap* dialLed = nullptr;
    Velum::CBitmap* dialLedGreyed = nullptr;
};
extern SharedImages gImages;

class CFXPunchbandEditor : public Velum::CEffectEditor<CFXPunchbandEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXPunchbandEditor";
    static constexpr int32_t kIdleIntervalMs = 10;
    static constexpr int32_t kButtonImageHeight = 18;
    static constexpr int32_t kDialStripFrames = 128;
    static constexpr int32_t kLedFrames = 65;
    static constexpr int32_t kBandOffset = 102;

    // The views of one band, in layout order.
    enum BandView {
        kOnOff,
        kSlider,
        kSolo,
        kAttackDial,
        kSustainDial,
        kAttackRing,
        kSustainRing,
        kAttackText,
        kSustainText,
        kBandViewCount
    };

    explicit CFXPunchbandEditor(CFXPunchband* effect);
    ~CFXPunchbandEditor() override;

    // Audio thread, while the editor is open: the block's meter traces.
    void updateMeters(float* const* channels, int32_t frames);
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Another editor of the same effect, with this one's size and preset name.
    CView* newCopy() const override;

    Velum::CView* bandView(int32_t band, BandView view) const { return m_band[band][view]; }
    CPunchbandDisplay* display() const { return m_display; }
    CPunchbandActionButton* linkButton(int32_t k) const { return m_links[k]; }
    Velum::CView* splitDial() const { return m_splitDial; }
    CPunchbandTextEdit* splitText() const { return m_splitText; }

private:
    void addBand(int32_t band);
    // A boost dial on the shared dial strip with its value text, of this module's text class.
    void addDialWithTextEdit(Velum::CView*& dial, Velum::CView*& text, int32_t dialX, int32_t dialY, int32_t textX,
                             int32_t textY, Halyard::ParameterProperty* parameter);
    CPunchbandActionButton* addButton(const Velum::CRect& size, Halyard::ParameterProperty* parameter,
                                      Velum::CBitmap* image, const Velum::CRect* overlayInset);

    CFXPunchband* m_punchband;
    Halyard::ParameterProperty* m_watched[3] = {};
    Velum::CView* m_band[2][kBandViewCount] = {};
    CPunchbandActionButton* m_links[2] = {};
    CPunchbandDisplay* m_display = nullptr;
    Velum::CView* m_splitDial = nullptr;
    CPunchbandTextEdit* m_splitText = nullptr;
};

}  // namespace Punchband
