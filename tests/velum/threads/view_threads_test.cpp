// Marks and parameter changes that reach views from other threads: they only
// raise the view's flag, and the frame's next draw on the GUI thread turns them
// into rectangles and delivers the changes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "halyard/AudioThread.h"
#include "halyard/ParameterProperty.h"
#include "tests/velum/frame_fixtures.h"
#include "velum/CControl.h"
#include "velum/CDrawContext.h"

namespace velum_test {
namespace {

using namespace Velum;

// Records the rectangles it draws and whether a whole pass ran.
class TracingFrame : public CFrame {
public:
    // The frame covers 200 by 100 from the origin, which is the rectangle a redraw of the whole
    // frame must report.
    TracingFrame(HWND parent, CVelumineEditor* editor) : CFrame(CRect(0, 0, 200, 100), parent, editor) {}
    void drawRect(CDrawContext* context, const CRect& r) override {
        // Noted before the base class draws, so the list keeps the order in which the frame asked
        // for its areas.
        drawn.push_back(r);
        CFrame::drawRect(context, r);
    }
    std::vector<CRect> drawn;
};

// A control that shows its parameter's value and notes where it learnt it.
class ValueView : public CControl {
public:
    ValueView(const CRect& size, ParameterProperty* parameter) : CControl(size, nullptr, 0) {
        parameter_ = parameter;
        // With true the control hears the current value without waiting for a change. ManyListener
        // passes false, and its entries stay at -1 until something changes.
        parameter_->addListener(this, true);
    }
    // The parameter holds a pointer to this control, so it must be told before the control goes.
    // That also means the parameter has to outlive the control.
    ~ValueView() override { parameter_->removeListener(this); }
    void draw(CDrawContext*) override {
        ++draws;
        // Lowering the flag here is what ends a mark. Left raised, the view would still count as
        // dirty after its draw.
        setDirty(false);
    }
    CView* newCopy() const override { return nullptr; }
    void parameterChanged(Halyard::IPluginParameter* changed) override {
        if (changed == static_cast<Halyard::IPluginParameter*>(parameter_)) {
            // The value is read at delivery, not carried with the change, so several changes
            // between two draws show up as the last one only.
            value_ = parameter_->getNormalizedValue();
            learntOn = std::this_thread::get_id();
        }
        setDirty(true);
    }
    int draws = 0;
    std::thread::id learntOn;
};

class Marker : public CView {
public:
    using CView::CView;
    void draw(CDrawContext*) override {
        ++draws;
        setDirty(false);
    }
    int draws = 0;
};

struct Editor {
    // The host window and the editor are declared before the frame, so both exist when its
    // constructor uses them. The idle call gets the first draw out of the way, and tests start
    // with an empty record.
    Editor() : frame(new TracingFrame(host.handle, &editor)) {
        frame->idle();
        frame->drawn.clear();
    }
    // The destructor body runs before the members are destroyed, so the frame is released while
    // its window and editor are still there.
    ~Editor() { releaseFrame(frame); }
    HostWindow host;
    LoggingEditor editor;
    TracingFrame* frame;
};

// Joining before returning means the work is finished and its writes are visible, so the caller
// can check plain counters and vectors without a lock.
void onAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(ViewThreads, AMarkFromAnotherThreadOnlyRaisesTheFlagUntilTheNextDraw) {
    Editor e;
    auto* view = new Marker(CRect(10, 20, 30, 40));
    e.frame->addView(view);
    // Adding a view lists its area. This draw uses that up, so what is recorded later comes from
    // the mark alone.
    e.frame->idle();
    e.frame->drawn.clear();
    const int drawsBefore = view->draws;

    onAnotherThread([&] { view->setDirty(true); });
    CDirtyRectHelper pending;
    // Three places are checked apart: the frame's list and the frame's flag stay untouched, and
    // only the view's flag is raised.
    e.frame->copyPendingRects(pending);
    EXPECT_EQ(pending.getCount(), 0) << "nothing reached the frame's list";
    EXPECT_FALSE(e.frame->isDirty());
    EXPECT_TRUE(view->isDirty());

    e.frame->idle();
    EXPECT_EQ(e.frame->drawn, std::vector<CRect>{CRect(10, 20, 30, 40)}) << "only the view's own area";
    EXPECT_EQ(view->draws, drawsBefore + 1);
    EXPECT_FALSE(view->isDirty());
    e.frame->drawn.clear();
    e.frame->idle();
    EXPECT_TRUE(e.frame->drawn.empty()) << "one mark, one redraw";

    // The frame's own mark from another thread: the whole frame at the next draw.
    onAnotherThread([&] { e.frame->setDirty(true); });
    e.frame->idle();
    EXPECT_EQ(e.frame->drawn, std::vector<CRect>{CRect(0, 0, 200, 100)});
}

TEST(ViewThreads, AParameterChangeFromAnotherThreadReachesTheControlOnTheGuiThread) {
    // Locals are destroyed in reverse order: the editor releases the view first, and the view's
    // destructor still calls removeListener on the parameter.
    ParameterProperty parameter;  // outlives the views
    Editor e;
    auto* view = new ValueView(CRect(0, 0, 50, 20), &parameter);
    e.frame->addView(view);
    e.frame->idle();

    onAnotherThread([&] {
        parameter.setValue(0.25f);
        parameter.setValue(0.75f);
    });
    EXPECT_EQ(view->getValue(), 0.0f) << "the other thread only noted the change";
    // The id dates from the control's registration on this thread. A direct call from setValue
    // would have replaced it with the other thread's id.
    EXPECT_EQ(view->learntOn, std::this_thread::get_id());

    const int drawsBefore = view->draws;
    e.frame->idle();
    EXPECT_FLOAT_EQ(view->getValue(), 0.75f) << "the latest value";
    EXPECT_EQ(view->learntOn, std::this_thread::get_id());
    EXPECT_EQ(view->draws, drawsBefore + 1);
}

TEST(ViewThreads, ControlsComeAndGoWhileAnotherThreadChangesTheirParameter) {
    ParameterProperty parameter;  // outlives the views
    Editor e;
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        // Runs through 0.00 to 0.99 over and over without a pause, so registration and removal
        // below overlap with changes in progress.
        for (int i = 0; !stop.load(); ++i) parameter.setValue(float(i % 100) * 0.01f);
    });
    for (int round = 0; round < 200; ++round) {
        auto* view = new ValueView(CRect(0, 0, 50, 20), &parameter);
        e.frame->addView(view);
        e.frame->idle();
        // Passing true gives up the view's reference, so its destructor unregisters it while the
        // other thread may be inside setValue. The listener count of 0 at the end shows that each
        // round cleaned up.
        e.frame->removeView(view, true);
    }
    stop = true;
    // The thread uses stop and parameter by reference, so it must be joined before the count is
    // read and before either goes out of scope.
    automation.join();
    EXPECT_EQ(parameter.getListenerCount(), 0);

    auto* last = new ValueView(CRect(0, 0, 50, 20), &parameter);
    e.frame->addView(last);
    onAnotherThread([&] { parameter.setValue(0.5f); });
    e.frame->idle();
    EXPECT_FLOAT_EQ(last->getValue(), 0.5f);
}

// A view that hears many parameters and counts what reaches it where.
class ManyListener : public CView, public Halyard::ParameterChangeListener {
public:
    // The members below are initialized before this body runs, so a call arriving during
    // registration would already find seen and owner set up.
    explicit ManyListener(std::vector<ParameterProperty>& heard) : CView(CRect(0, 0, 10, 10)), heard_(heard) {
        for (ParameterProperty& p : heard_) p.addListener(this, false);
    }
    ~ManyListener() override {
        for (ParameterProperty& p : heard_) p.removeListener(this);
    }
    void parameterChanged(Halyard::IPluginParameter* changed) override {
        for (size_t i = 0; i < heard_.size(); ++i)
            if (changed == static_cast<Halyard::IPluginParameter*>(&heard_[i])) {
                // Parameters are told apart by address, so the vector must not grow or shrink
                // while this view is registered.
                seen[i] = heard_[i].getValue();
                if (std::this_thread::get_id() != owner) ++elsewhere;
            }
    }
    std::vector<ParameterProperty>& heard_;
    // Sized from heard_, which therefore has to be declared first. The -1 means "not heard yet"
    // and differs from the values the tests set.
    std::vector<float> seen = std::vector<float>(heard_.size(), -1.0f);
    std::thread::id owner = std::this_thread::get_id();
    int elsewhere = 0;
};

TEST(ViewThreads, EveryParameterAViewHearsIsDeliveredHoweverManyChangedBetweenDraws) {
    std::vector<ParameterProperty> parameters(40);  // outlive the view
    Editor e;
    auto* view = new ManyListener(parameters);
    e.frame->addView(view);
    e.frame->idle();
    onAnotherThread([&] {
        // Each parameter gets a value of its own, 1/64 up to 40/64, so a mix-up would show. Such
        // fractions are exact in a float, which allows EXPECT_EQ.
        for (size_t i = 0; i < parameters.size(); ++i) parameters[i].setValue(float(i + 1) / 64.0f);
    });
    EXPECT_EQ(view->seen, std::vector<float>(parameters.size(), -1.0f)) << "nothing reached the view there";
    e.frame->idle();
    for (size_t i = 0; i < parameters.size(); ++i) EXPECT_EQ(view->seen[i], float(i + 1) / 64.0f) << i;
    EXPECT_EQ(view->elsewhere, 0);

    // A parameter the view stopped hearing is not delivered, not even when it changed just before.
    onAnotherThread([&] { parameters[3].setValue(0.5f); });
    // The change is already noted when the listener is removed, and removal must cancel it. Entry
    // 3 keeps (3 + 1) / 64 from the first round instead of 0.5.
    parameters[3].removeListener(view);
    e.frame->idle();
    EXPECT_EQ(view->seen[3], 4.0f / 64.0f);
}

TEST(ViewThreads, ViewsMadeOnTheThreadThatRunsAudioHearNothingThereWhileItDoes) {
    std::vector<ParameterProperty> parameters(2);
    Editor e;
    auto* view = new ManyListener(parameters);
    e.frame->addView(view);
    {
        // Until the closing brace this thread counts as running audio, so setValue only notes the
        // change, as it does on a foreign thread.
        const Halyard::AudioThreadScope audio;
        parameters[0].setValue(0.5f);
        EXPECT_EQ(view->seen[0], -1.0f) << "the view's own thread is running audio";
        EXPECT_FALSE(view->onOwnThread());
    }
    // With the scope over, the call goes straight through. Parameter 0 still waits for the next
    // draw, so the later change arrives before the earlier one.
    parameters[1].setValue(0.25f);
    EXPECT_EQ(view->seen[1], 0.25f) << "on its own thread again, at once";
    e.frame->idle();
    EXPECT_EQ(view->seen[0], 0.5f);
}

TEST(ViewThreads, AParameterThatGoesFirstIsNeverDeliveredLater) {
    std::vector<ParameterProperty> kept(1);
    Editor e;
    auto* view = new ManyListener(kept);
    e.frame->addView(view);
    auto* gone = new ParameterProperty;
    // This parameter is not in heard_, so the view's destructor does not unregister it. It is
    // deleted while the view still listens and a change is still waiting.
    gone->addListener(view, false);
    onAnotherThread([&] { gone->setValue(0.5f); });
    delete gone;
    e.frame->idle();  // under ASan a delivery of the deleted parameter is a report
    EXPECT_EQ(view->seen[0], -1.0f);
}

}  // namespace
}  // namespace velum_test
