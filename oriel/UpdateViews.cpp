/*
 * Draws the update notice inside an editor and routes its clicks and the download's results. One
 * view that shows nothing owns the timer: each call applies what the download threads left in
 * atomics and then ticks the session, so those threads do not touch the other views. A click on
 * the badge leads to the question page, OK there starts the transfer or opens the browser, and the
 * outcome returns as a result page. The sibling pointers may be null and are tested before use.
 * createUpdateViews links the four views, and removeUpdateViews unlinks and removes them.
 */
#include "oriel/UpdateViews.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/CoreFile.h"
#include "CORE/CoreMessageBox.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

using namespace Velum;

namespace Oriel {

namespace {

// A negative amount grows the rectangle; drawButton uses that for its hover effect.
CRect inset(const CRect& rect, double by) {
    return CRect(rect.left + by, rect.top + by, rect.right - by, rect.bottom - by);
}

CColor withAlpha(const CColor& color, uint8_t alpha) { return CColor(color.red, color.green, color.blue, alpha); }

}  // namespace

// Notification.

CUpdateNotification::CUpdateNotification(const CRect& size, COrielSession* session) : CView(size), session_(session) {
    Velum_Animation::init();
    setMouseEnabled(false);
}

CUpdateNotification::~CUpdateNotification() {
    // After this no download event reaches the view.
    if (session_) session_->clearListener();
    // removed() does this as well; here it covers a view that is deleted without having been
    // removed.
    unregisterTimerClient(this);
}

bool CUpdateNotification::removed(CView* parent) {
    unregisterTimerClient(this);
    return CView::removed(parent);
}

bool CUpdateNotification::attached(CView* parent) {
    // The timer runs only between attached and removed, so an unattached view neither ticks the
    // session nor shows download events.
    registerTimerClient(this, kTimerIntervalMs, false);
    return CView::attached(parent);
}

bool CUpdateNotification::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CUpdateNotification") == 0 || std::strcmp(className, "CView") == 0);
}

const char* CUpdateNotification::getClassName() const { return "CUpdateNotification"; }

// The copy shares the session and points to the same three sibling views; none of them is
// duplicated.
CView* CUpdateNotification::newCopy() const {
    auto* copy = new CUpdateNotification(size_, session_);
    copy->setSiblings(icon_, box_, meter_);
    return copy;
}

void CUpdateNotification::setSiblings(CUpdateInfoIcon* icon, CUpdateMessageBox* box, CProgressMeter* meter) {
    icon_ = icon;
    box_ = box;
    meter_ = meter;
}

void CUpdateNotification::timerFired(int32_t) {
    const uint32_t now = getTickCount();
    // Recorded events are shown before the session ticks, so what the tick itself reports through
    // the recording callbacks waits for the next call.
    applyDownloadEvents();
    if (session_) session_->tick(this);
    lastTick_ = now;
}

void CUpdateNotification::applyDownloadEvents() {
    // Taking the flag with exchange applies a report once. Several reports between two timer calls
    // collapse into the latest share. One that lands between the exchange and the load sets the
    // flag again, so the next call applies it once more and nothing is lost.
    if (sharePending_.exchange(false) && meter_) meter_->setTarget(pendingShare_.load());
    // Zero means that no result is waiting. That works because the page numbered 0 is the
    // question, which is never recorded as a result. A second result before the timer call
    // replaces the first.
    if (const int32_t result = pendingResult_.exchange(0)) showResult(result);
}

void CUpdateNotification::showUpdateAvailable() {
    if (icon_) icon_->setVisible(true);
}

void CUpdateNotification::downloadProgress(float fraction) {
    // The value is stored before the flag; the other order would let the timer take the flag and
    // read the previous share.
    pendingShare_.store(fraction);
    sharePending_.store(true);
}

void CUpdateNotification::downloadFinished() { pendingResult_.store(CUpdateMessageBox::kFinished); }
void CUpdateNotification::downloadFailed() { pendingResult_.store(CUpdateMessageBox::kFailed); }

// The dialog replaces both badge and meter, and the page is set before the dialog becomes visible.
void CUpdateNotification::showResult(int32_t page) {
    if (icon_) icon_->setVisible(false);
    if (box_) {
        box_->setPage(page);
        box_->setVisible(true);
    }
    if (meter_) meter_->setVisible(false);
}

void CUpdateNotification::showQuestion() {
    if (icon_) icon_->setVisible(false);
    if (box_) {
        box_->setPage(CUpdateMessageBox::kQuestion);
        box_->setVisible(true);
    }
    if (meter_) meter_->setVisible(false);
}

void CUpdateNotification::cancelQuestion() {
    if (icon_) icon_->setVisible(true);
    if (box_) box_->setVisible(false);
    if (meter_) meter_->setVisible(false);
}

void CUpdateNotification::onDownloadButton() {
    if (!session_) return;
    // This kind downloads nothing: the browser gets the address, and an empty one opens nothing.
    if (session_->getKind() == COrielSession::kOpenPage) {
        if (meter_) meter_->setVisible(false);
        // Only an address the query accepted: the server asked and a plain path.
        const std::string url = session_->getInstallerUrl();
        if (!url.empty()) openWithShell(("http://" + url).c_str());
        return;
    }
    if (meter_) {
        meter_->setVisible(true);
        meter_->setTarget(0.0f);
    }
    session_->startDownload(true, this);
}

// Icon.

CUpdateInfoIcon::CUpdateInfoIcon(const CRect& size, CUpdateNotification* notification)
    : CView(size), notification_(notification) {
    pulse_.init();
    pulse_.duration = 500;
    pulse_.start();
}

void CUpdateInfoIcon::draw(CDrawContext* context) {
    if (!context) return;
    CRect r = inset(size_, 2);
    double shadow = 7;
    if (!hovered_) {
        // t swings between 0 and 1 along a sine, once per run of the pulse. With a badge of 100 by
        // 40 the inset rectangle is 96 by 36: at t = 1 it loses 4.8 at the left and right and 1.8
        // at the top and bottom with a shadow offset of 2, and at t = 0 it keeps its size with an
        // offset of 9. While hovered it stays at full size with the offset of 7.
        const float t = 0.5f + 0.5f * std::sin(pulse_.getProgress() * 3.14f * 2.0f);
        const double dx = 0.05 * t * r.getWidth(), dy = 0.05 * t * r.getHeight();
        r = CRect(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);
        shadow = (1.0f - t) * 7.0f + 2.0f;
    }
    context->resetClipRect();
    context->setFillColor(CColor(0, 0, 0, 180));
    CRect shadowRect = r;
    shadowRect.offset(shadow, shadow);
    context->drawRoundRect(shadowRect, 5, kDrawFilled);
    context->setFrameColor(kColorRed);
    context->setFillColor(hovered_ ? CColor(40, 0, 0, 255) : CColor(20, 0, 0, 255));
    context->setLineWidth(2);
    context->drawRoundRect(r, 3, kDrawFilledAndStroked);
    context->setDrawMode(4);
    context->setFont(getDefaultFontDesc(), 10, 1);
    context->setFontColor(kColorRed);
    context->drawStringMultiLine("Update\navailable", size_, true, 1);
    context->setDrawMode(3);
    context->setGlobalAlpha(1.0f);
    // Restarting the finished pulse makes it loop, and marking the view dirty from within draw
    // asks for the next frame; without either the badge would stand still.
    if (pulse_.isFinished()) pulse_.start();
    setDirty(true);
}

CMouseEventResult CUpdateInfoIcon::onMouseMoved(CPoint&, const CMouseButtons&) {
    hovered_ = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CUpdateInfoIcon::onMouseExited(CPoint&, const CMouseButtons&) {
    hovered_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CUpdateInfoIcon::onMouseDown(CPoint&, const CMouseButtons&) {
    // The badge changes nothing itself; the notification hides it and opens the dialog.
    if (notification_) notification_->showQuestion();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Message box.

CUpdateMessageBox::CUpdateMessageBox(const CRect& size, CUpdateNotification* notification, int32_t kind)
    : CView(size), notification_(notification), kind_(kind) {
    fade_.init();
    fade_.duration = 300;
    flash_.init();
    flash_.duration = 100;
    fade_.start();
    const double W = size.getWidth(), H = size.getHeight();
    // The dialog is centred, and its edges lie on half coordinates. For a view of 800 by 600 it
    // spans 150.5 to 649.5 across and 200.5 to 399.5 down, which puts the question's OK at 250.5
    // to 350.5, Cancel at 449.5 to 549.5 and the result's OK at 350 to 450. The buttons are placed
    // once, here, and used for both drawing and hit tests.
    dialog_ = CRect(std::floor(W / 2 - 250) + 0.5, std::floor(H / 2 - 100) + 0.5, std::floor(W / 2 + 250) - 0.5,
                    std::floor(H / 2 + 100) - 0.5);
    const CRect& d = dialog_;
    questionOk_ = CRect(d.left + 100, d.bottom - 50, d.left + 200, d.bottom - 20);
    cancel_ = CRect(d.right - 200, d.bottom - 50, d.right - 100, d.bottom - 20);
    const double middle = d.left + d.getWidth() / 2;
    resultOk_ = CRect(middle - 50, d.bottom - 50, middle + 50, d.bottom - 20);
}

bool CUpdateMessageBox::contains(const CRect& rect, const CPoint& point) {
    return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

const char* CUpdateMessageBox::getTitle() const {
    switch (page_) {
    case kFinished: return "Download finished";
    case kFailed: return "Download failed";
    default: return "New version available";
    }
}

const char* CUpdateMessageBox::getMessage() const {
    switch (page_) {
    case kFinished: return "Close your host-DAW and run the\ninstaller file that is located on your desktop";
    case kFailed: return "Download failed. The plugin will try it again later!";
    // Takes the question page and any number that is not a result page.
    default:
        return kind_ == COrielSession::kOpenPage ? "Do you want to open the update page in your browser?"
                                                 : "Do you want to download the installer file to your Desktop?";
    }
}

void CUpdateMessageBox::setVisible(bool visible) {
    // The fade restarts on every call, so showing the dialog again fades it in from the start,
    // even if it was already visible.
    fade_.start();
    CView::setVisible(visible);
}

void CUpdateMessageBox::draw(CDrawContext* context) {
    if (!context || !visible_) return;
    context->setGlobalAlpha(fade_.getProgress());
    // The veil's alpha runs from 180 at flash progress 0 down to 90 at progress 1, so a click
    // beside the dialog brightens the surroundings briefly and then lets them settle.
    context->setFillColor(withAlpha(kColorWhite, uint8_t(int(180.0f - 90.0f * flash_.getProgress()))));
    context->drawRect(size_, kDrawFilled);
    context->setFillColor(CColor(0, 0, 0, 230));
    context->drawRoundRect(dialog_, 3, kDrawFilled);
    const CRect titleBar(dialog_.left, dialog_.top, dialog_.right, dialog_.top + 20);
    context->setFillColor(withAlpha(kNoticeAmber, 80));
    context->drawRoundRectCorners(titleBar, 3, 3, 0, 0, kDrawFilled);
    context->setFont(getDefaultFontDesc(), 18, 0);
    context->setFontColor(kNoticeAmber);
    context->drawString(getTitle(), titleBar, true, 1);

    const CRect message(dialog_.left, dialog_.top + 30, dialog_.right, dialog_.top + 80);
    context->setFont(getDefaultFontDesc(), 16, 0);
    context->setFontColor(kColorWhite);
    if (page_ == kQuestion) {
        context->drawString(getMessage(), message, true, 1);
        drawButton(context, questionOk_, kColorGreen, "OK");
        drawButton(context, cancel_, kColorRed, "Cancel");
    } else {
        context->drawStringMultiLine(getMessage(), message, true, 1);
        drawButton(context, resultOk_, kColorGreen, "OK");
    }
    // Restored so that the fade does not carry over into whatever is drawn next with this context.
    context->setGlobalAlpha(1.0f);
    // Another frame is requested only while an animation runs; after that the dialog is redrawn on
    // mouse movement or other changes.
    if (!fade_.isFinished() || !flash_.isFinished()) setDirty(true);
}

void CUpdateMessageBox::drawButton(CDrawContext* context, const CRect& rect, const CColor& color, const char* label) {
    context->setLineWidth(2);
    context->setFrameColor(color);
    CRect r = rect;
    double fontSize = 20;
    // The hover test uses the original rectangle, not the enlarged one, so the hit area matches
    // onMouseDown and does not change as the button grows. A button of 100 by 30 is drawn as 106
    // by 36 under the mouse.
    if (contains(rect, lastMouse_)) {
        context->setFillColor(withAlpha(color, 80));
        r = inset(rect, -3);
        context->drawRect(r, kDrawFilledAndStroked);
        fontSize = 22;
    } else {
        context->setFillColor(withAlpha(color, 40));
        context->drawRoundRect(r, 6, kDrawFilledAndStroked);
    }
    context->setFont(getDefaultFontDesc(), fontSize, 1);
    context->setFontColor(kColorWhite);
    context->drawString(label, r, true, 1);
}

CMouseEventResult CUpdateMessageBox::onMouseMoved(CPoint& where, const CMouseButtons&) {
    // draw gets no mouse position, so the last one is kept for the buttons' hover test.
    lastMouse_ = where;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CUpdateMessageBox::onMouseDown(CPoint& where, const CMouseButtons&) {
    // A click beside the dialog is answered with the flash and still counts as handled; it does
    // not close the dialog.
    if (!contains(dialog_, where)) {
        flash_.start();
        setDirty(true);
        return kMouseEventHandled;
    }
    if (page_ == kQuestion) {
        if (contains(questionOk_, where)) {
            // The notification acts first, showing the meter or opening the browser, and then the
            // dialog hides.
            if (notification_) notification_->onDownloadButton();
            setVisible(false);
        } else if (contains(cancel_, where) && notification_) {
            // cancelQuestion hides this dialog itself and brings the badge back, so the question
            // can be opened again. OK on a result page only hides the dialog, and the badge stays
            // hidden.
            notification_->cancelQuestion();
        }
    } else if (contains(resultOk_, where)) {
        setVisible(false);
    }
    return kMouseEventHandled;
}

// Progress meter.

CProgressMeter::CProgressMeter(const CRect& size) : CView(size) { animation_.init(); }

void CProgressMeter::setTarget(float share) {
    // Only the goal changes here; the displayed share follows step by step in draw.
    target_ = share;
    setDirty(true);
    if (animation_.isFinished()) animation_.start();
}

void CProgressMeter::getText(char* out, size_t capacity) const {
    // A displayed share of 0.5 gives "50.00%" on the second line.
    std::snprintf(out, capacity, "DOWNLOAD\n%.2f%%", double(displayed_ * 100.0f));
}

void CProgressMeter::draw(CDrawContext* context) {
    if (!context) return;
    const CRect r = inset(size_, 5);
    // Each draw closes a tenth of the gap: from 0 towards 1 the share goes 0.1, 0.19, 0.271. The
    // pace therefore depends on the number of draws, not on time.
    displayed_ = displayed_ + (target_ - displayed_) * 0.1f;
    if (displayed_ > 1.0f) displayed_ = 1.0f;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0; otherwise
    // it would persist through all later steps.
    if (!(displayed_ > 0.0f)) displayed_ = 0.0f;
    context->setFillColor(CColor(255, 255, 255, 128));
    context->setFrameColor(kColorWhite);
    context->setLineWidth(2);
    context->drawRoundRect(r, 2, kDrawStroked);
    const CRect bar(r.left, r.top, r.left + r.getWidth() * displayed_, r.bottom);
    context->drawRoundRect(bar, 2, kDrawFilled);
    char text[32];
    getText(text, sizeof text);
    context->setFont(getDefaultFontDesc(), 14, 1);
    context->setFontColor(kColorBlack);
    context->drawStringMultiLine(text, size_, true, 1);
    context->setFontColor(kColorWhite);
    context->drawStringMultiLine(text, size_, true, 1);
    // Keeps the frames coming, as the easing advances only when the meter is drawn.
    setDirty(true);
}

CMouseEventResult CProgressMeter::onMouseMoved(CPoint&, const CMouseButtons&) {
    setDirty(true);
    return kMouseEventHandled;
}

// Building and taking down.

CUpdateNotification* createUpdateViews(CFrame* frame, const CPoint& point, COrielSession* session) {
    if (!frame) return nullptr;
    if (session && !session->isDone()) session->restart();
    const double W = frame->getViewSize().getWidth(), H = frame->getViewSize().getHeight();

    // Placed outside the visible area because it is there for its timer, not for drawing.
    auto* notification = new CUpdateNotification(CRect(-100, -100, -10, -10), session);
    notification->setVisible(false);
    frame->addView(notification);
    frame->bringToFront(notification);

    CRect iconRect(0, 0, 100, 40);
    iconRect.offset(point);
    auto* icon = new CUpdateInfoIcon(iconRect, notification);
    icon->setVisible(false);
    frame->addView(icon);

    // The dialog view covers the whole frame, not just the box drawn in its middle, so that it can
    // dim the editor and receive clicks beside the box.
    auto* box = new CUpdateMessageBox(CRect(0, 0, W, H), notification,
                                      session ? session->getKind() : COrielSession::kDownloadInstaller);
    box->setVisible(false);
    frame->addView(box);

    // The lower right corner: in a frame of 800 by 600 it spans 680 to 800 across and 550 to 600
    // down.
    auto* meter = new CProgressMeter(CRect(W - 120, H - 50, W, H));
    meter->setVisible(false);
    frame->addView(meter);

    // Linked last, because badge and dialog need the notification's pointer to be built. Until
    // then its sibling pointers are null and its methods skip them.
    notification->setSiblings(icon, box, meter);
    return notification;
}

void removeUpdateViews(CUpdateNotification* notification) {
    if (!notification) return;
    CView* parent = notification->getParentView();
    // Without a parent the frame serves as the container. The cast gives null when there is
    // neither.
    auto* container = dynamic_cast<CViewContainer*>(parent ? parent : notification->getFrame());
    // The pointers are collected before the next line clears them in the notification.
    CView* siblings[] = {notification->getMeter(), notification->getMessageBox(), notification->getIcon()};
    notification->setSiblings(nullptr, nullptr, nullptr);
    if (!container) return;
    for (CView* view : siblings)
        if (view) container->removeView(view, true);
    // The notification goes last, since the badge and the dialog hold plain pointers to it. Its
    // destructor then detaches it from the session.
    container->removeView(notification, true);
}

}  // namespace Oriel
