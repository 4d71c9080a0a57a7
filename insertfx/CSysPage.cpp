/*
 * Builds the system page from its child views and connects its two buttons and the limiter
 * display. The buttons report to the page itself, and valueChanged tells them apart by tag: one
 * runs a process-wide replaceable action, the other collects plugin and host details for a support
 * report. Limiter readings go the other way, from the caller through the page into the limiter
 * view, smoothed against the value that view already shows.
 */
#include "insertfx/CSysPage.h"

#include <atomic>
#include <string>

#include "CORE/CoreRegistry.h"
#include "CORE/CoreSupportReport.h"
#include "halyard/CInsertFX.h"
#include "halyard/HalyardOS.h"
#include "insertfx/CContentLocationView.h"
#include "insertfx/CCreditsView.h"
#include "insertfx/CLimiterView.h"
#include "oriel/UpdateSettings.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/Velum_ActionButton.h"

namespace Velum {

CBitmap* gButtonUpdateCheckImage = nullptr;
CBitmap* gButtonSupportImage = nullptr;

namespace {

// Shared by every page in the process, and atomic so that it can be replaced while a page reads
// it.
std::atomic<CSysPage::UpdateAction> gUpdateAction{&CSysPage::openDownloadPage};

Velum_ActionButton* makeButton(const CRect& rect, CControlListener* listener, int32_t tag, CBitmap* image) {
    auto* button = new Velum_ActionButton(rect, listener, tag, image, 49, true, 1.0f);
    button->setMode(Velum_ActionButton::kMomentary);
    return button;
}

// Turns a position and size into edges: 165, -3, 90, 49 gives right 255 and bottom 46.
CRect pageRect(double left, double top, double width, double height) {
    return CRect(left, top, left + width, top + height);
}

}  // namespace

void CSysPage::setUpdateAction(UpdateAction action) { gUpdateAction.store(action); }

void CSysPage::openDownloadPage(CSysPage*) { Oriel::openDownloadPage(); }

CSysPage::CSysPage(const CRect& rect, CFrame* frame, Halyard::ParameterProperty* limiterRelease, const char* effectName)
    : CViewContainer(rect, frame, nullptr) {
    addView(new CCreditsView(pageRect(174, 217, 353, 74), getPluginName()));
    addView(new CContentLocationView(pageRect(175, 44, 350, 50), effectName));
    limiterView_ = new CLimiterView(pageRect(175, 95, 350, 50), limiterRelease);
    addView(limiterView_);
    addView(makeButton(pageRect(165, -3, 90, 49), this, kUpdateTag, gButtonUpdateCheckImage));
    addView(makeButton(pageRect(229, -3, 90, 49), this, kSupportTag, gButtonSupportImage));
}

CSysPage::~CSysPage() = default;

CMouseEventResult CSysPage::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The container's own result is dropped, so the page reports the press as handled even where
    // no child took it.
    CViewContainer::onMouseDown(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CSysPage::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    CViewContainer::onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

void CSysPage::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    CRect clipped(rect);
    // The bounds start at 0, 0 because the rectangle is relative to the page, not to its parent.
    clipped.bound(CRect(0, 0, size_.getWidth(), size_.getHeight()));
    CViewContainer::drawBackgroundRect(context, clipped);
}

void CSysPage::setLimiterGainReduction(float gain) {
    if (!limiterView_) return;
    // A lower gain means more reduction. With 1.0 shown, a reading of 0.5 appears at once;
    // readings of 1.0 after that show 0.65, then about 0.755.
    const float shown = limiterView_->getGain();
    if (gain < shown)
        limiterView_->setGain(gain);
    else
        limiterView_->setGain(float(shown + 1e-19 + (gain - shown) * 0.3));
}

void CSysPage::valueChanged(CControl* control) {
    // Values of 0.5 and above are passed over, so a button acts when its value drops back, not
    // when it is pressed.
    if (!control || control->getValue() >= 0.5f) return;
    switch (control->getTag()) {
    case kUpdateTag:
        // Loaded once, so the null test and the call use the same pointer even if the action is
        // replaced in between.
        if (UpdateAction action = gUpdateAction.load()) action(this);
        break;
    case kSupportTag: writeReport(); break;
    default: break;
    }
}

void CSysPage::writeReport() {
    CFrame* frame = getFrame();
    if (!frame) return;
    CVelumineEditor* editor = frame->getEditor();
    // Without an editor or plugin the report is still written, with zero rate and block size and
    // an empty host name. Only a missing frame prevents it.
    HalyardOS* plugin = editor ? editor->getPlugin() : nullptr;
    const float rate = plugin ? plugin->getSampleRate() : 0.0f;
    const int32_t block = plugin ? plugin->getBlockSize() : 0;
    const char* host = plugin ? plugin->getHostFormatName() : nullptr;
    const char* name = getPluginName();
    const char* location = getContentLocation(name);
    std::string text = "\n";
    text += "-\n- Product specific\n-\n\n";
    text += "Cont.Locat.: ";
    text += location ? location : "";
    text += "\n\n";
    writeSupportReport(name, rate, block, CCreditsView::kVersion, host ? host : "", text.c_str(), nullptr);
}

}  // namespace Velum
