// States loaded on a host thread while the program-change parameter moves on the
// controller's and arrives in the blocks of the audio thread.
#include <atomic>
#include <thread>

#include "realtime_guard.h"
#include "vst3_fixture.h"

namespace vst3test {
namespace {

using ProgramThreadsTest = ComponentTest;

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> stateOf(Halyard_VST3* c) {
    vst3host::MemoryStream s;
    EXPECT_EQ(c->getState(&s), kResultOk);
    return s.data;
}

// The state with its program number (after the chunk's length) replaced.
std::vector<uint8_t> withProgram(std::vector<uint8_t> state, int32 program) {
    // The caller must pass at least 8 bytes: four of length, then four of program number. memcpy
    // avoids reading or writing an int32 through a byte buffer of unknown alignment.
    std::memcpy(state.data() + 4, &program, 4);
    return state;
}

int32 programOf(const std::vector<uint8_t>& state) {
    // Starts at a value that neither state carries.
    int32 program = -1;
    std::memcpy(&program, state.data() + 4, 4);
    return program;
}

TEST_F(ProgramThreadsTest, StateLoadsBesideProgramChangesOnTheControllerAndInBlocks) {
    make();
    const ParamID level = idOf("Level");
    ASSERT_NE(level, ParamID(0xFFFFFFFF));
    ASSERT_EQ(c->setActive(true), kResultOk);
    const std::vector<uint8_t> saved = stateOf(c);
    ASSERT_GE(saved.size(), 8u);
    // Two states that differ in nothing but the program, so loads alternate between 0 and 1.
    const std::vector<uint8_t> states[2] = {withProgram(saved, 0), withProgram(saved, 1)};

    constexpr int kLoads = 400;
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    qor_test::RealtimeCounts audioCounts;
    std::thread audio([&] {
        vst3host::Buses in({2}, 64), out({2}, 64);
        vst3host::ParameterChanges changes;
        changes.add(Halyard::kProgramChangeId, 0, 1.0);
        changes.add(level, 10, 0.25);
        ProcessData data;
        data.numSamples = 64;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = in.buffers.data();
        data.outputs = out.buffers.data();
        data.inputParameterChanges = &changes;
        // Counting starts here, after the buses and changes have made their allocations.
        qor_test::AudioThreadScope marked;
        for (long k = 0; running.load(std::memory_order_relaxed); ++k) {
            // The points are overwritten in place, which allocates nothing. Values alternate from
            // block to block, and the queues keep the order in which they were added: program
            // first, then level.
            changes.queues[0].points[0].second = double(k % 2);
            changes.queues[1].points[0].second = k % 2 ? 0.25 : 0.75;
            c->process(data);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        // Copied out before the scope ends. The main thread reads it after join(), which is what
        // makes the plain variable safe to share.
        audioCounts = marked.counts();
    });
    std::thread controller([&] {
        for (int k = 0; running.load(std::memory_order_relaxed); ++k) {
            c->setParamNormalized(Halyard::kProgramChangeId, double(k % 2));
            c->getParamNormalized(Halyard::kProgramChangeId);
        }
    });
    int refused = 0;
    for (int k = 0; k < kLoads; ++k) {
        vst3host::MemoryStream stream(states[k % 2]);
        refused += c->setState(&stream) != kResultOk;
        // The other threads may have moved the program since the load, so either number is right;
        // any other would be a torn or mixed-up state.
        const int32 program = programOf(stateOf(c));
        EXPECT_TRUE(program == 0 || program == 1) << program;
    }
    running.store(false);
    controller.join();
    audio.join();
    EXPECT_EQ(refused, 0);
    // Without a processed block, the zero count below would prove nothing.
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(audioCounts.total(), 0) << "the audio thread " << audioCounts.describe();

    // With the threads gone, each way of changing the program is what a state then holds.
    vst3host::MemoryStream one(states[1]);
    ASSERT_EQ(c->setState(&one), kResultOk);
    EXPECT_EQ(programOf(stateOf(c)), 1);
    ASSERT_EQ(c->setParamNormalized(Halyard::kProgramChangeId, 0.0), kResultOk);
    EXPECT_EQ(programOf(stateOf(c)), 0);
}

}  // namespace
}  // namespace vst3test
