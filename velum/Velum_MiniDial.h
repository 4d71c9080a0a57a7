// Small vector-drawn dial bound to one parameter: a circle with a pointer, or a tick box
// for a switch, with optional label and value text.
#pragma once
#include <cstdint>

#include "velum/CControl.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

enum : int32_t {
    kMiniDialLabel = 0x1,
    kMiniDialValue = 0x2,
    kMiniDialValueLeft = 0x4,
    kMiniDialLabelLeft = 0x10,
    kMiniDialValueUnit = 0x40,
};

// The indicator of a parameter in box: a tick box for a switch, else a circle and pointer;
// a non-empty text goes to the right of the box.
void drawParameterIndicator(const CRect& box, CDrawContext* context, ParameterProperty* parameter, const char* text,
                            bool highlighted);

class Velum_MiniDial : public CControl {
public:
    class CInfo : public Velum_ObjectConstructorInfoBase {
    public:
        CView* createObject() override;

        CRect rect;
        void* userPointer = nullptr;
        double textSize = 10.0;
        int32_t flags = kMiniDialLabel | kMiniDialLabelLeft;
        CRect box{0, 0, 12, 12};
        double boxOffsetX = 0.0;
        double boxOffsetY = 0.0;
        bool quantise = false;
        int32_t steps = 0;
        bool detent = false;
        float detentValue = 0.5f;
        float detentWidth = 0.1f;
        CColor textColor;
        const char* label = nullptr;
    };

    static constexpr int32_t kValueTextSize = 256;

    explicit Velum_MiniDial(const CInfo& info);
    Velum_MiniDial(const Velum_MiniDial& other);
    ~Velum_MiniDial() override;

    void draw(CDrawContext* context) override;
    bool isDirty() const override;
    void setEnabled(bool enabled) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_MiniDial"; }
    using CControl::beginEdit;
    using CControl::endEdit;
    void beginEdit() override;
    void endEdit() override;
    void setParameter(ParameterProperty* parameter) override;
    ParameterProperty* getParameter() const override { return dialParameter_; }
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The value text draw shows, cut to kValueTextSize - 1 characters.
    void valueText(char* buffer) const;
    const CRect& getBox() const { return box_; }
    bool isDialEnabled() const { return dialEnabled_; }
    float getLastWrittenValue() const { return lastWritten_; }

private:
    void placeBox();

    ParameterProperty* dialParameter_ = nullptr;
    int32_t flags_;
    double textSize_;
    double boxOffsetX_;
    double boxOffsetY_;
    CRect box_;
    CColor textColor_;
    float lastWritten_ = 0.0f;
    bool dragging_ = false;
    CPoint downPoint_;
    CPoint lastPoint_;
    float dragRange_ = 200.0f;
    float currentRange_ = 200.0f;
    bool detent_;
    float detentValue_;
    float detentWidth_;
    float startValue_ = 0.0f;
    float valuePerPixel_ = 0.0f;
    CMouseButtons dragButtons_ = 0;
    float fineFactor_ = 10.0f;
    bool quantise_;
    int32_t steps_;
    bool dialEnabled_ = true;
    const char* label_;
};

}  // namespace Velum
