// The interactive equaliser view: over a live analyser and a frequency/dB grid, the
// response of up to four parameter-driven bands, each with a handle to drag (frequency
// and gain) and a ring to drag or turn (Q). Every change is reported as an edit gesture.
#pragma once
#include <cstdint>

#include "effects/shared/CEQBandDisplay.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

class CFXBlurwarpFFTRenderer;

class CEQDisplay final : public CEQBandDisplay {
public:
    static constexpr int32_t kMaxBands = 4;
    static constexpr int32_t kRecordBands = 10;

    class CInfo : public Velum_ObjectConstructorInfoBase {
    public:
        // A display without analyser parameter, also stored in createdObject.
        CView* createObject() override;

        // The display's rectangle is the base record's size.
        ParameterProperty* switchParameter = nullptr;
        int32_t bandCount = 0;  // held within 0..4
        EQDisplayBand bands[kRecordBands];
    };

    // analyserParameter is the split frequency the analyser follows, or null.
    CEQDisplay(const CInfo& info, ParameterProperty* analyserParameter);
    // A copy with its own analyser and an empty grid; it listens to nothing.
    CEQDisplay(const CEQDisplay& other);

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CEQDisplay"; }

    // Audio thread: hands a block to the analyser. channels points to two channel pointers.
    void pushAnalyserSamples(const float* const* channels, int32_t frames);

    CFXBlurwarpFFTRenderer* getAnalyser() const;

protected:
    void fillSetPlot(CDrawContext* context) override;
    // The wheel turns a ring only while the display is enabled.
    bool takesWheel() const override { return getEnabled(); }

private:
    void makeAnalyser(ParameterProperty* analyserParameter);
    CMouseEventResult moveTo(const CPoint& where, const CMouseButtons& buttons);

    float pressQ_ = 0.0f;
};

}  // namespace Velum
