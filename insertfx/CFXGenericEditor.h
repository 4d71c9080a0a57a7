// Base of every effect's editor view: the edited effect and its name, the current
// preset name with the preset interface, the shared dial strips and the hooks the
// editor shell and the effect call.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>

#include "halyard/ParameterProperty.h"
#include "halyard/PluginEditor.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "velum/CViewContainer.h"
#include "velum/Velum_AnimKnob.h"

class CInsertFX;

namespace Velum {

class CBitmap;
class Velum_TextEdit;

// Process-wide image slots shared by the editors of one module, filled when an
// editor first asks for them.
extern CBitmap* gNormalDialImage;  // "NormalDial.png", 65 frames stacked vertically
extern CBitmap* gBigDialImage;     // "BigDial.png"

// Adds a reference to the slot's image, or creates it by name from the open pack.
CBitmap* acquireSharedObject(CBitmap** slot, const char* name);
// Releases one reference; the last one empties the slot first. Null or empty does nothing.
void releaseSharedObject(CBitmap** slot);
void openModuleResourcePack();
void closeModuleResourcePack();

// A module-wide image slot and the pack entry that fills it.
struct SharedImageSlot {
    CBitmap** slot;
    const char* name;
};
// With the module's pack open, a reference to each slot's image or its first load.
void acquireSharedImages(std::span<const SharedImageSlot> images);
// One reference of each given back, in order.
void releaseSharedImages(std::span<const SharedImageSlot> images);

class CFXGenericEditor : public CViewContainer, public Halyard::IEffectEditor {
public:
    explicit CFXGenericEditor(CInsertFX* effect);
    ~CFXGenericEditor() override;
    CFXGenericEditor(const CFXGenericEditor&) = delete;
    CFXGenericEditor& operator=(const CFXGenericEditor&) = delete;

    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override;

    virtual int32_t getAdditionalSysPageViewCount() { return 0; }
    virtual CView* createAdditionalSysPageView(int32_t) { return nullptr; }
    virtual CPresetInterface* getPresetInterface() { return &presetInterface_; }
    virtual void audioProcessed(int32_t) {}
    virtual void idle() {}
    virtual void editorOpened() { opened_ = true; }

    const char* getPresetName() override { return presetInterface_.getPresetNameBuffer(); }
    void setPresetName(const char* name) override;
    void addParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                          bool detent, bool beatTime);
    // The same, handing back the knob and its value text (both null when nothing was added).
    void addParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                          bool detent, bool beatTime, CView** knob, CView** text);
    // The same on the 128 frames of "BigDial.png", taken within 60 pixels of the
    // knob's centre, with an opaque value text.
    void addBigParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                             bool detent);

    // The record addStripKnob builds its knob from: one frame of the strip in size at
    // (x, y), stepped with max + 1 - min steps for a display type 13.
    static Velum_AnimKnob::CInfo stripKnobInfo(int32_t x, int32_t y, Halyard::ParameterProperty* parameter, bool detent,
                                               CBitmap* strip, int32_t frames, float hitRadius = 0.0f);
    // The knob of addFilmstripKnob alone, added and returned; null without a parameter or strip.
    // A hit radius of 0 is half the knob's width.
    CView* addStripKnob(int32_t x, int32_t y, Halyard::ParameterProperty* parameter, bool detent, CBitmap* strip,
                        int32_t frames, float hitRadius = 0.0f);
    // The font, colour, decimals and transparency of a knob's value text.
    static void styleValueText(Velum_TextEdit* text);
    // The shared dial strips, decoded when the first editor asks and held by
    // this one from then on.
    CBitmap* normalDialImage();
    CBitmap* bigDialImage();

    CInsertFX* getEffect() const { return effect_; }
    const char* getEffectName() const { return effectName_; }
    Halyard::ParameterProperty* getPresetNameParameter() { return &presetNameParameter_; }
    bool isOpened() const { return opened_; }
    void clearOpened() { opened_ = false; }  // the shell, at close

protected:
    // For a copy built anew for the same effect: the source's size, preset name
    // and opened flag.
    void copyGenericState(const CFXGenericEditor& source);
    // The effect's parameter of that code; null without an effect.
    Halyard::ParameterProperty* parameter(int32_t code) const;
    // A knob over a film strip of `frames` images stacked vertically, with its value
    // text (60 x 14 at the text origin) when asked; nothing without a parameter or strip.
    // Answers the knob, null when none was added; the text goes to `textOut` when given.
    CView* addFilmstripKnob(int32_t x, int32_t y, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                            bool detent, bool beatTime, CBitmap* strip, int32_t frames, bool withText,
                            CView** textOut = nullptr);

    CInsertFX* effect_;
    char effectName_[64] = {};
    Halyard::ParameterProperty presetNameParameter_;
    CSingleFXPresetInterface presetInterface_;
    // Set and cleared by the shell on the GUI thread; the effect reads it on the audio thread.
    std::atomic<bool> opened_{false};

private:
    // Each a reference this editor holds, once taken.
    CBitmap* normalDial_ = nullptr;
    CBitmap* bigDial_ = nullptr;
};

// An effect's editor, of the class Editor::kClassName names.
template <class Editor>
class CEffectEditor : public CFXGenericEditor {
public:
    using CFXGenericEditor::CFXGenericEditor;

    bool isTypeOf(const char* className) const override {
        return std::strcmp(className, Editor::kClassName) == 0 || CFXGenericEditor::isTypeOf(className);
    }
    const char* getClassName() const override { return Editor::kClassName; }

protected:
    // A new editor for the same effect, of this one's size.
    template <class Effect>
    Editor* newSizedCopy(Effect* effect) const {
        auto* copy = new Editor(effect);
        copy->setViewSize(size_, false);
        return copy;
    }
};

}  // namespace Velum
