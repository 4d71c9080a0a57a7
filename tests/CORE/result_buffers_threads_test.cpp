// The operations that answer in a buffer of their own, called on four threads at
// once with a different input each, as instances made together call them: each
// thread reads its own answer.
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CORE/CorePath.h"
#include "CORE/CoreRegistry.h"
#include "CORE/CoreSpecialFolder.h"
#include "test_support.h"

namespace {

constexpr int kThreads = 4;
constexpr int kCalls = 300;

struct Operation {
    const char* name;
    std::function<const char*(int thread)> call;
};

std::string effectOf(int thread) { return "Effect" + std::to_string(thread); }
std::string pathOf(int thread) {
    return "C:\\Folder" + std::to_string(thread) + "\\Title" + std::to_string(thread) + ".ext" + std::to_string(thread);
}

class ResultBuffersThreads : public qor_test::HomeTest {};

TEST_F(ResultBuffersThreads, EachThreadReadsItsOwnAnswer) {
    // The paths live as long as the test: the operations may keep pointers.
    std::vector<std::string> effects, paths;
    for (int t = 0; t < kThreads; ++t) {
        effects.push_back(effectOf(t));
        paths.push_back(pathOf(t));
    }
    const Operation operations[] = {
        {"getContentLocation", [&](int t) { return getContentLocation(effects[size_t(t)].c_str()); }},
        {"getFileTitle", [&](int t) { return getFileTitle(paths[size_t(t)].c_str()); }},
        {"getFileExtension", [&](int t) { return getFileExtension(paths[size_t(t)].c_str()); }},
        {"getFolderPath", [&](int t) { return getFolderPath(paths[size_t(t)].c_str()); }},
        {"getFileTitleInto", [&](int t) { return getFileTitleInto(paths[size_t(t)].c_str(), nullptr); }},
        {"convertSlashes", [&](int t) { return convertSlashes(2, paths[size_t(t)].c_str(), nullptr); }},
        {"getSpecialFolder",
         [&](int t) { return getSpecialFolder(nullptr, kSpecialFolderCommonAppData, effects[size_t(t)].c_str()); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Each thread's answer alone first (the content location is stored then).
        std::vector<std::string> expected;
        for (int t = 0; t < kThreads; ++t) expected.emplace_back(operation.call(t));
        for (int t = 1; t < kThreads; ++t) ASSERT_NE(expected[size_t(t)], expected[0]) << "inputs that differ";
        std::barrier start(kThreads);
        std::vector<int> wrong(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int k = 0; k < kCalls; ++k) {
                    const char* answer = operation.call(t);
                    wrong[size_t(t)] += !answer || expected[size_t(t)] != answer;
                }
            });
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    }
}

}  // namespace
