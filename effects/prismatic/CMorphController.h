// The XY pad that mixes the four EQ curves: the handle is "MorphPosX" and
// "MorphPosY", the rotated position follows "MorphRotate", and the morph path
// is drawn with a moving head while the morph LFO runs. Parameter changes from
// other threads reach it on the GUI thread (at the next idle or timer call).
#pragma once
#include <cstdint>
#include <vector>

#include "effects/prismatic/PrismaticModulation.h"
#include "halyard/ParameterProperty.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Prismatic {

class CFXPrismatic1;
class CMorphLFORecorder;

// v held to 0..1; what is not finite is 0.
float clampUnit(float v);
// (x, y) turned about (0.5, 0.5) by (1 - rotation) full turns, in single precision.
void rotateMorphPoint(float x, float y, float rotation, float& outX, float& outY);
// The first entry the path walk draws: int(4096 x phase) held to 0..4095.
int32_t morphWalkStart(float phase);
// The colour of the i-th point of the walk.
Velum::CColor morphWalkColor(int32_t i, bool lfoOn);

class CMorphController : public Velum::CView, public Halyard::ParameterChangeListener, public Velum::CTimerObject {
public:
    static constexpr double kInset = 5.0;
    static constexpr float kSnapPixels = 3.0f;
    static constexpr int32_t kTimerInterval = 25;
    static constexpr const char* kReadoutFormat = "Mix: 1: %.1f%%, 2: %.1f%%, 3: %.1f%%, 4: %.1f%%";

    CMorphController(const Velum::CRect& size, CFXPrismatic1* effect, CMorphLFORecorder* recorder);
    CMorphController(const CMorphController& other);
    ~CMorphController() override;
    CMorphController& operator=(const CMorphController&) = delete;

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawPad(Context* context);
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CMorphController"; }
    Velum::CView* newCopy() const override { return new CMorphController(*this); }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void timerFired(int32_t elapsedMs) override;

    // A 0..1 point on screen, inside the pad rectangle.
    Velum::CPoint mapPoint(float x, float y) const;
    const Velum::CRect& getPadRect() const { return m_pad; }
    const Velum::CRect& getHandleRect() const { return m_handle; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }
    bool isMixActive() const { return m_mixActive; }
    bool isMorphLFOOn() const { return m_morphLFOOn; }
    bool isDragging() const { return m_dragging; }

private:
    void readParameters();
    void moveToCorner(int32_t curve);
    void showReadout(const Velum::CPoint& where, const Velum::CMouseButtons& buttons);

    CFXPrismatic1* m_effect;
    CMorphLFORecorder* m_recorder;
    Halyard::ParameterProperty* m_posX;
    Halyard::ParameterProperty* m_posY;
    Halyard::ParameterProperty* m_rotate;
    Halyard::ParameterProperty* m_enable;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_rotation = 0.0f;
    bool m_morphLFOOn = false;
    bool m_mixActive = false;
    int32_t m_activeCurve = 0;
    float m_savedX = 0.0f;
    float m_savedY = 0.0f;
    Velum::CRect m_pad;
    bool m_dragging = false;
    Velum::CPoint m_lastPoint;
    Velum::CRect m_handle;
    float m_pathPosition = 0.0f;
    // Drawing scratch: one run of the walk in one colour, or the recording.
    std::vector<Velum::CPoint> m_run;
    std::vector<MorphPoint> m_path;
};

}  // namespace Prismatic

#include "effects/prismatic/CMorphController.inl"
