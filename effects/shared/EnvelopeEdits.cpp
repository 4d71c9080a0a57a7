/*
 * Runs the curve editors' popup menu and carries out edits on a breakpoint model. The menu only
 * reports the chosen tag and calls no edit itself. Invert and reverse copy the curve out under the
 * lock, change the copy with no lock held, then swap the finished list in. As the lock is let go
 * in between, a change made by another thread meanwhile would be overwritten, so edits belong on
 * one thread.
 */
#include "effects/shared/EnvelopeEdits.h"

#include "dsp/libFXPingPongEnvelope.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace EnvelopeEdits {

namespace {
// The points and the start value, read under the model's lock; returns the start value.
float readPoints(DSP::CNPointEnvelope& model, std::vector<EnvelopePoint>& out) {
    CScopedLock guard(model.getListLock());
    out.clear();
    // A point the model returns as null is skipped, so `out` can hold fewer than getNumPoints().
    for (int32_t i = 0; i < model.getNumPoints(); ++i)
        if (const EnvelopePoint* p = model.getPoint(i)) out.push_back(*p);
    return model.getStartValue();
}

// Start value and points replaced in one step under the model's lock, so the
// audio thread never renders a half-edited curve. Memory short: nothing changes.
bool replace(DSP::CNPointEnvelope& model, float start, const std::vector<EnvelopePoint>& points) {
    DSP::EnvelopePointList list;
    list.setStartValue(start);
    // The list is filled before the model is touched, so a failed append leaves the old curve
    // whole.
    for (const EnvelopePoint& p : points)
        if (!list.append(p)) return false;
    model.swapPoints(list);
    return true;
}
}  // namespace

int32_t runMenu(Velum::CFrame* frame, const char* pasteTitle, bool pasteEnabled, const char* invertTitle) {
    if (!frame) return 0;
    Velum::CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new Velum::COptionMenu(Velum::CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame);
    auto add = [menu](const char* title, int32_t tag, int32_t flags) {
        if (Velum::CMenuItem* item = menu->addEntry(title, -1, flags)) item->setTag(tag);
    };
    add("Copy", kCopyTag, 0);
    add(pasteTitle, kPasteTag, pasteEnabled ? 0 : Velum::kMenuItemDisabled);
    menu->addSeparator();
    add(invertTitle, kInvertTag, 0);
    add("Reverse", kReverseTag, 0);
    menu->addSeparator();
    add("Reset", kResetTag, 0);
    // Stays 0 when the menu is dismissed, the same result as for a null frame.
    int32_t tag = 0;
    if (menu->popup())
        if (Velum::CMenuItem* chosen = menu->getCurrent()) tag = chosen->getTag();
    frame->setFocusView(nullptr);
    // The tag has been copied out by now, as the chosen entry must not be used once the menu is
    // given up.
    menu->forget();
    return tag;
}

void copyCurve(DSP::CNPointEnvelope& model, CurveCopy& out) { out.startValue = readPoints(model, out.points); }

void pasteCurve(DSP::CNPointEnvelope& model, const CurveCopy& copy) { replace(model, copy.startValue, copy.points); }

void invert(DSP::CNPointEnvelope& model) {
    std::vector<EnvelopePoint> points;
    const float start = readPoints(model, points);
    // Times and bends stay as they are: 0.25 becomes 0.75, and a second invert brings the curve
    // back.
    for (EnvelopePoint& p : points) p.value = 1.0f - p.value;
    replace(model, 1.0f - start, points);
}

bool reverse(DSP::CNPointEnvelope& model, libFX::libFXPingPongEnvelope* rendering) {
    std::vector<EnvelopePoint> points;
    const float start = readPoints(model, points);
    if (points.empty()) return false;
    std::vector<EnvelopePoint> reversed;
    // Each point keeps its time and takes the value its segment started from. Start 1 with values
    // 0.2, 0 and bends 0.5, -0.3 becomes start 0 with values 0.2, 1 and bends 0.3, -0.5.
    for (size_t j = points.size(); j-- > 0;) {
        EnvelopePoint p = points[j];
        p.value = j > 0 ? points[j - 1].value : start;
        p.curve = -points[j].curve;
        reversed.push_back(p);
    }
    if (rendering) rendering->setEnabled(false);
    // The result is held back so that rendering is enabled again even when the replacement fails.
    const bool done = replace(model, points.back().value, reversed);
    if (rendering) rendering->setEnabled(true);
    return done;
}

void reset(DSP::CNPointEnvelope& model) { replace(model, 1.0f, {EnvelopePoint(1000.0, 0.0f, 0.0f)}); }

}  // namespace EnvelopeEdits
