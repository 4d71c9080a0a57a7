/*
 * Draws a smoothed spectrum with a frequency and level grid, and lets the user zoom into it
 * horizontally while curve editors lie on top. A refresh pulls the effect's spectrum into buffers
 * under the background's lock, and drawing later turns the magnitudes into a path if it gets the
 * same lock. Wheel events the content doesn't take change the zoom, which resizes content and
 * scroll container together. The panel builds the views once, back to front, then shows or hides
 * editors from the shared edit state and passes on a new FFT size.
 */
#include "effects/prismatic/CFFTEditor.h"

#include <cmath>
#include <new>

#include "effects/prismatic/CFFTEditView.h"
#include "effects/prismatic/CFFTEdit_Free.h"
#include "effects/prismatic/CurveAxes.h"
#include "effects/prismatic/PrismaticColors.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/COptionMenu.h"
#include "velum/CScrollViewScrollbar.h"

namespace Prismatic {

using Velum::CPoint;
using Velum::CRect;

// The address is the identity of this message: notify compares pointers, so a sender has to pass
// this array and not another string with equal text.
const char kNotifyEditModeChanged[] = "NotifyEditModeChanged";

namespace {

std::unique_ptr<float[]> zeroed(size_t count) { return std::unique_ptr<float[]>(new float[count]()); }

// Stroked edges on pixel centres.
CRect onPixelCentres(const CRect& r, double inset, double insetY) {
    // Each edge is floored before the inset is applied, so fractional sizes still end on half
    // units: left 10.7 and right 20.7 with an inset of 0.5 become 10.5 and 19.5.
    return CRect(std::floor(r.left) + inset, std::floor(r.top) + insetY, std::floor(r.right) - inset,
                 std::floor(r.bottom) - insetY);
}

}  // namespace

// Analyser and grid.

CFFTBackgroundDraw::CFFTBackgroundDraw(const CRect& size, ICurveEditHost* effect) : CView(size), effect_(effect) {
    lock_.create();
    // The base constructor can't reach this class's override, so this call is what first fills
    // plot_.
    setViewSize(size, false);
}

CFFTBackgroundDraw::~CFFTBackgroundDraw() { lock_.destroy(); }

bool CFFTBackgroundDraw::setFFTSize(int size) {
    CScopedLock guard(&lock_);
    if (size == fftSize_) return false;
    // The margin covers update, which reads up to pair fftSize_ + 1. For a size of 2048 that is
    // float 4099, inside the 2 * 2068 = 4136 floats of a spectrum buffer.
    const size_t entries = size_t(size + kBufferMargin);
    // All three buffers are made before a member changes, so an allocation that throws leaves the
    // old size and buffers matching.
    std::unique_ptr<float[]> left = zeroed(2 * entries), right = zeroed(2 * entries), magnitudes = zeroed(entries);
    fftSize_ = size;
    capacity_ = int(entries);
    spectra_[0] = std::move(left);
    spectra_[1] = std::move(right);
    magnitudes_ = std::move(magnitudes);
    return true;
}

void CFFTBackgroundDraw::update() {
    if (!lock_.tryEnter()) return;
    if (effect_ && spectra_[0] && spectra_[1]) {
        // The effect can leave the buffers as they are, for instance when its own lock is busy;
        // the last spectrum is then folded in once more.
        effect_->getOutputSpectrum(spectra_[0].get(), spectra_[1].get(), fftSize_);
        const float* s = spectra_[0].get();
        float* m = magnitudes_.get();
        for (int i = 0; i <= fftSize_ + 1; ++i) {
            float v = std::sqrt(s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1]);
            // A NaN or infinity that got into m would stay there, because each later value is
            // computed from the one before.
            if (!std::isfinite(v)) v = 0.0f;
            // Levels rise faster than they fall: a step from 0 towards 1 gives 0.19, a step from 1
            // towards 0 gives 0.87.
            m[i] += (v - m[i]) * (v > m[i] ? 0.19f : 0.13f);
        }
        setDirty(true);
    }
    lock_.leave();
}

void CFFTBackgroundDraw::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    plot_ = CRect(0, 12, rect.getWidth(), rect.getHeight());
}

void CFFTBackgroundDraw::parentSizeChanged() {
    if (!parent_) return;
    const CRect& p = parent_->getViewSize();
    // The parent's left edge is remembered so that draw can counter it: at -200 the level labels
    // are placed from x = 200 to 222 and stay put while the plot scrolls.
    scrollPosition_ = float(p.left);
    setViewSize(CRect(0, 0, p.getWidth(), p.getHeight()), true);
}

void CFFTBackgroundDraw::draw(Velum::CDrawContext* context) {
    const CPoint saved = context->offset;
    context->offset.x += size_.left;
    context->offset.y += size_.top;
    const double left = plot_.left, top = plot_.top, right = plot_.right, height = plot_.bottom;
    const double bottom = height - 10.0;
    const double w = right - left;
    const float span = Axes::span();

    // The spectrum only while no other thread folds new data in or reallocates.
    const bool spectrum = lock_.tryEnter();
    if (spectrum && magnitudes_ && fftSize_ > 0) {
        const int bins = fftSize_ / 2 + 1;
        const float binWidth = getSampleRate() * 0.5f / float(fftSize_ / 2);
        Velum::CanvasPathBuilder path(context);
        path.moveTo(CPoint(left, bottom));
        for (int i = 0; i < int(w); ++i) {
            const float p = Axes::frequencyAt(i, w) / binWidth;
            // The range test precedes the conversion because turning a float outside int's range
            // into an int is undefined. A k of -1 or past the last bin selects kSilenceDb in place
            // of a magnitude.
            const int k = p >= 0.0f && p < 2e9f ? int(p) : -1;
            const float lower = k >= 0 && k < bins ? magnitudes_[size_t(k)] : Axes::kSilenceDb;
            const float upper = k >= 0 && k + 1 < bins ? magnitudes_[size_t(k + 1)] : lower;
            const float v = lower + (upper - lower) * Axes::cosineStep(p - float(k));
            const float level = v > 0.0f ? 20.0f * std::log10(v) : Axes::kSilenceDb;
            const double db = level > Axes::kSilenceDb ? level : Axes::kSilenceDb;
            // 0 dB lands on the plot's top and -90 dB on its bottom line, so -45 dB lies halfway.
            // Quieter levels are held at the bottom line.
            const double y = std::fmin(std::floor(bottom - (db + 90.0) / 90.0 * (bottom - top)) + 0.5, bottom);
            path.lineTo(CPoint(std::floor(left + i) + 0.5, y));
        }
        path.lineTo(CPoint(right, bottom));
        path.lineTo(CPoint(left, bottom));
        path.close();
        path.setFillLinearGradient(CPoint((left + right) / 2.0, (top + bottom) / 2.0),
                                   CPoint((left + right) / 2.0, bottom), Colors::greyBlue(120), Colors::kAmber20, 1.0f);
        path.render(Velum::kDrawFilled);
    }
    // The grid below reads none of the buffers, so the lock is given back before it is drawn.
    if (spectrum) lock_.leave();

    static constexpr float kGridHz[] = {55, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    static const char* const kGridHzLabels[] = {"55", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    context->setLineWidth(0.5);
    context->setFrameColor(Colors::greyBlue(120));
    context->setFont(Velum::getDefaultFontDesc(), 9.0, 1);
    context->setFontColor(Colors::greyBlue(130));
    for (int g = 0; g < 9; ++g) {
        const float hz = kGridHz[g];
        // The logarithmic scale has its left edge at 20 Hz, where hz / 10 equals 2 and the
        // difference is 0.
        const int x =
            int(0.5 + left + int((Axes::log102(hz / 10.0f) - Axes::log102(2.0f)) * (right - left - 1.0) / span));
        context->drawLine(x + 0.5, top, x + 0.5, height - 10.0);
        const int half = int(context->getStringWidth(kGridHzLabels[g]) / 2.0 + 1.0);
        const double labelTop = std::floor(height - 12.0) + 0.5;
        CRect label(x - half, labelTop, x + half, labelTop + 12.0);
        label.offsetToFitInside(CRect(left, top, right, height + 12.0));
        context->drawString(kGridHzLabels[g], label, true, 1);
    }

    static constexpr float kGridDb[] = {18, 12, 6, 0, -12, -24, -36};
    static const char* const kGridDbLabels[] = {"+18", "+12", "+6", "0", "-12", "-24", "-36"};
    for (int g = 0; g < 7; ++g) {
        const float db = kGridDb[g];
        context->setFrameColor(Colors::greyBlue(db == 0.0f ? 120 : 50));
        context->setLineWidth(0.5);
        // The level scale is centred on half the height: at a height of 212, a unit of 1 gives y =
        // 6 and -1 gives y = 206. It is separate from the spectrum's 90 dB scale.
        const int y = int(height * 0.5 + (height - 12.0) * 0.5 * -Axes::levelToUnit(db));
        context->drawLine(left, y + 0.5, right, y + 0.5);
        const double s = scrollPosition_;
        CRect label(-s, y - 10.0, -s + 22.0, y - 1.0);
        label.offsetToFitInside(plot_);
        context->drawString(kGridDbLabels[g], label, true, 1);
    }
    context->offset = saved;
}

// Zoomable scroll view.

CZoomScrollView::CZoomScrollView(const CRect& size, const CRect& containerSize, Velum::CFrame* frame, int32_t style,
                                 double scrollbarWidth)
    : CScrollView(size, containerSize, frame, style, scrollbarWidth) {}

void CZoomScrollView::setContent(Velum::CViewContainer* content, double baseWidth) {
    content_ = content;
    baseWidth_ = float(baseWidth);
    // Qualified, because this class's own addView would put the content into itself.
    CScrollView::addView(content);
}

bool CZoomScrollView::addView(Velum::CView* view) { return content_ && content_->addView(view); }

void CZoomScrollView::setContainerSize(const CRect& rect, bool keepVisibleArea) {
    if (content_) {
        const CRect& c = content_->getViewSize();
        content_->setViewSize(CRect(c.left, c.top, c.left + rect.getWidth(), c.top + rect.getHeight()), true);
    }
    CScrollView::setContainerSize(rect, keepVisibleArea);
}

void CZoomScrollView::drawRect(Velum::CDrawContext* context, const CRect& updateRect) {
    CRect savedClip;
    context->getClipRect(savedClip);
    SavedOffsets saved;
    pushChildOffset(this, saved, context);
    CRect local(updateRect);
    local.offset(-size_.left, -size_.top);
    CRect clipped(local), current;
    clipped.bound(context->getClipRect(current));
    context->setClipRect(clipped);
    drawBackgroundRect(context, local);
    const CRect own(0, 0, size_.getWidth(), size_.getHeight());
    for (int64_t i = 0; i < CViewContainer::getNbViews(); ++i) {
        CView* child = CViewContainer::getView(i);
        if (!checkUpdateChild(child, clipped) || !child->isVisibleInParent()) continue;
        CRect childClip(child->getViewSize());
        childClip.bound(clipped);
        // The container can be far wider than the view, up to a hundred times at the smallest
        // zoom, so its drawing is also limited to the view's own area.
        if (child == sc_) childClip.bound(own);
        if (childClip.getWidth() == 0.0 || childClip.getHeight() == 0.0) continue;
        context->setClipRect(childClip);
        child->drawRect(context, childClip);
    }
    popChildOffset(saved, context);
    context->setClipRect(savedClip);
}

bool CZoomScrollView::onWheel(const CPoint& where, const Velum::CMouseWheelAxis& axis, const float& distance,
                              const Velum::CMouseButtons& buttons) {
    if (content_) {
        const CPoint inside(where.x - size_.left, where.y - size_.top);
        if (content_->onWheel(inside, axis, distance, buttons)) return true;
    }
    const CRect old = getContainerSize();
    const double oldWidth = old.getWidth();
    // A smaller zoom_ means wider content: one step from 1 gives 0.9, and a base width of 600
    // becomes about 667. A distance of 0 counts as zooming out.
    double zoom = distance > 0.0f ? double(zoom_) * 0.9 : double(zoom_) / 0.9;
    zoom_ = float(zoom);
    zoom_ = zoom_ <= kMinZoom ? kMinZoom : std::fmin(1.0f, zoom_);
    const double newWidth = baseWidth_ / zoom_;
    const CPoint offset = getScrollOffset();
    // The scroll offset is 0 or negative, so subtracting it gives the pointer's x within the
    // content at the old width.
    const double p = where.x - offset.x - size_.left;
    const float span = Axes::span();
    const float hz = std::fmin(std::fmax(Axes::frequencyAt(p, oldWidth), Axes::kMinHz), Axes::kMaxHz);
    // Keeps the pointer's frequency in place: the offset is corrected by how far that frequency
    // moves. When 600 grows to about 667 and the pointer is at x = 300, the frequency moves to
    // about 333, so the content scrolls by 33. At zoom 1 no scroll remains.
    const double keep =
        zoom_ == 1.0f ? 0.0 : offset.x - (newWidth * (Axes::log102(hz / 10.0f) - Axes::log102(2.0f)) / span - p);
    setContainerSize(CRect(old.left, old.top, old.left + newWidth, old.bottom), false);
    const double scrollable = newWidth - baseWidth_;
    const double g = -keep <= 0.0 ? 0.0 : std::fmin(scrollable, -keep);
    setScrollOffset(CPoint(-g, 0));
    // The bar takes the scrolled share of the overhang, here 33 / 67 or about 0.5. With no
    // overhang the quotient would be 0 / 0.
    if (hsb_) hsb_->setValue(scrollable == 0.0 ? 0.0f : float(g / scrollable));
    return true;
}

// The panel.

CFFTEditor::CFFTEditor(const CRect& size, ICurveEditHost* effect, Velum::CFrame* frame)
    : CViewContainer(size, frame), effect_(effect), state_(effect ? effect->getCurveEditState() : nullptr) {
    const double w = size.getWidth(), h = size.getHeight();
    plotFrame_ = CRect(0, 20, w, h - 14);

    topMenu_ = new CDisplayTopMenu(CRect(0, 0, w, 20), effect, this);
    auto* styleMenu = new Velum::COptionMenu(CRect(), nullptr, nullptr, 0);
    styleMenu->setVisible(false);
    CViewContainer::addView(styleMenu);
    topMenu_->setStyleMenu(styleMenu);
    CViewContainer::addView(topMenu_);

    const CRect inner(0, 0, w - 1, h - 34);
    scrollView_ =
        new CZoomScrollView(CRect(0, 21, w, h - 2), inner, frame,
                            Velum::CScrollView::kHorizontalScrollbar | Velum::CScrollView::kDontDrawFrame, 12.0);
    auto* content = new Velum::CViewContainer(inner, frame);
    content->setTransparency(true);
    // Has to come before the addView calls below, which add nothing while the scroll view has no
    // content.
    scrollView_->setContent(content, w - 1);
    content->setViewSize(inner, true);
    // The base version is enough here, since the content already has this size and the override
    // would only resize it again.
    scrollView_->Velum::CScrollView::setContainerSize(inner, false);
    scrollView_->setTransparency(true);
    if (Velum::CScrollViewScrollbar* bar = scrollView_->getHorizontalScrollbar()) {
        CRect r = bar->getViewSize();
        r.left += 1;
        r.right -= 3;
        bar->setViewSize(r, true);
        bar->setDrawer(this);
    }
    CViewContainer::addView(scrollView_);

    background_ = new CFFTBackgroundDraw(inner, effect);
    background_->setFFTSize(effect ? effect->getFFTSize() : 256);
    scrollView_->addView(background_);
    for (int k = 0; k < kCurveCount; ++k) {
        editors_[2 * k] = new CFFTEdit_Free(inner, effect, k);
        editors_[2 * k + 1] = new CFFTEditView(inner, effect, k);
        scrollView_->addView(editors_[2 * k]);
        scrollView_->addView(editors_[2 * k + 1]);
    }
    // Has to wait until all the editors exist, since it uses their pointers without a check.
    applyEditorVisibility();
    topMenu_->setDirty(true);
    setFFTSize();
    // The analyser leaves 12 units free above its plot, so the frame's top moves down from 20 to
    // 32.
    plotFrame_.top += 12;
}

void CFFTEditor::applyEditorVisibility() {
    const int curve = state_ ? loadStateWord(state_->activeCurve) : -1;
    // Without a state, or with an index outside the curves, the free-hand mode is chosen. The mode
    // is that of the state's curve, while active_ picks the pair that may show: active_ 2 shows
    // editor 4 in free-hand mode and editor 5 in another.
    const int mode = curve >= 0 && curve < kCurveCount ? loadStateWord(state_->editMode[curve]) : kEditFree;
    for (int k = 0; k < kCurveCount; ++k) {
        editors_[2 * k]->setVisible(k == active_ && mode == kEditFree);
        editors_[2 * k + 1]->setVisible(k == active_ && mode != kEditFree);
    }
}

void CFFTEditor::refreshActiveCurve() {
    const int k = state_ ? loadStateWord(state_->activeCurve) : -1;
    if (k < 0 || k >= kCurveCount) return;
    // The hidden editor is reread as well, so that it has the current curve when the mode changes.
    for (CFFTEdit_Free* e : {editors_[2 * k], editors_[2 * k + 1]}) {
        e->readCurve();
        e->setDirty(true);
    }
}

void CFFTEditor::setActiveFFT(int index) {
    // Stored even when out of range: a later applyEditorVisibility then matches no curve and hides
    // all the editors.
    active_ = index;
    if (index >= 0 && index < kCurveCount) {
        topMenu_->setActiveCurve(index);
        applyEditorVisibility();
    }
    setVisible(index >= 0 && index < kCurveCount);
}

void CFFTEditor::setFFTSize() {
    const int n = effect_ ? effect_->getFFTSize() : 256;
    if (background_) {
        // background_->setFFTSize takes the same lock again, so this relies on a lock that its
        // owner can enter twice.
        CScopedLock guard(&background_->getLock());
        background_->setFFTSize(n);
        background_->setDirty(true);
    }
    for (CFFTEdit_Free* e : editors_)
        if (e) e->setFFTSize(n);
}

void CFFTEditor::updateAnalyser() {
    if (background_) background_->update();
}

int32_t CFFTEditor::notify(Velum::IMessageResponder* sender, const char* message) {
    if (message == kNotifyEditModeChanged) applyEditorVisibility();
    return CViewContainer::notify(sender, message);
}

void CFFTEditor::setVisible(bool visible) { setVisibleWithChildren(visible, false); }

void CFFTEditor::drawBackgroundRect(Velum::CDrawContext* context, const CRect&) {
    context->setFrameColor(Velum::CColor(71, 74, 99, 255));
    context->setLineWidth(0.5);
    context->drawRoundRect(onPixelCentres(plotFrame_, 0.5, 0.5), 1.0f, Velum::kDrawStroked);
}

void CFFTEditor::drawBarBackground(Velum::CDrawContext* context, const CRect& rect, int32_t,
                                   Velum::CScrollViewScrollbar*) {
    context->setFillColor(Colors::greyBlue(60));
    context->drawRoundRect(onPixelCentres(rect, 1.5, 1.5), 1.0f, Velum::kDrawFilled);
}

void CFFTEditor::drawBarHandle(Velum::CDrawContext* context, const CRect& rect, int32_t, Velum::CScrollViewScrollbar*) {
    context->setFillColor(Colors::greyBlue(120));
    // The side inset is one unit wider than the track's, so a strip of track stays visible past
    // the handle at either end.
    context->drawRoundRect(onPixelCentres(rect, 2.5, 1.5), 2.0f, Velum::kDrawFilled);
}

}  // namespace Prismatic
