/*
 * Builds the Groovewear panel from a constant table and supplies the two views it needs beyond the
 * stock controls: the four-way selector and the system page's auto-off dial. The editor's
 * constructor walks the table and ties each control to one of the effect's parameters, so a user's
 * change reaches the effect through that parameter. The auto-off time takes another path: mouse
 * calls go to the page's dial, the dial moves a private parameter, and the page sends the held
 * time to the effect and reads it back at each paint. Editors share the module-wide bitmaps, which
 * must be acquired before the controls are built and released after they are gone.
 */
#include "effects/groovewear/CFXVinylSimulatorEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/Velum_ActionButton.h"

namespace Groovewear {

Velum::CBitmap* gMiniDialImage = nullptr;
Velum::CBitmap* gHorizDipImage = nullptr;
Velum::CBitmap* gButtonBarImage = nullptr;
Velum::CBitmap* gOnOffButtonImage = nullptr;
Velum::CBitmap* gPrePostImage = nullptr;

}  // namespace Groovewear

namespace Velum {

using namespace Groovewear;

namespace {

// The constructor acquires and the destructor releases through this one table, so an image added
// here is covered on both sides.
constexpr SharedImageSlot kImages[] = {{&gMiniDialImage, "MiniDial.png"},
                                       {&gHorizDipImage, "HorizDip.png"},
                                       {&gButtonBarImage, "ButtonBar1234.png"},
                                       {&gOnOffButtonImage, "OnOff_Button.png"},
                                       {&gPrePostImage, "ButtonPrePost.png"}};

// Selects the view the constructor builds and how a row's numbers are read. Switches and selectors
// take w and h as a size, the two larger knobs as the value text's position, and small knobs
// ignore both because their size is fixed.
enum class Kind { kSwitch, kBigKnob, kKnob, kSmallKnob, kSelector };

struct Control {
    Kind kind;
    int32_t parameter;
    // Holds the address of the global, not its value: the table is constant, while the bitmap
    // pointer is filled in at run time and read only when the control is built.
    CBitmap** image;     // switches and selectors
    int32_t x, y, w, h;  // knobs: the value text's position in w, h
    // Read for switches only, as is fade; other rows leave them at 0 and false.
    int32_t stateHeight;
    bool fade;
};

constexpr int32_t kMiniDialFrames = 65;
constexpr int32_t kMiniDialSize = 15;
constexpr int32_t kAutoOffInset = 8;

// In the order built; positions are top-left corners.
constexpr Control kLayout[] = {
    {Kind::kSwitch, kAutoOff, &gOnOffButtonImage, 646, 48, 32, 29, 29, true},
    {Kind::kBigKnob, kMix, nullptr, 278, 188, 318, 313, 0, false},
    {Kind::kKnob, kTone, nullptr, 197, 111, 238, 155, 0, false},
    {Kind::kSmallKnob, kHorn, nullptr, 246, 136, 0, 0, 0, false},
    {Kind::kKnob, kDistortion, nullptr, 457, 111, 398, 155, 0, false},
    {Kind::kSmallKnob, kVintage, nullptr, 436, 136, 0, 0, 0, false},
    {Kind::kSwitch, kInput, &gHorizDipImage, 340, 383, 16, 22, 22, false},
    {Kind::kKnob, kHumAmount, nullptr, 197, 353, 238, 336, 0, false},
    {Kind::kSwitch, kHumType, &gHorizDipImage, 273, 355, 16, 22, 22, false},
    {Kind::kSwitch, kHumPre, &gPrePostImage, 204, 399, 29, 18, 18, true},
    {Kind::kKnob, kRumble, nullptr, 457, 353, 398, 336, 0, false},
    {Kind::kSwitch, kRumbleType, &gHorizDipImage, 413, 355, 16, 22, 22, false},
    {Kind::kSwitch, kRumblePre, &gPrePostImage, 464, 399, 29, 18, 18, true},
    {Kind::kKnob, kEngine, nullptr, 500, 277, 429, 270, 0, false},
    {Kind::kSwitch, kEngineSpeed, &gHorizDipImage, 443, 291, 16, 22, 22, false},
    {Kind::kKnob, kNoiseAmount, nullptr, 500, 187, 429, 224, 0, false},
    {Kind::kSmallKnob, kNoiseType, nullptr, 478, 205, 0, 0, 0, false},
    {Kind::kSwitch, kNoisePre, &gPrePostImage, 545, 201, 29, 18, 18, true},
    {Kind::kKnob, kAge, nullptr, 327, 80, 318, 131, 0, false},
    {Kind::kSmallKnob, kAgeOffset, nullptr, 379, 102, 0, 0, 0, false},
    {Kind::kKnob, kCrackleAmount, nullptr, 155, 187, 207, 224, 0, false},
    {Kind::kSmallKnob, kCrackleLowCut, nullptr, 186, 234, 0, 0, 0, false},
    {Kind::kSelector, kCrackleType, &gButtonBarImage, 202, 205, 66, 18, 0, false},
    {Kind::kSwitch, kCracklePre, &gPrePostImage, 124, 201, 29, 18, 18, true},
    {Kind::kKnob, kScratchAmount, nullptr, 155, 277, 207, 271, 0, false},
    {Kind::kSmallKnob, kScratchLowCut, nullptr, 186, 262, 0, 0, 0, false},
    {Kind::kSelector, kScratchType, &gButtonBarImage, 202, 286, 66, 18, 0, false},
    {Kind::kSwitch, kScratchPre, &gPrePostImage, 124, 291, 29, 18, 18, true},
};
// Compares counts only: a parameter listed twice while another is left out would still compile.
static_assert(std::size(kLayout) == kParameterCount, "one control per parameter");

const CRect kSysPageView(175, 146, 325, 196);

}  // namespace

CFXVinylSimulatorEditor::CFXVinylSimulatorEditor(CFXVinylSimulator* effect) : CEffectEditor(effect), effect_(effect) {
    // Has to precede the loop, which passes the bitmap pointers by value into the new views.
    acquireSharedImages(kImages);
    for (const Control& c : kLayout) {
        ParameterProperty* p = effect_ ? effect_->getParameter(c.parameter) : nullptr;
        // Without an effect each lookup is null, so the panel is built with no controls.
        if (!p) continue;
        const CRect rect(c.x, c.y, c.x + c.w, c.y + c.h);
        switch (c.kind) {
        case Kind::kBigKnob: addBigParameterKnob(c.x, c.y, c.w, c.h, p, false); break;
        case Kind::kKnob: addParameterKnob(c.x, c.y, c.w, c.h, p, false, false); break;
        case Kind::kSmallKnob:
            addView(new Velum_AnimKnob(CRect(c.x, c.y, c.x + kMiniDialSize, c.y + kMiniDialSize), nullptr, 0,
                                       kMiniDialFrames, kMiniDialSize, gMiniDialImage, CPoint(0, 0), p));
            break;
        case Kind::kSelector: addView(new CTypeSwitch(rect, p, *c.image)); break;
        case Kind::kSwitch: {
            auto* button = new Velum_ActionButton(rect, p, *c.image, c.stateHeight, c.fade, 1.0f);
            // The clickable area is smaller than the picture: the 32 by 29 button at 646, 48
            // answers from 654, 56 to 670, 69, an area of 16 by 13.
            if (c.parameter == kAutoOff)
                button->setMouseableArea(CRect(rect.left + kAutoOffInset, rect.top + kAutoOffInset,
                                               rect.right - kAutoOffInset, rect.bottom - kAutoOffInset));
            addView(button);
            break;
        }
        }
    }
}

CFXVinylSimulatorEditor::~CFXVinylSimulatorEditor() {
    // The controls hold plain pointers to the shared bitmaps, and selectors unregister from the
    // effect's parameters as they are destroyed. So they go before the images, and while the
    // effect is still alive.
    removeAll(true);
    releaseSharedImages(kImages);
}

CView* CFXVinylSimulatorEditor::newCopy() const {
    // The copy runs the full constructor on the same effect, so it gets its own controls and its
    // own hold on the images.
    auto* copy = new (std::nothrow) CFXVinylSimulatorEditor(effect_);
    if (copy) copy->copyGenericState(*this);
    return copy;
}

CView* CFXVinylSimulatorEditor::createAdditionalSysPageView(int32_t index) {
    return index == 0 ? new Groovewear::CAdditionalSystemPageView(kSysPageView, effect_) : nullptr;
}

// A cell is a quarter of the strip each way, rounded down: a strip 66 wide and 72 high gives cells
// 16 by 18. With no strip both sizes are 0, which turns off drawing and clicks.
CTypeSwitch::CTypeSwitch(const CRect& size, ParameterProperty* parameter, CBitmap* strip)
    : CView(size),
      parameter_(parameter),
      strip_(strip),
      cellHeight_(strip ? int32_t(strip->getHeight() * 0.25) : 0),
      cellWidth_(strip ? int32_t(strip->getWidth() * 0.25) : 0) {
    if (parameter_) {
        listening_ = true;
        parameter_->addListener(this, true);
    }
}

// The copy takes over the position but does not register with the parameter; listening_ keeps its
// default of false, so the destructor won't remove a listener that was never added.
CTypeSwitch::CTypeSwitch(const CTypeSwitch& other)
    : CView(other),
      ParameterChangeListener(),
      parameter_(other.parameter_),
      strip_(other.strip_),
      cellHeight_(other.cellHeight_),
      cellWidth_(other.cellWidth_),
      position_(int32_t(other.position_)) {}

CTypeSwitch::~CTypeSwitch() {
    if (listening_) parameter_->removeListener(this);
}

void CTypeSwitch::draw(CDrawContext* context) {
    // A strip narrower than four pixels has no cells to show.
    if (strip_ && cellWidth_ > 0) strip_->drawAlphaBlend(context, size_, CPoint(0, position_ * cellHeight_), 255);
    setDirty(false);
}

CMouseEventResult CTypeSwitch::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The width test also guards the division below against a zero cell width.
    if (!(buttons & kLButton) || cellWidth_ <= 0) return kMouseEventHandled;
    // With cells 16 wide, a click 40 pixels from the left edge gives 2.5, cut to cell 2. The
    // parameter receives that number as it is, not scaled to 0..1.
    const int32_t cell = int32_t((where.x - size_.left) / cellWidth_);
    if (cell != position_) {
        position_ = cell;
        if (parameter_) parameter_->setValue(float(cell));
        setDirty(true);
    }
    return kMouseEventHandled;
}

void CTypeSwitch::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!parameter_ || changed != static_cast<Halyard::IPluginParameter*>(parameter_)) return;
    // The small addition keeps a float just under a whole number from being cut to the position
    // below: 1.98 becomes 2.03 and gives 2.
    position_ = int32_t(parameter_->getValue() + 0.05f);
    setDirty(true);
}

bool CTypeSwitch::isTypeOf(const char* className) const {
    return std::strcmp(className, "CTypeSwitch") == 0 || CView::isTypeOf(className);
}

}  // namespace Velum

namespace Groovewear {

using Velum::CPoint;
using Velum::CRect;

namespace {
constexpr int32_t kCaptionWidth = 75, kCaptionHeight = 10, kCaptionTop = 15;
constexpr int32_t kDialLeft = 90, kDialTop = 10, kDialSize = 16;
}  // namespace

void CAdditionalSystemPageView::CCircDial::draw(Velum::CDrawContext* context) {
    paint(*context);
    setDirty(false);
}

CAdditionalSystemPageView::CAdditionalSystemPageView(const CRect& size, CFXVinylSimulator* effect)
    : CView(size),
      effect_(effect),
      caption_(size.left, size.top + kCaptionTop, size.left + kCaptionWidth, size.top + kCaptionTop + kCaptionHeight) {
    // Without an effect the held time stays at its default of 0.5 seconds.
    if (effect_) heldTime_ = effect_->getAutoOffTime();
    autoOffParameter_.setId("AutoOffTime");
    autoOffParameter_.setShortName("Auto Off Time");
    autoOffParameter_.setName("Auto Off Time");
    autoOffParameter_.setMin(kMinimumTime);
    autoOffParameter_.setMax(kMaximumTime);
    autoOffParameter_.setDefault(kDefaultTime);
    autoOffParameter_.setValue(heldTime_);
    autoOffParameter_.parameterCode = -1;
    const double x = size.left + kDialLeft, y = size.top + kDialTop;
    // The dial is not handed to a container; the page paints it and forwards mouse calls itself.
    // On the 175, 146 page it covers 265, 156 to 281, 172.
    dial_ = new CCircDial(CRect(x, y, x + kDialSize, y + kDialSize), nullptr, 0, 0, 0, nullptr, CPoint(0, 0),
                          &autoOffParameter_);
}

// Members are destroyed after this body, so the parameter is still there while the dial lets go of
// it.
CAdditionalSystemPageView::~CAdditionalSystemPageView() {
    // The dial listens to the parameter, so it goes first.
    dial_->forget();
}

// Called at each paint, so a time changed elsewhere in the effect shows up at the next redraw.
void CAdditionalSystemPageView::pullTime() {
    if (!effect_) return;
    heldTime_ = effect_->getAutoOffTime();
    autoOffParameter_.setValue(heldTime_);
}

void CAdditionalSystemPageView::sendTime() {
    if (effect_) effect_->setAutoOffTime(heldTime_);
    setDirty(true);
}

void CAdditionalSystemPageView::showReadout() {
    if (!frame_) return;
    char text[64];
    std::snprintf(text, sizeof text, "Auto Off Time: %.2fs", double(heldTime_));
    frame_->setReadoutText(text);
}

void CAdditionalSystemPageView::draw(Velum::CDrawContext* context) {
    paint(*context);
    setDirty(false);
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    const Velum::CMouseEventResult answer = dial_->onMouseDown(where, buttons);
    // Marks a drag in progress; the held time stays as it was until the first move.
    if (answer == Velum::kMouseEventHandled) buttonHeld_ = true;
    // A default-value click reset the dial: its value is the time to send.
    if (answer == Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents) heldTime_ = autoOffParameter_.getValue();
    sendTime();
    showReadout();
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseUp(CPoint& where, const Velum::CMouseButtons& buttons) {
    // Cleared on release, so that leaving the view afterwards empties the readout again.
    buttonHeld_ = false;
    dial_->onMouseUp(where, buttons);
    sendTime();
    showReadout();
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseMoved(CPoint& where, const Velum::CMouseButtons& buttons) {
    dial_->onMouseMoved(where, buttons);
    // Read back whatever the dial answered; if the dial did not move, the same time is simply sent
    // again.
    heldTime_ = autoOffParameter_.getValue();
    sendTime();
    showReadout();
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseEntered(CPoint& where, const Velum::CMouseButtons& buttons) {
    dial_->onMouseEntered(where, buttons);
    showReadout();
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseExited(CPoint& where, const Velum::CMouseButtons& buttons) {
    dial_->onMouseExited(where, buttons);
    // During a drag the pointer may leave the view, and the readout has to keep showing the time.
    if (frame_ && !buttonHeld_) frame_->setReadoutText("");
    return Velum::kMouseEventHandled;
}

}  // namespace Groovewear
