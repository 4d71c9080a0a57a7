/*
 * A push button with a flash that fades over it. The audio thread starts the flash through two
 * atomics, the idle call asks for the first redraw, and each draw then lowers the level and
 * requests the next until it reaches zero.
 */
#include "effects/glaciate/editor/CGlaciateResetButton.h"

#include "velum/CBitmap.h"

namespace Velum {

CGlaciateResetButton::CGlaciateResetButton(const CRect& rect, ParameterProperty* parameter, CBitmap* background,
                                           int32_t imageHeight, bool fade, float fadeSpeed)
    : Velum_ActionButton(rect, parameter, background, imageHeight, fade, fadeSpeed),
      flashOffset_(0, 2.0 * imageHeight) {}

void CGlaciateResetButton::flash() {
    flashLevel_.store(kFlashFull, std::memory_order_relaxed);
    flashPending_.store(true, std::memory_order_release);
}

bool CGlaciateResetButton::applyPendingDirty() {
    if (!flashPending_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CGlaciateResetButton::draw(CDrawContext* context) {
    Velum_ActionButton::draw(context);
    int32_t before = flashLevel_.load(std::memory_order_relaxed);
    int32_t level = before - kFlashStep;
    level = level < 0 ? 0 : (level > kFlashFull ? kFlashFull : level);
    // A flash arriving meanwhile wins; it is drawn from the next redraw on.
    if (!flashLevel_.compare_exchange_strong(before, level, std::memory_order_relaxed)) level = 0;
    if (level > 0 && background_) background_->drawAlphaBlend(context, getImageRect(), flashOffset_, uint8_t(level));
    // A failed exchange loads the new flash level into before, so this also keeps the redraws
    // going for a flash that arrived during the draw.
    if (before != 0) setDirty(true);
}

}  // namespace Velum
