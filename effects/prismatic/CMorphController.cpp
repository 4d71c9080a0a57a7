/*
 * Turns mouse drags on the pad into edits of the two position parameters, and keeps local copies
 * of position, rotation and LFO state. onMouseDown opens the edits and passes on to onMouseMoved,
 * which writes the values and feeds the recorder; onMouseUp closes them. Outside changes come in
 * through parameterChanged and timerFired, mode changes through notify. The mixing flag decides
 * what the handle follows: the parameters while it is set, otherwise the active curve's corner,
 * with the earlier position held in the saved pair.
 */
#include "effects/prismatic/CMorphController.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CColor;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

// Curves 1 to 4 sit at the bottom-left, top-left, top-right and bottom-right corners.
constexpr float kCornerX[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCornerY[4] = {0.0f, 1.0f, 1.0f, 0.0f};

// Writing the test as !(v > lowest) also sends NaN to lowest, and both ends are settled before the
// cast because converting an out-of-range float to uint8_t is undefined. Fractions are cut off, so
// 130.49 gives 130.
uint8_t clampByte(float v, float lowest) {
    if (!(v > lowest)) return uint8_t(lowest);
    return v < 255.0f ? uint8_t(v) : uint8_t(255);
}

bool insideWithEdges(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

float clampUnit(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void rotateMorphPoint(float x, float y, float rotation, float& outX, float& outY) {
    // Rotation 0 is a full turn and 1 is none, so both leave the point in place but for rounding.
    // With 0.25 the angle is three quarters of a turn and (1, 0.5) goes to (0.5, 0). A turned
    // corner can leave 0..1, reaching about 1.207; mapPoint clamps such values.
    const float theta = (1.0f - rotation) * 6.28318548f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    outX = (x - 0.5f) * c - (y - 0.5f) * s + 0.5f;
    outY = (x - 0.5f) * s + (y - 0.5f) * c + 0.5f;
}

int32_t morphWalkStart(float phase) {
    // Phase 0.5 starts at entry 2048; phase 1 gives 4096, one past the last entry, and wraps to 0.
    const int32_t k = int32_t(4096.0f * clampUnit(phase));
    return k < kMorphPathPoints ? k : 0;
}

CColor morphWalkColor(int32_t i, bool lfoOn) {
    if (!lfoOn) return CColor(0, 255, 0, 40);
    // The walk fades from white to green: red and blue reach 0 at about i = 205, while alpha falls
    // from 240 to its floor of 40 at about i = 410. At i = 100 the colour is (130, 255, 130, 191).
    const uint8_t redBlue = clampByte(255.0f * (1.0f - 0.0048828125f * float(i)), 0.0f);
    const uint8_t alpha = clampByte(40.0f + 200.0f * (1.0f - 0.00244140625f * float(i)), 40.0f);
    return CColor(redBlue, 255, redBlue, alpha);
}

CMorphController::CMorphController(const CRect& size, CFXPrismatic1* effect, CMorphLFORecorder* recorder)
    : CView(size),
      m_effect(effect),
      m_recorder(recorder),
      m_posX(effect->getParameter(kMorphPosX)),
      m_posY(effect->getParameter(kMorphPosY)),
      m_rotate(effect->getParameter(kMorphRotate)),
      m_enable(effect->getParameter(kMorphEnable)),
      m_pad(size.left + kInset, size.top + kInset, size.right - kInset, size.bottom - kInset) {
    // The copies are filled before any listener is added, so the view starts from real values.
    // Mixing starts off, so readParameters skips position and rotation until notify turns it on.
    m_x = m_posX->getValue();
    m_y = m_posY->getValue();
    m_rotation = m_rotate->getValue();
    m_morphLFOOn = m_enable->getBoolValue();
    deliverChangesOnOwnThread(this);
    for (Halyard::ParameterProperty* p : {m_posX, m_posY, m_rotate, m_enable}) p->addListener(this, false);
    Velum::registerTimerClient(this, kTimerInterval, true);
}

CMorphController::CMorphController(const CMorphController& other)
    : CView(other),
      ParameterChangeListener(),
      CTimerObject(),
      m_effect(other.m_effect),
      m_recorder(other.m_recorder),
      m_posX(other.m_posX),
      m_posY(other.m_posY),
      m_rotate(other.m_rotate),
      m_enable(other.m_enable),
      m_x(other.m_x),
      m_y(other.m_y),
      m_rotation(other.m_rotation),
      m_morphLFOOn(other.m_morphLFOOn),
      m_mixActive(other.m_mixActive),
      m_activeCurve(other.m_activeCurve),
      m_savedX(other.m_savedX),
      m_savedY(other.m_savedY),
      m_pad(other.m_pad),
      m_dragging(other.m_dragging),
      m_lastPoint(other.m_lastPoint),
      m_handle(other.m_handle),
      m_pathPosition(other.m_pathPosition) {}

CMorphController::~CMorphController() {
    for (Halyard::ParameterProperty* p : {m_posX, m_posY, m_rotate, m_enable}) p->removeListener(this);
    Velum::unregisterTimerClient(this);
}

CPoint CMorphController::mapPoint(float x, float y) const {
    // The pad's y points up and the screen's down, hence 1 - y: on a pad 200 by 100, (0.25, 0.75)
    // lies 50 right of the left edge and 25 below the top.
    return CPoint(m_pad.left + clampUnit(x) * m_pad.getWidth(), m_pad.top + (1.0f - clampUnit(y)) * m_pad.getHeight());
}

void CMorphController::draw(Velum::CDrawContext* context) {
    if (context) drawPad(context);
    setDirty(false);
}

CMouseEventResult CMorphController::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // While the LFO runs or mixing is off the position is not the user's to move, so the press is
    // consumed without opening an edit.
    if (m_morphLFOOn || !m_mixActive) return Velum::kMouseEventHandled;
    if (frame_) {
        frame_->beginEdit(m_posX);
        frame_->beginEdit(m_posY);
    }
    // Clearing the last point makes onMouseMoved treat a left press itself as a move, so the
    // handle jumps to the click without waiting for the pointer to travel.
    m_lastPoint = CPoint(0, 0);
    if (buttons & Velum::kLButton) m_dragging = true;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CMorphController::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // The LFO can be switched on in the middle of a drag; the drag then ends here, before it can
    // write another position.
    if (m_morphLFOOn) m_dragging = false;
    if (!(where == m_lastPoint) && m_dragging) {
        m_lastPoint = where;
        const float width = float(m_pad.getWidth());
        const float height = float(m_pad.getHeight());
        float x = clampUnit(float(where.x - m_pad.left) / width);
        float y = clampUnit(1.0f - float(where.y - m_pad.top) / height);
        const CPoint centre = m_pad.getCenter();
        // Within 3 pixels of the middle an axis snaps to exactly 0.5: on a pad 200 wide, x = 0.51
        // is 102 against 100 and snaps. y is measured from the bottom and the centre from the top,
        // but both distances are half the height.
        if (std::fabs(width * x - float(centre.x - m_pad.left)) < kSnapPixels) x = 0.5f;
        if (std::fabs(height * y - float(centre.y - m_pad.top)) < kSnapPixels) y = 0.5f;
        bool changed = false;
        // Each axis is compared with its own parameter, so a purely horizontal drag sends no edit
        // for y.
        if (x != m_posX->getValue()) {
            m_x = x;
            m_posX->setValueExcept(this, x);
            if (frame_) frame_->performEdit(m_posX);
            changed = true;
        }
        if (y != m_posY->getValue()) {
            m_y = y;
            m_posY->setValueExcept(this, y);
            if (frame_) frame_->performEdit(m_posY);
            changed = true;
        }
        // One point is stored after both axes are settled, and none while the pointer rests, so
        // holding still lets the recorder's idle time run on.
        if (changed && m_recorder && m_recorder->isRecording()) m_recorder->addPoint(x, y);
        setDirty(true);
    }
    showReadout(where, buttons);
    return Velum::kMouseEventHandled;
}

void CMorphController::showReadout(const CPoint& where, const CMouseButtons& buttons) {
    const float u = clampUnit(float(where.x - m_pad.left) / float(m_pad.getWidth()));
    const float v = clampUnit(float(where.y - m_pad.top) / float(m_pad.getHeight()));
    float w[4];
    const bool pressed = (buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton)) != 0;
    // A free pointer away from the handle previews the mix it would give there; otherwise the
    // effect's current weights are shown. The preview is bilinear with v counted downwards: u =
    // 0.25, v = 0.25 gives 18.75, 56.25, 18.75 and 6.25 percent, largest for curve 2 at the top
    // left, and the four add up to 100.
    if (!pressed && m_mixActive && !insideWithEdges(m_handle, where)) {
        w[0] = clampUnit((1.0f - u) * v);
        w[1] = clampUnit((1.0f - u) * (1.0f - v));
        w[2] = clampUnit(u * (1.0f - v));
        w[3] = clampUnit(u * v);
    } else {
        for (int32_t c = 0; c < 4; ++c) w[c] = m_effect->getMorphWeight(c);
    }
    char text[128];
    std::snprintf(text, sizeof text, kReadoutFormat, w[0] * 100.0f, w[1] * 100.0f, w[2] * 100.0f, w[3] * 100.0f);
    if (frame_) frame_->setReadoutText(text);
}

CMouseEventResult CMorphController::onMouseUp(CPoint&, const CMouseButtons&) {
    if (!m_morphLFOOn && m_mixActive) {
        if (frame_) {
            frame_->endEdit(m_posX);
            frame_->endEdit(m_posY);
        }
        setDirty(true);
    }
    m_dragging = false;
    return Velum::kMouseEventHandled;
}

CMouseEventResult CMorphController::onMouseExited(CPoint&, const CMouseButtons&) {
    // A drag may run outside the view, so the text stays until the pointer leaves without one.
    if (!m_dragging && frame_) frame_->setReadoutText("");
    return Velum::kMouseEventHandled;
}

void CMorphController::moveToCorner(int32_t curve) {
    // The active curve is 0 until a message names one; the handle then stays where it is.
    if (curve < 1 || curve > 4) return;
    m_x = kCornerX[curve - 1];
    m_y = kCornerY[curve - 1];
}

int32_t CMorphController::notify(Velum::IMessageResponder* sender, const char* message) {
    if (message == kNotifyMorphEnvelopeChanged) {
        setDirty(true);
    } else if (message == kOnMorphMixEnabled) {
        m_mixActive = true;
        m_x = m_savedX;
        m_y = m_savedY;
    } else if (message == kOnMorphMixDisabled) {
        // The position must be saved before moveToCorner overwrites it, as enabling the mix again
        // restores it from here.
        m_savedX = m_x;
        m_savedY = m_y;
        m_mixActive = false;
        moveToCorner(m_activeCurve);
        setDirty(true);
    } else if (message == kNotifyPresetChanged) {
        // The flag has to be renewed first, because readParameters takes the position only while
        // mixing is on.
        m_mixActive = m_effect->isMorphActive();
        readParameters();
        m_savedX = m_x;
        m_savedY = m_y;
    } else {
        for (int32_t c = 0; c < 4; ++c) {
            if (message != kOnActiveFFTChangedTo[c]) continue;
            m_activeCurve = c + 1;
            // While mixing, only the curve number is remembered; the handle goes to that corner
            // once mixing is switched off.
            if (!m_mixActive) {
                moveToCorner(m_activeCurve);
                setDirty(true);
            }
        }
    }
    return CView::notify(sender, message);
}

void CMorphController::parameterChanged(Halyard::IPluginParameter*) { readParameters(); }

void CMorphController::readParameters() {
    // With mixing off the handle is parked on a corner, and a parameter change must not pull it
    // away.
    if (m_mixActive) {
        m_x = m_posX->getValue();
        m_y = m_posY->getValue();
        m_rotation = m_rotate->getValue();
    }
    m_morphLFOOn = m_enable->getBoolValue();
    // The LFO and a recording do not run together. The null sender matches no button, so the
    // recorder also switches its own button off.
    if (m_morphLFOOn && m_recorder && m_recorder->isRecording()) m_recorder->stopRecording(nullptr);
    setDirty(true);
}

void CMorphController::timerFired(int32_t) {
    // Changes from other threads are taken up here too, so a recording that
    // "MorphEnable" ends stops on this thread without waiting for a redraw.
    if (takeForeignMark()) applyForeignMark();
    // The phase is polled at each tick, which is what moves the head along the path.
    m_pathPosition = m_effect->getMorphPhase();
    setDirty(true);
}

bool CMorphController::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CMorphController") == 0 || std::strcmp(className, "CView") == 0);
}

}  // namespace Prismatic
