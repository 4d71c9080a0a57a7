// The test effect built as a module and loaded as a host loads it, and the
// host program run over it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2Module = Vst2Test;

using HostRun = qor_test::ProgramRun;
using qor_test::runProgram;

// Runs the host program and leaves what it reported in the result's errors, which the tests search
// for messages.
HostRun runHost(const std::vector<std::string>& args, const std::filesystem::path& errorFile) {
    return runProgram(VST2_HOST_PROGRAM, args, errorFile);
}

// Hosts of different ages look the entry up under different names, so the three names must resolve
// to one function. The missing createPlugin shows that a name outside the VST2 entry is not
// exported.
TEST_F(Vst2Module, ExportsTheEntryThreeTimesAtOneAddress) {
    void* module = dlopen(VST2_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    void* entry = dlsym(module, "VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(module, "main"), entry);
    EXPECT_EQ(dlsym(module, "MAIN"), entry);
    EXPECT_EQ(dlsym(module, "createPlugin"), nullptr);
    dlclose(module);
}

TEST_F(Vst2Module, LoadsAndRefusesAHostOfVersionZero) {
    std::string error;
    ASSERT_TRUE(host.loadModule(VST2_TEST_MODULE, error)) << error;
    EXPECT_EQ(host.effect()->uniqueID, 0x51676C63);
    // The effect class itself states a latency of 7708. The loaded module reports 89 samples more,
    // and the bypass test below expects its output delayed by this same total.
    EXPECT_EQ(host.effect()->initialDelay, 7797);
    host.close();

    vst2host::HostConfig config;
    // A VST2 entry asks the host for its version before anything else and returns no effect when
    // the answer is 0.
    config.version = 0;
    vst2host::Host old(config);
    EXPECT_FALSE(old.loadModule(VST2_TEST_MODULE, error));
    EXPECT_NE(error.find("no effect"), std::string::npos) << error;
    // After a refused load the host must hold no effect, not a stale or half-made one.
    EXPECT_EQ(old.effect(), nullptr);
    // Nothing but the version query: no binding was made.
    ASSERT_EQ(old.calls.size(), 1u);
    EXPECT_EQ(old.calls[0].opcode, audioMasterVersion);
}

// The two messages tell a file that the loader cannot open from one that opens but lacks the
// entry.
TEST_F(Vst2Module, LoadFailuresAreReported) {
    std::string error;
    EXPECT_FALSE(host.loadModule((home_.root() / "missing.so").string(), error));
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    // A shared object without the entry.
    EXPECT_FALSE(host.loadModule("libm.so.6", error));
    EXPECT_NE(error.find("no VSTPluginMain"), std::string::npos) << error;
}

TEST_F(Vst2Module, ProgramRendersASineInBypassDelayedByTheLatency) {
    const auto out = home_.root() / "out.wav";
    // No rate is given, so the result is expected at 44100, where half a second is 22050 frames.
    // That is 86 blocks of 256 and 34 frames more, so the run also covers an end that does not
    // fall on a block boundary.
    const HostRun run = runHost({"--plugin", VST2_TEST_MODULE, "--sine", "1000", "--seconds", "0.5", "--bypass",
                                 "--block", "256", "--output", out.string()},
                                home_.root() / "err.txt");
    ASSERT_EQ(run.status, 0) << run.errors;
    vst2host::Audio result;
    std::string error;
    ASSERT_TRUE(vst2host::readWavFile(out.string(), result, error)) << error;
    // The same sine the program is asked for, with its defaults of amplitude 0.5 and two channels,
    // serves as the reference.
    const vst2host::Audio in = vst2host::makeSine(1000.0, 0.5f, 44100.0, 22050, 2);
    ASSERT_EQ(result.channels.size(), 2u);
    // The output is as long as the input and not longer by the latency, so the last 7797 input
    // frames do not appear in it.
    ASSERT_EQ(result.frames(), in.frames());
    EXPECT_EQ(result.sampleRate, 44100.0);
    const size_t delay = 7797;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in.frames(); ++i)
            ASSERT_FLOAT_EQ(result.channels[c][i], i < delay ? 0.0f : in.channels[c][i - delay]) << c << " " << i;
}

TEST_F(Vst2Module, ProgramFailsClearly) {
    // Opening a FIFO for reading waits until a writer comes. A host program that opened the one
    // made below would hang, so the watchdog is in place before the first run.
    qor_test::Watchdog watchdog(120);
    // The length is passed because the text contains zero bytes and would otherwise end after the
    // fifth character. Behind the 12-byte header only four bytes are left, too few for a chunk
    // header, so the reader finds no format chunk.
    const auto bad = home_.writeFile("bad.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    const std::string folder = home_.root().string();
    // A regular file that can be read, so the refusal has to come from the plug-in and not from
    // the file checks.
    const std::string garbage = home_.writeFile("garbage.chunk", std::string(64, '\x5a')).string();
    const std::string fifo = home_.makeFifo("fifo.wav").string();
    // A link to a device that takes no byte: the output's write fails, and the
    // link (standing for the device node) must still be there afterwards.
    const std::filesystem::path side48k = home_.root() / "side48k.wav";
    std::string written;
    // The file is valid; its rate of 48000 against the default input rate of 44100 is what must be
    // refused.
    ASSERT_TRUE(vst2host::writeFloatWav(side48k.string(), vst2host::makeSine(440.0, 0.5f, 48000.0, 64, 2), written));
    const std::filesystem::path full = home_.root() / "full.out";
    std::filesystem::create_symlink("/dev/full", full);
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    // The parameter numbers are picked to fail a loose conversion: 4294967296 is 2^32 and would
    // wrap to 0 in 32 bits, and 1.7 would be cut to 1, both existing parameters. 999 parses well
    // and fails later, on the lookup. An hour at 768000 Hz is 2764800000 frames, more than a
    // signed 32-bit count can hold.
    const Row rows[] = {
        {{"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--save-chunk", full.string()}, "cannot write"},
        {{"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--output", full.string()}, "cannot write"},
        {{"--plugin", VST2_TEST_MODULE, "--input", folder}, "not a regular file"},
        {{"--plugin", VST2_TEST_MODULE, "--input", fifo}, "not a regular file"},
        {{"--plugin", VST2_TEST_MODULE, "--load-chunk", folder}, "not a regular file"},
        {{"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--load-chunk", garbage}, "refused the chunk"},
        {{"--plugin", VST2_TEST_MODULE, "--param", "1e300=0.5"}, "bad --param"},
        {{"--plugin", VST2_TEST_MODULE, "--param", "4294967296=0.5"}, "bad --param"},
        {{"--plugin", VST2_TEST_MODULE, "--param", "1.7=0.5"}, "bad --param"},
        {{"--plugin", VST2_TEST_MODULE, "--param", "0=nan"}, "bad --param"},
        {{"--plugin", VST2_TEST_MODULE, "--param-at", "inf:0=0.5"}, "bad --param-at"},
        {{"--plugin", VST2_TEST_MODULE, "--param-at", "nan:0=0.5"}, "bad --param-at"},
        {{"--plugin", VST2_TEST_MODULE, "--seconds", "3600", "--rate", "768000"}, "at most"},
        {{"--sine", "440"}, "no --plugin"},
        {{"--plugin", (home_.root() / "none.so").string()}, "cannot load"},
        {{"--plugin", VST2_TEST_MODULE, "--input", bad.string()}, "no format chunk"},
        {{"--plugin", VST2_TEST_MODULE, "--input", (home_.root() / "none.wav").string()}, "cannot open"},
        {{"--plugin", VST2_TEST_MODULE, "--param", "999=0.5"}, "does not exist"},
        {{"--plugin", VST2_TEST_MODULE, "--block", "0"}, "out of range"},
        {{"--plugin", VST2_TEST_MODULE, "--frobnicate", "1"}, "unknown option"},
        {{"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--sidechain", "main"}, "takes no side-chain"},
        {{"--plugin", VST2_TEST_MODULE, "--sidechain", bad.string()}, "no format chunk"},
        {{"--plugin", VST2_TEST_MODULE, "--sidechain", side48k.string()}, "Hz, the input at 44100"},
    };
    for (const Row& row : rows) {
        const HostRun run = runHost(row.args, home_.root() / "err.txt");
        EXPECT_GT(run.status, 0) << row.message;
        // The status alone would not tell one failure from another, so the row's own message has
        // to appear.
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(full));
    // A refused input must be left as it was, and a FIFO is no exception.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The chunk saved by the first run is the input of the second, so the order of the runs matters.
TEST_F(Vst2Module, ProgramSavesAndLoadsChunksAndListsParameters) {
    const auto chunk = home_.root() / "preset.bin";
    const auto err = home_.root() / "err.txt";
    HostRun run = runHost({"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--save-chunk", chunk.string()}, err);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(qor_test::readFileBytes(chunk).empty());
    // This run combines loading with the noise input and the options about the host's time and
    // identity. Its success is what is checked, not the sound.
    run = runHost({"--plugin", VST2_TEST_MODULE, "--seconds", "0.01", "--load-chunk", chunk.string(), "--noise", "3",
                   "--no-time", "--tempo", "90", "--host-product", "Cubase", "--host-version", "7000"},
                  err);
    EXPECT_EQ(run.status, 0) << run.errors;
    run = runHost({"--plugin", VST2_TEST_MODULE, "--list-params"}, err);
    EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(Vst2Module, AnInstalledHostsScannerListsTheModule) {
    const std::filesystem::path scanner = "/usr/lib/ardour7/ardour-vst-scanner";
    if (!std::filesystem::exists(scanner)) GTEST_SKIP() << "no VST2 scanner installed";
#if defined(__SANITIZE_ADDRESS__)
    // A skip ends the test here, so nothing below runs in a build with the address sanitizer.
    GTEST_SKIP() << "a sanitized module cannot load into an unsanitized host";
#endif
    // The module is copied into a directory of its own under the temporary home, and the scanner
    // is pointed at that copy.
    const auto copy = home_.root() / "scan" / "qortest.so";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(VST2_TEST_MODULE, copy);
    // The library path lets the scanner find the libraries installed beside it, and the cache
    // directory keeps its results out of the user's own cache.
    const HostRun run =
        runProgram(scanner.string(), {"-v", "-f", copy.string()}, home_.root() / "scan.txt",
                   {"LD_LIBRARY_PATH=/usr/lib/ardour7", "XDG_CACHE_HOME=" + (home_.root() / "cache").string()}, true);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Found Plugin"), std::string::npos) << run.errors;
    // 1365732451 is the unique ID 0x51676C63 in decimal.
    EXPECT_NE(run.errors.find("id=\"1365732451\" name=\"QOR Glaciate\" creator=\"Tarnwick\""), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("n_inputs=\"2\" n_outputs=\"2\""), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace vst2test
