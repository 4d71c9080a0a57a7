/*
 * Checks the preset file format from both sides: the write tests compare raw bytes on disk, and
 * the read tests build file images with header() and look at the result, the status, the kept
 * name, the effect's calls and the trace lines. The result of read only tells whether the file
 * could be opened; whether its chunk reached the effect is told by the status. Several tests put
 * the same file through Halyard::readSinglePresetFile as well, which returns true only for a
 * loaded preset. The last tests change the file between reads and while several threads are
 * reading it.
 */
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "insertfx/CSinglePresetFile.h"
#include "insertfx/EditorShell.h"
#include "tests/insertfx/generic_fx.h"
#include "tests/support/test_support.h"
#include "tests/support/trace_lines.h"
#include "tests/support/wait_for.h"

using insertfx_test::GenericFX;
using Velum::CSinglePresetFile;

namespace {

// Gives the four bytes of a number, lowest first: 10 becomes 0a 00 00 00 and 300 becomes 2c 01 00
// 00.
std::string le32(uint32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(n >> (8 * i));
    return s;
}

// A header as a file holds it: effect name, preset name, chunk length.
std::string header(const std::string& effect, const std::string& preset, uint32_t length) {
    std::string h(200, '\0');
    // At most 64 bytes are copied, so byte 64 stays zero and ends the longest effect name.
    h.replace(0, std::min<size_t>(effect.size(), 64), effect.substr(0, 64));
    // The preset name fills bytes 65 to 191 at most, which leaves 192 to 195 zero before the
    // length.
    h.replace(65, std::min<size_t>(preset.size(), 127), preset.substr(0, 127));
    // The length is taken as given and not from a chunk, so tests can claim more bytes than the
    // file has.
    h.replace(196, 4, le32(length));
    return h;
}

class PresetFileTest : public qor_test::HomeTest {
protected:
    std::string path(const std::string& name) const { return (home_.root() / name).string(); }
};

TEST_F(PresetFileTest, WriteLaysOutHeaderAndChunk) {
    GenericFX fx;
    // The explicit length of 12 keeps the zero byte in the middle, where a plain C string would
    // end after "chunk".
    fx.m_chunk = std::string("chunk\0bytes\xff", 12);
    CSinglePresetFile file;
    std::string p = path("My Preset.fxPreset");
    ASSERT_EQ(file.write(&fx, p.c_str()), 1);

    std::string bytes = qor_test::readFileBytes(p);
    ASSERT_EQ(bytes.size(), 200u + 12u);
    EXPECT_EQ(bytes.substr(0, 9), "GenericFX");
    // The 9 letters and 56 zeros fill the effect name's field up to 65. In the same way 65 + 9 +
    // 122 reaches the length at 196.
    EXPECT_EQ(bytes.substr(9, 56), std::string(56, '\0'));
    EXPECT_EQ(bytes.substr(65, 9), "My Preset");
    EXPECT_EQ(bytes.substr(74, 122), std::string(122, '\0'));
    EXPECT_EQ(bytes.substr(196, 4), std::string("\x0c\0\0\0", 4));
    EXPECT_EQ(bytes.substr(200), fx.m_chunk);
    // The name comes from the file name, without folder or extension.
    EXPECT_STREQ(file.getPresetName(), "My Preset");
}

TEST_F(PresetFileTest, LongNamesAreCutToTheirFields) {
    GenericFX fx(std::string(64, 'E'));
    fx.m_chunk = "abc";
    CSinglePresetFile file;
    // Three characters more than the 127 the name field can hold.
    std::string title(130, 't');
    std::string p = path(title + ".fxPreset");
    ASSERT_EQ(file.write(&fx, p.c_str()), 1);
    std::string bytes = qor_test::readFileBytes(p);
    ASSERT_EQ(bytes.size(), 203u);
    EXPECT_EQ(bytes.substr(0, 65), std::string(64, 'E') + '\0');
    // 127 letters and 4 zero bytes make up the 131 bytes between 65 and 196.
    EXPECT_EQ(bytes.substr(65, 131), std::string(127, 't') + std::string(4, '\0'));

    // The 64-byte effect name still matches on reading; the name ends at 127.
    GenericFX reader(std::string(64, 'E'));
    CSinglePresetFile other;
    ASSERT_EQ(other.read(&reader, p.c_str()), 1);
    EXPECT_EQ(other.getReadStatus(), CSinglePresetFile::kReadLoaded);
    EXPECT_EQ(reader.m_chunk, "abc");
    EXPECT_EQ(std::string(other.getPresetName()), std::string(127, 't'));
}

TEST_F(PresetFileTest, WriteRefusals) {
    CSinglePresetFile file;
    GenericFX empty;
    std::string p = path("Empty.fxPreset");
    // An effect without a chunk and a null effect are both refused, and neither attempt may leave
    // a file at the path.
    EXPECT_EQ(file.write(&empty, p.c_str()), 0);
    EXPECT_EQ(file.write(nullptr, p.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(p));

    GenericFX fx;
    fx.m_chunk = "x";
    // The writer doesn't create missing folders. After all three refusals the file object still
    // has its default name.
    EXPECT_EQ(file.write(&fx, path("missing/folder/A.fxPreset").c_str()), 0);
    EXPECT_STREQ(file.getPresetName(), "Default Preset");
}

// A file-size limit makes the chunk write come up short.
TEST_F(PresetFileTest, ShortWriteLeavesNoFile) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which would end the process by default. With the
    // signal ignored, the write fails with an error instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. 4096 bytes are far
    // fewer than the 100000 of the chunk.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    GenericFX fx;
    fx.m_chunk = std::string(100000, 'z');
    CSinglePresetFile file;
    std::string p = path("Big.fxPreset");
    int32_t result = file.write(&fx, p.c_str());
    // The limit and the signal handling apply to the whole process, so both are put back before
    // the first check can print or stop the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_STREQ(file.getPresetName(), "Default Preset");
}

// A failed write to a special file leaves that file where it was.
TEST_F(PresetFileTest, FailedWriteToADeviceKeepsTheDevice) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full device";
    GenericFX fx;
    fx.m_chunk = std::string(100000, 'z');
    CSinglePresetFile file;
    // Writes to /dev/full fail as on a full disk. The test above wants no file left at the path
    // after a failure, but here the path is a device and has to survive.
    EXPECT_EQ(file.write(&fx, "/dev/full"), 0);
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// One file image and what reading it should give. The result and the status are separate because a
// file that opens but isn't loaded still gives 1.
struct ReadCase {
    const char* label;
    std::string bytes;  // empty: no file at all
    int result;
    CSinglePresetFile::ReadStatus status;
    const char* name;  // current name afterwards
    bool loads;
};

TEST_F(PresetFileTest, ReadTable) {
    // Ten bytes, so a stated length of 11 in the table runs one byte past the end of the file.
    const std::string chunk = "0123456789";
    // A file for another effect still passes on its preset name, while a damaged or missing one
    // keeps "Kept". The length 0xFFFFFFFF would be -1 as a signed 32-bit number, and it has to be
    // rejected like any other length above the cap.
    const ReadCase cases[] = {
        {"own", header("GenericFX", "Bass", 10) + chunk, 1, CSinglePresetFile::kReadLoaded, "Bass", true},
        {"own, bytes past N ignored", header("GenericFX", "Bass", 10) + chunk + "tail", 1,
         CSinglePresetFile::kReadLoaded, "Bass", true},
        {"other effect", header("OtherFX", "Theirs", 10) + chunk, 1, CSinglePresetFile::kReadForeign, "Theirs", false},
        {"one letter in another case", header("GenericFx", "Cased", 10) + chunk, 1, CSinglePresetFile::kReadForeign,
         "Cased", false},
        {"150 bytes", header("GenericFX", "Short", 10).substr(0, 150), 1, CSinglePresetFile::kReadDamaged, "Kept",
         false},
        {"N past the end", header("GenericFX", "Cut", 11) + chunk, 1, CSinglePresetFile::kReadDamaged, "Kept", false},
        {"N above the cap", header("GenericFX", "Huge", CSinglePresetFile::kMaxChunkLength + 1) + chunk, 1,
         CSinglePresetFile::kReadDamaged, "Kept", false},
        {"N at 4 GiB", header("GenericFX", "Huge", 0xFFFFFFFFu) + chunk, 1, CSinglePresetFile::kReadDamaged, "Kept",
         false},
        {"missing file", "", 0, CSinglePresetFile::kReadCannotOpen, "Kept", false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string p = path("case.fxPreset");
        // The rows share one path, so the file of the row before is removed; otherwise the
        // missing-file row would find it.
        std::filesystem::remove(p);
        if (!c.bytes.empty()) home_.writeFile("case.fxPreset", c.bytes);

        GenericFX fx;
        fx.m_chunk = "before";
        CSinglePresetFile file;
        file.setPresetName("Kept");
        EXPECT_EQ(file.read(&fx, p.c_str()), c.result);
        EXPECT_EQ(file.getReadStatus(), c.status);
        EXPECT_STREQ(file.getPresetName(), c.name);
        if (c.loads) {
            // The chunk is set between begin and end, and afterwards the effect no longer counts
            // as loading.
            EXPECT_EQ(fx.calls, (std::vector<std::string>{"begin", "setChunk", "end"}));
            EXPECT_EQ(fx.m_chunk, chunk);
            EXPECT_FALSE(fx.isPresetLoading());
        } else {
            // A file that is turned down never reaches the effect, not even with a begin call.
            EXPECT_TRUE(fx.calls.empty());
            EXPECT_EQ(fx.m_chunk, "before");
        }
    }
}

// A whole own file whose chunk the effect refuses is reported as such: the
// header image and the effect stay, and the framework's reader counts it unreadable.
TEST_F(PresetFileTest, AChunkTheEffectRefusesIsNotReportedAsLoaded) {
    const std::string p = path("refused.fxPreset");
    home_.writeFile("refused.fxPreset", header("GenericFX", "Bass", 10) + "0123456789");
    GenericFX fx;
    fx.m_chunk = "before";
    fx.refuseChunks = true;
    CSinglePresetFile file;
    file.setPresetName("Kept");
    qor_test::TraceLines trace;
    EXPECT_EQ(file.read(&fx, p.c_str()), 1);
    EXPECT_EQ(file.getReadStatus(), CSinglePresetFile::kReadRefused);
    // Unlike a file for another effect, a refused one doesn't pass on its name.
    EXPECT_STREQ(file.getPresetName(), "Kept");
    // The end call comes even after a refusal; without it the effect would go on counting as
    // loading.
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"begin", "setChunk", "end"}));
    EXPECT_EQ(fx.m_chunk, "before");
    EXPECT_FALSE(fx.isPresetLoading());
    EXPECT_EQ(trace.lines(),
              std::vector<std::string>{"qor trace: preset not loaded: " + p + ": the effect refused its 10 bytes"});
    EXPECT_FALSE(Halyard::readSinglePresetFile(&fx, p.c_str()));
    // The same file loads once the effect accepts chunks, so the earlier refusal is not held
    // against the file.
    fx.refuseChunks = false;
    EXPECT_TRUE(Halyard::readSinglePresetFile(&fx, p.c_str()));
}

TEST_F(PresetFileTest, APresetNotLoadedTracesWhy) {
    const std::string chunk = "0123456789";
    const std::string p = path("case.fxPreset");
    // In the row with control bytes, the line break, \x01 and \xff each turn into "?", which keeps
    // the trace on one line.
    const struct {
        std::string bytes;  // empty: no file
        std::string why;    // empty: loaded, no line
    } cases[] = {
        {header("GenericFX", "Bass", 10) + chunk, ""},
        {"", p + " cannot be opened"},
        {header("GenericFX", "Short", 10).substr(0, 150), p + ": short header"},
        {header("OtherFX", "Theirs", 10) + chunk, p + " is for OtherFX"},
        {header("Other\nFX\x01\xff", "Theirs", 10) + chunk, p + " is for Other?FX??"},
        {header("GenericFX", "Cut", 11) + chunk, p + ": bad chunk length"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(p);
        if (!c.bytes.empty()) home_.writeFile("case.fxPreset", c.bytes);
        GenericFX fx;
        CSinglePresetFile file;
        qor_test::TraceLines trace;
        file.read(&fx, p.c_str());
        std::vector<std::string> expected;
        if (!c.why.empty()) expected.push_back("qor trace: preset not loaded: " + c.why);
        // Compared before the second reader runs, so that only the lines of file.read are counted.
        EXPECT_EQ(trace.lines(), expected) << c.why;
        GenericFX reader;
        EXPECT_EQ(Halyard::readSinglePresetFile(&reader, p.c_str()), c.why.empty()) << c.why;
    }
}

TEST_F(PresetFileTest, BackslashPathsAndRoundTrip) {
    GenericFX fx;
    // The chunk starts with a zero byte, so it survives the round trip only if its length is used
    // throughout.
    fx.m_chunk = std::string("\0\1\2\3", 4);
    CSinglePresetFile file;
    std::filesystem::create_directories(home_.root() / "sub");
    std::string p = home_.root().string() + "\\sub\\Lead.fxPreset";
    ASSERT_EQ(file.write(&fx, p.c_str()), 1);
    // Looks for the file with forward slashes, which shows that the backslashes were taken as
    // folder separators.
    EXPECT_TRUE(std::filesystem::exists(home_.root() / "sub/Lead.fxPreset"));

    GenericFX back;
    ASSERT_EQ(file.read(&back, p.c_str()), 1);
    EXPECT_EQ(back.m_chunk, fx.m_chunk);
    EXPECT_TRUE(Halyard::readSinglePresetFile(&back, p.c_str()));
    EXPECT_FALSE(Halyard::readSinglePresetFile(&back, path("none.fxPreset").c_str()));
}

// The default preset an instance reads is the file as it stands when it is
// made: rewritten in place at its size straight after a read, rewritten once it
// has settled (when reads no longer compare its bytes), resized, or removed.
TEST_F(PresetFileTest, TheReaderSeesEachChangeOfTheFile) {
    const std::string name = "Default Preset.fxPreset";
    const std::string p = path(name);
    const auto write = [&](const std::string& chunk) {
        home_.writeFile(name, header("GenericFX", "Default Preset", uint32_t(chunk.size())) + chunk);
    };
    // Each call reads into a new effect, so an old chunk can't pass for a fresh one; a failed read
    // gives "not loaded".
    const auto loaded = [&] {
        GenericFX fx;
        return Halyard::readSinglePresetFile(&fx, p.c_str()) ? fx.m_chunk : std::string("not loaded");
    };
    write("0123456789");
    EXPECT_EQ(loaded(), "0123456789");
    // Same size and perhaps the same time stamp as before, so neither is enough to notice this
    // change.
    write("abcdefghij");
    EXPECT_EQ(loaded(), "abcdefghij");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Waits until the clock is more than 3 seconds past the file's last change, so that the file
    // counts as settled.
    EXPECT_TRUE(qor_test::waitUntil([&] { return std::time(nullptr) > st.st_ctim.tv_sec + 3; }, 10000));
    // Reads twice, so that the settled file is also read again with nothing changed in between.
    for (int read = 0; read < 2; ++read) EXPECT_EQ(loaded(), "abcdefghij") << read;
    // Again 10 bytes, so the size gives no hint that the settled file has changed.
    write("ABCDEFGHIJ");
    EXPECT_EQ(loaded(), "ABCDEFGHIJ");
    write("tiny");
    EXPECT_EQ(loaded(), "tiny");
    // Once the file is gone, content read earlier may not stand in for it, and a new file at the
    // path has to be picked up.
    std::filesystem::remove(p);
    EXPECT_EQ(loaded(), "not loaded");
    write("back");
    EXPECT_EQ(loaded(), "back");
}

// The class gives the threaded test a suite name of its own, by which a test filter can select it.
class PresetFileThreads : public PresetFileTest {};

// Instances made on several threads at once while the file is replaced again
// and again: each reads one whole version, and all the last one at the end.
TEST_F(PresetFileThreads, InstancesMadeAtOnceReadWholeVersions) {
    const std::string p = path("Default Preset.fxPreset");
    // The versions differ in both length and letter, so a header of one with bytes of the other
    // would match neither.
    const std::string versions[] = {std::string(64, 'a'), std::string(300, 'b')};
    // Writes the new version beside the file and renames it over the old one. The rename swaps the
    // files in one step, so a reader finds either version whole and never a gap.
    const auto replace = [&](const std::string& chunk) {
        home_.writeFile("next.fxPreset", header("GenericFX", "Default Preset", uint32_t(chunk.size())) + chunk);
        std::filesystem::rename(path("next.fxPreset"), p);
    };
    // The file has to exist before the readers start, because they count a failed read as wrong.
    replace(versions[0]);
    std::atomic<bool> writing{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // Each reader makes at least 200 reads and goes on until the writer has finished, so
            // reads and replacements overlap.
            for (int i = 0; i < 200 || writing; ++i) {
                GenericFX fx;
                if (!Halyard::readSinglePresetFile(&fx, p.c_str()) ||
                    (fx.m_chunk != versions[0] && fx.m_chunk != versions[1]))
                    ++wrong;
            }
        });
    std::thread writer([&] {
        // The versions alternate, and the last round, i = 50, writes versions[0], which the final
        // read expects.
        for (int i = 1; i <= 50; ++i) replace(versions[i % 2]);
        writing = false;
    });
    writer.join();
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
    GenericFX last;
    ASSERT_TRUE(Halyard::readSinglePresetFile(&last, p.c_str()));
    EXPECT_EQ(last.m_chunk, versions[0]);
}

}  // namespace
