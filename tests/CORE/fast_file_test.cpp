// The file object on files and memory blocks, with and without a key.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "CORE/CoreFastFile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs one file object through opening, reading, writing, seeking and closing, first on disk
// files, then on a memory block owned by the caller, and last through the one-call whole-file
// helpers. The fixture supplies a home folder, and path turns a relative name into a full one
// inside it. After a write the object is closed and the file is read back by a separate helper, so
// the stored bytes are checked apart from what the object reports.
class FastFile : public qor_test::HomeTest {
protected:
    std::string path(const std::string& relative) { return (home_.root() / relative).string(); }
};

TEST_F(FastFile, OpeningModes) {
    CFastFile f;
    EXPECT_FALSE(f.open("%s/%s", CFastFile::kShareRead, home_.root().c_str(), "missing"));
    EXPECT_EQ(f.getError(), CFastFile::kErrorOpen);
    EXPECT_EQ(f.getSize(), -1);
    EXPECT_FALSE(f.isOpen());

    // Writing creates the file; mode 2 empties an existing one, 10 keeps it.
    ASSERT_TRUE(f.open("%s", CFastFile::kWrite, path("new.bin").c_str()));
    EXPECT_EQ(f.getError(), CFastFile::kErrorNone);
    EXPECT_EQ(f.write("0123456789", 10), 10u);
    f.close();
    // Keeping the content still starts at position 0, so two bytes lie over the first two of ten:
    // "0123456789" becomes "ab23456789" and the size stays 10.
    ASSERT_TRUE(f.open("%s", CFastFile::kWrite | CFastFile::kKeepContent, path("new.bin").c_str()));
    EXPECT_EQ(f.getSize(), 10);
    EXPECT_EQ(f.write("ab", 2), 2u);
    f.close();
    EXPECT_EQ(qor_test::readFileBytes(path("new.bin")), "ab23456789");
    ASSERT_TRUE(f.open("%s", CFastFile::kWrite, path("new.bin").c_str()));
    EXPECT_EQ(f.getSize(), 0);
    f.close();
    EXPECT_EQ(qor_test::readFileBytes(path("new.bin")), "");

    // A folder is never opened, nor a name over 259 characters.
    EXPECT_FALSE(f.open("%s", CFastFile::kShareRead, home_.root().c_str()));
    EXPECT_EQ(f.getError(), CFastFile::kErrorOpen);
    // The name alone has 300 characters, so the limit is passed however short the home folder is.
    const std::string longName = path(std::string(300, 'n'));
    EXPECT_FALSE(f.open("%s", CFastFile::kWrite, longName.c_str()));
    EXPECT_EQ(f.getError(), CFastFile::kErrorOpen);
    EXPECT_EQ(f.getSize(), -1);
}

TEST_F(FastFile, PercentInAnArgumentStaysLiteral) {
    CFastFile f;
    // The argument itself contains "%s". If the finished name were expanded a second time, that
    // part would ask for an argument that was not passed.
    ASSERT_TRUE(f.open("%s/%s", CFastFile::kWrite, home_.root().c_str(), "100%s done"));
    f.close();
    EXPECT_TRUE(fs::exists(home_.root() / "100%s done"));
}

TEST_F(FastFile, ReadSeekAndSizeOnAFile) {
    home_.writeFile("r.bin", "abcdefghij");
    CFastFile f;
    ASSERT_TRUE(f.open("%s", CFastFile::kShareRead | CFastFile::kRandomAccess, path("r.bin").c_str()));
    EXPECT_EQ(f.getSize(), 10);
    char buf[16] = {};
    EXPECT_EQ(f.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Origin 1 counts from the current position: 4 bytes are read, so 4 + 2 = 6. Four bytes
    // remain, and the request for 16 returns just those.
    EXPECT_EQ(f.seek(2, 1), 6);
    EXPECT_EQ(f.read(buf, 16), 4u);
    EXPECT_EQ(std::string(buf, 4), "ghij");
    EXPECT_EQ(f.read(buf, 16), 0u);
    // Origin 2 counts from the end, 10 - 3 = 7, and origin 0 from the start.
    EXPECT_EQ(f.seek(-3, 2), 7);
    EXPECT_EQ(f.seek(1, 0), 1);
    f.close();
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_EQ(f.seek(0, 0), -1);
}

TEST_F(FastFile, KeyedTransfersInPiecesMatchAndTheFileIsScrambled) {
    const char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (bool wide : {false, true}) {
        CFastFile f;
        if (wide)
            f.setKey(uint64_t{0x1234567890ABCDEFull});
        else
            f.setKey(uint32_t{77});
        ASSERT_TRUE(f.hasKey());
        ASSERT_TRUE(f.open("%s", CFastFile::kWrite, path("k.bin").c_str()));
        char copy[10];
        std::memcpy(copy, data, 10);
        EXPECT_EQ(f.write(copy, 10), 10u);
        EXPECT_EQ(std::memcmp(copy, data, 10), 0);  // the caller's bytes are unchanged
        f.close();
        EXPECT_NE(qor_test::readFileBytes(path("k.bin")), std::string(data, 10));

        ASSERT_TRUE(f.open("%s", CFastFile::kShareRead, path("k.bin").c_str()));
        char back[10];
        // The second read begins at file offset 3. The key has to follow the position in the file;
        // restarted for each call, it would decode the last seven bytes with the wrong part.
        EXPECT_EQ(f.read(back, 3), 3u);
        EXPECT_EQ(f.read(back + 3, 7), 7u);
        EXPECT_EQ(std::memcmp(back, data, 10), 0);
        f.close();

        int64_t size = 0;
        // The whole-file read uses the key already set on the object and hands the caller a block
        // to free.
        char* whole = f.readWholeFile("%s", &size, path("k.bin").c_str());
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(size, 10);
        EXPECT_EQ(std::memcmp(whole, data, 10), 0);
        // The block is one byte longer than the reported size and ends in zero, so text can be
        // used as a C string.
        EXPECT_EQ(whole[10], 0);
        safeFree(whole);
    }
    CFastFile off;
    // A seed of zero switches the key off.
    off.setKey(uint32_t{0});
    EXPECT_FALSE(off.hasKey());
    // Two different seeds give different keys.
    CFastFile a, b;
    a.setKey(uint32_t{1});
    b.setKey(uint32_t{2});
    // Both buffers start out equal, so a difference afterwards can come only from the keys.
    uint8_t x[16] = {}, y[16] = {};
    a.applyKey(x, 16, 0);
    b.applyKey(y, 16, 0);
    EXPECT_NE(std::memcmp(x, y, 16), 0);
}

TEST_F(FastFile, MemoryBlockNeverGrowsAndSeeksStayInside) {
    char block[8] = {};
    CFastFile f;
    ASSERT_TRUE(f.openMemory(block, sizeof block));
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.getSize(), 8);
    EXPECT_EQ(f.seek(5, 0), 5);
    // From position 5 only 3 of the 8 bytes are left, so a write of 4 is cut and returns 3.
    EXPECT_EQ(f.write("WXYZ", 4), 3u);
    EXPECT_EQ(std::string(block + 5, 3), "WXY");
    char buf[8];
    EXPECT_EQ(f.read(buf, 4), 0u);
    // In a memory block seeks are held between 0 and the last byte, so the end is 7 and not 8.
    // From there -20 stops at 0 and 100 at 7, where one byte is left to read.
    EXPECT_EQ(f.seek(0, 2), 7);
    EXPECT_EQ(f.seek(-20, 1), 0);
    EXPECT_EQ(f.seek(100, 0), 7);
    EXPECT_EQ(f.read(buf, 4), 1u);
    EXPECT_EQ(buf[0], 'Y');
}

TEST_F(FastFile, WholeFileHelpers) {
    CFastFile f;
    // The block must come from malloc, because the call below frees it; the test must not touch it
    // afterwards.
    char* data = static_cast<char*>(std::malloc(5));
    std::memcpy(data, "hello", 5);
    EXPECT_EQ(f.writeWholeFile("%s", data, 5, 1, path("w.txt").c_str()), 5u);
    EXPECT_EQ(qor_test::readFileBytes(path("w.txt")), "hello");
    // freeAfter frees also when the file cannot be opened (the leak checker sees it).
    data = static_cast<char*>(std::malloc(5));
    EXPECT_EQ(f.writeWholeFile("%s", data, 5, 1, path("no/such/w.txt").c_str()), 0u);
    // The nonzero start value shows that a failed read sets the size to 0 itself.
    int64_t size = 99;
    EXPECT_EQ(f.readWholeFile("%s", &size, path("missing").c_str()), nullptr);
    EXPECT_EQ(size, 0);
    uint32_t length = 7;
    EXPECT_EQ(f.loadResourceData(nullptr, "%s", &length, "NO_SUCH_RESOURCE"), nullptr);
    EXPECT_EQ(length, 0u);
}

}  // namespace
