// Resource packs: the builder's layout, the readers, damaged packs, the file formats.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/FileFormat.h"
#include "halyard/ResourcePack.h"
#include "halyard/ResourcePackBuilder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads a 32-bit little-endian number whatever the host's byte order. Each byte is widened to
// unsigned before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
// int. The caller must make sure that four bytes exist at this offset.
uint32_t le(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Writes the low byte first: 280, which is 0x118, becomes 18 01 00 00.
void putLe(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Bytes that zlib cannot shrink.
std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        // A linear congruential generator that wraps at 32 bits. The top byte is used because the
        // low bits of such a generator repeat after short periods. Equal seeds give equal bytes,
        // which lets a test build the same pack twice.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Builds packs from files in the test's home directory and reads them back through the
// process-wide resource functions.
class ResourcePacks : public qor_test::HomeTest {
protected:
    // Open packs are state of the whole process, so they are closed here even after a failed
    // assertion; otherwise the next test would start with a pack open.
    void TearDown() override {
        closeResourcePacks();
        qor_test::HomeTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes) {
        return home_.writeFile("in/" + name, bytes).string();
    }
    // Builds a pack from (entry name, bytes) pairs and returns its bytes.
    Bytes build(const std::vector<std::pair<std::string, std::string>>& items, bool asCSource = false) {
        CResourcePackBuilder builder;
        // The counter gives each input a file of its own, so entries never overwrite each other's
        // source, even across several builds in one test.
        for (auto& [name, bytes] : items)
            EXPECT_TRUE(builder.addFile(file("f" + std::to_string(n_++), bytes).c_str(), name.c_str()));
        const std::string out = (home_.root() / (asCSource ? "pack.c" : "pack.bin")).string();
        EXPECT_TRUE(builder.write(out.c_str(), asCSource));
        // A successful write also empties the builder.
        EXPECT_EQ(builder.getCount(), 0);
        std::string bytes = qor_test::readFileBytes(out);
        return Bytes(bytes.begin(), bytes.end());
    }
    std::string get(const char* name) {
        // The odd start value shows up in the result if getResource leaves the size alone, so
        // "<null 0>" proves that a missing entry sets it to 0.
        uint32_t size = 12345;
        void* p = getResource(name, &size);
        if (!p) return "<null " + std::to_string(size) + ">";
        std::string s(static_cast<char*>(p), size);
        releaseResource(p);
        return s;
    }
    int n_ = 0;
};

TEST_F(ResourcePacks, BuilderWritesHeaderDirectoryAndDataInOrder) {
    const std::string text(3000, 'a');
    const std::string raw = noise(1000, 7);
    Bytes pack = build({{"Background.png", raw}, {"presets/One.fxPreset", text}});
    ASSERT_GE(pack.size(), 40u);
    EXPECT_EQ(std::memcmp(pack.data(), "RESOURCE2\0\0\0", 12), 0);
    // Offset 12 says where the directory block starts. It has 20 bytes of fields, from 20 to 39,
    // and then the compressed entry records at 40.
    EXPECT_EQ(le(pack, 12), 20u);
    EXPECT_EQ(le(pack, 16), 8192u);
    const uint32_t blockLength = le(pack, 24), rawLength = le(pack, 28), packed = le(pack, 32);
    // Each record is 268 bytes: 256 for the name, then four each for the size, the packed size and
    // the data offset.
    EXPECT_EQ(rawLength, 2u * 268);
    EXPECT_EQ(le(pack, 36), 2u);
    // The block length counts the 20 bytes of fields as well as the compressed records, so the
    // data area starts at 20 + blockLength.
    EXPECT_EQ(blockLength, packed + 20);

    Bytes records(rawLength);
    uLongf n = rawLength;
    ASSERT_EQ(uncompress(records.data(), &n, pack.data() + 40, packed), Z_OK);
    ASSERT_EQ(n, rawLength);
    EXPECT_STREQ(reinterpret_cast<char*>(records.data()), "Background.png");
    EXPECT_EQ(le(records, 256), 1000u);
    EXPECT_EQ(static_cast<int32_t>(le(records, 260)), -1);  // stored: zlib would not shrink it
    EXPECT_EQ(le(records, 264), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(records.data() + 268), "presets/One.fxPreset");
    EXPECT_EQ(le(records, 268 + 256), 3000u);
    const uint32_t packedText = le(records, 268 + 260);
    EXPECT_GT(packedText, 0u);
    EXPECT_LT(packedText, 3000u);
    EXPECT_EQ(le(records, 268 + 264), 1000u);  // right after the stored entry
    // Header, directory block and the two entries account for the whole file, so there is no
    // padding between them.
    EXPECT_EQ(pack.size(), 20 + blockLength + 1000 + packedText);
    // The stored entry's bytes are scrambled in the pack, by 0x4B and 0xD3 in turn.
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(pack[20 + blockLength + i], uint8_t(raw[i] ^ (i % 2 ? 0xD3 : 0x4B))) << i;

    ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
    EXPECT_EQ(getResourceCount(), 2);
    EXPECT_EQ(get("Background.png"), raw);
    EXPECT_EQ(get("presets/One.fxPreset"), text);
    EXPECT_EQ(get("background.png"), "<null 0>");  // names match exactly
    EXPECT_EQ(get("missing"), "<null 0>");
}

TEST_F(ResourcePacks, StoredOnlyWhenTheStreamIsNotShorter) {
    // Find inputs whose level-9 stream is exactly as long as the input, and one byte shorter.
    std::string equal, shorter;
    // The noise does not shrink, while a growing run of one letter saves a little more each time.
    // Trying both lengths moves the stream size past the input size in small steps, until both
    // borderline cases turn up.
    for (size_t noiseLength = 20; noiseLength < 200 && (equal.empty() || shorter.empty()); ++noiseLength)
        for (size_t run = 0; run < 40; ++run) {
            std::string s = noise(noiseLength, 11) + std::string(run, 'r');
            // The spare 200 bytes leave room for a stream that is longer than its input.
            Bytes stream(s.size() + 200);
            uLongf n = static_cast<uLongf>(stream.size());
            compress2(stream.data(), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()), 9);
            if (n == s.size() && equal.empty()) equal = s;
            if (n + 1 == s.size() && shorter.empty()) shorter = s;
        }
    ASSERT_FALSE(equal.empty());
    ASSERT_FALSE(shorter.empty());
    Bytes pack = build({{"equal", equal}, {"shorter", shorter}});
    Bytes records(2 * 268);
    uLongf n = static_cast<uLongf>(records.size());
    ASSERT_EQ(uncompress(records.data(), &n, pack.data() + 40, le(pack, 32)), Z_OK);
    // A stream as long as the input brings no gain, so the entry is stored and marked -1. One byte
    // saved is enough to keep the stream, whose length is then the input's minus 1.
    EXPECT_EQ(static_cast<int32_t>(le(records, 260)), -1);
    EXPECT_EQ(le(records, 268 + 260), shorter.size() - 1);
    ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
    EXPECT_EQ(get("equal"), equal);
    EXPECT_EQ(get("shorter"), shorter);
}

TEST_F(ResourcePacks, CSourceHoldsEveryByteFifteenALine) {
    Bytes binary = build({{"a.txt", "some text"}, {"b.bin", noise(100, 3)}});
    // The same input as above, so the bytes listed in the source can be compared with the binary
    // pack one by one.
    Bytes source = build({{"a.txt", "some text"}, {"b.bin", noise(100, 3)}}, true);
    std::string text(source.begin(), source.end());
    const std::string head = "unsigned char kResource[] = {\n";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    const std::string tail = "};\nunsigned int kResource_size = " + std::to_string(binary.size()) + ";\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Cuts off the declaration in front and the size line behind, leaving only the lines of
    // numbers.
    std::istringstream lines(text.substr(head.size(), text.size() - head.size() - tail.size()));
    Bytes parsed;
    std::string line;
    std::vector<size_t> perLine;
    while (std::getline(lines, line)) {
        size_t count = 0;
        std::stringstream items(line);
        for (std::string item; std::getline(items, item, ',');) {
            if (item.empty()) continue;
            // Base 0 lets stoul take both spellings, a plain 0 and 0x-prefixed values; the check
            // below allows the plain form for zero only.
            parsed.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 0)));
            ++count;
            if (item != "0") {
                EXPECT_EQ(item.compare(0, 2, "0x"), 0) << item;
            }
        }
        perLine.push_back(count);
    }
    EXPECT_EQ(parsed, binary);
    // The last line may be shorter, so it is left out. Writing i + 1 < size() instead of i <
    // size() - 1 also avoids wrapping around when there are no lines.
    for (size_t i = 0; i + 1 < perLine.size(); ++i) EXPECT_EQ(perLine[i], 15u) << "line " << i;
}

TEST_F(ResourcePacks, ProcessWideFunctionsWithoutAndWithAPack) {
    uint32_t size = 77;
    // With no pack open the size is left untouched and the count is -1. This differs from a
    // missing entry in an open pack, which sets the size to 0.
    EXPECT_EQ(getResource("a.txt", &size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(getResourceCount(), -1);
    EXPECT_EQ(getResourceEntry(0), nullptr);

    Bytes pack = build({{"a.txt", "alpha"}, {"presets/x", "x"}});
    pack[8] = '3';  // another digit is still this format
    ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
    EXPECT_EQ(getResourceEntry(-1), nullptr);
    EXPECT_EQ(getResourceEntry(2), nullptr);
    ASSERT_NE(getResourceEntry(1), nullptr);
    EXPECT_STREQ(static_cast<const char*>(getResourceEntry(1)), "presets/x");
    // A null name behaves like having no pack: a null result, with the size not written.
    EXPECT_EQ(getResource(nullptr, &size), nullptr);
    EXPECT_EQ(size, 77u);

    // Two requests give two buffers; one is released, the other left to close.
    void* first = getResource("a.txt", &size);
    void* second = getResource("a.txt", &size);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::string(static_cast<char*>(second), size), "alpha");
    releaseResource(first);
    int foreign = 0;
    releaseResource(&foreign);  // not one of the reader's buffers: left alone
    // A taken buffer is the caller's: the close leaves it, and the caller frees it.
    void* taken = takeResource("a.txt", &size);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(takeResource("missing", &size), nullptr);
    closeResourcePacks();
    EXPECT_EQ(getResourceCount(), -1);
    EXPECT_EQ(std::string(static_cast<char*>(taken), 5), "alpha");
    // The caller frees a taken buffer with std::free, so it has to come from malloc or one of its
    // relatives.
    std::free(taken);
    EXPECT_EQ(takeResource("a.txt", &size), nullptr);
}

// Rewrites the directory of a built pack: edit() changes the entry records and
// the block fields (offsets of the pack bytes) before the directory is packed again.
Bytes rewriteDirectory(const Bytes& pack, const std::function<void(Bytes& records, Bytes& block)>& edit) {
    // Unpacks the directory, lets edit() damage it, and rebuilds the pack around the result. The
    // block handed to edit() starts at pack offset 20, so its offsets are 20 lower: 4 is the block
    // length, 8 the raw length, 12 the packed length and 16 the count.
    const uint32_t packed = le(pack, 32), raw = le(pack, 28);
    Bytes records(raw);
    uLongf n = raw;
    uncompress(records.data(), &n, pack.data() + 40, packed);
    Bytes block(pack.begin() + 20, pack.begin() + 40);
    // The entry data is carried over unchanged. Offsets in the records count from the start of
    // this area, so they stay right when the directory changes length.
    Bytes data(pack.begin() + 20 + le(pack, 24), pack.end());
    edit(records, block);
    Bytes stream(compressBound(static_cast<uLong>(records.size())));
    uLongf streamLength = static_cast<uLongf>(stream.size());
    compress2(stream.data(), &streamLength, records.data(), static_cast<uLong>(records.size()), 9);
    stream.resize(streamLength);
    // Recompressing changes both lengths, so they are refreshed, but only where edit() left the
    // old number; a value it planted, such as the packed length 0xFFFFFFFF, survives into the
    // pack.
    if (le(block, 12) == le(pack, 32)) putLe(block, 12, static_cast<uint32_t>(streamLength));
    if (le(block, 4) == le(pack, 24)) putLe(block, 4, static_cast<uint32_t>(streamLength + 20));
    Bytes out(pack.begin(), pack.begin() + 20);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(ResourcePacks, DamagedPacksAreRefusedWhole) {
    const Bytes good = build({{"a.txt", std::string(500, 'a')}, {"b.bin", noise(300, 9)}});
    // The undamaged pack opens, so each refusal below is due to its own damage.
    ASSERT_TRUE(openResourcePack(good.data(), static_cast<int32_t>(good.size())));
    closeResourcePacks();

    struct Case {
        const char* what;
        Bytes pack;
    };
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes shortHeader(good.begin(), good.begin() + 30);
    // Two records take 536 bytes and three would take 804. Raising only the count contradicts the
    // raw length, while raising both shows up only against what the directory really inflates to.
    // The "out of reach" size relies on deflate expanding data by at most about 1032 to 1.
    std::vector<Case> cases = {
        {"entry reaches past the end", truncated},
        {"directory block past the end", shortHeader},
        {"count exceeds the directory", rewriteDirectory(good, [](Bytes&, Bytes& b) { putLe(b, 16, 3); })},
        {"count and raw length exceed the directory",
         rewriteDirectory(good, [](Bytes&, Bytes& b) { putLe(b, 16, 3), putLe(b, 8, 3 * 268); })},
        {"negative offset", rewriteDirectory(good, [](Bytes& r, Bytes&) { putLe(r, 268 + 264, 0xFFFFFFF0u); })},
        {"negative size", rewriteDirectory(good, [](Bytes& r, Bytes&) { putLe(r, 268 + 256, 0x80000000u); })},
        {"name without terminator", rewriteDirectory(good, [](Bytes& r, Bytes&) { std::memset(r.data(), 'n', 256); })},
        {"inflated size out of reach",
         rewriteDirectory(good, [](Bytes& r, Bytes&) { putLe(r, 256, 1032 * le(r, 260) + 65); })},
        {"directory not compressed", rewriteDirectory(good, [](Bytes&, Bytes& b) { putLe(b, 12, 0xFFFFFFFFu); })},
        {"directory offset outside",
         [&] {
             Bytes p = good;
             // Close to the largest signed 32-bit value: adding the 20 bytes of the block's fields
             // would overflow, so the reader must not let a wrapped sum pass its bounds check.
             putLe(p, 12, 0x7FFFFFF0u);
             return p;
         }()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(openResourcePack(c.pack.data(), static_cast<int32_t>(c.pack.size())));
        // After a refused open the count is 0 and not the -1 of having no pack, so each round
        // closes before the next begins.
        EXPECT_EQ(getResourceCount(), 0);
        EXPECT_EQ(get("a.txt"), "<null 0>");
        closeResourcePacks();
    }
}

TEST_F(ResourcePacks, EntryThatDoesNotInflateFailsAlone) {
    Bytes pack = build({{"a.txt", std::string(500, 'a')}, {"b.txt", std::string(500, 'b')}});
    // Spoil the first entry's zlib stream (the data area begins after the block).
    const size_t area = 20 + le(pack, 24);
    // Leaves the two bytes of the zlib header alone and flips six bytes of deflate data. The
    // directory is still valid, so the pack opens and the damage only appears when this entry is
    // requested.
    for (size_t i = area + 2; i < area + 8; ++i) pack[i] ^= 0xFF;
    ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
    EXPECT_EQ(get("a.txt"), "<null 0>");
    EXPECT_EQ(get("b.txt"), std::string(500, 'b'));
}

// A legacy pack around chunks (name, data); the payload optionally compressed.
Bytes legacyPack(const std::vector<std::pair<std::string, std::string>>& chunks, bool compressed, int32_t value = 10) {
    Bytes payload;
    for (auto& [name, data] : chunks) {
        // A chunk is a 280-byte header followed by its data. The zero fill ends the name, which
        // starts at 5 and must stay under 259 characters so that it keeps a terminator before the
        // field at 264.
        Bytes chunk(280 + data.size(), 0);
        std::memcpy(chunk.data(), "Rcnk", 5);
        std::memcpy(chunk.data() + 5, name.data(), name.size());
        putLe(chunk, 264, 280);
        putLe(chunk, 268, 1);
        putLe(chunk, 272, static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), chunk.begin() + 280);
        payload.insert(payload.end(), chunk.begin(), chunk.end());
    }
    // Taken before the payload is replaced by its compressed stream, because the pack header
    // records both lengths.
    const uint32_t unpacked = static_cast<uint32_t>(payload.size());
    if (compressed) {
        Bytes stream(compressBound(unpacked));
        uLongf n = static_cast<uLongf>(stream.size());
        compress2(stream.data(), &n, payload.data(), unpacked, 9);
        stream.resize(n);
        payload = stream;
    }
    // Scrambling comes after compression, so a reader has to unscramble first and inflate second.
    scrambleLegacyPayload(payload.data(), payload.size());
    Bytes pack(32, 0);
    std::memcpy(pack.data(), "resource", 9);
    putLe(pack, 12, 32);
    putLe(pack, 16, static_cast<uint32_t>(value));
    putLe(pack, 20, compressed ? 1 : 0);
    putLe(pack, 24, static_cast<uint32_t>(payload.size()));
    putLe(pack, 28, unpacked);
    pack.insert(pack.end(), payload.begin(), payload.end());
    return pack;
}

TEST_F(ResourcePacks, LegacyPacksAreReadThroughTheSameFunctions) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        Bytes pack = legacyPack({{"one.txt", "first"}, {"two.txt", "second entry"}}, compressed);
        const Bytes original = pack;
        ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
        EXPECT_EQ(pack, original);  // the reader unscrambles a copy
        EXPECT_EQ(getResourceCount(), 2);
        EXPECT_STREQ(static_cast<const char*>(getResourceEntry(1)), "two.txt");
        uint32_t size = 0;
        void* bytes = getResource("two.txt", &size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(bytes), size), "second entry");
        // Taken, a copy of the payload's bytes.
        void* taken = takeResource("two.txt", &size);
        ASSERT_NE(taken, nullptr);
        EXPECT_NE(taken, bytes);
        EXPECT_EQ(std::string(static_cast<char*>(taken), size), "second entry");
        std::free(taken);
        // A missing name sets the size to 0, just as in the current format.
        EXPECT_EQ(getResource("three.txt", &size), nullptr);
        EXPECT_EQ(size, 0u);
        closeResourcePacks();
    }
    // A header value over 4096 is refused; so is a pack shorter than it says.
    Bytes refused = legacyPack({{"one.txt", "first"}}, false, 5000);
    EXPECT_FALSE(openResourcePack(refused.data(), static_cast<int32_t>(refused.size())));
    EXPECT_EQ(getResourceCount(), 0);
    closeResourcePacks();
    Bytes cut = legacyPack({{"one.txt", "first"}}, false);
    cut.resize(cut.size() - 1);
    CLegacyResourcePack legacy;
    // load() returns a code, not a bool: a pack one byte shorter than its header claims gives 2,
    // while 0 means it was accepted.
    EXPECT_EQ(legacy.load(cut.data(), static_cast<int32_t>(cut.size())), 2);
    // A chunk whose data runs past the payload ends the run.
    Bytes overlong = legacyPack({{"one.txt", "first"}}, false);
    // The chunk header can only be edited in the clear, so the payload is unscrambled, changed and
    // scrambled again. The data length lies at 32 + 272 and now claims 1000 bytes where 5 exist.
    // The load still returns 0, but keeps no entry.
    unscrambleLegacyPayload(overlong.data() + 32, overlong.size() - 32);
    putLe(overlong, 32 + 272, 1000);
    scrambleLegacyPayload(overlong.data() + 32, overlong.size() - 32);
    EXPECT_EQ(legacy.load(overlong.data(), static_cast<int32_t>(overlong.size())), 0);
    EXPECT_EQ(legacy.getCount(), 0);
}

TEST_F(ResourcePacks, RandomTableHoldsValuesBelow255) {
    uint8_t* table = getRandomTable(true);
    for (int i = 0; i < 128; ++i) EXPECT_LT(table[i], 255);
    // Both calls return the same address, so the table is shared and not a copy for each caller.
    EXPECT_EQ(getRandomTable(false), table);
}

TEST_F(ResourcePacks, BuilderFailuresAreReported) {
    CResourcePackBuilder builder;
    EXPECT_FALSE(builder.addFile((home_.root() / "missing").c_str(), nullptr));
    EXPECT_FALSE(builder.addFile(home_.root().c_str(), nullptr));
    // The name field of a record has 256 bytes including the terminator, so 255 characters is the
    // longest name. None of the three refused files may leave an entry behind.
    EXPECT_FALSE(builder.addFile(file("x", "x").c_str(), std::string(256, 'n').c_str()));
    EXPECT_EQ(builder.getCount(), 0);
    ASSERT_TRUE(builder.addFile(file("Named File.txt", std::string(200, 'z')).c_str(), nullptr));
    // On Linux /dev/full can be opened but fails each write for lack of space. With so few bytes,
    // buffered output may not notice before the flush or close, so that result has to be checked
    // too.
    EXPECT_FALSE(builder.write("/dev/full", false));  // short write
    ASSERT_TRUE(builder.addFile(file("y", "y").c_str(), "y"));
    EXPECT_FALSE(builder.write((home_.root() / "no/such/pack.bin").c_str(), false));

    Bytes pack = build({});  // a pack without entries
    // An empty pack opens successfully; only the return value sets it apart from a refused one, as
    // the count is 0 in both cases.
    ASSERT_TRUE(openResourcePack(pack.data(), static_cast<int32_t>(pack.size())));
    EXPECT_EQ(getResourceCount(), 0);
    closeResourcePacks();
    // Named after the file when no name is given.
    CResourcePackBuilder named;
    // Only the last part of the path becomes the entry name; the directory is dropped.
    ASSERT_TRUE(named.addFile(file("dir/Named File.txt", "abc").c_str(), nullptr));
    const std::string out = (home_.root() / "named.bin").string();
    ASSERT_TRUE(named.write(out.c_str(), false));
    std::string bytes = qor_test::readFileBytes(out);
    ASSERT_TRUE(openResourcePack(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(get("Named File.txt"), "abc");
}

TEST_F(ResourcePacks, FileFormatsReportWritesAndReads) {
    Halyard::CFileFormat format;
    Halyard::CFileFormatCppHeader header;
    EXPECT_STREQ(format.getExtension(), ".none");
    EXPECT_STREQ(header.getExtension(), ".h");
    const std::string path = (home_.root() / "f.bin").string();
    EXPECT_EQ(format.writeFile(path.c_str(), "payload", 7), 0);
    EXPECT_EQ(qor_test::readFileBytes(path), "payload");
    // 64 KiB is more than a usual stdio buffer holds, so the failure does not have to wait for the
    // close.
    const std::string large(1 << 16, 'q');
    EXPECT_NE(format.writeFile("/dev/full", large.data(), static_cast<int32_t>(large.size())), 0);
    EXPECT_NE(format.writeFile((home_.root() / "no/such/f.bin").c_str(), "x", 1), 0);

    uint8_t* data = nullptr;
    int32_t size = -1;
    EXPECT_EQ(format.readFile(path.c_str(), &data, &size), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "payload");
    format.freeData(data);
    data = nullptr;
    // Reading a missing file also returns 0, so a caller has to tell it by the null pointer, which
    // is why data is cleared first. The size is not reset either: the 7 is left over from the
    // previous read.
    EXPECT_EQ(format.readFile((home_.root() / "missing").c_str(), &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 7);
    // Freeing null must be harmless, since a read that found no file leaves the caller with
    // exactly that.
    format.freeData(nullptr);
}

}  // namespace
