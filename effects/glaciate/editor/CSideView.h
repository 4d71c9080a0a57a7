// The switches beside an envelope's editors: enable, curve or step mode, note length
// (a pop-up of note values), loop, ping-pong and, in step mode, the step count dial.
#pragma once
#include <atomic>
#include <cstdint>

#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CFontDesc.h"
#include "velum/CView.h"

namespace Glaciate {
class CFXGlaciate;
}  // namespace Glaciate

namespace Velum {

class CMainDisplay;

class COptionMenu;

class CSideView : public CView, public Halyard::ParameterChangeListener {
public:
    enum Control : int32_t {
        kEnable = 0,
        kMode = 1,
        kLength = 2,
        kLoop = 3,
        kPingPong = 4,
        kStepCount = 5,
        kControlCount = 6,
        kNone = -1,
    };
    static constexpr float kDragScale = 0.0075f;
    static constexpr int32_t kTextSize = 128;

    // Builds the note-value menu and adds it to the owner display as a child; the
    // owner then adds the panel itself. envelope: 0 Time, 1 Pitch, 2..5 Misc 1..4.
    CSideView(const CRect& rect, CFrame* frame, Glaciate::CFXGlaciate* effect, CMainDisplay* owner, int32_t envelope);
    ~CSideView() override;
    CSideView(const CSideView&) = delete;
    CSideView& operator=(const CSideView&) = delete;

    void draw(CDrawContext* context) override;
    // GUI thread: the controls on any context with the drawing operations used here;
    // draw uses CDrawContext.
    template <class Context>
    void drawControls(Context* context);
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    // Any thread: stores the value and marks the panel dirty; texts are made when drawn.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Fetches the envelope's six parameters again and listens to them once more.
    void rebindParameters();

    // The first control holding the point (edges included); the step count only in step mode.
    int32_t findControl(const CPoint& where) const;

    // GUI thread: the display texts of the current Length and Mode values.
    const char* getLengthText();
    const char* getModeText();

    COptionMenu* getMenu() const { return menu_; }
    const CRect& getControlRect(int32_t control) const { return controlRects_[control]; }
    Halyard::ParameterProperty* getControlParameter(int32_t control) const { return parameters_[control]; }
    int32_t getEnvelope() const { return envelope_; }
    int32_t getHovered() const { return hovered_; }
    int32_t getPressed() const { return pressed_; }
    bool isEnableOn() const { return enableOn_.load(std::memory_order_relaxed) != 0; }
    bool isLoopOn() const { return loopOn_.load(std::memory_order_relaxed) != 0; }
    bool isPingPongOn() const { return pingPongOn_.load(std::memory_order_relaxed) != 0; }
    bool isStepMode() const { return stepMode_.load(std::memory_order_relaxed) != 0.0f; }

private:
    void bindParameters();
    void unbindParameters();
    void refreshTexts();
    void showReadout();
    void popupMenu();

    Glaciate::CFXGlaciate* effect_;
    CMainDisplay* owner_;
    COptionMenu* menu_ = nullptr;
    CRect controlRects_[kControlCount];
    int32_t envelope_;
    int32_t hovered_ = kNone;
    int32_t pressed_ = kNone;
    Halyard::ParameterProperty* parameters_[kControlCount] = {};
    std::atomic<uint8_t> enableOn_{0};
    std::atomic<uint8_t> pingPongOn_{0};
    std::atomic<uint8_t> loopOn_{0};
    // Values as last notified; the texts are formatted from them on the GUI thread.
    std::atomic<float> lengthValue_{0.0f};
    char* lengthText_ = nullptr;
    char* modeText_ = nullptr;
    std::atomic<float> stepMode_{0.0f};
    float dragStartY_ = 0.0f;
    float dragStartValue_ = 0.0f;
    CFrame* constructionFrame_;
};

template <class Context>
void CSideView::drawControls(Context* context) {
    refreshTexts();
    drawTabButton(context, controlRects_[kEnable], "I", isEnableOn(), hovered_ == kEnable, 1);
    drawTabButton(context, controlRects_[kMode], modeText_, pressed_ == kMode, hovered_ == kMode, 1);
    drawTabButton(context, controlRects_[kLoop], "Loop", isLoopOn(), hovered_ == kLoop, 1);
    drawTabButton(context, controlRects_[kPingPong], "Ping Pong", isPingPongOn(), hovered_ == kPingPong, 1);
    drawTabButton(context, controlRects_[kLength], lengthText_, pressed_ == kLength, hovered_ == kLength, 1);

    Halyard::ParameterProperty* steps = parameters_[kStepCount];
    if (!isStepMode() || !steps) return;
    const CRect& area = controlRects_[kStepCount];
    drawValueRing(context, CRect(area.left + 6, area.top + 6, area.right - 6, area.bottom - 6),
                  steps->getNormalizedValue(), 6.0f, 4.0f);
    // Right of the ring: moved by 15 + its width, 10 wider on each side, 8 lower at both ends.
    const double left = area.left + 15 + area.getWidth();
    CRect text(left - 10, area.top + 8, left + area.getWidth() + 10, area.bottom - 8);
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(CColor(161, 163, 193, 200));
    context->drawString("Step Cnt.", text, true, 1);
    char value[Halyard::kDisplayTextSize];
    steps->formatValue(steps->getValue(), value, Halyard::kFormatUnit);
    text.offset(0, text.getHeight());
    context->drawString(value, text, true, 1);
}

}  // namespace Velum
