// The editor's reset push button; it also flashes its third image whenever the
// effect retriggers.
#pragma once
#include <atomic>
#include <cstdint>

#include "velum/Velum_ActionButton.h"

namespace Velum {

class CGlaciateResetButton : public Velum_ActionButton {
public:
    static constexpr int32_t kFlashFull = 255;
    static constexpr int32_t kFlashStep = 10;

    CGlaciateResetButton(const CRect& rect, ParameterProperty* parameter, CBitmap* background, int32_t imageHeight,
                         bool fade, float fadeSpeed);

    // Draws the button, then the flash image over it at the fading level.
    void draw(CDrawContext* context) override;
    // Audio thread: the flash starts at full level; only atomics are written.
    void flash();
    // GUI thread, at idle: turns a flash since the last call into a dirty mark.
    bool applyPendingDirty();

    int32_t getFlashLevel() const { return flashLevel_.load(std::memory_order_relaxed); }
    const CPoint& getFlashOffset() const { return flashOffset_; }

private:
    std::atomic<int32_t> flashLevel_{0};
    CPoint flashOffset_;
    std::atomic<bool> flashPending_{false};
};

}  // namespace Velum
