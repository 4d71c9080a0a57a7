// The views of the Mouthform editor: the page tabs and their buttons, the
// drawn-envelope view, the follower history, the round dials, a label and the
// envelope length menu.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/shared/CScrollingWaveRenderer.h"
#include "velum/COptionMenu.h"
#include "velum/CViewContainer.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_NPointEnvelopeDisplay.h"

namespace Mouthform {

class CFXMouthformEditor;

namespace colours {
constexpr Velum::CColor kA(161, 163, 193, 60);
constexpr Velum::CColor kB(161, 163, 193, 200);
constexpr Velum::CColor kC(161, 163, 193, 120);
constexpr Velum::CColor kD(161, 163, 193, 20);
constexpr Velum::CColor kE(34, 37, 59, 255);
constexpr Velum::CColor kF(125, 100, 30, 225);
}  // namespace colours

// The value arc of a round dial in degrees, clockwise from the right.
struct Arc {
    float start, sweep;
};
Arc valueArc(float value, bool bipolar);

// The follower graph's time grid: the step in ms, the pixels between lines and
// the alpha factor of the odd lines.
struct FollowerGrid {
    int32_t stepMs;
    int32_t spacing;
    float oddAlpha;
};
FollowerGrid followerGrid(double width, double windowMs);
// The follower window the zoom value gives: 7500 ms at 0, 100 ms at 1.
float followerWindowMs(float zoom);

// The nearest multiple of a sixteenth at 128 BPM (halves round down) when it
// is not the first and lies within tolerance; else t.
constexpr double kSixteenthAt128Ms = 117.1875;
double snapToSixteenth(double t, double tolerance);

// This module's level history: a second lock, taken with the column lock
// whenever drawing resizes the arrays; feeding takes only the column lock.
class CScrollingWaveRenderer : public Sibilcut::CScrollingWaveRenderer {
public:
    CScrollingWaveRenderer() { resizeLock_.create(); }
    ~CScrollingWaveRenderer() override { resizeLock_.destroy(); }
    CCriticalSection& getResizeLock() { return resizeLock_; }

protected:
    CCriticalSection* resizeLock() override { return &resizeLock_; }

private:
    CCriticalSection resizeLock_;
};

class CMouthformButton : public Velum::CControl {
public:
    CMouthformButton(const Velum::CRect& size, Velum::CControlListener* listener, int32_t tag, const char* text,
                     Halyard::ParameterProperty* parameter = nullptr);
    CMouthformButton(const CMouthformButton& other);
    ~CMouthformButton() override;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseEntered(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CMouthformButton"; }
    Velum::CView* newCopy() const override { return new CMouthformButton(*this); }

    void setReadout(const char* text);
    bool isOn() const { return on_; }
    bool isHovered() const { return hover_; }
    const char* getText() const { return text_; }
    Velum::CRect drawingRect() const {
        return Velum::onPixelCentres(
            Velum::CRect(size_.left + 1.0, size_.top + 1.0, size_.right - 1.0, size_.bottom - 1.0));
    }

private:
    void showReadout();

    char text_[64] = {};
    char readout_[251] = {};
    Halyard::ParameterProperty* bound_ = nullptr;
    bool on_ = false;
    bool hover_ = false;
};

class CMouthformDisplaySwitch : public Velum::CViewContainer {
public:
    static constexpr int32_t kTabCount = 3;
    CMouthformDisplaySwitch(const Velum::CRect& size, CFXMouthformEditor* editor);

    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CMouthformDisplaySwitch"; }
    Velum::CView* newCopy() const override;

    // Each tab on for the active one, off for the others.
    void showActive(int32_t page);
    CMouthformButton* tab(int32_t i) const { return tabs_[i]; }
    int32_t getActiveIndex() const { return active_; }

private:
    CFXMouthformEditor* editor_;
    CMouthformButton* tabs_[kTabCount] = {};
    int32_t active_ = 0;
};

class CMouthformEnvelopeDisplay : public Velum::Velum_NPointEnvelopeDisplay {
public:
    CMouthformEnvelopeDisplay(const Velum::CRect& size, DSP::CNPointEnvelope* model);

    // Whatever the value: the visible time becomes the envelope's length.
    void setZoomFactor(float z) override;
    void clampPointTime(Velum::CEnvelopePoint* point, float& time) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    void setLengthQuarters(int32_t quarters) { quarters_ = quarters; }
    int32_t getLengthQuarters() const { return quarters_; }
    // The envelope's length in ms at the view's tempo, truncated.
    float lengthMs() const;

private:
    int32_t quarters_ = 4;
};

class CMouthformEnvelopeFollowerDisplay : public Velum::CView {
public:
    explicit CMouthformEnvelopeFollowerDisplay(const Velum::CRect& size);

    void draw(Velum::CDrawContext* context) override;
    Velum::CView* newCopy() const override { return new CMouthformEnvelopeFollowerDisplay(size_); }
    void setViewSize(const Velum::CRect& rect, bool invalidate = true) override;

    void setTimeWindow(float ms);
    float getTimeWindow() const { return windowMs_; }
    const Velum::CRect& getGraphRect() const { return graph_; }
    CScrollingWaveRenderer& renderer() { return renderer_; }

private:
    CScrollingWaveRenderer renderer_;
    Velum::CRect graph_;
    float windowMs_ = 2690.0f;
};

class CCircDial : public Velum::Velum_AnimKnob {
public:
    CCircDial(const Velum::CRect& size, Halyard::ParameterProperty* parameter, const char* title, bool bipolar,
              bool detent);

    void draw(Velum::CDrawContext* context) override;
    bool hitTest(const Velum::CPoint& where, const Velum::CMouseButtons& buttons = -1) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    Velum::CView* newCopy() const override { return new CCircDial(*this); }

    Velum::CRect dialSquare() const;
    Velum::CRect arcRect() const;
    Velum::CRect titleRect() const;
    Velum::CRect valueRect() const;
    const char* getTitle() const { return title_; }
    const char* getValueText() const { return valueText_; }
    bool isBipolar() const { return bipolar_; }

private:
    void formatValueText();

    char title_[32] = {};
    char valueText_[64] = {};
    bool bipolar_;
};

class CFXMouthformDial : public Velum::Velum_AnimKnob {
public:
    CFXMouthformDial(const Velum::CRect& size, Halyard::ParameterProperty* parameter, bool bipolar);

    void draw(Velum::CDrawContext* context) override;
    Velum::CView* newCopy() const override { return new CFXMouthformDial(*this); }
    bool isBipolar() const { return bipolar_; }

private:
    bool bipolar_;
};

class CFXMouthformLabel : public Velum::CView {
public:
    CFXMouthformLabel(const Velum::CRect& size, const char* text);
    void draw(Velum::CDrawContext* context) override;
    Velum::CView* newCopy() const override { return new CFXMouthformLabel(size_, text_); }
    const char* getText() const { return text_; }

private:
    char text_[48] = {};
};

class CDisplayOptionMenu : public Velum::COptionMenu {
public:
    CDisplayOptionMenu(const Velum::CRect& size, Velum::CControlListener* listener, int32_t tag, const char* title);
    void draw(Velum::CDrawContext* context) override;
    Velum::CView* newCopy() const override { return new CDisplayOptionMenu(*this); }

    Velum::CRect titleRect() const;
    Velum::CRect valueRect() const;

private:
    char title_[32] = {};
};

}  // namespace Mouthform
