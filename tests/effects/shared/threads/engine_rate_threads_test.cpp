// An engine's rate set on one host thread while parameter changes on another
// read it, as hosts do with automation beside a rate change.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/FXBase.h"

namespace {

// Takes a parameter the way the engines do: a time in seconds, kept in samples at the rate.
class TimedEngine : public libFX::CFXBase {
public:
    void setParameter(int, float seconds) override { samples.store(seconds * sampleRate, std::memory_order_relaxed); }
    std::atomic<float> samples{0.0f};
};

TEST(EngineRateThreads, ParameterChangesReadTheRateBesideItsChanges) {
    TimedEngine engine;
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0}, strange{0};
    std::thread automation([&] {
        while (!stop.load()) {
            engine.setParameter(0, 2.0f);
            const float s = engine.samples.load(std::memory_order_relaxed);
            if (s != 88200.0f && s != 192000.0f) strange.fetch_add(1);
            changes.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000 || changes.load() < 100; ++i) engine.setSampleRate(i % 2 ? 96000.0f : 44100.0f);
    stop = true;
    automation.join();
    EXPECT_EQ(strange.load(), 0) << "every change saw one whole rate";
}

}  // namespace
