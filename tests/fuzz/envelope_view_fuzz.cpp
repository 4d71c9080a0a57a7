// An envelope model as stored state might give it, shown and edited by the envelope view.
// Layout (little-endian): flags word byte, point count (two bytes, at most 511), start
// value float, option byte (bit 0 beat mode, 1 auto-fit, 2 fill, 3 fill from middle,
// 4-5 curve shape, 6 no shadow), tempo, zoom and scroll floats, play segment byte, play
// fraction float; then per point a time double, value and curve floats and a flags byte;
// the rest is a mouse script of 6-byte events: kind, x and y as int16, buttons.
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/CNPointEnvelope.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/Velum_NPointEnvelopeDisplay.h"
#include "velum/canvas/AggCanvas.h"

namespace {

using Velum::CPoint;
using Velum::CRect;

struct Reader {
    const uint8_t* p;
    size_t left;
    template <class T>
    T get() {
        T v{};
        if (left >= sizeof(T)) {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            left -= sizeof(T);
        } else {
            left = 0;
        }
        return v;
    }
};

class Editor : public Velum::CVelumineEditor {
public:
    Editor() : CVelumineEditor(nullptr) { setEditorRect(CRect(0, 0, 200, 100)); }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void checkLayout(Velum::Velum_NPointEnvelopeDisplay* view) {
    const CRect& area = view->getCurveArea();
    for (const Velum::CEnvelopePoint& p : view->getPoints()) {
        check(p.x >= 0.0 && p.x <= area.getWidth());
        check(p.y >= 0.0 && p.y <= area.getHeight());
        check(std::isfinite(p.handleRect.left) && std::isfinite(p.bendRect.top));
    }
    check(std::strlen(view->getText()) < size_t(Velum::Velum_NPointEnvelopeDisplay::kTextSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    DSP::CNPointEnvelope model;
    model.setDisplayFlags(in.get<uint8_t>());
    const int count = in.get<uint16_t>() % 512;
    model.setStartValue(in.get<float>(), false);
    const uint8_t options = in.get<uint8_t>();
    const float tempo = in.get<float>(), zoom = in.get<float>(), scroll = in.get<float>();
    const int playSegment = int(in.get<int8_t>());
    const float playFraction = in.get<float>();
    for (int i = 0; i < count; ++i) model.insertPoint(-1, EnvelopePoint());
    // Stored values go in as they are, past the model's own clamping.
    for (int i = 0; i < count; ++i) {
        EnvelopeNode* node = model.getNode(i);
        node->point.timeMs = in.get<double>();
        node->point.value = in.get<float>();
        node->point.curve = in.get<float>();
        node->point.flags = in.get<uint8_t>();
    }

    HWND host = qor_platform::createHostWindow(0, 0, 300, 200);
    Editor editor;
    auto* frame = new Velum::CFrame(CRect(0, 0, 200, 100), host, &editor);
    auto* view = new Velum::Velum_NPointEnvelopeDisplay(CRect(0, 0, 200, 100), &model, nullptr, options & 0x80);
    frame->addView(view);
    view->setBeatMode(options & 1);
    view->setAutoFit(options & 2);
    view->setFill(options & 4, options & 8);
    view->setCurveShape((options >> 4) & 3);
    if (options & 0x40) view->setShadow(Velum::CColor(0, 0, 0, 200), 0.0f);
    view->setTempo(tempo);
    view->setZoomFactor(zoom);
    view->setScroll(scroll);
    view->rebuildFromModel();
    view->setPlayPosition(playSegment, playFraction);
    check(view->getPoints().size() == size_t(count) + 1);
    checkLayout(view);

    std::vector<uint8_t> pixels(200 * 100 * 4);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 200, 100, 200 * 4);
    Velum::CDrawContext context{Velum::CDrawContext::NoTarget{}};
    context.setCanvas(&canvas);
    context.setClipRect(CRect(0, 0, 200, 100));
    view->draw(&context);

    qor_platform::resetMenus();
    for (int events = 0; in.left >= 6 && events < 64; ++events) {
        const uint8_t kind = in.get<uint8_t>();
        CPoint where(in.get<int16_t>() % 400, in.get<int16_t>() % 300);
        int32_t buttons = in.get<uint8_t>();
        buttons = ((buttons & 7) << 1) | ((buttons & 8) ? Velum::kShift : 0) | ((buttons & 16) ? Velum::kAlt : 0) |
                  ((buttons & 32) ? Velum::kDoubleClick : 0);
        switch (kind % 6) {
        case 0: view->onMouseMoved(where, buttons); break;
        case 1: view->onMouseDown(where, buttons); break;
        case 2: view->onMouseUp(where, buttons); break;
        case 3: view->onMouseExited(where, buttons); break;
        case 4:  // a right click answered with the menu's only entry or dismissed
            (kind & 8) ? qor_platform::scriptMenuChoice(0) : qor_platform::scriptMenuDismiss();
            view->onMouseDown(where, Velum::kRButton);
            view->onMouseUp(where, 0);
            break;
        default: view->draw(&context); break;
        }
        checkLayout(view);
    }
    view->draw(&context);
    qor_platform::resetMenus();
    frame->removeAll(true);
    frame->forget();
    DestroyWindow(host);
    return 0;
}
