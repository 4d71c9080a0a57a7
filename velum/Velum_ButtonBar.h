// A row of equal buttons painted by one bitmap strip; the selection is the control's value.
#pragma once
#include <cstdint>

#include "velum/CControl.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

class Velum_ButtonBar : public CControl {
public:
    // Also the starting value of fadeLevel_, so a new bar does not begin in the middle of a fade.
    static constexpr float kFadeDone = 255.0f;

    // A record left at its defaults asks for one button and no fade.
    class CInfo : public CMultiBMPControlInfo, public Velum_ObjectConstructorInfoBase {
    public:
        CView* createObject() override;

        void* userPointer = nullptr;
        int32_t buttonCount = 1;
        bool fade = false;
    };

    // explicit keeps a CInfo from turning into a bar through an implicit conversion.
    explicit Velum_ButtonBar(const CInfo& info);
    Velum_ButtonBar(const Velum_ButtonBar& other);
    ~Velum_ButtonBar() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_ButtonBar"; }

    int32_t getButtonCount() const { return buttonCount_; }
    int32_t getRowHeight() const { return rowHeight_; }
    int32_t getSelectedIndex() const { return selected_; }
    bool getFade() const { return fade_; }
    float getFadeLevel() const { return fadeLevel_; }
    float getPreviousValue() const { return previousValue_; }

protected:
    // The strip row that shows a value.
    int32_t rowOf(float value) const { return int32_t(float(buttonCount_ + 1) * value); }
    void drawRow(CDrawContext* context, float value, int32_t alpha);

    // buttonCount_, rowHeight_ and fade_ have no default value, so each constructor must set them
    // before a getter or rowOf reads them. rowOf scales by one more than the count and truncates:
    // with 3 buttons a value of 0.5 gives 4 * 0.5 = row 2, while 0.49 gives 1.96 and so row 1.
    int32_t buttonCount_;
    int32_t rowHeight_;
    int32_t selected_ = 0;
    bool fade_;
    uint32_t fadeStart_ = 0;
    float previousValue_ = 0.0f;
    float fadeLevel_ = kFadeDone;
};

}  // namespace Velum
