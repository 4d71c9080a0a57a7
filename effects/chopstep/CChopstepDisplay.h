// The step-pattern view of the Chopstep editor: the steps in use of one lane
// (mono) or both (stereo) as bars, links, shuffle and gate length, the step
// being played, the gate curve of a preview engine; and the mouse gestures that
// edit the pattern straight into the effect's engine.
//
// Threads: the audio thread only stores the play position and marks the view;
// parameter changes from other threads pass the view's gate, and a reload asked
// for on another thread waits for the view's next idle, draw or mouse event.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/chopstep/CGateEngine.h"
#include "halyard/ParameterProperty.h"
#include "velum/CControl.h"
#include "velum/CView.h"

namespace Velum {
class CDrawContext;
}

namespace Chopstep {

class CFXChopstep;

// What lies under the pointer, and the gesture a press starts.
enum StepHitPart : int32_t {
    kHitNone = 0,
    kHitToggle = 1,
    kHitPaint = 2,
    kHitLine = 3,
    kHitHandle = 4,
    kHitLink = 5,
};

struct StepCell {
    uint8_t on = 0;
    float level = 0.0f;
    float spare = 0.0f;
    uint32_t link = 0;
    float chainLevel = 0.0f;
    StepCell* next = nullptr;     // the following cell in use of the lane
    int32_t index = 0;            // 0..255, lane 2 from 128
    StepCell* runHead = nullptr;  // first cell of the run
    uint8_t startsRun = 0;        // on, and a bar is drawn for it
    uint8_t hasLinkArrow = 0;     // on, and its next cell in use is on
    Velum::CRect runRect;         // the bar over the full lane height
    Velum::CRect barRect;
    Velum::CRect handleRect;
    Velum::CRect arrowRect;

    GateStep step() const { return {on, level, spare, link, chainLevel}; }
    void setStep(const GateStep& s);
};

class CChopstepDisplay : public Velum::CView, public Velum::CControlListener, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kCellCount = 2 * kMaxSteps;
    static constexpr int32_t kCurveCapacity = 1010;
    static constexpr int32_t kCurveSamples = 1000;

    CChopstepDisplay(const Velum::CRect& rect, CFXChopstep* effect);
    ~CChopstepDisplay() override;
    CChopstepDisplay& operator=(const CChopstepDisplay&) = delete;

    // Pattern and settings from the source engine, then a redraw.
    void reloadPattern();
    // Audio thread: the source engine's play position, and a mark for a redraw.
    void updatePlayPosition();
    // GUI thread: a reload other threads asked for.
    void idle();

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void valueChanged(Velum::CControl* control) override;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override { return "CChopstepDisplay"; }

    // What the view shows and how it is laid out, for its editor and tests.
    const StepCell& cell(int32_t index) const { return cells_[index]; }
    int32_t getStepCount() const { return stepCount_; }
    int32_t getMode() const { return mode_; }
    int32_t getSpeedIndex() const { return speedIndex_; }
    float getColumnWidth() const { return columnWidth_; }
    float getPitch() const { return pitch_; }
    float getRowHeight() const { return rowHeight_; }
    float getShuffleAmount() const { return shuffleAmount_; }
    float getGateFraction() const { return gateFraction_; }
    bool isActive() const { return active_; }
    const Velum::CRect& getInnerRect() const { return innerRect_; }
    const char* getReadoutText() const { return readoutText_; }
    int32_t getDragMode() const { return dragMode_; }
    int32_t getHoverPart() const { return hoverPart_; }
    const StepCell* getHoverCell() const { return hoverCell_; }
    const CGateEngine* getSourceEngine() const { return sourceEngine_; }
    const CGateEngine& getPreviewEngine() const { return previewEngine_; }
    // Of the last drawing: the gate curve's alpha and point count (0 when none was drawn).
    int32_t getCurveAlpha() const { return curveAlpha_; }
    int32_t getCurvePointCount() const { return curvePoints_; }
    const Velum::CPoint* getCurve(int32_t lane) const { return lane == kLane1 ? curveLeft_.get() : curveRight_.get(); }
    bool isPlaying() const { return playing_.load(std::memory_order_relaxed); }
    int32_t getPlayStep() const { return playStep_.load(std::memory_order_relaxed); }

private:
    CChopstepDisplay(const CChopstepDisplay& other);

    void applyPending();
    void applyParameter(int32_t code, float value);
    void copySettings();
    // The preview engine takes the settings as the view scales them.
    void applyPreviewSettings();
    void copyLane1OverLane2();

    void layoutCells();
    void layoutLane(int32_t lane, double laneTop, double laneBottom);
    double laneTop(int32_t lane) const;
    double laneBottom(int32_t lane) const;
    Velum::CRect arrowRectFor(const StepCell& c, const Velum::CRect& column) const;

    void drawLane(Velum::CDrawContext* context, int32_t lane);
    void drawLaneBackground(Velum::CDrawContext* context, int32_t lane);
    void drawCell(Velum::CDrawContext* context, StepCell& c);
    void drawLinkArrow(Velum::CDrawContext* context, const Velum::CRect& rect, int32_t style, bool pointsRight);
    void drawGateCurve(Velum::CDrawContext* context);

    // The cell under a point (column truncated toward zero); null outside the lanes' columns.
    StepCell* cellAt(const Velum::CPoint& point);
    // The cell in use of the lane at the point's column, held to 0..stepCount - 1.
    StepCell* cellInLane(double x, int32_t lane);
    int32_t laneOf(const StepCell& c) const { return c.index / kMaxSteps; }
    StepCell* cellHit(const Velum::CPoint& point, int32_t buttons, int32_t& part);
    Velum::CRect laneRowRect(const StepCell& c) const;
    void commitCells();
    void updateHover(const Velum::CPoint& point, int32_t buttons);
    void applyCursor();
    void setReadout(const char* text);
    void showLevel(float level);
    void dragToggleGesture(const Velum::CPoint& point);
    void dragLevelGesture(const Velum::CPoint& point, int32_t buttons);
    void dragLineGesture(const Velum::CPoint& point);
    // A level from a height in the cell's lane.
    float levelAt(const StepCell& c, double y) const;

    CGateEngine* sourceEngine_;
    CGateEngine previewEngine_;
    StepCell cells_[kCellCount];
    StepCell snapshot_[kCellCount];
    int32_t stepCount_ = 32;
    int32_t mode_ = kModeStereo;
    int32_t previousMode_ = kModeMono;
    int32_t speedIndex_ = kSpeed1_64;
    Velum::CRect innerRect_;
    float pitch_ = 0.0f;
    float rowHeight_ = 0.0f;
    float columnWidth_ = 0.0f;
    float shuffleAmount_ = 1.0f;
    float gateFraction_ = 1.0f;
    float contour_ = 1.0f;
    float decay_ = 0.0f;
    Relaxed<bool> active_{true};
    char readoutText_[255] = {};
    Velum::CPoint lastPoint_;
    Velum::CPoint anchorPoint_;
    StepCell* dragTarget_ = nullptr;
    float dragLevel_ = 0.0f;
    float paintValue_ = 0.0f;
    std::atomic<bool> playing_{false};
    int32_t drawnStep_ = 0;
    std::atomic<int32_t> playStep_{0};
    float drawnPhase_ = 0.0f;
    std::atomic<float> playPhase_{0.0f};
    std::unique_ptr<Velum::CPoint[]> curveLeft_;
    std::unique_ptr<Velum::CPoint[]> curveRight_;
    Velum::CPoint lineEnd_;
    int32_t dragMode_ = kHitNone;
    int32_t hoverPart_ = kHitNone;
    StepCell* hoverCell_ = nullptr;
    static constexpr int32_t kListenedMax = 8;
    Halyard::ParameterProperty* listenedParameters_[kListenedMax] = {};
    int32_t listenedCount_ = 0;
    CFXChopstep* effect_;

    int32_t curveAlpha_ = 0;
    int32_t curvePoints_ = 0;
    // A reload asked for on another thread.
    std::atomic<bool> pendingReload_{false};
};

}  // namespace Chopstep
