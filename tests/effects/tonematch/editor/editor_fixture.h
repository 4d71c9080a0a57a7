// Tonematch effects with their editor views on headless frames: the pictures
// and faces served from memory with a count of the reads of each, a private
// home for the fingerprint folder, and views drawn into a context of their own.
#pragma once
#include <windows.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "CORE/CoreRegistry.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "tests/effects/tonematch/tonematch_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CTimerObject.h"
#include "velum/VelumResources.h"
#include "win32/menu.h"

namespace tonematch_view_test {

using shell_test::pictures;
using shell_test::reads;
using Tonematch::CFXTonematch;

// The frame of one editor window: 700 x 480 on a host window, read-out kept.
struct EditorWindow : control_test::ReadoutWindow {
    EditorWindow() : ReadoutWindow(Velum::CRect(0, 0, 700, 480)) {}
};

inline std::vector<uint8_t> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EditorTest : public tonematch_test::TonematchTest {
protected:
    void SetUp() override {
        TonematchTest::SetUp();
        qor_platform::resetMenus();
        served_.emplace();
        add("ArrowDownBig.png", 12, 24);
        add("ArrowLeftBig.png", 12, 24);
        add("ArrowRightBig.png", 12, 24);
        add("ButtonRecord.png", 46, 52);
        add("ButtonSave.png", 46, 52);
        add("ButtonClear.png", 46, 52);
        add("OnOff_Button.png", 32, 58);
        add("lock.png", 24, 24);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 60, 60 * 128);
        pictures()["arial.ttf"] = fileBytes(VELUM_REGULAR_FONT);
        pictures()["arialbd.ttf"] = fileBytes(VELUM_BOLD_FONT);
        pictures()["Roboto-Regular.ttf"] = fileBytes(TONEMATCH_ROBOTO_REGULAR);
        pictures()["Roboto-Bold.ttf"] = fileBytes(TONEMATCH_ROBOTO_BOLD);
    }
    void TearDown() override {
        windows_.clear();
        plugins_.clear();
        effects_.clear();
        Velum::clearTimerClients(true);
        served_.reset();
        TonematchTest::TearDown();
    }
    // One encoding per size for the whole program.
    void add(const char* name, int w, int h) {
        static std::map<std::pair<int, int>, std::vector<uint8_t>> made;
        auto& bytes = made[{w, h}];
        if (bytes.empty()) bytes = shell_test::pngBytes(home_.root() / name, w, h);
        pictures()[name] = bytes;
    }

    // An effect that outlives the test's windows.
    CFXTonematch& newEffect(float rate = 44100.0f, int block = 512) {
        return *effects_.emplace_back(makeEffect(rate, block));
    }
    // The effect of a plug-in object, which adds the framework's parameters.
    CFXTonematch& pluginEffect() {
        auto& plugin = plugins_.emplace_back(std::make_unique<CKeystone_HalyardPlugin>(&callback_));
        return *static_cast<CFXTonematch*>(plugin->getEffect());
    }
    static Tonematch::CFXTonematchEditor* editorOf(CFXTonematch& fx) {
        return static_cast<Tonematch::CFXTonematchEditor*>(fx.createEditor());
    }
    // The effect's editor on a frame of its own, open as the shell leaves it.
    Tonematch::CFXTonematchEditor* openEditor(CFXTonematch& fx) {
        Tonematch::CFXTonematchEditor* editor = editorOf(fx);
        shell_test::openEditorIn(windows_.emplace_back(std::make_unique<EditorWindow>())->frame, editor,
                                 Velum::CRect(0, 0, 700, 480));
        return editor;
    }
    control_test::ReadoutFrame* frameOf(size_t window = 0) { return windows_.at(window)->frame; }
    control_test::Log& logOf(size_t window = 0) { return windows_.at(window)->log; }

    // The fingerprint folder the editor's browser lists.
    static std::filesystem::path fingerprintFolder() {
        std::string folder = getContentLocation("Tonematch");
        for (char& c : folder)
            if (c == '\\') c = '/';
        return std::filesystem::path(folder) / "Fingerprints";
    }

    std::optional<shell_test::ServedPictures> served_;
    std::vector<std::unique_ptr<CFXTonematch>> effects_;
    Halyard::HalyardCallback callback_;
    std::vector<std::unique_ptr<CKeystone_HalyardPlugin>> plugins_;
    std::vector<std::unique_ptr<EditorWindow>> windows_;
};

// A context of its own (1000 x 1000, transparent) that a view draws into.
struct Canvas {
    Canvas() { context->clear(); }
    ~Canvas() { context->forget(); }
    Velum::CColor at(double x, double y) const { return context->getPixel(x, y); }
    // Text is drawn per colour channel and can leave the alpha at 0.
    bool inked(double x, double y) const {
        const Velum::CColor c = at(x, y);
        return c.alpha != 0 || c.red != 0 || c.green != 0 || c.blue != 0;
    }
    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
};

}  // namespace tonematch_view_test
