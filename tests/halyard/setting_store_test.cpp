/*
 * Checks a setting store's serialized blob at fixed offsets, then its lookups and its handling of
 * bad input. Each test fills a store through the add calls and serializes it, or hands parse bytes
 * of its own. A blob is a 52-byte header followed by a payload, deflated when the word at offset
 * 44 is not zero. payloadOf undoes that layer and rawBlob puts a plain payload back under a new
 * header, so single entry fields can be altered without disturbing a compressed stream.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "halyard/CSettingStore.h"
#include "tests/halyard/stored_bytes.h"

namespace {

using namespace stored_bytes;

// Copies the bytes out at once, so the result does not depend on how long the store or its buffer
// lives. A null blob, which an empty store gives, becomes an empty vector.
Bytes serialized(CSettingStore& s) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    s.serialize(&blob, &size);
    return blob ? Bytes(blob, blob + size) : Bytes();
}

// The payload of a blob, inflated when flagged.
Bytes payloadOf(const Bytes& blob) {
    // The header is read without a bounds check, so the blob must hold at least 52 bytes and true
    // sizes.
    const int32_t stored = le32(&blob[36]), raw = le32(&blob[40]);
    Bytes out(static_cast<size_t>(raw));
    if (le32(&blob[44]) == 0) return Bytes(blob.begin() + 52, blob.begin() + 52 + stored);
    uLongf n = out.size();
    // n goes in as the capacity and comes back as the inflated length. A payload longer than the
    // header says fails the first check, a shorter one the second.
    EXPECT_EQ(uncompress(out.data(), &n, &blob[52], uLong(stored)), Z_OK);
    EXPECT_EQ(n, out.size());
    return out;
}

// A flag-0 blob around the given payload.
Bytes rawBlob(const Bytes& payload, int32_t count) {
    Bytes b(52 + payload.size(), 0);
    // Copies the 17 characters only; the rest of the 32-byte field is already zero from the
    // vector's fill.
    std::memcpy(b.data(), "ID_STORED_SETTING", 17);
    std::copy(payload.begin(), payload.end(), b.begin() + 52);
    // The total at 32 counts the header, the sizes at 36 and 40 do not. The flag at 44 stays zero,
    // which marks the payload as not compressed.
    put32(&b[32], int32_t(payload.size()) + 52);
    put32(&b[36], int32_t(payload.size()));
    put32(&b[40], int32_t(payload.size()));
    // The count is taken as given and not checked against the payload, so a test can state a wrong
    // one.
    put32(&b[48], count);
    return b;
}

}  // namespace

TEST(SettingStore, PresetNameBlobLayoutAndRoundTrip) {
    CSettingStore s;
    s.addString("PRESET_NAME", "Init");
    const Bytes blob = serialized(s);
    ASSERT_GE(blob.size(), 52u);
    // The array is zero-filled past the text, so the comparison covers the padding of the field
    // too.
    const char header[32] = "ID_STORED_SETTING";
    EXPECT_EQ(std::memcmp(blob.data(), header, 32), 0);
    // 20 bytes of entry header, 64 of name and 5 of data, "Init" with its terminator, make 89.
    EXPECT_EQ(le32(&blob[40]), 89);
    EXPECT_EQ(le32(&blob[44]), 1);
    EXPECT_EQ(le32(&blob[48]), 1);
    EXPECT_EQ(le32(&blob[32]), le32(&blob[36]) + 52);
    EXPECT_EQ(int32_t(blob.size()), le32(&blob[32]));

    const Bytes entry = payloadOf(blob);
    ASSERT_EQ(entry.size(), 89u);
    EXPECT_EQ(std::memcmp(entry.data(), "CSET\0\0\0\0", 8), 0);
    // Inside an entry, offset 8 holds the size of the whole entry, 12 the width of the name field
    // and 16 the data length. The name starts at 20 and the data at 84.
    EXPECT_EQ(le32(&entry[8]), 89);
    EXPECT_EQ(le32(&entry[12]), 64);
    EXPECT_EQ(le32(&entry[16]), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(&entry[20]), "PRESET_NAME");
    EXPECT_EQ(std::memcmp(&entry[84], "Init", 5), 0);

    CSettingStore back;
    EXPECT_TRUE(back.parse(blob.data(), int32_t(blob.size())));
    EXPECT_STREQ(back.findString("PRESET_NAME"), "Init");
}

TEST(SettingStore, LaterEntryOfOneNameWinsAndBothAreStored) {
    CSettingStore s;
    s.addInt("Mode", 1);
    s.addInt("Mode", 2);
    s.addFloat("Gain", -0.75f);
    EXPECT_EQ(s.getInt("Mode"), 2);
    const Bytes blob = serialized(s);
    EXPECT_EQ(le32(&blob[48]), 3);
    const Bytes payload = payloadOf(blob);
    // An integer or float entry takes 84 + 4 = 88 bytes, so the second value lies at 88 + 84 =
    // 172.
    ASSERT_EQ(payload.size(), 3u * 88u);
    EXPECT_EQ(le32(&payload[84]), 1);
    EXPECT_EQ(le32(&payload[88 + 84]), 2);

    CSettingStore back;
    EXPECT_TRUE(back.parse(blob.data(), int32_t(blob.size())));
    EXPECT_EQ(back.getEntryCount(), 3);
    EXPECT_STREQ(back.getEntryName(0), "Mode");
    EXPECT_STREQ(back.getEntryName(2), "Gain");
    EXPECT_EQ(back.getEntryName(3), nullptr);
    EXPECT_EQ(back.getEntryName(-1), nullptr);
    EXPECT_EQ(back.getInt("Mode"), 2);
    EXPECT_EQ(back.getFloat("Gain"), -0.75f);
}

TEST(SettingStore, LookupsOfMissingShortAndEmptyEntries) {
    CSettingStore s;
    const std::string longName(70, 'n');
    s.addInt(longName.c_str(), 42);
    // A name keeps 63 characters and a terminator. The name looked up is cut the same way, so a
    // different tail after character 63 still finds the entry.
    EXPECT_EQ(s.getInt(longName.substr(0, 63).c_str()), 42);
    EXPECT_EQ(s.getInt((longName.substr(0, 63) + "different tail").c_str()), 42);

    s.addData("Empty", nullptr, 0);
    // An entry without data counts as absent here, yet findData returns a non-null pointer with
    // length 0. That pointer is what tells it from a missing name.
    EXPECT_FALSE(s.hasEntry("Empty"));
    const uint8_t* data = nullptr;
    int32_t length = -1;
    s.findData("Empty", &data, &length);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(length, 0);

    s.addData("Short", "ab", 2);
    EXPECT_TRUE(s.hasEntry("Short"));
    // Two bytes are too few for a four-byte value, so the numeric getters give zero instead of
    // reading past the data.
    EXPECT_EQ(s.getInt("Short"), 0);
    EXPECT_EQ(s.getFloat("Short"), 0.0f);
    EXPECT_STREQ(s.findString("Short"), "ab");  // zero byte after the data

    // Both outputs still hold values from the call above, so this also shows that a failed lookup
    // resets them.
    s.findData("Missing", &data, &length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(s.findString("Missing"), nullptr);
    EXPECT_EQ(s.getInt("Missing"), 0);
    EXPECT_FALSE(s.hasEntry("Missing"));
    EXPECT_EQ(s.addEntry("Negative", -1), nullptr);

    uint8_t* direct = s.addEntry("Direct", 3);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct[0] | direct[1] | direct[2], 0);
}

TEST(SettingStore, EmptyStoreAndShortDataGiveNothing) {
    CSettingStore s;
    // Starts from values that are neither null nor zero, to prove that serialize writes both
    // outputs even with nothing to store.
    const uint8_t* blob = reinterpret_cast<const uint8_t*>(1);
    int32_t size = -1;
    s.serialize(&blob, &size);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0);
    s.addInt("x", 1);
    // One byte short of the header. The refused parse also drops the entry added just before.
    const Bytes some(51, 0);
    EXPECT_FALSE(s.parse(some.data(), int32_t(some.size())));
    EXPECT_EQ(s.getEntryCount(), 0);
}

TEST(SettingStore, RawTwinParsesTheSame) {
    CSettingStore s;
    s.addString("PRESET_NAME", "Init");
    s.addInt("Count", 7);
    const Bytes blob = serialized(s);
    const Bytes twin = rawBlob(payloadOf(blob), 2);
    CSettingStore back;
    EXPECT_TRUE(back.parse(twin.data(), int32_t(twin.size())));
    EXPECT_STREQ(back.findString("PRESET_NAME"), "Init");
    EXPECT_EQ(back.getInt("Count"), 7);
    EXPECT_EQ(back.getEntryCount(), 2);
}

TEST(SettingStore, DamagedBlobsKeepWhatWasReadBeforeTheFault) {
    CSettingStore src;
    src.addInt("First", 1);
    src.addInt("Second", 2);
    src.addString("Third", "three");
    const Bytes payload = payloadOf(serialized(src));
    // The first two entries are integers of 88 bytes each, so the third starts at 176.
    const size_t third = 2 * 88;

    // Works on a fresh copy each time, so every case carries a single fault.
    auto patched = [&](size_t offset, int32_t v) {
        Bytes p = payload;
        put32(&p[offset], v);
        return p;
    };
    // The third entry is 84 + 6 = 90 bytes long, so a data length of 100 overruns it. The size 83
    // is one below the fixed part of an entry.
    const struct {
        const char* what;
        Bytes blob;
        int entries;
    } cases[] = {
        {"count says 4 of 3", rawBlob(payload, 4), 3},
        {"negative data length", rawBlob(patched(third + 16, -5), 3), 2},
        {"data length beyond the entry", rawBlob(patched(third + 16, 100), 3), 2},
        {"entry size below 84", rawBlob(patched(88 + 8, 83), 3), 1},
        {"entry size beyond the payload", rawBlob(patched(third + 8, 4096), 3), 2},
        {"negative entry size", rawBlob(patched(8, -88), 3), 0},
        {"negative entry count", rawBlob(payload, -1), 0},
    };
    for (auto& k : cases) {
        CSettingStore s;
        EXPECT_FALSE(s.parse(k.blob.data(), int32_t(k.blob.size()))) << k.what;
        EXPECT_EQ(s.getEntryCount(), k.entries) << k.what;
    }
    CSettingStore s;
    // The unpatched payload parses, so the refusals above come from the altered fields and not
    // from rawBlob.
    EXPECT_TRUE(s.parse(rawBlob(payload, 3).data(), int32_t(rawBlob(payload, 3).size())));
    EXPECT_EQ(s.getEntryCount(), 3);
}

TEST(SettingStore, RefusedHeadersLeaveTheStoreEmpty) {
    CSettingStore src;
    src.addString("PRESET_NAME", "Init");
    const Bytes good = serialized(src);
    auto with = [&](size_t offset, int32_t v) {
        Bytes b = good;
        put32(&b[offset], v);
        return b;
    };
    const Bytes cut(good.begin(), good.end() - 1);
    Bytes damaged = good;
    // Offset 54 lies just past the two-byte zlib header, so the fault sits in the deflate data
    // itself.
    damaged[54] ^= 0x55;
    const struct {
        const char* what;
        Bytes blob;
    } cases[] = {
        {"negative stored size", with(36, -20)},
        {"negative raw size", with(40, -89)},
        {"stored size beyond the data", with(36, 1 << 30)},
        {"raw size beyond what inflation can give", with(40, 1 << 30)},
        {"raw size not what inflation gives", with(40, 88)},
        {"cut payload", cut},
        {"damaged stream", damaged},
        {"raw flag with stored != raw size", with(44, 0)},
    };
    for (auto& k : cases) {
        CSettingStore s;
        // An entry from before shows that a refused parse empties the store and does not leave old
        // settings behind.
        s.addInt("old", 1);
        EXPECT_FALSE(s.parse(k.blob.data(), int32_t(k.blob.size()))) << k.what;
        EXPECT_EQ(s.getEntryCount(), 0) << k.what;
    }
}

TEST(SettingStore, ParsedEntriesAreTerminatedAndNormalised) {
    CSettingStore src;
    src.addData("Text", "abc", 3);  // no terminator of its own
    Bytes payload = payloadOf(serialized(src));
    // Fills all 64 bytes, so the name can only end if parse cuts it to 63 characters.
    std::memset(&payload[20], 'N', 64);  // name field without a terminator
    payload.resize(payload.size() + 10, 'P');
    // The entry grows from 87 to 97 bytes while its data length stays 3, leaving ten bytes that
    // belong to neither.
    put32(&payload[8], int32_t(payload.size()));  // entry longer than its data
    const Bytes blob = rawBlob(payload, 1);

    CSettingStore s;
    EXPECT_TRUE(s.parse(blob.data(), int32_t(blob.size())));
    const std::string name(63, 'N');
    // In the blob a 'P' follows "abc" directly, so the terminator must come from the store.
    EXPECT_STREQ(s.findString(name.c_str()), "abc");
    const Bytes again = serialized(s);
    // Serializing again writes 84 + 3 bytes; the padding is gone.
    EXPECT_EQ(le32(&again[40]), 84 + 3);
    CSettingStore back;
    EXPECT_TRUE(back.parse(again.data(), int32_t(again.size())));
    EXPECT_STREQ(back.findString(name.c_str()), "abc");
}

TEST(SettingStore, EntriesByIndexInStoreOrder) {
    CSettingStore s;
    s.addInt("Mode", 7);
    s.addString("Name", "ab");
    s.addInt("Mode", 9);
    ASSERT_EQ(s.getEntryCount(), 3);
    const char* names[] = {"Mode", "Name", "Mode"};
    for (int32_t k = 0; k < 3; ++k) EXPECT_STREQ(s.getEntryName(k), names[k]) << k;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    s.getEntryData(0, &data, &length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(le32(data), 7);
    s.getEntryData(1, &data, &length);
    // Compares two characters only, because the stored length counts the terminator as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)).substr(0, 2), "ab");
    for (int32_t outside : {-1, 3}) {
        EXPECT_EQ(s.getEntryName(outside), nullptr);
        s.getEntryData(outside, &data, &length);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0);
    }
}
