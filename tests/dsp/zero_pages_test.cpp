// Fresh zero pages: whole pages of zeros that cost memory only once written,
// also after they were mapped for reading ahead.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "dsp/ZeroPages.h"

namespace {

// Linux gives these counts in pages, total size first and resident second, hence the product with
// the page size.
size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ZeroPages::pageSize();
}

// This reads every page, which can itself change what is resident, so the tests take their memory
// figures before calling it.
bool allZero(const ZeroPages& z) {
    const auto* bytes = static_cast<const unsigned char*>(z.data());
    for (size_t i = 0; i < z.size(); ++i)
        if (bytes[i]) return false;
    return true;
}

TEST(ZeroPages, MapsWholePagesOfZerosAndSwapsOwners) {
    const size_t page = ZeroPages::pageSize();
    ZeroPages a, b;
    EXPECT_FALSE(a.map(0));
    EXPECT_EQ(a.data(), nullptr);
    // One byte more than a page rounds up to two whole pages.
    ASSERT_TRUE(a.map(page + 1));
    EXPECT_EQ(a.size(), 2 * page);
    EXPECT_TRUE(allZero(a));
    // The written byte marks this mapping, so the swap can be seen to exchange the pages
    // themselves and not copies.
    static_cast<unsigned char*>(a.data())[5] = 7;
    ASSERT_TRUE(b.map(page));
    void* const first = a.data();
    a.swap(b);
    EXPECT_EQ(b.data(), first);
    EXPECT_EQ(b.size(), 2 * page);
    EXPECT_EQ(static_cast<unsigned char*>(b.data())[5], 7);
    EXPECT_EQ(a.size(), page);
    // Mapping again gives zeros in place of what was written.
    ASSERT_TRUE(b.map(2 * page));
    EXPECT_TRUE(allZero(b));
}

TEST(ZeroPages, MappedForReadingAheadTheyStayZerosAndTakeNoMemory) {
    constexpr size_t kBytes = size_t(64) << 20;
    ZeroPages z;
    ASSERT_TRUE(z.map(kBytes));
    // Measured after the mapping, so only what the read-ahead adds is counted; the limit is a
    // sixteenth of 64 MiB, 4 MiB.
    const size_t before = residentBytes();
    z.prefaultForReading();
    const size_t grown = residentBytes() - before;
    EXPECT_LT(grown, kBytes / 16) << grown << " bytes became resident";
    EXPECT_TRUE(allZero(z));
    // Pages mapped for reading must still take a write, here in the very last byte.
    static_cast<unsigned char*>(z.data())[kBytes - 1] = 1;
    EXPECT_EQ(static_cast<unsigned char*>(z.data())[kBytes - 1], 1);
}

TEST(ZeroPages, PopulatedForWritingTheyAreResidentZeros) {
    constexpr size_t kBytes = size_t(16) << 20;
    ZeroPages z;
    EXPECT_FALSE(z.populateForWriting());  // nothing mapped
    ASSERT_TRUE(z.map(kBytes));
    const size_t before = residentBytes();
    if (!z.populateForWriting()) GTEST_SKIP() << "the system cannot populate pages ahead";
    const size_t grown = residentBytes() - before;
    // At least 15 of the 16 MiB must be resident before anything has read or written them.
    EXPECT_GE(grown, kBytes - kBytes / 16) << grown << " bytes became resident";
    EXPECT_TRUE(allZero(z));
}

}  // namespace
