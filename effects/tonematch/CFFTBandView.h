// A fingerprint as a row of bars, one per band of the effect's band count, with
// an optional second fingerprint drawn over it and a hint text while it has no
// data; and the same view with the lock of the effect's current fingerprint.
//
// Threads: data and parameter changes may come on any thread; they cross
// through triple buffers and atomics, and the GUI thread makes the bars.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "CORE/CoreString.h"
#include "halyard/ParameterProperty.h"
#include "velum/CView.h"

namespace Velum {
class CBitmap;
}

namespace Tonematch {

class CFXTonematch;
struct FingerprintRecord;

class CFFTBandView : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kCurveLength = 16384;
    static constexpr int32_t kMaxBars = 64;
    static constexpr float kBottomLevel = -72.0f;

    CFFTBandView(const Velum::CRect& rect, CFXTonematch* effect, bool showSecondChannel);
    ~CFFTBandView() override;
    CFFTBandView(const CFFTBandView&) = delete;
    CFFTBandView& operator=(const CFFTBandView&) = delete;

    void draw(Velum::CDrawContext* context) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Any thread, never waiting: 16384 levels in dB for channel 0 (the
    // fingerprint) or 1 (one drawn over it). Writers of one channel take turns.
    void setChannelData(const float* curve, int32_t channel);
    // Any thread: the hint text shows again.
    void markEmpty();
    // GUI thread: takes up what arrived and makes the bars; true when anything changed.
    virtual bool takeHandOver();

    void setHintText(const char* text) { hint_.assign(text ? text : ""); }
    const char* getHintText() const { return hint_.getBuffer(); }

    // GUI thread.
    int32_t getBandCount() const { return bandCount_; }
    const Velum::CRect& getBar(int32_t channel, int32_t index) const { return bars_[channel][index]; }
    float getLevel(int32_t channel, int32_t index) const { return levels_[channel][index]; }
    bool isEmpty() const { return empty_; }
    bool showsSecondChannel() const { return showSecond_; }

protected:
    // The bars in the colours of each channel, or the hint while empty.
    void drawContent(Velum::CDrawContext* context, const Velum::CColor& first, const Velum::CColor& second);

    CFXTonematch* effect_;

private:
    struct Slot {
        float values[kCurveLength];
        bool empty;
        uint64_t stamp;
    };
    void makeBars(int32_t channel);

    Halyard::ParameterProperty* bandParameter_ = nullptr;
    std::atomic<int32_t> pendingBandCount_{8};
    std::atomic<bool> bandCountChanged_{false};
    std::atomic<uint64_t> stamps_{0};
    std::unique_ptr<Core::TripleBuffer<Slot>[]> handOver_;
    std::unique_ptr<float[]> data_[2];
    std::unique_ptr<FingerprintRecord> scratch_;
    int32_t bandCount_ = 8;
    Velum::CRect bars_[2][kMaxBars];
    float levels_[2][kMaxBars] = {};
    bool showSecond_;
    bool empty_ = true;
    Core::CStringBufferd<256> hint_;
};

class CFFTBandViewWithLock : public CFFTBandView {
public:
    static constexpr int32_t kLockTag = 0x4C4F434B;  // 'LOCK'
    static constexpr uint8_t kLockAlpha = 128;

    CFFTBandViewWithLock(const Velum::CRect& rect, CFXTonematch* effect, Velum::CBitmap* lockImage);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool takeHandOver() override;

    // Any thread: takes the effect's lock flag; the view redraws at the next idle.
    void updateLockState();
    bool isLocked() const { return locked_.load(std::memory_order_relaxed); }
    const Velum::CRect& getLockRect() const { return lockRect_; }

private:
    void toggleLock();

    Velum::CBitmap* lockImage_;
    std::atomic<bool> locked_{false};
    std::atomic<bool> lockChanged_{false};
    Velum::CRect lockRect_;
};

}  // namespace Tonematch
