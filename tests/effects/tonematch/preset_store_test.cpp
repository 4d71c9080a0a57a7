// The preset store container: layout, the preset name entry, and containers
// the reader refuses before it allocates anything.
#include <zlib.h>

#include <optional>

#include "effects/tonematch/CPresetStore.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using Halyard::readLEInt32;
using Halyard::writeLEInt32;
using Tonematch::CPresetStore;

// A raw entry as a writer of the layout makes it.
Bytes entry(const char* name, const std::string& data, int32_t headerSize = 40, int32_t field = 4096) {
    // The zero fill ends the name and clears the bytes not written below. The layout is tag at 0,
    // name from 5, header size at 28, a field at 32, data size at 36 and data from 40.
    Bytes e(size_t(headerSize) + data.size(), 0);
    std::memcpy(e.data(), "ZCnk", 4);
    std::memcpy(&e[5], name, std::strlen(name));
    writeLEInt32(&e[28], headerSize);
    writeLEInt32(&e[32], field);
    writeLEInt32(&e[36], int32_t(data.size()));
    std::memcpy(&e[40], data.data(), data.size());
    return e;
}

// The defaults describe a container the reader accepts. A test overrides single fields by name, so
// each refused case differs from a good one in just what it is about.
struct Header {
    const char* name = "ppst";
    int32_t headerSize = 44, field = 4096, compressed = 0;
    std::optional<int64_t> stored = {}, raw = {};  // the payload's size without
};

// Writes the fields as told without checking them against the payload, which is how sizes that lie
// are made. The header is 44 bytes and the payload follows directly.
Bytes container(const Bytes& payload, Header h = {}) {
    Bytes c(44, 0);
    std::memcpy(c.data(), h.name, std::strlen(h.name));
    writeLEInt32(&c[24], h.headerSize);
    writeLEInt32(&c[28], h.field);
    writeLEInt32(&c[32], h.compressed);
    writeLEInt32(&c[36], int32_t(h.stored.value_or(int64_t(payload.size()))));
    writeLEInt32(&c[40], int32_t(h.raw.value_or(int64_t(payload.size()))));
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(TonematchPresetStore, NothingToBuildWithoutAPayload) {
    CPresetStore store;
    store.setPresetName("Bass");
    // Starts as a pointer that is not null, so the null seen afterwards must have been written by
    // build. A preset name alone does not count as a payload.
    const uint8_t* built = reinterpret_cast<const uint8_t*>(1);
    EXPECT_EQ(store.build(&built), 0);
    EXPECT_EQ(built, nullptr);
}

TEST(TonematchPresetStore, ThePresetNameEntryAndTheContainerLayout) {
    // Both forms must hold the same content; only the flag at 32 and the stored size at 36 may
    // differ.
    for (bool compress : {true, false}) {
        CPresetStore store;
        // Read first because build needs a payload to add the name to. This entry takes 40 + 300 =
        // 340 bytes.
        const Bytes original = container(entry("Notes", std::string(300, 'n')));
        ASSERT_EQ(store.read(original.data(), int64_t(original.size())), 0);
        ASSERT_EQ(store.getEntryCount(), 1);
        store.setCompress(compress);
        store.setPresetName("Bass");
        const uint8_t* built = nullptr;
        const int32_t size = store.build(&built);
        ASSERT_NE(built, nullptr);
        const Bytes c(built, built + size);
        EXPECT_EQ(std::memcmp(c.data(), "ppst\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);
        EXPECT_EQ(readLEInt32(&c[20]), 0);
        EXPECT_EQ(readLEInt32(&c[24]), 44);
        EXPECT_EQ(readLEInt32(&c[28]), 4096);
        EXPECT_EQ(readLEInt32(&c[32]), compress ? 1 : 0);
        // 45 is a 40-byte entry header, four characters and a terminator. The field at 40 gives
        // the size before compression, so it is 385 in both runs.
        EXPECT_EQ(readLEInt32(&c[40]), 340 + 45) << "\"Bass\" takes 45 payload bytes";
        EXPECT_EQ(size, 44 + readLEInt32(&c[36]));
        if (compress) {
            // 300 equal characters shrink well, so a stored size of 385 or more would mean the
            // payload was not compressed.
            EXPECT_LT(readLEInt32(&c[36]), 385);
        }

        CPresetStore back;
        ASSERT_EQ(back.read(c.data(), size), 0);
        EXPECT_EQ(back.getPresetName(), "Bass");
        EXPECT_EQ(back.getEntryText("PresetName"), "Bass");
        int32_t length = 0;
        ASSERT_NE(back.findEntry("PresetName", &length), nullptr);
        // The length counts the terminator, while the text above comes back without it.
        EXPECT_EQ(length, 5);
        EXPECT_EQ(back.getEntryText("Notes"), std::string(300, 'n'));
        EXPECT_EQ(back.findEntry("Missing", &length), nullptr);
        // length still held 5 from the call before, so a miss has to set it to 0 and not just
        // return null.
        EXPECT_EQ(length, 0);
        EXPECT_EQ(back.getEntryText("Missing"), "");
    }
}

TEST(TonematchPresetStore, RefusedContainersLeaveTheStoreEmpty) {
    const Bytes payload = entry("Notes", "abc");
    Bytes zipped(compressBound(uLong(payload.size())));
    uLongf zippedSize = uLongf(zipped.size());
    ASSERT_EQ(compress2(zipped.data(), &zippedSize, payload.data(), uLong(payload.size()), 9), Z_OK);
    // compressBound gives the worst case; cutting to the real size matters because the container
    // takes its stored size from the payload's length.
    zipped.resize(zippedSize);
    Bytes cut = container(payload);
    // The header still claims the full payload, which now ends one byte early.
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"short header", Bytes(43, 0)},
        {"other name", container(payload, {.name = "ppsT"})},
        {"name with a tail", container(payload, {.name = "ppst_"})},
        {"header size 40", container(payload, {.headerSize = 40})},
        {"header size 48", container(payload, {.headerSize = 48})},
        {"4096 field above", container(payload, {.field = 4097})},
        {"stored beyond the end", cut},
        {"negative stored size", container(payload, {.stored = -5})},
        {"raw longer than its size", container(payload, {.raw = 10})},
        {"huge uncompressed size", container(zipped, {.compressed = 1, .raw = 1032 * int64_t(zippedSize) + 65})},
        {"negative uncompressed size", container(zipped, {.compressed = 1, .raw = -1})},
    };
    // The payload is 43 bytes, so a raw size of 10 contradicts an uncompressed one. Deflate
    // expands at most about 1032 to 1, so the huge size in the list cannot be real and is refused
    // before memory is taken for it.
    for (const Case& c : cases) {
        CPresetStore store;
        const Bytes good = container(payload);
        // Each store holds a good entry first, so the count of 0 below shows that a refused read
        // also drops what was there.
        ASSERT_EQ(store.read(good.data(), int64_t(good.size())), 0);
        EXPECT_EQ(store.read(c.bytes.data(), int64_t(c.bytes.size())), 2) << c.what;
        EXPECT_EQ(store.getEntryCount(), 0) << c.what;
    }
    CPresetStore store;
    // The same compressed bytes with the true size are accepted, so the refusals above come from
    // the header fields and not from the data.
    const Bytes inflates = container(zipped, {.compressed = 1, .raw = int64_t(payload.size())});
    EXPECT_EQ(store.read(inflates.data(), int64_t(inflates.size())), 0);
    EXPECT_EQ(store.getEntryText("Notes"), "abc");
    EXPECT_EQ(store.read(nullptr, 100), 2);
}

TEST(TonematchPresetStore, EntriesEndWhereTheyStopFitting) {
    // The header is in order and only the compressed data is broken. That is no refusal: read
    // returns 0, not 2, and the store is simply empty.
    const Bytes damaged = container(Bytes(60, 7), {.compressed = 1});
    CPresetStore store;
    EXPECT_EQ(store.read(damaged.data(), int64_t(damaged.size())), 0) << "taken, but nothing inflates";
    EXPECT_EQ(store.getEntryCount(), 0);

    Bytes cutEntry = entry("B", "22");
    // The size field still says 2 while one byte is left, so the entry reaches past the payload.
    cutEntry.pop_back();
    // expected counts the entries before the first one that does not fit. An entry with field 5000
    // therefore hides the good "C" behind it, and the wrong tag comes in 41 bytes, enough for a
    // header, so the tag itself ends the walk.
    struct Case {
        const char* what;
        Bytes payload;
        int expected;
    } cases[] = {
        {"two entries", join({entry("A", "1"), entry("B", "22")}), 2},
        {"a wider entry header", join({entry("A", "1", 48), entry("B", "22")}), 2},
        {"three entries", join({entry("A", "1"), entry("B", "22"), entry("C", "3")}), 3},
        {"4096 field above", join({entry("A", "1"), entry("B", "22", 40, 5000), entry("C", "3")}), 1},
        {"a wrong tag", join({entry("A", "1"), Bytes(41, 'x')}), 1},
        {"data past the end", join({entry("A", "1"), cutEntry}), 1},
    };
    // One store takes the cases in turn, so each read has to replace the entries of the one
    // before; added up, the counts would be wrong from the second case on.
    for (const Case& c : cases) {
        const Bytes bytes = container(c.payload);
        ASSERT_EQ(store.read(bytes.data(), int64_t(bytes.size())), 0) << c.what;
        EXPECT_EQ(store.getEntryCount(), c.expected) << c.what;
    }
    // A header size below 40 stops the walk.
    Bytes small = entry("B", "22");
    // Patched afterwards because entry sizes its buffer by the header size but copies data to
    // offset 40; built with 39 the buffer would be too small.
    writeLEInt32(&small[28], 39);
    const Bytes bytes = container(join({entry("A", "1"), small}));
    ASSERT_EQ(store.read(bytes.data(), int64_t(bytes.size())), 0);
    EXPECT_EQ(store.getEntryCount(), 1);
}

TEST(TonematchPresetStore, ThePresetNameIsBoundByItsEntry) {
    // No terminator inside the entry: the text ends with the entry.
    const Bytes unterminated = container(join({entry("PresetName", "Lead"), entry("Z", "tail")}));
    CPresetStore store;
    ASSERT_EQ(store.read(unterminated.data(), int64_t(unterminated.size())), 0);
    // The next entry starts right after the "d" with its "ZCnk" tag, so reading on to a zero byte
    // would give "LeadZCnk" and more.
    EXPECT_EQ(store.getPresetName(), "Lead");
    CPresetStore longName;
    // 41 characters and a terminator, one character over the limit. A store of its own makes sure
    // that no earlier name is left in it.
    const Bytes tooLong = container(entry("PresetName", std::string(41, 'a') + '\0'));
    ASSERT_EQ(longName.read(tooLong.data(), int64_t(tooLong.size())), 0);
    EXPECT_EQ(longName.getPresetName(), "") << "over 40 characters is not a name";
    // Only the preset name is withheld; the entry stays and can be read in full.
    EXPECT_EQ(longName.getEntryText("PresetName"), std::string(41, 'a'));
}

}  // namespace
}  // namespace tonematch_test
