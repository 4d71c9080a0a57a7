// Blocks on the audio thread while a host thread automates every parameter and
// loads states, and the editor's thread edits the pattern, idles and draws: the
// sound stays finite and bounded, and afterwards the display shows the engine.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/chopstep/CChopstepDisplay.h"
#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_support.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"

namespace {

using namespace Chopstep;
using Velum::CPoint;
using Velum::CRect;

// Works one effect from three threads: one processes blocks, one sets parameters, loads chunks and
// resets, and the test's own thread uses the mouse, idles and draws. The audio thread decides when
// all of them end, by setting done after its last block. Atomic counters tell it how far the other
// two have come and carry out the number of bad samples. Once both threads are joined, the display
// is drawn again and compared with the engine cell by cell.
class ChopstepThreads : public qor_test::HomeTest {};

TEST_F(ChopstepThreads, AudioHostAndEditorAtOnce) {
    CFXChopstep fx;
    fx.setSampleRate(48000.0f);
    fx.setBlockSize(48);
    // Two states to load in turn: stereo with its own lane 2, and mono.
    std::vector<uint8_t> states[2];
    fx.getParameter(kMode)->setValue(1.0f);
    fx.findGateEngine()->setStep(kLane2, 3, GateStep{0, 0.4f, 1.0f, 1, 0.5f});
    // Each chunk is a copy of the state at this moment, so it has to be taken before Mode goes
    // back to mono. Both are complete before the threads start and are only read from then on.
    states[0] = fuzz_support::chunkOf(fx);
    fx.getParameter(kMode)->setValue(0.0f);
    fx.getParameter(kLength)->setValue(7.0f);
    states[1] = fuzz_support::chunkOf(fx);

    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor hostEditor(log);
    auto* frame = new control_test::ReadoutFrame(CRect(0, 0, 700, 480), host.handle, &hostEditor);
    hostEditor.frame = frame;
    auto* editor = static_cast<CFXChopstepEditor*>(fx.createEditor());
    editor->setViewSize(CRect(0, 0, 700, 480), false);
    frame->addView(editor);
    editor->remember();
    editor->editorOpened();
    CChopstepDisplay* display = editor->getDisplay();

    std::atomic<bool> done{false};
    std::atomic<long> bad{0}, automated{0}, edited{0};
    std::thread audio([&] {
        Halyard::TransportInfo t;
        t.tempo = 128.0f;
        std::vector<float> l(48), r(48);
        // At least as long as the other two threads need for a good number of turns.
        for (int block = 0; block < 3000 || automated < 300 || edited < 100; ++block) {
            // Plays for 350 blocks and stops for 50, so the transport starts and stops repeatedly
            // during the run.
            t.playing = block % 400 < 350;
            for (int i = 0; i < 48; ++i) l[size_t(i)] = r[size_t(i)] = 0.5f * std::sin(0.05f * float(block * 48 + i));
            // The same buffers serve as input and output, so the effect works in place.
            StereoBuffers io{l.data(), r.data()};
            fx.process(io, io, &t, 48);
            // The beats that pass in one block: 48 * 128 / (60 * 48000) is about 0.00213.
            t.musicalPosition += 48 * 128.0 / (60.0 * 48000.0);
            // The input peaks at 0.5 and the output may not exceed it. The comparison is negated
            // because any comparison with NaN is false, so a NaN counts as bad too.
            for (int i = 0; i < 48; ++i)
                if (!(std::fabs(l[size_t(i)]) <= 0.5f) || !(std::fabs(r[size_t(i)]) <= 0.5f)) ++bad;
        }
        done = true;
    });
    std::thread automation([&] {
        // The values repeat at different intervals, so the parameters keep meeting in new
        // combinations.
        for (int k = 0; !done; ++k) {
            fx.getParameter(kSpeed)->setValue(float(k % 24));
            fx.getParameter(kMode)->setValue(float(k / 3 % 2));
            fx.getParameter(kShuffle)->setValue(0.1f * float(k % 10));
            fx.getParameter(kGate)->setValue(0.2f * float(k % 6));
            fx.getParameter(kDecay)->setValue(0.05f * float(k % 7));
            fx.getParameter(kContour)->setValue(0.3f * float(k % 4));
            fx.getParameter(kWidth)->setValue(0.25f * float(k % 5));
            fx.getParameter(kFreeRun)->setValue(float(k / 17 % 2));
            fx.getParameter(kOffset)->setValue(float(k % 5 - 2));
            // Turn 0 loads the stereo state, turn 25 the mono one, turn 50 the stereo one again.
            if (k % 25 == 0) fx.readChunk(states[k / 25 % 2].data(), int32_t(states[k / 25 % 2].size()));
            if (k % 40 == 0) fx.reset();
            ++automated;
        }
    });

    std::vector<uint8_t> pixels(700 * 480 * 4);
    CAggCanvas canvas;
    canvas.bindPixels(pixels.data(), 700, 480, 700 * 4);
    Velum::CDrawContext context{Velum::CDrawContext::NoTarget{}};
    context.setCanvas(&canvas);
    for (int k = 0; !done; ++k) {
        const CRect& inner = display->getInnerRect();
        // The strides move the pointer across the display, and the remainders keep the press
        // inside its inner rectangle.
        CPoint p(inner.left + (k * 37) % int(inner.getWidth()), inner.top + (k * 13) % int(inner.getHeight()));
        display->onMouseDown(p, k % 3 ? Velum::kLButton : Velum::kRButton);
        CPoint q(p.x + 60, p.y);
        display->onMouseMoved(q, Velum::kLButton);
        display->onMouseUp(q, Velum::kLButton);
        editor->idle();
        frame->draw(&context);
        ++edited;
    }
    audio.join();
    automation.join();
    EXPECT_EQ(bad.load(), 0);

    // Quiet now: what the display shows is what the engine plays.
    frame->draw(&context);
    editor->idle();
    const CGateEngine& e = *fx.findGateEngine();
    EXPECT_EQ(display->getStepCount(), std::clamp<int32_t>(e.stepCount, 1, kMaxSteps));
    EXPECT_EQ(display->getMode(), int32_t(e.mode));
    // Cells are numbered lane by lane: cell kMaxSteps + 3 is step 3 of the second lane. In mono
    // only the first lane's cells are compared.
    for (int i = 0; i < (e.mode == kModeStereo ? 2 : 1) * kMaxSteps; ++i) {
        const int lane = i / kMaxSteps, k = i % kMaxSteps;
        GateStep shown = display->cell(i).step();
        GateStep played = e.getStep(lane, k);
        // The display's layout keeps runs consistent; the rest is the engine's.
        ASSERT_EQ(shown.on, played.on) << i;
        ASSERT_EQ(shown.level, played.level) << i;
    }
    velum_test::releaseFrame(frame);
}

}  // namespace
