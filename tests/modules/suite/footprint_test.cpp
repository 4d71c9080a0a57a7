// A later instance of the module in a process that already holds one: what it
// adds to the resident memory once made, started and past its first block,
// held to 8 MB. Long buffers an effect sizes for itself (a record ring, delay
// lines) take memory only where a block wrote them, so they fit within it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "tests/support/test_support.h"
#include "vst2_host.h"

namespace ModuleSuite {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kBeyondBuffers = 8.0 * kMiB;

// Resident bytes of this process.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// An instance made, started at 48 kHz in 512-frame blocks and past one block of noise.
std::unique_ptr<vst2host::Host> startedInstance() {
    auto host = std::make_unique<vst2host::Host>();
    if (!loadVst2(*host)) return nullptr;
    host->start(48000.0f, 512);
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    Noise noise;
    for (size_t i = 0; i < inL.size(); ++i) inL[i] = inR[i] = 0.5f * noise.next();
    float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    host->process(in, out, 512);
    return host;
}

class ModuleFootprint : public qor_test::HomeTest {};

TEST_F(ModuleFootprint, LaterInstanceAddsLittleBeyondItsBuffers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own bookkeeping makes resident memory meaningless";
#endif
    auto first = startedInstance();
    ASSERT_TRUE(first);
    const double before = residentBytes();
    auto later = startedInstance();
    ASSERT_TRUE(later);
    const double added = residentBytes() - before;
    std::printf("%s: a later instance adds %.2f MiB\n", config().name.c_str(), added / kMiB);
    EXPECT_LE(added, kBeyondBuffers) << added / kMiB << " MiB";
    later->close();
    first->close();
}

}  // namespace
}  // namespace ModuleSuite
