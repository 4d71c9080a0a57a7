// Editable breakpoint-envelope view over a borrowed DSP::CNPointEnvelope: a
// screen-side point list rebuilt from the model, drawn as a curve with handles,
// edited with the mouse. Every model value reaching pixels or integers saturates.
#pragma once
#include <cstdint>
#include <vector>

#include "CORE/CoreThreads.h"
#include "dsp/CNPointEnvelope.h"
#include "velum/CControl.h"
#include "velum/EnvelopeTimeGrid.h"

namespace Velum {

class Velum_NPointEnvelopeDisplay;

enum : int32_t {
    kPointHidden = 0,
    kPointIgnored = 1,
    kPointFree = 2,
    kPointTimeOnly = 3,
    kPointLevelOnly = 4,
};

struct CEnvelopePoint {
    int32_t kind = kPointFree;
    uint8_t startFlag = 0;
    EnvelopePoint* modelPoint = nullptr;
    float response = 1.0f;
    double x = 0.0;
    double y = 0.0;
    CRect handleRect;
    CRect bendRect;
    float bend = 0.0f;
    float direction = -1.0f;
    int32_t previous = -1;
    int32_t next = -1;
    double segmentStart = 0.0;
    double segmentLength = 0.0;
    float level = 0.0f;
};

class INPointChangeListener {
public:
    virtual void editBegan(Velum_NPointEnvelopeDisplay* view) = 0;
    virtual void editEnded(Velum_NPointEnvelopeDisplay* view) = 0;
    virtual void envelopeChanged(Velum_NPointEnvelopeDisplay* view) = 0;
    virtual void pointRemoved(Velum_NPointEnvelopeDisplay* view) = 0;
    virtual void pointAdded(Velum_NPointEnvelopeDisplay* view, int32_t unused) = 0;

protected:
    ~INPointChangeListener() = default;
};

float shapeRational(float x, float k);
float shapePower(float x, float k);
float shapeCubic(float x, float k);
void segmentPointRational(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t);
void segmentPointPower(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t);
void segmentPointCubic(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t);

class Velum_NPointEnvelopeDisplay : public CControl {
public:
    using SegmentPointFunction = void (*)(CPoint&, const CPoint&, const CPoint&, float, float);
    using ShapeFunction = float (*)(float, float);
    static constexpr int32_t kFlashCount = 255;
    static constexpr int32_t kTextSize = 200;
    static constexpr int32_t kDeleteTag = 0x444C54;

    Velum_NPointEnvelopeDisplay(const CRect& size, DSP::CNPointEnvelope* model, CBitmap* handleBitmap,
                                bool threeFrames);
    Velum_NPointEnvelopeDisplay(const Velum_NPointEnvelopeDisplay& other);
    ~Velum_NPointEnvelopeDisplay() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_NPointEnvelopeDisplay"; }
    void updateReadout() override;

    // Added operations in slot order.
    virtual void setEditListener(INPointChangeListener* listener);
    virtual void setDisplayRect(const CRect& rect);
    virtual void updatePointPositions(int32_t flags);
    virtual void updatePlayPosition();
    virtual void drawBackground(CDrawContext* context, const CRect& rect);
    virtual void drawTimeGrid(CDrawContext* context, const CRect& rect);
    virtual void drawGrid(CDrawContext* context, const CRect& rect);
    virtual void drawPoints(CDrawContext* context, const CRect& rect);
    virtual void drawCurve(CDrawContext* context, const CRect& rect);
    virtual void drawPointInfo(CDrawContext* context, CEnvelopePoint* point);
    virtual void setActive(bool active);
    virtual void setSpareValue1(float value);
    virtual void setSpareValue2(float value);
    virtual void setVisibleTime(float t);
    virtual float getVisibleTime() const;
    virtual void setScroll(float t);
    virtual void setTempo(float bpm);
    virtual float getTempo() const;
    virtual float timeToPixel(CEnvelopePoint* point, double t);
    virtual float pixelToTime(CEnvelopePoint* point, double x);
    virtual float pixelToLevel(CEnvelopePoint* point, double y);
    virtual float levelToPixel(CEnvelopePoint* point, double level);
    virtual void pixelToPoint(CEnvelopePoint* point, const CPoint& position, float& time, float& level);
    virtual void setPlayPosition(int32_t segment, float fraction);
    virtual void setCurveShape(int32_t type);
    virtual void clampPointTime(CEnvelopePoint* point, float& time);
    virtual void constrainLevel(CEnvelopePoint* point, float& level);
    virtual void applyMagnet(CEnvelopePoint* point, float& value);
    virtual float getMagnetWidth() const { return 0.02f; }
    virtual float getMagnetCentre() const { return 0.5f; }
    virtual bool isMagnetEnabled() const { return true; }
    virtual float getFitMargin() const { return 150.0f; }
    virtual void setZoomFactor(float z);
    virtual CMouseEventResult dragPoint(CEnvelopePoint* point, const CPoint& where, const CMouseButtons& buttons);
    virtual void addPointAt(const CPoint& where);
    virtual bool allowsDragOffDelete(CEnvelopePoint*) { return false; }
    // The entry under where and its part: 2 on a handle, 1 on a segment, 0 before an entry.
    virtual CEnvelopePoint* hitTestPoint(const CPoint& where, int32_t& part);

    void rebuildFromModel();
    // Rebuilds when another thread replaced the model's node list since the last
    // rebuild, ending a drag; true when it did. Called where no entry is held.
    bool syncWithModel();
    int32_t indexOfPoint(const CEnvelopePoint* point) const;
    CEnvelopePoint* pointAtHandle(const CPoint& where);
    void appendModelPoint(EnvelopePoint* modelPoint);
    CMouseEventResult updateHover(const CPoint& where, const CMouseButtons& buttons);
    void showPointMenu(CEnvelopePoint* point);
    // The time-grid lines drawTimeGrid draws for the curve area; at most `capacity`, returns the count.
    virtual int32_t timeGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity);
    // The info box and text rectangles of a point as drawPointInfo lays them out; false when none is drawn.
    bool pointInfoLayout(CDrawContext* context, CEnvelopePoint* point, CRect& box, CRect& text, char* text1,
                         char* text2);

    // State access.
    void setBeatMode(bool on) { beatMode_ = on; }
    bool getBeatMode() const { return beatMode_; }
    void setShowAbsoluteTime(bool on) { showAbsoluteTime_ = on; }
    void setAutoFit(bool on) { autoFit_ = on; }
    void setFill(bool on, bool fromMiddle) {
        fill_ = on;
        fillFromMiddle_ = fromMiddle;
    }
    // The curve's colour while active and its line width.
    void setCurveStyle(const CColor& colour, float width) {
        curveColour_ = colour;
        curveWidth_ = width;
    }
    const CColor& getCurveColour() const { return curveColour_; }
    float getCurveWidth() const { return curveWidth_; }
    void setShadow(const CColor& colour, float width) {
        shadowColour_ = colour;
        shadowWidth_ = width;
    }
    float getScroll() const { return scroll_; }
    float getZoomFactor() const { return zoom_; }
    const CRect& getCurveArea() const { return curveArea_; }
    std::vector<CEnvelopePoint>& getPoints() { return points_; }
    CEnvelopePoint* getDragPoint() const { return dragPoint_; }
    CEnvelopePoint* getHoverPoint() const { return hoverPoint_; }
    int32_t getHoverPart() const { return hoverPart_; }
    int32_t getCurveShape() const { return curveShape_; }
    ShapeFunction getShapeFunction() const { return shapeFunction_; }
    int32_t getPlaySegment() const { return playSegment_; }
    float getPlayFraction() const { return playFraction_; }
    int32_t getFlashCounter(int32_t i) const { return i >= 0 && i < kFlashCount ? flash_[i] : 0; }
    const char* getText() const { return text_; }
    double getHandleWidth() const { return handleWidth_; }
    double getHandleHeight() const { return handleHeight_; }
    float getBendBase() const { return bendBase_; }
    float getBendStep() const { return bendStep_; }
    DSP::CNPointEnvelope* getModel() const { return model_; }
    CCriticalSection& getLock() { return lock_; }

protected:
    // Holds the model's list lock for a short use of modelPoint pointers, which is
    // allowed only while current(): the list is still the one they were taken from.
    class ModelAccess {
    public:
        explicit ModelAccess(Velum_NPointEnvelopeDisplay& view)
            : guard_(view.model_ ? view.model_->getListLock() : nullptr),
              current_(view.model_ && view.model_->getListGeneration() == view.modelGeneration_) {}
        bool current() const { return current_; }
        void unlock() {
            current_ = false;
            guard_.unlock();
        }

    private:
        CScopedLock guard_;
        bool current_;
    };

    // Draws timeGridLines of the curve area `rect`, clipped to `clip` (within the
    // context's clip, restored afterwards); labels in a 12-pixel box below the area,
    // centred on their line: text width + 10 wide in beat mode, else text width cut
    // at the area's right - 5.
    void drawTimeGridIn(CDrawContext* context, const CRect& rect, const CRect& clip);
    void computeCurveArea(const CRect& size);
    void layoutPoint(size_t index);
    void refitVisibleTime();
    void sampleSegment(CDrawContext* context, const CPoint& a, const CPoint& b, float bend, bool withMove);
    void removePointEntry(CEnvelopePoint* point);
    CPoint pointPosition(const CEnvelopePoint& p) const { return CPoint(curveArea_.left + p.x, curveArea_.top + p.y); }

    bool beatMode_ = false;
    float tempo_ = 1.0f;
    bool showAbsoluteTime_ = false;
    float scroll_ = 0.0f;
    CBitmap* handleBitmap_ = nullptr;
    double handleWidth_ = 8.0;
    double handleHeight_ = 8.0;
    CRect curveArea_;
    float spare1_ = 5.0f;
    float spare2_ = -1.0f;
    float visibleTime_ = 1000.0f;
    CColor shadowColour_{0, 0, 0, 200};
    float shadowWidth_ = 1.0f;
    std::vector<CEnvelopePoint> points_;
    bool pressed_ = false;
    CEnvelopePoint* dragPoint_ = nullptr;
    CEnvelopePoint* hoverPoint_ = nullptr;
    CPoint lastDrag_;
    CPoint dragStart_;
    CPoint grabOffset_;
    float bendBase_ = 0.0f;
    float bendStep_ = 0.0f;
    int32_t grabButtons_ = 0;
    char text_[kTextSize] = {};
    bool active_ = true;
    int32_t playSegment_ = 4;
    float playFraction_ = 0.0f;
    CPoint playDot_;
    int32_t flash_[kFlashCount] = {};
    int32_t curveShape_ = 0;
    CColor guideColour_{161, 163, 193, 200};
    float curveWidth_ = 2.0f;
    CColor curveColour_{162, 152, 43, 225};
    float zoom_ = 1.0f;
    bool autoFit_ = true;
    DSP::CNPointEnvelope* model_ = nullptr;
    uint32_t modelGeneration_ = 0;  // the model's list generation at the last rebuild
    CCriticalSection lock_;
    int32_t dragPart_ = 0;
    int32_t hoverPart_ = 0;
    INPointChangeListener* editListener_ = nullptr;
    bool fill_ = false;
    bool fillFromMiddle_ = false;
    SegmentPointFunction segmentPoint_ = segmentPointRational;
    ShapeFunction shapeFunction_ = shapeRational;
};

}  // namespace Velum
