// The hand-over from other threads to an effect's audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "halyard/AudioHandOver.h"
#include "halyard/CInsertFX.h"

namespace {

using Halyard::CAudioHandOver;
using Halyard::ParameterProperty;

// Runs a single take and returns the indices in the order it delivered them, so tests can check
// order and repeats.
std::vector<int> taken(CAudioHandOver& handOver) {
    std::vector<int> indices;
    handOver.take([&](int index) { indices.push_back(index); });
    return indices;
}

TEST(AudioHandOver, EachPostedIndexIsTakenOnceLowestFirst) {
    CAudioHandOver handOver;
    EXPECT_TRUE(taken(handOver).empty());
    // Index 3 is posted twice before the take and must still come out once; the rest come out
    // sorted, not in posting order.
    for (int index : {700, 3, 64, 3, 0, CAudioHandOver::kParameterCapacity - 1})
        EXPECT_TRUE(handOver.postParameter(index));
    // The first index on either side of the valid range is refused, and the take below shows that
    // neither left a trace.
    EXPECT_FALSE(handOver.postParameter(-1));
    EXPECT_FALSE(handOver.postParameter(CAudioHandOver::kParameterCapacity));
    EXPECT_EQ(taken(handOver), (std::vector<int>{0, 3, 64, 700, CAudioHandOver::kParameterCapacity - 1}));
    EXPECT_TRUE(taken(handOver).empty());
}

TEST(AudioHandOver, HoldsKeepEverythingUntilTheLastIsReleased) {
    CAudioHandOver handOver;
    // Holds are counted: after two of them one release is not enough, and a post made meanwhile is
    // kept, not dropped.
    handOver.hold();
    handOver.hold();
    handOver.postParameter(5);
    EXPECT_TRUE(taken(handOver).empty());
    handOver.release();
    EXPECT_TRUE(taken(handOver).empty());
    handOver.release();
    EXPECT_EQ(taken(handOver), std::vector<int>{5});
}

TEST(AudioHandOver, NoPostFromAnotherThreadIsLost) {
    CAudioHandOver handOver;
    std::atomic<bool> done{false};
    std::atomic<long> takes{0};
    // Only the taking thread touches this vector, so its elements need not be atomic.
    std::vector<int> seen(CAudioHandOver::kParameterCapacity, 0);
    // Posts go on until the taker has run a hundred times meanwhile.
    std::thread poster([&] {
        // Runs for at least 20000 posts and goes on until 100 takes have happened, so both sides
        // really overlap however the threads are scheduled.
        for (int i = 0; i < 20000 || takes.load() < 100; ++i) handOver.postParameter(i % 100);
        done = true;
    });
    while (!done.load()) {
        handOver.take([&](int index) { ++seen[size_t(index)]; });
        takes.fetch_add(1);
    }
    poster.join();
    // A post may land after the loop's last take, so one more is needed once the poster has ended.
    handOver.take([&](int index) { ++seen[size_t(index)]; });
    // The last post of each index came after some take began, so each was taken.
    for (int i = 0; i < 100; ++i) EXPECT_GE(seen[size_t(i)], 1) << i;
    for (int i = 100; i < CAudioHandOver::kParameterCapacity; ++i) ASSERT_EQ(seen[size_t(i)], 0) << i;
    // No bit was left behind where no take finds it.
    handOver.postParameter(500);
    EXPECT_EQ(taken(handOver), std::vector<int>{500});
}

// An effect whose one listener hands each change over, as the effects do.
class HandingEffect : public CInsertFX, public Halyard::ParameterChangeListener {
public:
    HandingEffect() {
        static const Halyard::ParameterDescriptor kRows[2] = {
            {"A", "A", "A", 0, 1, 0, 0, true, 0, 1, 0},
            {"B", "B", "B", 0, 1, 0, 0, true, 0, 1, 1},
        };
        // Registering with false brings no first call, so applied starts out empty.
        for (const auto& row : kRows) m_properties.addParameter(row)->addListener(this, false);
    }
    int32_t getParameterCount() override { return 2; }
    float* getModulationAmount(int32_t) override { return nullptr; }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t) override { return nullptr; }
    void parameterChanged(Halyard::IPluginParameter* p) override {
        // A true answer means the change was kept for the next block; recording it here as well
        // would apply it twice.
        if (!handOverParameter(static_cast<ParameterProperty*>(p)))
            applied.push_back(static_cast<ParameterProperty*>(p)->getValue());
    }
    void applyHandedOver(ParameterProperty* p) override {
        applied.push_back(p->getValue());
        appliedOn = std::this_thread::get_id();
        EXPECT_TRUE(inProcess());
    }
    // A block: opens the scope, and a change made inside applies at once.
    void block(ParameterProperty* changedInside = nullptr) {
        // By default the block does nothing but open and close this scope, so waiting changes can
        // only be applied by the scope itself.
        ProcessScope scope(*this);
        if (changedInside) changedInside->setValue(0.25f);
    }
    // Not locked: the tests join each thread before another one reads or writes it.
    std::vector<float> applied;
    std::thread::id appliedOn;
};

TEST(EffectHandOver, ChangesFromOtherThreadsApplyAtTheTopOfTheNextBlock) {
    HandingEffect fx;
    ParameterProperty* a = fx.getParameter(0);
    ParameterProperty* b = fx.getParameter(1);
    EXPECT_FALSE(fx.inProcess());
    // Three changes to two parameters. Only the parameter is remembered and its value is read when
    // applied, so 0.5 never shows up.
    std::thread host([&] {
        a->setValue(0.5f);
        a->setValue(0.75f);
        b->setValue(1.0f);
    });
    host.join();
    EXPECT_TRUE(fx.applied.empty()) << "nothing reaches the DSP before the block";
    std::thread audio([&] { fx.block(); });
    // The id must be read before join, after which the thread object no longer has one.
    const std::thread::id audioId = audio.get_id();
    audio.join();
    EXPECT_EQ(fx.applied, (std::vector<float>{0.75f, 1.0f})) << "the latest value, once per parameter";
    EXPECT_EQ(fx.appliedOn, audioId);

    fx.applied.clear();
    // Runs on the test's own thread: what counts is being inside the scope, not which thread it
    // is.
    fx.block(b);
    EXPECT_EQ(fx.applied, std::vector<float>{0.25f}) << "inside the block a change applies where it is made";
    EXPECT_FALSE(fx.inProcess());
}

TEST(EffectHandOver, AHeldHandOverWaitsForItsRelease) {
    HandingEffect fx;
    fx.holdHandOver();
    fx.getParameter(0)->setValue(0.5f);
    // This block finds the change held and leaves it waiting; the block after the release delivers
    // it.
    fx.block();
    EXPECT_TRUE(fx.applied.empty());
    fx.releaseHandOver();
    fx.block();
    EXPECT_EQ(fx.applied, std::vector<float>{0.5f});
}

}  // namespace
