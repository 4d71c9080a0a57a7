// A Glaciate effect with its editor view on a headless frame, the pictures served
// from memory with a count of the reads of each (the shell tests' picture pack),
// and a private registry.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "effects/glaciate/editor/CMainDisplay.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/effects/glaciate/effect_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CFrame.h"
#include "velum/CTimerObject.h"
#include "velum/VelumResources.h"

namespace glaciate_view_test {

using shell_test::pictures;
using shell_test::reads;

// The frame of one editor window: 700 x 480 on a host window, read-out kept.
struct GlaciateEditorWindow : control_test::ReadoutWindow {
    GlaciateEditorWindow() : ReadoutWindow(Velum::CRect(0, 0, 700, 480)) {}
};

class GlaciateEditorTest : public glaciate_test::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        served_.emplace();
        add("StopButton.png", 110, 220);
        add("SegmentFont.png", 140, 24);
        add("DialFilmstrip.png", 40, 40 * 128);
        add("ButtonReset.png", 110, 147);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 60, 600);
    }
    void TearDown() override {
        windows_.clear();
        effects_.clear();
        // Unregistered time displays leave entries that only a timer tick would free.
        Velum::clearTimerClients(true);
        served_.reset();
        EffectTest::TearDown();
    }
    void add(const char* name, int w, int h) { pictures()[name] = shell_test::pngBytes(home_.root() / name, w, h); }

    // An effect that outlives the test's windows.
    Glaciate::CFXGlaciate& newEffect(float rate = 44100.0f, int block = 4096) {
        return *effects_.emplace_back(makeEffect(rate, block));
    }
    static Glaciate::CFXGlaciateEditor* editorOf(Glaciate::CFXGlaciate& fx) {
        return static_cast<Glaciate::CFXGlaciateEditor*>(fx.createEditor());
    }
    // The effect's editor on a frame of its own, open as the shell leaves it.
    Glaciate::CFXGlaciateEditor* openEditor(Glaciate::CFXGlaciate& fx) {
        Glaciate::CFXGlaciateEditor* editor = editorOf(fx);
        shell_test::openEditorIn(windows_.emplace_back(std::make_unique<GlaciateEditorWindow>())->frame, editor,
                                 Velum::CRect(0, 0, 700, 480));
        return editor;
    }
    control_test::ReadoutFrame* frameOf(size_t window = 0) { return windows_.at(window)->frame; }

    std::optional<shell_test::ServedPictures> served_;
    std::vector<std::unique_ptr<Glaciate::CFXGlaciate>> effects_;
    std::vector<std::unique_ptr<GlaciateEditorWindow>> windows_;
};

}  // namespace glaciate_view_test
