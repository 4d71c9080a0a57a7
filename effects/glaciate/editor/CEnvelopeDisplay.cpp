/*
 * Shows and edits one envelope of the engine, and carries play positions and Length changes from
 * other threads to the GUI thread. Other threads store a value, raise a pending flag and mark the
 * view dirty; applyPendingWork, run at idle and before drawing, clears the flags and does the work
 * on the base view. The menu actions change the engine's model directly and then rebuild the
 * displayed points from it. A separate ring of packed positions delays the play position by a
 * fixed number of samples.
 */
#include "effects/glaciate/editor/CEnvelopeDisplay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/EnvelopeClipboard.h"
#include "effects/shared/EnvelopeBeatGrid.h"
#include "effects/shared/EnvelopeEdits.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {

constexpr int32_t kPitchEnvelope = 1;

const CColor kGridLabelColour(125, 100, 30, 225);
const CColor kCentreLineColour(161, 163, 193, 130);
const CColor kLevelLineColour(161, 163, 193, 20);

libFX::libFXPingPongEnvelope* modelOf(Glaciate::CFXGlaciate* effect, int32_t envelope) {
    return effect && effect->engine() ? effect->engine()->getEnvelope(envelope) : nullptr;
}

// The segment takes the high 32 bits and the bit pattern of the fraction the low 32: segment 2
// with fraction 0.5 gives 0x000000023F000000. A zero word therefore unpacks to segment 0, fraction
// 0, which is what a cleared delay line returns.
uint64_t packPosition(int32_t segment, float fraction) {
    return (uint64_t(uint32_t(segment)) << 32) | std::bit_cast<uint32_t>(fraction);
}

CEnvelopeDisplay::PlayPosition unpackPosition(uint64_t v) {
    return {int32_t(uint32_t(v >> 32)), std::bit_cast<float>(uint32_t(v))};
}

}  // namespace

// The base class is built before the members, so modelOf is called again for it instead of passing
// envelopeModel_, which has no value yet.
CEnvelopeDisplay::CEnvelopeDisplay(const CRect& size, Glaciate::CFXGlaciate* effect, int32_t envelope)
    : CBeatGridEnvelopeDisplay(size, modelOf(effect, envelope), nullptr, false),
      effect_(effect),
      envelopeModel_(modelOf(effect, envelope)),
      envelope_(envelope) {
    // Its Length listener only stores values and flags, on any thread.
    deliverChangesOnOwnThread(this, false);
    if (effect_ && envelope_ >= 0 && envelope_ < Glaciate::kEnvelopeCount)
        lengthParameter_ = effect_->getParameter(Glaciate::envelopeRow(envelope_, Glaciate::kEnvLength));
    clearPositionDelay();
    setBeatMode(true);
    setTempo(kTimeRange);
    setFill(true, envelope_ == kPitchEnvelope);
    setShadow(shadowColour_, 0.0f);
    rebuildFromModel();
    updatePointPositions(0);
    // Registering comes after the points are built, so a callback finds a complete view. The call
    // to applyPendingWork then handles whatever a callback has flagged by that time.
    if (lengthParameter_) lengthParameter_->addListener(this, true);
    applyPendingWork();
}

CEnvelopeDisplay::~CEnvelopeDisplay() {
    if (lengthParameter_) lengthParameter_->removeListener(this);
}

void CEnvelopeDisplay::rebuild() {
    rebuildFromModel();
    setDirty(true);
}

// Parameters, span and visibility.

void CEnvelopeDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter && parameter == static_cast<Halyard::IPluginParameter*>(lengthParameter_)) {
        // The small offset keeps truncation from losing a step: a stored 6.99 becomes 7.01 and
        // gives index 7, not 6.
        const int32_t index = int32_t(lengthParameter_->getValue() + 0.02f);
        const NoteValueList& values = Glaciate::kEnvelopeLengthValues;
        // An index outside the list falls back to one bar, which is four beats. A length of 0.25
        // bars gives a grid of one beat.
        const double bars = index >= 0 && size_t(index) < values.size() ? values[size_t(index)].lengthInBars : 1.0;
        gridBeats_.store(float(4.0 * bars), std::memory_order_relaxed);
        // The release store comes after the beats are written, so the thread that sees this flag
        // set also sees the new beats.
        rebuildPending_.store(true, std::memory_order_release);
    }
    setDirtyFromAnyThread();
}

void CEnvelopeDisplay::setVisible(bool visible) {
    CBeatGridEnvelopeDisplay::setVisible(visible);
    clearPositionDelay();
}

// Play position.

void CEnvelopeDisplay::clearPositionDelay() {
    writeIndex_.store(0, std::memory_order_relaxed);
    for (std::atomic<uint64_t>& e : delay_) e.store(0, std::memory_order_relaxed);
}

// Returns the pair stored kPositionDelayLength pushes earlier, or the zero pair until the ring has
// been filled once after a clear. The index is loaded and stored in separate steps, so pushes must
// come from one thread at a time.
CEnvelopeDisplay::PlayPosition CEnvelopeDisplay::pushPosition(int32_t segment, float fraction) {
    int32_t index = writeIndex_.load(std::memory_order_relaxed);
    if (index < 0 || index >= kPositionDelayLength) index = 0;
    const uint64_t taken = delay_[index].exchange(packPosition(segment, fraction), std::memory_order_relaxed);
    writeIndex_.store(index + 1 >= kPositionDelayLength ? 0 : index + 1, std::memory_order_relaxed);
    return unpackPosition(taken);
}

CEnvelopeDisplay::PlayPosition CEnvelopeDisplay::delayPosition(int32_t segment, float fraction, int32_t frames) {
    // As `frames` pushes of the same pair: the pair shown is the entry the last
    // push replaces, read before the entries are written.
    PlayPosition shown{segment, fraction};
    if (frames <= 0) return shown;
    int32_t index = writeIndex_.load(std::memory_order_relaxed);
    if (index < 0 || index >= kPositionDelayLength) index = 0;
    const uint64_t packed = packPosition(segment, fraction);
    const int32_t count = frames < kPositionDelayLength ? frames : kPositionDelayLength;
    // For example, index 7700 with 10 frames writes entries 7700 to 7707, then 0 and 1; the last
    // push replaces entry 1, and the next write index is 2. With more frames than entries, the
    // last push would replace an entry written by this same call, so the given pair is already the
    // answer and one lap of writes is enough.
    if (frames <= kPositionDelayLength) {
        const int32_t last = (index + frames - 1) % kPositionDelayLength;
        shown = unpackPosition(delay_[last].load(std::memory_order_relaxed));
    }
    for (int32_t i = 0, at = index; i < count; ++i) {
        delay_[at].store(packed, std::memory_order_relaxed);
        if (++at == kPositionDelayLength) at = 0;
    }
    // The sum is taken in 64 bits because a very large frame count could overflow 32.
    writeIndex_.store(int32_t((int64_t(index) + frames) % kPositionDelayLength), std::memory_order_relaxed);
    return shown;
}

void CEnvelopeDisplay::setPlayPosition(int32_t segment, float fraction) {
    // The pair is stored before its flag is raised, so a reader that finds the flag set gets this
    // pair or a newer one. Positions that arrive between two idles overwrite one another, and the
    // latest is shown.
    pendingPosition_.store(packPosition(segment, fraction), std::memory_order_relaxed);
    positionPending_.store(true, std::memory_order_release);
    setDirtyFromAnyThread();
}

void CEnvelopeDisplay::applyPendingWork() {
    // The flags are cleared before the work starts, so a request that arrives meanwhile stays set
    // for the next pass. The rebuild goes first so that the position is applied to the new points.
    if (rebuildPending_.exchange(false, std::memory_order_acq_rel)) {
        rebuildFromModel();
        setZoom(EnvelopeBeatGrid::kFixedZoom);
    }
    if (positionPending_.exchange(false, std::memory_order_acq_rel)) {
        const PlayPosition p = unpackPosition(pendingPosition_.load(std::memory_order_relaxed));
        CBeatGridEnvelopeDisplay::setPlayPosition(p.segment, p.fraction);
    }
}

bool CEnvelopeDisplay::applyPendingDirty() {
    applyPendingWork();
    if (!pendingDirty_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CEnvelopeDisplay::draw(CDrawContext* context) {
    applyPendingWork();
    CBeatGridEnvelopeDisplay::draw(context);
}

// Editing hooks.

void CEnvelopeDisplay::constrainLevel(CEnvelopePoint*, float& level) {
    // On the Pitch page the middle level means no shift, and this makes it easy to hit: 0.46
    // becomes 0.5, while 0.56 is kept.
    if (envelope_ == kPitchEnvelope && std::fabs(level - 0.5f) <= 0.05f) level = 0.5f;
}

// Grids.

void CEnvelopeDisplay::formatGridLabel(int32_t line, char* text, int32_t size) const {
    // A negative size is raised to zero, since converting it to size_t would give a huge buffer
    // length.
    EnvelopeBeatGrid::formatLabel(line, getGridBeats(), text, size_t(std::max(0, size)));
}

void CEnvelopeDisplay::drawGrid(CDrawContext* context, const CRect& rect) {
    if (envelope_ != kPitchEnvelope) {
        CBeatGridEnvelopeDisplay::drawGrid(context, rect);
        return;
    }
    struct Level {
        float level;
        const char* label;
    };
    static const Level kLevels[] = {{1.0f, "100%"}, {0.75f, "50%"}, {0.5f, "0%"}, {0.25f, "-50%"}, {0.0f, "-100%"}};
    CRect saved;
    context->getClipRect(saved);
    CRect clip = size_;
    clip.bound(saved);
    context->setClipRect(clip);
    context->setFont(getDefaultFontDesc(), 9.0, 0);
    context->setFontColor(kGridLabelColour);
    context->setLineWidth(0.5);
    const double height = rect.getHeight();
    for (const Level& l : kLevels) {
        // Level 1 is at the top: in an area 200 high, level 0.75 lies 50 below it. The lines for
        // 100% and -100% would fall on the border and are left out, but their labels are drawn,
        // moved inside the area.
        const double o = (1.0 - double(l.level)) * height;
        if (o > 0.0 && o < height) {
            context->setFrameColor(l.level == 0.5f ? kCentreLineColour : kLevelLineColour);
            const double y = std::floor(rect.top + o) + 0.5;
            context->drawLine(std::floor(rect.left + 1.0) + 0.5, y, std::floor(rect.right - 1.0) + 0.5, y);
        }
        CRect box(rect.left + 3.0, rect.top + o - 8.0, rect.left + 43.0, rect.top + o + 2.0);
        box.offsetToFitInside(rect);
        context->drawString(l.label, box, true, 0);
    }
    context->setClipRect(saved);
}

// Mouse and menu.

CMouseEventResult CEnvelopeDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The points are brought up to date with the model first, so the hit test does not work on old
    // ones.
    syncWithModel();
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part != 0) {
        if (buttons == kRButton) {
            // The flags and the point count are read while the model is locked, and the lock is
            // released before the base handler runs. A right click is swallowed when the point has
            // flag bit 0 set or the model has two points or fewer.
            ModelAccess access(*this);
            const bool fixed = access.current() && hit && hit->modelPoint && (hit->modelPoint->flags & 1);
            const bool few = model_ && model_->getNumPoints() <= 2;
            access.unlock();
            if (few || fixed) return kMouseEventHandled;
        }
        return CBeatGridEnvelopeDisplay::onMouseDown(where, buttons);
    }
    if (buttons != kRButton || !model_) return kMouseEventHandled;
    switch (Glaciate::runEnvelopeMenu(getFrame(), Glaciate::EnvelopeClipboard::kCurve)) {
    case Glaciate::kEnvelopeCopyTag: copyEnvelope(); break;
    case Glaciate::kEnvelopePasteTag: pasteEnvelope(); break;
    case Glaciate::kEnvelopeFlipTag: flipEnvelope(); break;
    case Glaciate::kEnvelopeReverseTag: reverseEnvelope(); break;
    case Glaciate::kEnvelopeResetTag: resetEnvelope(); break;
    default: break;
    }
    return kMouseEventHandled;
}

void CEnvelopeDisplay::copyEnvelope() {
    if (model_) Glaciate::copyCurveToClipboard(*model_, envelope_);
}

bool CEnvelopeDisplay::pasteEnvelope() {
    if (!model_ || !Glaciate::pasteCurveFromClipboard(*model_)) return false;
    rebuild();
    return true;
}

void CEnvelopeDisplay::flipEnvelope() {
    if (!model_) return;
    EnvelopeEdits::invert(*model_);
    rebuild();
}

void CEnvelopeDisplay::reverseEnvelope() {
    // The rebuild depends on the result: a reverse that reports false leaves the displayed points
    // alone.
    if (model_ && EnvelopeEdits::reverse(*model_, envelopeModel_)) rebuild();
}

void CEnvelopeDisplay::resetEnvelope() {
    if (!model_) return;
    EnvelopeEdits::reset(*model_);
    rebuild();
}

}  // namespace Velum
