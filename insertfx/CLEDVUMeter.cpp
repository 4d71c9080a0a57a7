/*
 * Turns linear peak levels into a lit LED strip with a partly lit tip and a peak hold. On the
 * audio thread storeLevels smooths the values, converts them to dB, keeps them in per-channel
 * atomics and leaves a dirty mark. The GUI thread picks the mark up in applyPendingDirty, and at
 * the next draw placeLeds turns the stored values into pixel spans that are copied from the
 * channel's image. The gain-reduction variant shares this path but stores plain dB and fills
 * vertical strips from the top.
 */
#include "insertfx/CLEDVUMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/CoreFile.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using namespace Velum;

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// True once the tick has passed the mark (wrapping ticks compare by their difference).
bool tickPassed(uint32_t now, uint32_t mark) { return static_cast<int32_t>(now - mark) > 0; }

CPoint sourceOffset(double x, double y) { return CPoint(std::max(0.0, x), std::max(0.0, y)); }

}  // namespace

CLEDVUMeter::Channel::Channel(const Channel& other) { *this = other; }

// Atomics cannot be copied implicitly, so each is loaded and stored on its own, and the copy is no
// joint snapshot of hold and shown. The image pointer is copied without a reference; the meter
// holds those.
CLEDVUMeter::Channel& CLEDVUMeter::Channel::operator=(const Channel& other) {
    level = other.level;
    hold.store(other.hold.load(kRelaxed), kRelaxed);
    shown.store(other.shown.load(kRelaxed), kRelaxed);
    holdTime = other.holdTime;
    rect = other.rect;
    litHeight = other.litHeight;
    partialStart = other.partialStart;
    partialEnd = other.partialEnd;
    partialAlpha = other.partialAlpha;
    holdShown = other.holdShown;
    holdStart = other.holdStart;
    holdEnd = other.holdEnd;
    image = other.image;
    return *this;
}

CLEDVUMeter::CLEDVUMeter(const CRect& rect, int32_t channels, int32_t pitch, int32_t firstMargin, int32_t lastMargin,
                         CBitmap* image1, CBitmap* image2)
    : CView(rect), tickSource_(&getTickCount) {
    pitch_ = static_cast<float>(pitch);
    channelCount_ = std::clamp(channels, 0, 2);
    firstMargin_ = firstMargin;
    lastMargin_ = lastMargin;
    image1_ = image1;
    // Without a second image both channels share the first, which then gets two references to
    // match the two forget calls in the destructor.
    image2_ = image2 ? image2 : image1;
    if (image1_) image1_->remember();
    if (image2_) image2_->remember();
    // Whole pitches between the margins: height 100, margins 2 and 2 and pitch 4 give 96 / 4 = 24.
    // A pitch of 0 or less leaves the count at 0.
    if (pitch > 0) ledCount_ = static_cast<int32_t>((rect.bottom - rect.top - (firstMargin + lastMargin)) / pitch);

    const double w1 = image1_ ? image1_->getWidth() : 0.0, h1 = image1_ ? image1_->getHeight() : 0.0;
    for (int32_t i = 0; i < 2; ++i) {
        Channel& ch = channels_[i];
        ch.rect = CRect(rect.left, rect.top, rect.left + w1, rect.top + h1);
        ch.image = i == 0 ? image1_ : image2_;
    }
    const double w2 = image2_ ? image2_->getWidth() : 0.0;
    // With both images 10 wide in a view 30 wide, the second channel starts 20 further right,
    // flush with the view's right edge.
    channels_[1].rect.offset(rect.getWidth() - w2, 0);
}

CLEDVUMeter::CLEDVUMeter(const CLEDVUMeter& other)
    : CView(other),
      range(other.range),
      headroom(other.headroom),
      image1_(other.image1_),
      image2_(other.image2_),
      fallFactor_(other.fallFactor_),
      ledCount_(other.ledCount_),
      channelCount_(other.channelCount_),
      nextTick_(other.nextTick_),
      firstMargin_(other.firstMargin_),
      lastMargin_(other.lastMargin_),
      pitch_(other.pitch_),
      zeroShare_(other.zeroShare_),
      horizontal_(other.horizontal_),
      tickSource_(other.tickSource_) {
    for (int32_t i = 0; i < 2; ++i) channels_[i] = other.channels_[i];
    if (image1_) image1_->remember();
    if (image2_) image2_->remember();
}

CLEDVUMeter::~CLEDVUMeter() {
    if (image1_) image1_->forget();
    if (image2_) image2_->forget();
}

bool CLEDVUMeter::isTypeOf(const char* className) const {
    return std::strcmp(className, "CLEDVUMeter") == 0 || CView::isTypeOf(className);
}

CView* CLEDVUMeter::newCopy() const { return new CLEDVUMeter(*this); }

const char* CLEDVUMeter::getClassName() const { return "CLEDVUMeter"; }

float CLEDVUMeter::holdFallStep(uint32_t t) const {
    if (nextTick_ == 0 && t > 0) return 1.0f;
    // nextTick_ is the previous call's tick plus 40, so adding 40 gives the milliseconds since
    // that call. The fall is half the range per second: 25 ms at range 90 gives 0.025 * 45 = 1.125
    // dB.
    const int32_t elapsed = static_cast<int32_t>(t - static_cast<uint32_t>(nextTick_) + 40u);
    return static_cast<float>(elapsed) * 0.001f * (0.5f * range);
}

namespace {

// Instant rise, a fall that closes the fall factor's share of the gap per call.
float smoothLevel(CLEDVUMeter::Channel& ch, float v, float fall) {
    if (v > ch.level)
        ch.level = v;
    else
        ch.level = ch.level + 1e-19f + (v - ch.level) * fall;
    // The gradual fall would only approach v; the snap ends it. At v = 0 the level becomes exactly
    // 0, and its logarithm of minus infinity is clamped to the lower end by both scales in
    // storeLevels.
    if (std::fabs(v - ch.level) < 0.0001f) ch.level = v;
    return ch.level;
}

}  // namespace

void CLEDVUMeter::setLevels(const float* values, int32_t count) { storeLevels(values, count, false); }

void CLEDVUMeter::storeLevels(const float* values, int32_t count, bool gainScale) {
    const uint32_t t = now();
    // Must be taken before nextTick_ is advanced below, as the step is measured from the previous
    // call.
    const float b = holdFallStep(t);
    const int32_t m = values ? std::min(count, channelCount_) : 0;
    for (int32_t i = 0; i < m; ++i) {
        Channel& ch = channels_[i];
        const float level = smoothLevel(ch, values[i], fallFactor_);
        float shown;
        if (gainScale) {
            const float x = 20.0f * std::log10(level);
            shown = x > headroom ? headroom : std::max(-range, x);
        } else {
            // Shifted so that full scale lies at range: with range 90, a level of 1 gives 90 and
            // 0.1 gives 70.
            const float x = 20.0f * std::log10(level) + range;
            shown = x < 0.0f ? 0.0f : std::min(x, range + headroom);
            if (horizontal_ == 1) shown = range - shown;
        }
        ch.shown.store(shown, kRelaxed);
        // The level hold marks the highest value; the gain hold the deepest reduction,
        // returning toward 0 dB.
        float hold = ch.hold.load(kRelaxed);
        // Reaching or passing the hold restarts its wait; it starts to move by b per call once
        // more than 1000 ms have gone by.
        if (gainScale ? hold >= shown : shown >= hold) {
            hold = shown;
            ch.holdTime = static_cast<int32_t>(t);
        } else if (tickPassed(t, static_cast<uint32_t>(ch.holdTime) + 1000u)) {
            hold += gainScale ? b : -b;
        }
        ch.hold.store(hold, kRelaxed);
    }
    nextTick_ = static_cast<int32_t>(t + 40u);
    // Marked last: the release store pairs with the exchange in applyPendingDirty, so a GUI thread
    // that sees the mark also sees the values stored above.
    markDirtyFromAudio();
}

bool CLEDVUMeter::applyPendingDirty() {
    // Cleared before setDirty, so a mark arriving meanwhile stays for the next idle tick; several
    // marks before one tick merge into one redraw.
    if (!dirtyPending_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

// h is an LED index from 0 whose fraction lights the next LED partly. Values up to range take
// zeroShare_ of the scale and the headroom takes the rest: with 29 LEDs, range 90, headroom 6 and
// share 0.857, 45 gives about 12, 90 about 24 and 93 about 26.
bool CLEDVUMeter::basePosition(float v, float& h) const {
    const float n1 = static_cast<float>(ledCount_ - 1);
    if (v - range > 0.0f)
        h = (zeroShare_ + std::min(1.0f, (v - range) / headroom) * (1.0f - zeroShare_)) * n1;
    else if (v / range != 0.0f)
        h = (v / range) * n1 * zeroShare_;
    else
        return false;
    return true;
}

// Reduction is negative dB here, hence the division by -range: with share 1, range 90 and 31 LEDs,
// -6 gives 6 / 90 * 30 = 2. Exactly 0 dB lights nothing.
bool CLEDVUMeter::gainPosition(float v, float& h) const {
    const float n1 = static_cast<float>(ledCount_ - 1);
    if (v > 0.0f)
        h = (zeroShare_ + std::min(1.0f, (v - range) / headroom) * (1.0f - zeroShare_)) * n1;
    else if (v != 0.0f)
        h = (v / -range) * n1 * zeroShare_;
    else
        return false;
    return true;
}

void CLEDVUMeter::placeLeds(Channel& ch, bool gainScale) const {
    const float c = static_cast<float>(firstMargin_), p = pitch_;
    const int32_t n = ledCount_;
    auto position = [&](float v, float& h) { return gainScale ? gainPosition(v, h) : basePosition(v, h); };

    ch.partialAlpha = 0;
    ch.litHeight = 0;
    float h = 0.0f;
    if (position(ch.shown.load(kRelaxed), h)) {
        // f is the last fully lit LED and the fraction becomes the alpha of the one after it. With
        // margin 2, pitch 4 and h = 2.5, f is 2, the alpha 127, the lit height 2 + 3 * 4 = 14, and
        // the partial LED spans 14 to 17.
        const int32_t f = static_cast<int32_t>(h);
        ch.partialAlpha = static_cast<int32_t>((h - static_cast<float>(f)) * 255.0f);
        ch.litHeight = f < 0 ? 0 : static_cast<int32_t>(c + static_cast<float>(f + 1) * p) + (f == n ? lastMargin_ : 0);
        if (ch.partialAlpha >= 1) {
            ch.partialStart = static_cast<int32_t>(c + static_cast<float>(f + 1) * p);
            ch.partialEnd =
                static_cast<int32_t>(static_cast<float>(ch.partialStart - 1) + p) + (f == n - 1 ? lastMargin_ : 0);
        }
    }

    ch.holdShown = false;
    float q = 0.0f;
    if (position(ch.hold.load(kRelaxed), q)) {
        const int32_t whole = static_cast<int32_t>(q);
        // Rounds up to the next LED unless the fraction is under 1/255: q = 2.5 gives k = 3, the
        // same span of 14 to 17 as the partial LED above.
        const int32_t k = whole + (static_cast<int32_t>((q - static_cast<float>(whole)) * 255.0f) != 0 ? 1 : 0);
        if (k >= 0) {
            ch.holdShown = true;
            ch.holdStart = k == 0 ? 0 : static_cast<int32_t>(c + static_cast<float>(k) * p);
            ch.holdEnd = static_cast<int32_t>(static_cast<float>(ch.holdStart - 1) + p) + (k == n ? lastMargin_ : 0);
        }
    }
}

void CLEDVUMeter::draw(CDrawContext* context) {
    if (!context) return;
    context->setDrawMode(4);
    for (int32_t i = 0; i < channelCount_; ++i) {
        if (horizontal_ != 0)
            drawHorizontalChannel(context, &channels_[i]);
        else
            drawVerticalChannel(context, &channels_[i]);
    }
    context->setDrawMode(3);
    dirty_ = false;
}

void CLEDVUMeter::drawVerticalChannel(CDrawContext* context, Channel* ch) {
    if (!context || !ch) return;
    placeLeds(*ch, false);
    if (!ch->image) return;
    const CRect& r = ch->rect;
    const double T = r.top, B = r.bottom;
    // Spans count upward from the bottom: in a channel from 0 to 100, a lit height of 14 fills 87
    // to 100 from source row 86, and a partial span of 14 to 17 fills 83 to 86 from row 82.
    if (ch->litHeight >= 1)
        ch->image->drawAlphaBlend(context, CRect(r.left, B + 1 - ch->litHeight, r.right, B),
                                  sourceOffset(0, B - ch->litHeight - T), 255);
    if (ch->partialAlpha > 0)
        ch->image->drawAlphaBlend(context, CRect(r.left, B - ch->partialEnd, r.right, B - ch->partialStart),
                                  sourceOffset(0, B - ch->partialEnd - 1 - T),
                                  static_cast<uint8_t>(std::min(ch->partialAlpha, 255)));
    if (ch->holdShown)
        ch->image->drawAlphaBlend(context, CRect(r.left, B - ch->holdEnd, r.right, B - ch->holdStart),
                                  sourceOffset(0, B - ch->holdEnd - 1 - T), 128);
}

void CLEDVUMeter::drawHorizontalChannel(CDrawContext* context, Channel* ch) {
    if (!context || !ch) return;
    placeLeds(*ch, false);
    if (!ch->image) return;
    const CRect& r = ch->rect;
    const double width = ch->image->getWidth();
    // Partial and hold LEDs: a negative source offset becomes 0 and moves the left edge right.
    auto drawLed = [&](int32_t start, int32_t end, uint8_t alpha) {
        CRect dest(r.right - 1 - end, r.top, r.right - 1 - start, r.bottom);
        double sx = width - 1 - end;
        if (sx < 0) {
            sx = 0;
            dest.left += 1;
        }
        ch->image->drawAlphaBlend(context, dest, CPoint(sx, 0), alpha);
    };
    if (ch->litHeight >= 1)
        ch->image->draw(context, CRect(r.right - ch->litHeight, r.top, r.right, r.bottom),
                        sourceOffset(width - ch->litHeight, 0));
    if (ch->partialAlpha > 0)
        drawLed(ch->partialStart, ch->partialEnd, static_cast<uint8_t>(std::min(ch->partialAlpha, 255)));
    if (ch->holdShown) drawLed(ch->holdStart, ch->holdEnd, 128);
}

CLimiterGainReductionVU::CLimiterGainReductionVU(const CRect& rect, int32_t channels, int32_t pitch,
                                                 int32_t firstMargin, int32_t lastMargin, CBitmap* image1,
                                                 CBitmap* image2)
    : CLEDVUMeter(rect, channels, pitch, firstMargin, lastMargin, image1, image2) {
    zeroShare_ = 1.0f;
}

// The instant rise and slow fall of smoothLevel act on the gain itself, so reduction deepens
// gradually and releases at once.
void CLimiterGainReductionVU::setLevels(const float* values, int32_t count) { storeLevels(values, count, true); }

void CLimiterGainReductionVU::drawVerticalChannel(CDrawContext* context, Channel* ch) {
    if (!context || !ch) return;
    placeLeds(*ch, true);
    if (!ch->image) return;
    const CRect& r = ch->rect;
    const double T = r.top;
    // Spans count downward from the top here: the lit part is read from the image's first row, and
    // a partial span of 14 to 17 from source row 13.
    if (ch->litHeight >= 1)
        ch->image->drawAlphaBlend(context, CRect(r.left, T, r.right, T - 1 + ch->litHeight), CPoint(0, 0), 255);
    if (ch->partialAlpha > 0)
        ch->image->drawAlphaBlend(context, CRect(r.left, T + ch->partialStart, r.right, T + ch->partialEnd),
                                  sourceOffset(0, ch->partialStart - 1),
                                  static_cast<uint8_t>(std::min(ch->partialAlpha, 255)));
    if (ch->holdShown)
        ch->image->drawAlphaBlend(context, CRect(r.left, T + ch->holdStart, r.right, T + ch->holdEnd),
                                  sourceOffset(0, ch->holdStart - 1), 128);
}
