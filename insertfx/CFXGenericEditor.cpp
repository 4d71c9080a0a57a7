/*
 * Supplies what effect editors have in common: reference-counted image slots for the whole
 * process, a preset-name parameter backed by the preset interface's buffer, and builders that put
 * knobs and value texts on the view. Opening the module's pack also takes a lock, counted per
 * thread, which guards the slots as well as the pack. The knob builders all end in addStripKnob(),
 * which adds nothing without a parameter or strip. Dial strips are loaded when first asked for and
 * given back in the destructor.
 */
#include "insertfx/CFXGenericEditor.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "halyard/CInsertFX.h"
#include "halyard/ResourcePack.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_BeatTimeEdit.h"
#include "velum/VelumResources.h"
#include "velum/Velum_AnimKnob.h"

namespace Velum {

CBitmap* gNormalDialImage = nullptr;
CBitmap* gBigDialImage = nullptr;

namespace {
constexpr int32_t kDialFrames = 65;
constexpr int32_t kBigDialFrames = 128;
constexpr float kBigDialHitRadius = 60.0f;
constexpr CColor kValueTextColor(250, 200, 60, 225);
constexpr int32_t kPresetNameField = 127;
}  // namespace

// The name matters only while the slot is empty. Each call takes one reference that needs its own
// releaseSharedObject(), and the packs' lock should be held, since testing and filling the slot
// are separate steps.
CBitmap* acquireSharedObject(CBitmap** slot, const char* name) {
    if (*slot)
        (*slot)->remember();
    else
        *slot = new CBitmap(name, false);
    return *slot;
}

void releaseSharedObject(CBitmap** slot) {
    if (!slot || !*slot) return;
    CBitmap* image = *slot;
    // At a count of 2 the slot stays filled for the other holder. At 1 the forget() below ends the
    // image, and a slot still set would hand later callers a dead pointer.
    if (image->getNbReference() <= 1) *slot = nullptr;
    image->forget();
}

// Opens this thread has made and not closed yet; each holds the packs' lock.
static thread_local int32_t tModulePackOpens = 0;

// The lock is taken and counted even when the resource is not found, so every call needs a
// closeModuleResourcePack() on the same thread.
void openModuleResourcePack() {
    lockResourcePacks();
    ++tModulePackOpens;
    uint32_t size = 0;
    const void* pack = findModuleResource(u"RESOURCE2", RT_RCDATA, &size);
    if (pack) openResourcePack(pack, static_cast<int32_t>(size));
}

// The pack is closed while the lock is still held. The count stops a close without an open from
// releasing a lock this thread does not have.
void closeModuleResourcePack() {
    closeResourcePacks();
    if (tModulePackOpens > 0) {
        --tModulePackOpens;
        unlockResourcePacks();
    }
}

void acquireSharedImages(std::span<const SharedImageSlot> images) {
    openModuleResourcePack();
    for (const SharedImageSlot& image : images) acquireSharedObject(image.slot, image.name);
    closeModuleResourcePack();
}

void releaseSharedImages(std::span<const SharedImageSlot> images) {
    // Under the lock that fills the slots, so an editor made on a loading thread
    // never meets one going on another.
    ResourcePackSession session;
    for (const SharedImageSlot& image : images) releaseSharedObject(image.slot);
}

// presetInterface_ is given the address of presetNameParameter_, which must stay declared before
// it so that it is constructed first.
CFXGenericEditor::CFXGenericEditor(CInsertFX* effect)
    : CViewContainer(CRect(), nullptr, nullptr), effect_(effect), presetInterface_(effect, &presetNameParameter_) {
    opened_ = false;
    setTransparency(true);
    presetNameParameter_.setDisplayType(11);
    presetNameParameter_.userData = presetInterface_.getPresetNameBuffer();
    // Room for 127 characters and the terminating zero.
    presetNameParameter_.setUserDataCapacity(kPresetNameField + 1);
    const char* name = effect ? effect->getEffectName() : nullptr;
    // At most 63 characters are copied; the array starts zeroed, so its last byte still ends a
    // longer name.
    if (name) std::strncpy(effectName_, name, sizeof(effectName_) - 1);
}

CFXGenericEditor::~CFXGenericEditor() {
    // The child views go first, because the knobs among them were built on the strips released
    // below.
    removeAll(true);
    ResourcePackSession session;
    // The member pointer tells whether this editor ever took its reference, so one that never
    // asked for a strip does not release somebody else's.
    if (normalDial_) releaseSharedObject(&gNormalDialImage);
    if (bigDial_) releaseSharedObject(&gBigDialImage);
}

// From the module's pack, opened here unless this thread holds it open already
// (closing it would end the caller's reading).
static CBitmap* acquireFromModulePack(CBitmap** slot, const char* name) {
    if (tModulePackOpens > 0) return acquireSharedObject(slot, name);
    openModuleResourcePack();
    CBitmap* image = acquireSharedObject(slot, name);
    closeModuleResourcePack();
    return image;
}

CBitmap* CFXGenericEditor::normalDialImage() {
    // The reference is taken once per editor, however many knobs ask for the strip.
    if (!normalDial_) normalDial_ = acquireFromModulePack(&gNormalDialImage, "NormalDial.png");
    return normalDial_;
}

CBitmap* CFXGenericEditor::bigDialImage() {
    if (!bigDial_) bigDial_ = acquireFromModulePack(&gBigDialImage, "BigDial.png");
    return bigDial_;
}

void CFXGenericEditor::drawRect(CDrawContext* context, const CRect& updateRect) {
    CViewContainer::drawRect(context, updateRect);
}

void CFXGenericEditor::setViewSize(const CRect& rect, bool invalidate) {
    CViewContainer::setViewSize(rect, invalidate);
    // The mouse area is set together with the size, so a resize cannot leave it at the old
    // rectangle.
    setMouseableArea(rect);
}

bool CFXGenericEditor::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFXGenericEditor") == 0 || CViewContainer::isTypeOf(className);
}

const char* CFXGenericEditor::getClassName() const { return "CFXGenericEditor"; }

// A name of 200 bytes is cut to its first 127, a shorter one is padded with zeros, and null leaves
// the field empty. The name must not point into this editor's own buffer, which is cleared before
// the copy.
void CFXGenericEditor::setPresetName(const char* name) {
    char* field = presetInterface_.getPresetNameBuffer();
    std::memset(field, 0, kPresetNameField);
    if (name) std::memcpy(field, name, std::min(std::strlen(name), size_t(kPresetNameField)));
    // The buffer was written directly, not through the parameter, so the listeners have to be
    // told.
    presetNameParameter_.notifyListeners();
}

Halyard::ParameterProperty* CFXGenericEditor::parameter(int32_t code) const {
    return effect_ ? effect_->getParameter(code) : nullptr;
}

void CFXGenericEditor::copyGenericState(const CFXGenericEditor& source) {
    setViewSize(source.size_, false);
    // The cast is needed only because the buffer getter is not const; the source is read, not
    // changed.
    setPresetName(const_cast<CSingleFXPresetInterface&>(source.presetInterface_).getPresetNameBuffer());
    opened_ = source.opened_.load();
}

void CFXGenericEditor::addParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY,
                                        Halyard::ParameterProperty* parameter, bool detent, bool beatTime) {
    addFilmstripKnob(x, y, textX, textY, parameter, detent, beatTime, normalDialImage(), kDialFrames, true);
}

void CFXGenericEditor::addParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY,
                                        Halyard::ParameterProperty* parameter, bool detent, bool beatTime, CView** knob,
                                        CView** text) {
    CView* made =
        addFilmstripKnob(x, y, textX, textY, parameter, detent, beatTime, normalDialImage(), kDialFrames, true, text);
    if (knob) *knob = made;
}

CView* CFXGenericEditor::addFilmstripKnob(int32_t x, int32_t y, int32_t textX, int32_t textY,
                                          Halyard::ParameterProperty* parameter, bool detent, bool beatTime,
                                          CBitmap* strip, int32_t frames, bool withText, CView** textOut) {
    // Cleared first, so the early return below never leaves the caller with a stale pointer.
    if (textOut) *textOut = nullptr;
    CView* knob = addStripKnob(x, y, parameter, detent, strip, frames);
    if (!knob || !withText) return knob;
    const CRect textRect(textX, textY, textX + 60, textY + 14);
    Velum_TextEdit* text = beatTime ? new Velum_BeatTimeEdit(textRect, nullptr, 0, "", parameter)
                                    : new Velum_TextEdit(textRect, 0, "", nullptr, 0, parameter);
    styleValueText(text);
    addView(text);
    if (textOut) *textOut = text;
    return knob;
}

void CFXGenericEditor::addBigParameterKnob(int32_t x, int32_t y, int32_t textX, int32_t textY,
                                           Halyard::ParameterProperty* parameter, bool detent) {
    // Without a knob no value text is added either.
    if (!addStripKnob(x, y, parameter, detent, bigDialImage(), kBigDialFrames, kBigDialHitRadius)) return;
    Velum_TextEdit::CInfo text;
    text.size = CRect(textX, textY, textX + 60, textY + 14);
    text.parameter = parameter;
    text.mouseEnabled = true;
    text.dragAllowed = false;
    text.horiAlign = 1;
    text.font = getDefaultFontDesc();
    text.fontSize = 12;
    text.fontColor = kValueTextColor;
    text.backColor = CColor(0, 0, 0, 255);
    text.showDecimals = true;
    text.twoLine = false;
    text.maxLength = 200;
    CView* edit = text.createObject();
    edit->setTransparency(false);
    addView(edit);
}

// Parameter and strip must not be null and frames must be at least 1; addStripKnob() checks this,
// but other callers have to do it themselves.
Velum_AnimKnob::CInfo CFXGenericEditor::stripKnobInfo(int32_t x, int32_t y, Halyard::ParameterProperty* parameter,
                                                      bool detent, CBitmap* strip, int32_t frames, float hitRadius) {
    // A strip 2600 high with 65 frames gives 40, which is also the height of the knob's rectangle.
    const double frameHeight = strip->getHeight() / frames;
    Velum_AnimKnob::CInfo info;
    info.size = CRect(x, y, x + strip->getWidth(), y + frameHeight);
    info.parameter = parameter;
    info.subPixmaps = frames;
    info.heightOfOneImage = frameHeight;
    info.bitmap = strip;
    info.detentOn = detent;
    info.detentHalfWidth = 0.1f;
    info.detentCenter = 0.5f;
    info.fineFactor = 10.0f;
    info.circularHitArea = true;
    info.hitRadius = hitRadius;
    if (parameter->getDisplayType() == 13) {
        info.stepped = true;
        // Both ends of the range count as steps: 0 to 3 gives 4.
        info.stepCount = static_cast<int32_t>(parameter->getMax() + 1.0f - parameter->getMin());
    } else {
        info.stepped = false;
        info.stepCount = 10;
    }
    info.animate = true;
    return info;
}

CView* CFXGenericEditor::addStripKnob(int32_t x, int32_t y, Halyard::ParameterProperty* parameter, bool detent,
                                      CBitmap* strip, int32_t frames, float hitRadius) {
    // Besides the null checks, this keeps the frame count from dividing by zero in
    // stripKnobInfo().
    if (!parameter || !strip || frames < 1) return nullptr;
    CView* knob = stripKnobInfo(x, y, parameter, detent, strip, frames, hitRadius).createObject();
    addView(knob);
    return knob;
}

void CFXGenericEditor::styleValueText(Velum_TextEdit* text) {
    text->setFont(getDefaultFontDesc(), 12);
    text->setFontColor(kValueTextColor);
    text->setShowDecimals(true);
    text->setTransparency(true);
    text->setTextTransparency(true);
    // The size used while editing is set separately and matches the 12 of the displayed text.
    text->setEditFontSize(12);
}

}  // namespace Velum
