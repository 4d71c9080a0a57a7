// Parameter listeners that come and go while other threads notify, and the gate
// of a listener that belongs to one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "halyard/ParameterProperty.h"

namespace {

using Halyard::IPluginParameter;
using Halyard::ParameterChangeListener;
using Halyard::ParameterProperty;

// Counts the calls that reach it after it was removed.
struct Watcher : ParameterChangeListener {
    void parameterChanged(IPluginParameter*) override {
        calls.fetch_add(1);
        if (removed.load()) late.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    static std::atomic<int> late;
};
std::atomic<int> Watcher::late{0};

TEST(ParameterThreads, ARemovedListenerIsNeverCalledAgainAndMayGoAtOnce) {
    ParameterProperty p;
    Watcher resident;
    p.addListener(&resident, false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 2; ++t)
        notifiers.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) p.setValue(float((i + t) & 1));
        });
    while (resident.calls.load() < 2) std::this_thread::yield();
    Watcher::late = 0;
    int reached = 0;  // passing listeners that notifications did reach
    for (int round = 0; round < 300; ++round) {
        auto passing = std::make_unique<Watcher>();
        p.addListener(passing.get(), false);
        // Every other listener waits for its first call, however the threads are
        // scheduled; the rest may go before any reaches them.
        for (int spin = 0; (round % 2 == 0 || spin < 100) && passing->calls.load() == 0; ++spin)
            std::this_thread::yield();
        p.removeListener(passing.get());
        passing->removed = true;
        reached += passing->calls.load() > 0 ? 1 : 0;
        // Freed right away: a call still on its way would touch freed memory.
    }
    stop = true;
    for (std::thread& t : notifiers) t.join();
    EXPECT_EQ(Watcher::late.load(), 0);
    EXPECT_GE(reached, 150) << "the notifiers ran while listeners came and went";
    EXPECT_EQ(p.getListenerCount(), 1);
}

// Takes every change that arrives on a thread other than its owner's.
struct OwnedListener : ParameterChangeListener, Halyard::ParameterChangeGate {
    OwnedListener() { changeGate = this; }
    bool takeChange(IPluginParameter*) override {
        if (std::this_thread::get_id() == owner) return false;
        taken.fetch_add(1);
        return true;
    }
    void listening(IPluginParameter*, bool on) override { registrations += on ? 1 : -1; }
    void parameterChanged(IPluginParameter*) override {
        if (std::this_thread::get_id() != owner) wrongThread.fetch_add(1);
        calls.fetch_add(1);
    }
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> taken{0}, calls{0}, wrongThread{0};
    int registrations = 0;
};

TEST(ParameterThreads, AGateKeepsChangesOfOtherThreadsFromTheListener) {
    ParameterProperty p;
    OwnedListener owned;
    p.addListener(&owned, true);
    std::thread([&] {
        for (int i = 0; i < 100; ++i) p.setValue(0.01f * float(i));
    }).join();
    p.setValue(0.5f);
    EXPECT_EQ(owned.taken.load(), 100);
    EXPECT_EQ(owned.calls.load(), 2) << "the first call at registration, one from the owner's thread";
    EXPECT_EQ(owned.wrongThread.load(), 0);
    EXPECT_EQ(owned.registrations, 1) << "the gate heard of the registration";
    p.removeListener(&owned);
    EXPECT_EQ(owned.registrations, 0);
}

}  // namespace
