// The system page: preset path, output limiter, update and support buttons and the
// credits, shown by the shell's gear button in place of the effect's editor view.
#pragma once
#include <cstdint>

#include "velum/CControl.h"
#include "velum/CViewContainer.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CBitmap;
class CLimiterView;

// Process-wide images of the two buttons, filled by the editor shell.
extern CBitmap* gButtonUpdateCheckImage;  // "ButtonUpdateCheck.png"
extern CBitmap* gButtonSupportImage;      // "ButtonSupport.png"

// A four-letter tag as one number, first letter highest.
constexpr int32_t viewTag(const char (&id)[5]) {
    return int32_t(uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
                   uint32_t(uint8_t(id[3])));
}

class CSysPage : public CViewContainer, public CControlListener {
public:
    static constexpr int32_t kUpdateTag = viewTag("UPDT");
    static constexpr int32_t kSupportTag = viewTag("SPRT");

    CSysPage(const CRect& rect, CFrame* frame, Halyard::ParameterProperty* limiterRelease, const char* effectName);
    ~CSysPage() override;
    CSysPage(const CSysPage&) = delete;
    CSysPage& operator=(const CSysPage&) = delete;

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
    void valueChanged(CControl* control) override;

    // Audio thread: more reduction shows at once, recovery closes 30 % of the gap per call.
    void setLimiterGainReduction(float gain);
    CLimiterView* getLimiterView() const { return limiterView_; }

    // What the update button does on release: at first openDownloadPage; null does nothing.
    using UpdateAction = void (*)(CSysPage* page);
    static void setUpdateAction(UpdateAction action);
    // Opens the download page of the build settings; nothing when there is none.
    static void openDownloadPage(CSysPage* page);

private:
    void writeReport();

    CLimiterView* limiterView_ = nullptr;
};

}  // namespace Velum
