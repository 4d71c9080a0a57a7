// The Sweepline editor view: for now the generic editor, with the entry points
// the effect feeds and refreshes.
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/FXBase.h"
#include "insertfx/CFXGenericEditor.h"

namespace Sweepline {

class CFXSweepline;

class CFXSweeplineEditor : public Velum::CFXGenericEditor {
public:
    static constexpr int32_t kPageCount = 5;

    explicit CFXSweeplineEditor(CFXSweepline* effect);

    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CFXSweeplineEditor"; }

    // Audio thread: the processed block for the displays.
    void feedDisplays(const StereoBuffers& out, int32_t frames);
    void refreshFromEffect();
    void setSampleRate(float rate);
    // Pages 0..4; other indexes are held to that range.
    void setActivePage(int32_t page);
    int32_t getActivePage() const { return m_page.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_page{0};
};

}  // namespace Sweepline
