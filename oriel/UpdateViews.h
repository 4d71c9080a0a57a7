// The update check inside an editor frame: an invisible view whose timer drives
// the context, the pulsing badge, the in-editor dialog and the download meter.
#pragma once
#include <atomic>
#include <cstdint>

#include "oriel/COrielSession.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Velum {
class CFrame;
}

namespace Oriel {

class CUpdateInfoIcon;
class CUpdateMessageBox;
class CProgressMeter;

// The amber of the dialog's title.
inline constexpr Velum::CColor kNoticeAmber(250, 200, 60, 225);

class CUpdateNotification : public Velum::CView,
                            public Velum::Velum_Animation,
                            public IOrielSessionListener,
                            public Velum::CTimerObject {
public:
    static constexpr int32_t kTimerIntervalMs = 15;

    CUpdateNotification(const Velum::CRect& size, COrielSession* session);
    ~CUpdateNotification() override;

    bool removed(Velum::CView* parent) override;
    bool attached(Velum::CView* parent) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override;
    Velum::CView* newCopy() const override;

    void timerFired(int32_t elapsedMs) override;

    bool handlesPrompt() override { return true; }
    HWND ownerWindow() override { return nullptr; }
    void showUpdateAvailable() override;
    // These arrive on the download's threads: they only record, and the next
    // timer call shows them.
    void downloadProgress(float fraction) override;
    void downloadFinished() override;
    void downloadFailed() override;

    // OK on the question page.
    void onDownloadButton();
    // The icon was clicked: the question page.
    void showQuestion();
    // Cancel: back to the icon.
    void cancelQuestion();

    void setSiblings(CUpdateInfoIcon* icon, CUpdateMessageBox* box, CProgressMeter* meter);
    COrielSession* getSession() const { return session_; }
    CUpdateInfoIcon* getIcon() const { return icon_; }
    CUpdateMessageBox* getMessageBox() const { return box_; }
    CProgressMeter* getMeter() const { return meter_; }
    uint32_t getLastTick() const { return lastTick_; }

private:
    void applyDownloadEvents();
    void showResult(int32_t page);

    uint32_t lastTick_ = 0;
    COrielSession* session_;
    CUpdateInfoIcon* icon_ = nullptr;
    CUpdateMessageBox* box_ = nullptr;
    CProgressMeter* meter_ = nullptr;
    // Recorded by the download's threads, applied by the timer.
    std::atomic<float> pendingShare_{0.0f};
    std::atomic<bool> sharePending_{false};
    std::atomic<int32_t> pendingResult_{0};
};

class CUpdateInfoIcon : public Velum::CView {
public:
    CUpdateInfoIcon(const Velum::CRect& size, CUpdateNotification* notification);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    bool isHovered() const { return hovered_; }

private:
    bool hovered_ = false;
    CUpdateNotification* notification_;
    Velum::Velum_Animation pulse_;
};

class CUpdateMessageBox : public Velum::CView {
public:
    enum EPage : int32_t { kQuestion = 0, kFinished = 1, kFailed = 2 };

    CUpdateMessageBox(const Velum::CRect& size, CUpdateNotification* notification, int32_t kind);

    void draw(Velum::CDrawContext* context) override;
    void setVisible(bool visible) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    void setPage(int32_t page) { page_ = page; }
    int32_t getPage() const { return page_; }
    int32_t getKind() const { return kind_; }
    const char* getTitle() const;
    const char* getMessage() const;
    const Velum::CRect& getDialogRect() const { return dialog_; }
    const Velum::CRect& getQuestionOkRect() const { return questionOk_; }
    const Velum::CRect& getResultOkRect() const { return resultOk_; }
    const Velum::CRect& getCancelRect() const { return cancel_; }
    // Edges count as inside.
    static bool contains(const Velum::CRect& rect, const Velum::CPoint& point);

private:
    void drawButton(Velum::CDrawContext* context, const Velum::CRect& rect, const Velum::CColor& color,
                    const char* label);

    Velum::Velum_Animation fade_;
    Velum::Velum_Animation flash_;
    Velum::CRect dialog_;
    CUpdateNotification* notification_;
    Velum::CRect questionOk_;
    Velum::CRect resultOk_;
    Velum::CRect cancel_;
    Velum::CPoint lastMouse_;
    int32_t page_ = kQuestion;
    int32_t kind_;
};

class CProgressMeter : public Velum::CView {
public:
    explicit CProgressMeter(const Velum::CRect& size);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    void setTarget(float share);
    float getTarget() const { return target_; }
    float getDisplayed() const { return displayed_; }
    // "DOWNLOAD\n%.2f%%" of the displayed share.
    void getText(char* out, size_t capacity) const;

private:
    Velum::Velum_Animation animation_;
    float displayed_ = 0.0f;
    float target_ = 0.0f;
};

// Adds the four views, hidden, to the frame (the badge at the point) and returns
// the notification view; null without a frame. A context not done is restarted.
CUpdateNotification* createUpdateViews(Velum::CFrame* frame, const Velum::CPoint& point, COrielSession* session);
// Takes the four views out of their frame and releases them.
void removeUpdateViews(CUpdateNotification* notification);

}  // namespace Oriel
