// LED level meters of the editor header: levels arrive on the audio thread, the lit
// LEDs are copied from a "lit" image at the next idle tick on the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "velum/CView.h"

namespace Velum {
class CBitmap;
class CDrawContext;
}  // namespace Velum

class CLEDVUMeter : public Velum::CView {
public:
    typedef uint32_t (*TickSource)();

    struct Channel {
        Channel() = default;
        Channel(const Channel& other);
        Channel& operator=(const Channel& other);

        float level = 0.0f;              // smoothed linear level (audio thread)
        std::atomic<float> hold{0.0f};   // peak hold in meter units, read by draw
        std::atomic<float> shown{0.0f};  // current value in meter units, read by draw
        int32_t holdTime = 0;            // tick of the last hold raise (audio thread)
        Velum::CRect rect;
        // LED geometry, worked out by draw on the GUI thread.
        int32_t litHeight = 0;
        int32_t partialStart = 0, partialEnd = 0;
        int32_t partialAlpha = 0;
        bool holdShown = false;
        int32_t holdStart = 0, holdEnd = 0;
        Velum::CBitmap* image = nullptr;
    };

    CLEDVUMeter(const Velum::CRect& rect, int32_t channels, int32_t pitch, int32_t firstMargin, int32_t lastMargin,
                Velum::CBitmap* image1, Velum::CBitmap* image2 = nullptr);
    CLEDVUMeter(const CLEDVUMeter& other);
    ~CLEDVUMeter() override;

    void draw(Velum::CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override;

    // Audio thread: stores the levels and flags the view for the next idle tick.
    virtual void setLevels(const float* values, int32_t count);
    virtual void drawVerticalChannel(Velum::CDrawContext* context, Channel* channel);
    virtual void drawHorizontalChannel(Velum::CDrawContext* context, Channel* channel);

    // GUI thread, at idle: turns a mark left by setLevels into a dirty rectangle.
    // True when there was one.
    bool applyPendingDirty();

    // The millisecond clock setLevels reads; the system tick count unless replaced.
    void setTickSource(TickSource source) { tickSource_ = source; }

    float range = 90.0f;    // dB shown below full scale
    float headroom = 6.0f;  // dB shown above full scale

    int32_t getLedCount() const { return ledCount_; }
    int32_t getChannelCount() const { return channelCount_; }
    const Channel& getChannel(int32_t index) const { return channels_[index]; }

protected:
    // LED position of a shown value, false when nothing is lit.
    bool basePosition(float v, float& h) const;
    bool gainPosition(float v, float& h) const;
    // Lit height, partial LED and hold LED of a channel from its shown and hold values.
    void placeLeds(Channel& channel, bool gainScale) const;
    // Smoothed levels, shown values and holds of the first min(count, channels) channels.
    void storeLevels(const float* values, int32_t count, bool gainScale);
    void markDirtyFromAudio() { dirtyPending_.store(true, std::memory_order_release); }
    uint32_t now() const { return tickSource_(); }
    // Fall step of a released hold since the previous call; advances the next tick.
    float holdFallStep(uint32_t now) const;

    Velum::CBitmap* image1_ = nullptr;
    Velum::CBitmap* image2_ = nullptr;
    Channel channels_[2];
    float fallFactor_ = 0.3f;
    int32_t ledCount_ = 0;
    int32_t channelCount_ = 0;
    int32_t nextTick_ = 0;
    int32_t firstMargin_ = 0;
    int32_t lastMargin_ = 0;
    float pitch_ = 0.0f;
    float zeroShare_ = 0.857f;
    int32_t horizontal_ = 0;

private:
    std::atomic<bool> dirtyPending_{false};
    TickSource tickSource_;
};

// Gain reduction of the output limiter: values are linear gains, LEDs run down from the top.
class CLimiterGainReductionVU : public CLEDVUMeter {
public:
    CLimiterGainReductionVU(const Velum::CRect& rect, int32_t channels, int32_t pitch, int32_t firstMargin,
                            int32_t lastMargin, Velum::CBitmap* image1, Velum::CBitmap* image2 = nullptr);

    void setLevels(const float* values, int32_t count) override;
    void drawVerticalChannel(Velum::CDrawContext* context, Channel* channel) override;
};
