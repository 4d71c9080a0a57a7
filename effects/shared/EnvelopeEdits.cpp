#include "effects/shared/EnvelopeEdits.h"

#include "dsp/libFXPingPongEnvelope.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace EnvelopeEdits {

namespace {
void readPoints(DSP::CNPointEnvelope& model, std::vector<EnvelopePoint>& out) {
    out.clear();
    for (int32_t i = 0; i < model.getNumPoints(); ++i)
        if (const EnvelopePoint* p = model.getPoint(i)) out.push_back(*p);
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
    int32_t tag = 0;
    if (menu->popup())
        if (Velum::CMenuItem* chosen = menu->getCurrent()) tag = chosen->getTag();
    frame->setFocusView(nullptr);
    menu->forget();
    return tag;
}

void copyCurve(DSP::CNPointEnvelope& model, CurveCopy& out) {
    out.startValue = model.getStartValue();
    readPoints(model, out.points);
}

void pasteCurve(DSP::CNPointEnvelope& model, const CurveCopy& copy) {
    model.setStartValue(copy.startValue, true);
    model.removeAllPoints();
    for (const EnvelopePoint& p : copy.points) model.insertPoint(-1, p);
}

void invert(DSP::CNPointEnvelope& model) {
    model.setStartValue(1.0f - model.getStartValue(), true);
    for (int32_t i = 0; i < model.getNumPoints(); ++i)
        if (EnvelopePoint* p = model.getPoint(i)) p->value = 1.0f - p->value;
    model.updateAllPoints();
}

bool reverse(DSP::CNPointEnvelope& model, libFX::libFXPingPongEnvelope* rendering) {
    std::vector<EnvelopePoint> points;
    readPoints(model, points);
    if (points.empty()) return false;
    const float start = model.getStartValue();
    if (rendering) rendering->setEnabled(false);
    model.setStartValue(points.back().value, true);
    model.removeAllPoints();
    for (size_t j = points.size(); j-- > 0;) {
        EnvelopePoint p = points[j];
        p.value = j > 0 ? points[j - 1].value : start;
        p.curve = -points[j].curve;
        model.insertPoint(-1, p);
    }
    if (rendering) rendering->setEnabled(true);
    model.updateAllPoints();
    return true;
}

void reset(DSP::CNPointEnvelope& model) {
    model.setStartValue(1.0f, true);
    model.removeAllPoints();
    model.insertPoint(0, EnvelopePoint(1000.0, 0.0f, 0.0f));
}

}  // namespace EnvelopeEdits
