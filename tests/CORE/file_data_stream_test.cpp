// The read-only stream over the file object: files, memory blocks, nothing open.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "CORE/CoreFileDataStream.h"
#include "test_support.h"

namespace {

using Core::CFileDataStream;

// Checks that size, position and end-of-data answers agree in each state of the stream: nothing
// open, a file, and a memory block. One stream object is reused for several sources, so a new open
// must leave nothing of the one before.
class FileDataStream : public qor_test::HomeTest {};

TEST_F(FileDataStream, NothingOpenAnswersMinusOneAndReadsNothing) {
    CFileDataStream s;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(s.getSize(), -1);
    EXPECT_EQ(s.seek(0, Core::kStreamBegin), -1);
    EXPECT_EQ(s.read(buffer, 4), 0);
    // A read that delivers nothing leaves the caller's buffer as it was.
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_FALSE(s.open((home_.root() / "missing").string().c_str()));
    EXPECT_EQ(s.getSize(), -1);
    EXPECT_FALSE(s.open(nullptr));
    EXPECT_EQ(s.write("ab", 2), 0);
    EXPECT_EQ(s.flush(), 0);
}

TEST_F(FileDataStream, AFileReadsWholeAndSeeksByItsPointer) {
    // The "% p" in the name would be taken for a conversion if the path were expanded as a printf
    // format.
    const auto path = home_.writeFile("100% pattern.bin", "0123456789");
    CFileDataStream s;
    ASSERT_TRUE(s.open(path.string().c_str())) << "a path is not a format";
    EXPECT_EQ(s.getSize(), 10);
    char buffer[16] = {};
    EXPECT_EQ(s.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_FALSE(s.isAtEnd());
    EXPECT_EQ(s.seek(-3, Core::kStreamEnd), 7);
    EXPECT_EQ(s.read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_EQ(s.seek(2, 99), 2) << "an unknown origin counts from the start";
    EXPECT_EQ(s.seek(3, Core::kStreamCurrent), 5);
    s.close();
    EXPECT_EQ(s.getSize(), -1);

    const auto empty = home_.writeFile("empty.bin", "");
    // An empty file opens normally and is at its end before any read.
    ASSERT_TRUE(s.open(empty.string().c_str()));
    EXPECT_EQ(s.getSize(), 0);
    EXPECT_TRUE(s.isAtEnd());
}

TEST_F(FileDataStream, SeeksInAMemoryBlockLandInsideIt) {
    const char block[] = "abcdefgh";
    CFileDataStream s;
    ASSERT_TRUE(s.openMemory(block, 8));
    struct Case {
        int64_t offset;
        int32_t origin;
        int64_t position;
    };
    const Case cases[] = {
        {3, Core::kStreamBegin, 3},   {100, Core::kStreamBegin, 7},
        {-5, Core::kStreamBegin, 0},  {2, Core::kStreamEnd, 6},
        {20, Core::kStreamEnd, 7},    {-3, Core::kStreamCurrent, 4},
        {1, Core::kStreamCurrent, 5}, {50, 7, 7},
    };
    // The rows share one position, so their order matters: the end seek stops at 7, then -3 gives
    // 4 and +1 gives 5. The last row has an unknown origin, counts from the start and is held at
    // 7.
    for (const Case& c : cases) EXPECT_EQ(s.seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
    char buffer[8] = {};
    EXPECT_EQ(s.read(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 'h');
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_EQ(s.read(buffer, -1), 0);

    // An empty block is a valid source, unlike a null one with a length. It has no last byte, so
    // seeks stop at 0.
    ASSERT_TRUE(s.openMemory(block, 0));
    EXPECT_EQ(s.getSize(), 0);
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_EQ(s.seek(4, Core::kStreamBegin), 0);
    EXPECT_FALSE(s.openMemory(nullptr, 5));
}

}  // namespace
