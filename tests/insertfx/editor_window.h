// An effect editor open in a headless frame that keeps the cursor it is given
// and the read-out text, with the module's pictures served by name.
#pragma once
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <optional>

#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"

namespace editor_test {

using Velum::CPoint;
using Velum::CRect;

class CursorFrame : public control_test::ReadoutFrame {
public:
    using ReadoutFrame::ReadoutFrame;
    void setCursor(int32_t type) override { cursor = type; }
    int32_t cursor = -1;
};

template <class Frame = CursorFrame>
struct EditorWindow {
    explicit EditorWindow(const CRect& size) : editor(log), frame(new Frame(size, host.handle, &editor)) {
        editor.frame = frame;
        qor_platform::resetMenus();
    }
    ~EditorWindow() {
        velum_test::releaseFrame(frame);
        qor_platform::resetMenus();
    }
    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor editor;
    Frame* frame;
};

struct Picture {
    const char* name;
    int width, height;
};

// Serves the module's own pictures and the generic editor's dial strips for the
// test's life; open() puts the effect's editor in a window of the given size.
template <class Effect>
class EditorFixture : public qor_test::HomeTest {
protected:
    void serve(std::initializer_list<Picture> pictures, int width, int height) {
        served_.emplace();
        auto add = [&](const Picture& p) { shell_test::servePicture(home_.root(), p.name, p.width, p.height); };
        for (const Picture& p : pictures) add(p);
        add({"NormalDial.png", 43, 43 * 65});
        add({"BigDial.png", 140, 140 * 128});
        size_ = CRect(0, 0, width, height);
        target_->setSize(width, height);
    }
    void TearDown() override {
        window_.reset();
        effect_.reset();
        target_->forget();
        served_.reset();
        qor_test::HomeTest::TearDown();
    }
    template <class Editor>
    Editor* open() {
        if (!effect_) effect_ = std::make_unique<Effect>();
        auto* editor = static_cast<Editor*>(effect_->createEditor());
        window_.emplace(size_);
        shell_test::openEditorIn(window_->frame, editor, size_);
        return editor;
    }
    // The view drawn alone into a cleared canvas of the window's size.
    Velum::CDrawContext* draw(Velum::CView* view) { return shell_test::drawAlone(target_, view); }
    static Velum::CMouseEventResult press(Velum::CView* view, double x, double y, int32_t buttons = Velum::kLButton) {
        CPoint p(x, y);
        return view->onMouseDown(p, buttons);
    }
    static Velum::CMouseEventResult move(Velum::CView* view, double x, double y, int32_t buttons = 0) {
        CPoint p(x, y);
        return view->onMouseMoved(p, buttons);
    }
    static Velum::CMouseEventResult release(Velum::CView* view, double x, double y, int32_t buttons = 0) {
        CPoint p(x, y);
        return view->onMouseUp(p, buttons);
    }
    // gui runs `rounds` times on this thread while a host thread loads the effect's
    // own chunk again and again, calling host (i) after each load.
    template <class Host, class Gui>
    void whileAHostThreadLoadsChunks(int rounds, Host host, Gui gui) {
        const void* data = nullptr;
        uint32_t size = 0;
        effect_->getChunk(&data, &size);
        const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        std::atomic<bool> stop{false};
        std::thread loader([&] {
            for (int i = 0; !stop.load(); ++i) {
                effect_->setChunk(chunk.data(), int32_t(chunk.size()));
                host(i);
            }
        });
        for (int i = 0; i < rounds; ++i) {
            frame()->idle();
            gui(i);
        }
        stop = true;
        loader.join();
    }
    CursorFrame* frame() { return window_->frame; }
    control_test::Log& log() { return window_->log; }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<Effect> effect_;
    std::optional<EditorWindow<>> window_;
    CRect size_;
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

}  // namespace editor_test
