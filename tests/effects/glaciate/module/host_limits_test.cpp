// The built module at absurd host rates and block sizes, through the VST2 and
// VST3 test hosts: each case runs in a child process that counts the heap, so
// that a crash, a non-finite sample, a wrong latency or an allocation above
// 1 GB shows as that case's failure.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "vst2_host.h"
#ifdef GLACIATE_BUNDLE
#include "vst3_host.h"
#endif

// The heap is counted by putting glibc's own allocator behind malloc and its
// kin; sanitizers bring allocators of their own, so there nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HOST_LIMITS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HOST_LIMITS_SANITIZED 1
#endif
#endif
#ifndef HOST_LIMITS_SANITIZED
#define HOST_LIMITS_COUNT_HEAP 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
// Holds the size asked for, not the size granted, so a huge request that fails still shows.
std::atomic<uint64_t> g_largestRequest{0};

// Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once this
// thread has stored n or another has stored at least as much.
void requested(size_t n) {
    uint64_t seen = g_largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !g_largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

// Counts the usable size, because removed can ask for that figure again from the pointer alone.
// fetch_add returns the total before the addition, hence the second term: 100 bytes live plus a
// block of 24 gives now = 124.
void* added(void* p) {
    if (!p) return p;
    const int64_t now =
        g_live.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) + int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

// Has to run before the block is freed, as malloc_usable_size may only be asked about a live
// block.
void removed(void* p) {
    if (p) g_live.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t n) {
    requested(n);
    return added(__libc_malloc(n));
}
extern "C" void free(void* p) {
    removed(p);
    __libc_free(p);
}
extern "C" void* calloc(size_t count, size_t size) {
    // An overflowing product is recorded as SIZE_MAX: 2^33 items of 2^33 bytes would otherwise
    // wrap to 0 and hide the request.
    requested(size && count > SIZE_MAX / size ? SIZE_MAX : count * size);
    return added(__libc_calloc(count, size));
}
extern "C" void* realloc(void* p, size_t n) {
    requested(n);
    const int64_t before = p ? int64_t(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    // With n above 0, a null result means the old block is still live, so the count stays; with n
    // of 0, glibc frees p and returns null, so its bytes go. Subtracting first keeps a moved block
    // from counting twice in the peak.
    if (q || n == 0) {
        g_live.fetch_sub(before, std::memory_order_relaxed);
        added(q);
    }
    return q;
}
extern "C" void* aligned_alloc(size_t alignment, size_t n) {
    requested(n);
    return added(__libc_memalign(alignment, n));
}
extern "C" void* memalign(size_t alignment, size_t n) {
    requested(n);
    return added(__libc_memalign(alignment, n));
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t n) {
    requested(n);
    void* p = added(__libc_memalign(alignment, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
#endif

namespace {

[[maybe_unused]] constexpr int64_t kGigabyte = int64_t(1) << 30;  // counted without sanitizers only
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a case must give: normal (finite and not silent) output, or finite
// output that may be silence (rates the converter cannot plan for).
enum class Output { Sound, FiniteOrSilence };

// The announced block and callFrames are separate, so a row can break the promise: one announces
// 512 frames and, through VST2, sends 20,000,000.
struct Case {
    const char* name;
    double rate;  // given before processing starts
    int64_t block;
    bool later;  // the rate is given after a first block at 48 kHz instead
    int32_t callFrames;
    int calls;
    Output output;
};

// Both ends count as usable; NaN fails both comparisons and comes out false.
bool usableRate(double hz) { return hz >= 1.0 && hz <= 1536000.0; }

// Rows with a rate outside usableRate ask for Sound, because such a rate must be ignored and leave
// the instance working. Every row with later set has such a rate, and runCase relies on that when
// it demands an unchanged latency.
const Case kCases[] = {
    {"2 Hz in blocks of 4096", 2.0, 4096, false, 4096, 3, Output::FiniteOrSilence},
    {"100 Hz in blocks of 65536", 100.0, 65536, false, 65536, 2, Output::FiniteOrSilence},
    {"one call of 20,000,000 frames", 1536000.0, 512, false, 20000000, 1, Output::Sound},
    {"block size 0x7FFFFFFF", 44100.0, 0x7FFFFFFF, false, 4096, 4, Output::Sound},
    {"largest rate and block", 1536000.0, 1 << 20, false, 1 << 20, 2, Output::Sound},
    {"smallest rate, largest block", 1.0, 1 << 20, false, 1 << 20, 1, Output::FiniteOrSilence},
    {"rate 1e11 at the start", 1e11, 4096, false, 4096, 4, Output::Sound},
    {"NaN rate at the start", kNaN, 4096, false, 4096, 4, Output::Sound},
    {"rate 1e11 later", 1e11, 4096, true, 4096, 4, Output::Sound},
    {"rate 1e30 later", 1e30, 4096, true, 4096, 4, Output::Sound},
    {"infinite rate later", kInf, 4096, true, 4096, 4, Output::Sound},
    {"NaN rate later", kNaN, 4096, true, 4096, 4, Output::Sound},
    {"rate 0 later", 0.0, 4096, true, 4096, 4, Output::Sound},
    {"negative rate later", -48000.0, 4096, true, 4096, 4, Output::Sound},
};

// The host-facing side of one instance, the same steps for either binding.
struct Driver {
    virtual ~Driver() = default;
    virtual bool load() = 0;
    virtual bool start(double rate, int64_t block) = 0;
    virtual void changeRate(double rate) = 0;
    virtual void process(float* const* in, float* const* out, int32_t frames) = 0;
    virtual void setBypass() = 0;
    virtual int64_t latency() = 0;
};

// A linear congruential generator with a fixed seed, so each case hears the same noise. The top 24
// bits are scaled to [-1, 1): 0 gives -1 and 16777215 gives just under 1.
struct Noise {
    uint32_t seed = 777;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
};

#ifdef HOST_LIMITS_COUNT_HEAP
// The kernel gives VmSize in kB, hence the factor 1024; stoll skips the blanks before the number
// and stops at the unit.
int64_t virtualSizeBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return 0;
}
#endif

// One case on a started driver; an empty answer means it passed.
std::string runCase(const Case& c, Driver& d) {
    std::ostringstream why;
    const size_t frames = size_t(c.callFrames);
    // Allocated before the base is read, so these buffers stay out of the measured growth: at
    // 20,000,000 frames they take 4 x 80 MB = 320 MB.
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    Noise noise;
    for (size_t i = 0; i < frames; ++i) {
        inL[i] = 0.5f * noise.next();
        inR[i] = 0.5f * noise.next();
    }
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
#ifdef HOST_LIMITS_COUNT_HEAP
    // The child inherits its parent's counters through fork; starting the peak at the present
    // count makes the later difference this case's own.
    const int64_t base = g_live.load();
    g_peak.store(base);
    g_largestRequest.store(0);
    // A fault that asks for many gigabytes fails here instead of taking the machine.
    const rlimit limit{rlim_t(virtualSizeBytes() + 4 * kGigabyte), rlim_t(virtualSizeBytes() + 4 * kGigabyte)};
    // The hard limit is lowered too, which an unprivileged process cannot undo; it does no harm
    // here because the child runs one case and exits.
    setrlimit(RLIMIT_AS, &limit);
#endif
    if (!d.load()) return "the module did not load";
    // The latency before any rate was given is what an unusable starting rate must leave in place.
    const int64_t loaded = d.latency();
    if (!d.start(c.later ? 48000.0 : c.rate, c.block)) return "the instance did not start";
    const int64_t started = d.latency();
    if (!c.later && !usableRate(c.rate) && started != loaded)
        why << "an ignored rate changed the latency from " << loaded << " to " << started << "; ";
    // Gets the instance running at 48 kHz first, so the ignored rate meets live state and not a
    // fresh start.
    if (c.later) {
        d.process(in, out, std::min<int32_t>(c.callFrames, 512));
        d.changeRate(c.rate);
        if (d.latency() != started)
            why << "an ignored rate changed the latency from " << started << " to " << d.latency() << "; ";
    }
    // Both channels are searched for non-finite samples, but the energy is the left one's, summed
    // over all calls. The input noise carries 0.25 / 3 = 0.083 per sample, so four calls of 4096
    // feed in about 1365, far above the 1.0 asked of the output.
    bool finite = true;
    double energy = 0.0;
    for (int k = 0; k < c.calls; ++k) {
        d.process(in, out, c.callFrames);
        for (size_t i = 0; i < frames; ++i) {
            finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
            energy += double(outL[i]) * outL[i];
        }
    }
    if (!finite) why << "non-finite output; ";
    if (c.output == Output::Sound && !(energy > 1.0)) why << "silent output (energy " << energy << "); ";
#ifdef HOST_LIMITS_COUNT_HEAP
    const int64_t grown = g_peak.load() - base;
    if (grown >= kGigabyte) why << "the heap grew by " << grown << " bytes; ";
    if (g_largestRequest.load() >= uint64_t(kGigabyte))
        why << "one allocation asked " << g_largestRequest.load() << " bytes; ";
#endif

    // The latency the host reads is positive and what the bypassed output shows.
    const int64_t latency = d.latency();
    if (latency <= 0) why << "latency " << latency << " reported; ";
    d.setBypass();
    const int32_t step = std::min<int32_t>(c.callFrames, 4096);
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    // Enough silence to empty the delay lines, then one impulse.
    for (int64_t done = 0; done < 2 * latency + step; done += step) d.process(in, out, step);
    // The impulse is frame 0 of the first call, so done + i is its delay: with a step of 4096, a
    // first non-zero sample at i = 904 of the second call means 5000 frames. Anything left in the
    // delay lines would pass for an early arrival, and -1 stays if nothing comes.
    inL[0] = inR[0] = 1.0f;
    int64_t arrived = -1;
    for (int64_t done = 0; done <= latency + step && arrived < 0; done += step) {
        d.process(in, out, step);
        inL[0] = inR[0] = 0.0f;
        for (int32_t i = 0; i < step && arrived < 0; ++i)
            if (outL[size_t(i)] != 0.0f) arrived = done + i;
    }
    if (arrived != latency) why << "the bypassed impulse came after " << arrived << " frames, not " << latency << "; ";
    return why.str();
}

// Runs the case in a child process; its answer travels back through a pipe.
std::string runInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string answer = body();
        (void)!write(fds[1], answer.data(), answer.size());
        close(fds[1]);
        // Leaves without running exit handlers or static destructors, which belong to the parent's
        // test run.
        _exit(answer.empty() ? 0 : 1);
    }
    // The parent's copy of the write end must go, or read would never report the end of the data.
    close(fds[1]);
    std::string answer;
    char buffer[512];
    // Drained before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "crashed with signal " + std::to_string(WTERMSIG(status)) + " " + answer;
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && answer.empty()))
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return answer;
}

class GlaciateHostLimits : public qor_test::HomeTest {};

// VST2 carries the rate as a float: 1e11 arrives as 99999997952, while 1e30, infinity and NaN
// still fit the type.
struct Vst2Driver : Driver {
    vst2host::Host host;
    std::string error;
    bool load() override { return host.loadModule(GLACIATE_MODULE, error); }
    bool start(double rate, int64_t block) override {
        host.start(float(rate), VstInt32(block));
        return true;
    }
    void changeRate(double rate) override {
        // The effect is suspended for the change and resumed after it, the order VST2 expects for
        // a new rate.
        host.dispatch(effMainsChanged, 0, 0);
        host.dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
        host.dispatch(effMainsChanged, 0, 1);
    }
    void process(float* const* in, float* const* out, int32_t frames) override {
        host.process(const_cast<float**>(in), const_cast<float**>(out), frames);
    }
    void setBypass() override { host.dispatch(effSetBypass, 0, 1); }
    int64_t latency() override { return host.effect()->initialDelay; }
};

// The driver is made inside the child, so every case loads the module anew and a failed one does
// not stop the next.
TEST_F(GlaciateHostLimits, Vst2HostAtAbsurdRatesAndBlocks) {
    for (const Case& c : kCases) {
        const std::string failure = runInChild([&] {
            Vst2Driver driver;
            return runCase(c, driver);
        });
        EXPECT_EQ(failure, "") << c.name;
    }
}

#ifdef GLACIATE_BUNDLE
using namespace Steinberg;

struct Vst3Driver : Driver {
    vst3host::Module module;
    // Declared after module so that it is destroyed first, while the module it came from still
    // exists.
    std::unique_ptr<vst3host::Instance> instance;
    // Stands for not found; start then fails, since runCase cannot measure the delay without a
    // bypass.
    Vst::ParamID bypass = 0xFFFFFFFF;
    bool bypassPending = false;
    bool load() override {
        if (!module.load(GLACIATE_BUNDLE)) return false;
        instance = std::make_unique<vst3host::Instance>(module.factory(), 0);
        return instance->valid();
    }
    bool start(double rate, int64_t block) override {
        if (instance->start(rate, int32(std::min<int64_t>(block, INT32_MAX))) != kResultOk) return false;
        for (int32 i = 0; i < instance->controller->getParameterCount(); ++i) {
            Vst::ParameterInfo info;
            instance->controller->getParameterInfo(i, info);
            if (info.flags & Vst::ParameterInfo::kIsBypass) bypass = info.id;
        }
        return bypass != 0xFFFFFFFF;
    }
    void changeRate(double rate) override {
        // VST3 allows setupProcessing only while the component is inactive. The block of 4096
        // matches every row that changes its rate later.
        instance->component->setActive(0);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 4096, rate};
        instance->processor->setupProcessing(setup);
        instance->component->setActive(1);
    }
    void process(float* const* in, float* const* out, int32_t frames) override {
        Vst::AudioBusBuffers input{}, output{};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = const_cast<float**>(in);
        output.channelBuffers32 = const_cast<float**>(out);
        vst3host::ParameterChanges changes;
        if (bypassPending) changes.add(bypass, 0, 1.0);
        bypassPending = false;
        Vst::ProcessData data;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &changes;
        instance->processor->process(data);
    }
    // Only noted here: VST3 parameter changes travel with process, so bypass goes out with the
    // first silent call of runCase.
    void setBypass() override { bypassPending = true; }
    int64_t latency() override { return instance->processor->getLatencySamples(); }
};

TEST_F(GlaciateHostLimits, Vst3HostAtAbsurdRatesAndBlocks) {
    for (const Case& c : kCases) {
        Case row = c;
        // A VST3 host announces the largest block it sends.
        row.block = std::max<int64_t>(row.block, row.callFrames);
        const std::string failure = runInChild([&] {
            Vst3Driver driver;
            return runCase(row, driver);
        });
        EXPECT_EQ(failure, "") << c.name;
    }
}
#endif

}  // namespace
