// The real-time guard sees each kind of call on a marked thread, in the program
// and inside a shared library it loads, and nothing of unmarked threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "probe_calls.h"
#include "realtime_guard.h"

namespace {

using qor_test::RealtimeCall;
using qor_test::RealtimeCounts;
using realtime_probe::kRowCount;
using realtime_probe::kRows;

// Where a row's calls are made: in the program itself or inside the probe library.
class Place {
public:
    virtual ~Place() = default;
    virtual void prepare(int row) = 0;
    virtual int call(int row) = 0;
    virtual void finish(int row) = 0;
};

class InProgram : public Place {
public:
    void prepare(int row) override { kRows[row].prepare(); }
    int call(int row) override { return kRows[row].call(); }
    void finish(int row) override { kRows[row].finish(); }
};

class InLibrary : public Place {
public:
    InLibrary() {
        handle_ = dlopen(PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        rows_ = reinterpret_cast<int (*)()>(dlsym(handle_, "qor_realtime_probe_rows"));
        step_ = reinterpret_cast<int (*)(int, int)>(dlsym(handle_, "qor_realtime_probe_step"));
    }
    ~InLibrary() override {
        if (handle_) dlclose(handle_);
    }
    bool loaded() const { return rows_ && step_ && rows_() == kRowCount; }
    void prepare(int row) override { step_(row, 0); }
    int call(int row) override { return step_(row, 1); }
    void finish(int row) override { step_(row, 2); }

private:
    void* handle_ = nullptr;
    int (*rows_)() = nullptr;
    int (*step_)(int, int) = nullptr;
};

// One row's call on a marked thread: the counts of the call alone and the calls it made.
RealtimeCounts countedCall(Place& place, int row, int& made) {
    place.prepare(row);
    RealtimeCounts counts;
    {
        qor_test::AudioThreadScope audio;
        made = place.call(row);
        counts = audio.counts();
    }
    place.finish(row);
    return counts;
}

void expectEveryRowCounted(Place& place) {
    for (int row = 0; row < kRowCount; ++row) {
        SCOPED_TRACE(kRows[row].name);
        int made = 0;
        const RealtimeCounts counts = countedCall(place, row, made);
        EXPECT_GE(made, 1);
        EXPECT_EQ(counts[kRows[row].kind], kRows[row].counted ? made : 0)
            << qor_test::realtimeCallName(kRows[row].kind) << "; counted: " << counts.describe();
    }
}

TEST(RealtimeGuard, CountsEachCallOnAMarkedThread) {
    InProgram program;
    expectEveryRowCounted(program);
}

TEST(RealtimeGuard, CountsEachCallInsideALoadedLibrary) {
    InLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    expectEveryRowCounted(library);
}

// Every kind has at least one row that counts.
TEST(RealtimeGuard, TableCoversEveryKind) {
    for (int k = 0; k < qor_test::kRealtimeCallKinds; ++k) {
        bool covered = false;
        for (int row = 0; row < kRowCount; ++row)
            covered = covered || (int(kRows[row].kind) == k && kRows[row].counted);
        EXPECT_TRUE(covered) << qor_test::realtimeCallName(RealtimeCall(k));
    }
}

// Every row on a thread never marked, in the program and in the library:
// nothing on that thread, nothing in the counts of all marked threads.
TEST(RealtimeGuard, UnmarkedThreadsAreNotCounted) {
    InLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    InProgram program;
    qor_test::resetAllAudioThreadCounts();
    RealtimeCounts own;
    std::thread([&] {
        for (Place* place : {static_cast<Place*>(&program), static_cast<Place*>(&library)})
            for (int row = 0; row < kRowCount; ++row) {
                place->prepare(row);
                place->call(row);
                place->finish(row);
            }
        own = qor_test::audioThreadCounts();
    }).join();
    EXPECT_EQ(own.total(), 0) << own.describe();
    const RealtimeCounts all = qor_test::allAudioThreadCounts();
    EXPECT_EQ(all.total(), 0) << all.describe();
}

int rowNamed(const std::string& name) {
    for (int row = 0; row < kRowCount; ++row)
        if (name == kRows[row].name) return row;
    return -1;
}

// Two marked threads: each has its own counts, and the counts of all marked
// threads hold both until they are reset; marks nest.
TEST(RealtimeGuard, AllMarkedThreadsAddUpUntilReset) {
    const int lockRow = rowNamed("pthread_mutex_lock");
    ASSERT_GE(lockRow, 0);
    InProgram program;
    qor_test::resetAllAudioThreadCounts();
    qor_test::resetAudioThreadCounts();
    const auto lockOnce = [&](long& own) {
        qor_test::AudioThreadScope audio;
        program.prepare(lockRow);
        program.call(lockRow);
        program.finish(lockRow);  // the unlock counts nothing
        own = audio.counts()[RealtimeCall::kMutexLock];
    };
    long firstOwn = -1, secondOwn = -1;
    std::thread first(lockOnce, std::ref(firstOwn));
    std::thread second(lockOnce, std::ref(secondOwn));
    first.join();
    second.join();
    EXPECT_EQ(firstOwn, 1);
    EXPECT_EQ(secondOwn, 1);
    EXPECT_EQ(qor_test::allAudioThreadCounts()[RealtimeCall::kMutexLock], 2);
    EXPECT_EQ(qor_test::audioThreadCounts().total(), 0) << "this thread was not marked";

    qor_test::markAudioThread();
    qor_test::markAudioThread();
    qor_test::unmarkAudioThread();
    EXPECT_TRUE(qor_test::isAudioThreadMarked()) << "one mark is left";
    program.call(lockRow);
    qor_test::unmarkAudioThread();
    EXPECT_FALSE(qor_test::isAudioThreadMarked());
    program.finish(lockRow);
    program.call(lockRow);
    program.finish(lockRow);
    EXPECT_EQ(qor_test::audioThreadCounts()[RealtimeCall::kMutexLock], 1);
    EXPECT_EQ(qor_test::allAudioThreadCounts()[RealtimeCall::kMutexLock], 3);

    qor_test::resetAllAudioThreadCounts();
    qor_test::resetAudioThreadCounts();
    EXPECT_EQ(qor_test::allAudioThreadCounts().total(), 0);
    EXPECT_EQ(qor_test::audioThreadCounts().total(), 0);
}

TEST(RealtimeGuard, DescribesCountsByName) {
    RealtimeCounts counts;
    EXPECT_EQ(counts.describe(), "none");
    counts.calls[int(RealtimeCall::kAllocation)] = 2;
    counts.calls[int(RealtimeCall::kCriticalSection)] = 1;
    EXPECT_EQ(counts.describe(), "allocation 2, critical section 1");
    EXPECT_EQ(counts.total(), 3);
}

}  // namespace
