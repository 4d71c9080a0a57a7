// ZIP archives built by the tests: listing, extraction, hostile names and sizes.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CORE/CoreFastFile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// One archive entry to build. The last fields let a test write headers that disagree with the
// data.
struct Item {
    std::string name;
    std::string data;
    int method = 0;           // 0 stored, 8 deflated
    bool descriptor = false;  // sizes after the data, zeros in the local header
    uint16_t version = 20;
    uint16_t flags = 0;
    // -1 means the true size is written. 64 bits are needed so that a 32-bit size such as
    // 0xFFFFFFF0 stays distinct from -1.
    int64_t packedOverride = -1;
    int64_t sizeOverride = -1;
};

// ZIP numbers are little-endian whatever the host: 0x04034B50 written by put32 becomes the bytes
// 50 4B 03 04, which begin with "PK".
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

std::string rawDeflate(const std::string& data) {
    z_stream z = {};
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // checksum, which is the form ZIP entries hold.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is then cut to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes each entry's local header and data to out while collecting the matching central directory
// records, then joins both with the end record. Overridden sizes change the headers only, never
// the bytes stored.
std::string buildZip(const std::vector<Item>& items, const std::string& comment = "") {
    std::string out, directory;
    for (const Item& it : items) {
        std::string packed = it.method == 8 ? rawDeflate(it.data) : it.data;
        // The checksum covers the unpacked data, for deflated entries too.
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), it.data.size()));
        uint32_t cs = it.packedOverride >= 0 ? static_cast<uint32_t>(it.packedOverride) : packed.size();
        uint32_t us = it.sizeOverride >= 0 ? static_cast<uint32_t>(it.sizeOverride) : it.data.size();
        // Bit 3, value 8, tells a reader that the checksum and sizes follow the data.
        uint16_t flags = static_cast<uint16_t>(it.flags | (it.descriptor ? 8 : 0));
        // Taken before the header is appended, since the directory must point at the header's
        // first byte. After an empty "dir/" entry the next offset is 30 + 4 = 34.
        uint32_t offset = out.size();
        put32(out, 0x04034B50);
        put16(out, it.version);
        put16(out, flags);
        put16(out, it.method);
        put32(out, 0);
        put32(out, it.descriptor ? 0 : crc);
        put32(out, it.descriptor ? 0 : cs);
        put32(out, it.descriptor ? 0 : us);
        put16(out, it.name.size());
        put16(out, 0);
        out += it.name + packed;
        // The descriptor repeats the values left at zero in the local header. For a stored entry
        // the data has no end mark of its own, so a reader needs the directory to learn its
        // length.
        if (it.descriptor) {
            put32(out, 0x08074B50);
            put32(out, crc);
            put32(out, cs);
            put32(out, us);
        }
        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, it.version);
        put16(directory, flags);
        put16(directory, it.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, cs);
        put32(directory, us);
        put16(directory, it.name.size());
        // Two 16-bit lengths in one write: no extra field and no entry comment. The next two
        // writes cover the disk number and the attributes.
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += it.name;
    }
    std::string end;
    put32(end, 0x06054B50);
    // Both disk numbers are zero, as the archive is a single part; the entry count therefore
    // appears twice with the same value.
    put32(end, 0);
    put16(end, items.size());
    put16(end, items.size());
    put32(end, directory.size());
    // The directory starts right after the last entry, so its offset is the length of out.
    put32(end, out.size());
    put16(end, comment.size());
    return out + directory + end + comment;
}

std::string sampleText(size_t n, unsigned seed) {
    std::string s;
    // Steps of 7 visit all ten characters, and i / 13 shifts the pattern so it does not simply
    // repeat every ten. With seed 1 the text starts with index 1, 'b', then (7 + 1) % 10 = 8, a
    // space.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>("abcdefgh \n"[(i * 7 + seed + i / 13) % 10]);
    return s;
}

// The caller owns the buffer extractEntry returns and releases it with free. A failed extraction
// becomes "<null>", which keeps it apart from an empty entry.
std::string extracted(CFastFile& file, const ZipEntry* e) {
    uint32_t size = 0;
    void* data = file.extractEntry(e, &size);
    std::string out = data ? std::string(static_cast<char*>(data), size) : std::string("<null>");
    std::free(data);
    return out;
}

std::vector<std::string> names(const CFastFile& file) {
    std::vector<std::string> out;
    for (const ZipEntry* e = file.firstEntry(); e; e = e->next) out.push_back(e->name);
    return out;
}

class ZipTest : public qor_test::HomeTest {
protected:
    std::string a = sampleText(40000, 1);  // more than two blocks of 16384
    std::string b = sampleText(777, 2);
    std::vector<Item> storedAndDeflated() {
        // The tests reach entries by position, so this order matters: the folder is first, then a
        // stored, b deflated, b stored and a deflated.
        return {{"dir/", ""}, {"dir/a.txt", a, 0}, {"b.bin", b, 8}, {"c.png", b, 0}, {"d.png", a, 8}};
    }
    std::string writeArchive(const std::string& bytes) { return home_.writeFile("in/test.zip", bytes).string(); }
};

TEST_F(ZipTest, StoredAndDeflatedEntriesFromMemoryAndFileExtractByteExact) {
    std::string bytes = buildZip(storedAndDeflated(), "a comment at the very end");
    std::string path = writeArchive(bytes);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        CFastFile file;
        ZipEntry* first =
            fromFile ? file.openArchive("%s", path.c_str()) : file.openArchiveMemory(bytes.data(), bytes.size());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(names(file), (std::vector<std::string>{"dir/", "dir/a.txt", "b.bin", "c.png", "d.png"}));
        // The folder adds nothing: 2 * 40000 + 2 * 777 = 81554 unpacked bytes.
        EXPECT_EQ(file.totalEntrySize(), static_cast<int64_t>(2 * a.size() + 2 * b.size()));
        const ZipEntry* e = first->next;
        EXPECT_TRUE(e->stored);
        EXPECT_FALSE(e->next->stored);
        EXPECT_TRUE(extracted(file, e) == a);
        EXPECT_TRUE(extracted(file, e->next) == b);
        EXPECT_TRUE(extracted(file, e->next->next->next) == a);

        // The stored and the deflated copy of a, so both extraction paths must produce the same
        // file over several blocks.
        for (const ZipEntry* entry : {e, static_cast<const ZipEntry*>(e->next->next->next)}) {
            std::string out = (home_.root() / "out.bin").string();
            std::vector<float> reports;
            ASSERT_EQ(file.extractEntryToFile(entry, out.c_str(), [&](float f) { reports.push_back(f); }), 0);
            EXPECT_TRUE(qor_test::readFileBytes(out) == a);
            ASSERT_FALSE(reports.empty());
            EXPECT_FLOAT_EQ(reports.back(), 1.0f);
            // An empty callback is accepted, and the file left by the call before is written
            // again.
            EXPECT_EQ(file.extractEntryToFile(entry, out.c_str(), {}), 0);
        }
    }
}

TEST_F(ZipTest, EndRecordFollowedByBytesStillScans) {
    std::string bytes = buildZip(storedAndDeflated()) + "trailing bytes that are no record";
    CFastFile file;
    ASSERT_NE(file.openArchiveMemory(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(names(file).size(), 5u);
    // No end record: the scan fails and closes the object.
    std::string cut = bytes.substr(0, bytes.find("PK\x05\x06"));
    EXPECT_EQ(file.openArchiveMemory(cut.data(), cut.size()), nullptr);
    EXPECT_EQ(file.getError(), CFastFile::kErrorArchive);
    EXPECT_FALSE(file.isOpen());
}

TEST_F(ZipTest, DataDescriptorArchiveListsThroughCentralDirectory) {
    // One stored and one deflated entry, both with zero sizes in the local header, so the listing
    // has to get the sizes elsewhere.
    std::vector<Item> items = {{"s.txt", a, 0, true}, {"d.txt", b, 8, true}};
    std::string path = writeArchive(buildZip(items));
    CFastFile file;
    ZipEntry* first = file.openArchive("%s", path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(names(file), (std::vector<std::string>{"s.txt", "d.txt"}));
    EXPECT_TRUE(first->stored);
    EXPECT_FALSE(first->next->stored);
    EXPECT_TRUE(extracted(file, first) == a);
    EXPECT_TRUE(extracted(file, first->next) == b);
    std::string out = (home_.root() / "s.out").string();
    EXPECT_EQ(file.extractEntryToFile(first, out.c_str(), {}), 0);
    EXPECT_TRUE(qor_test::readFileBytes(out) == a);
    EXPECT_EQ(file.extractEntryToFile(first->next, out.c_str(), {}), 0);
    EXPECT_TRUE(qor_test::readFileBytes(out) == b);
}

TEST_F(ZipTest, ReadEntryByNameOrExpressionAndListing) {
    std::string bytes = buildZip(storedAndDeflated());
    CFastFile file;
    ASSERT_NE(file.openArchiveMemory(bytes.data(), bytes.size()), nullptr);
    uint32_t size = 1;
    // A leading '#' turns the rest into a regular expression; without it the text is a literal
    // name, as the call further down shows.
    void* png = file.readEntry("#.*\\.png", &size);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(std::string(static_cast<char*>(png), size) == b);  // c.png comes first
    std::free(png);
    EXPECT_EQ(file.readEntry(".*\\.png", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(file.readEntry("#png", &size), nullptr);  // the whole name must match
    // The name is a printf-style format, filled in here to "dir/a.txt".
    void* named = file.readEntry("%s/%s", &size, "dir", "a.txt");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(size, a.size());
    std::free(named);
    EXPECT_THROW(file.readEntry("#(unclosed", &size), std::regex_error);

    // A leading slash is ignored, but otherwise the full name has to match, so "b" does not find
    // "b.bin".
    EXPECT_TRUE(file.hasEntry("/b.bin"));
    EXPECT_TRUE(file.hasEntry("b.bin"));
    EXPECT_FALSE(file.hasEntry("b"));
    std::vector<std::string> listed;
    // Folder entries such as "dir/" are left out of the listing, unlike in the chain that names()
    // walks.
    file.listEntries(listed, nullptr);
    EXPECT_EQ(listed, (std::vector<std::string>{"dir/a.txt", "b.bin", "c.png", "d.png"}));
    listed.clear();
    file.listEntries(listed, "/dir");
    EXPECT_EQ(listed, (std::vector<std::string>{"dir/a.txt"}));

    // After close the queries answer as for an empty archive instead of using the old entries.
    file.close();
    EXPECT_FALSE(file.hasEntry("b.bin"));
    EXPECT_EQ(file.totalEntrySize(), 0);
    EXPECT_EQ(file.readEntry("b.bin", &size), nullptr);
}

TEST_F(ZipTest, UnusableAndHostileEntriesAreLeftOut) {
    std::string longName(3000, 'n');
    // Each entry between the first and the last has one defect: a 3000-byte name, the encryption
    // flag, a needed version of 4.5, method 12, a stored entry with unequal sizes, or a claim of
    // almost 4 GiB from under a kilobyte, where deflate expands about 1032 to 1 at best. The two
    // good entries around them show that the walk goes on past a rejected one.
    std::vector<Item> items = {
        {"ok.txt", b, 0},
        {longName, "x", 0},
        {"encrypted", b, 0, false, 20, 1},
        {"new-version", b, 0, false, 45},
        {"method12", b, 12},
        {"stored-size-mismatch", b, 0, false, 20, 0, -1, 5},
        {"cannot-inflate-to", b, 8, false, 20, 0, -1, 0xFFFFFFF0},
        {"last.txt", a, 8},
    };
    std::string bytes = buildZip(items);
    CFastFile file;
    ASSERT_NE(file.openArchiveMemory(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(names(file), (std::vector<std::string>{"ok.txt", "last.txt"}));
    EXPECT_TRUE(extracted(file, file.firstEntry()->next) == a);

    // The directory listing takes no version from the entries.
    file.openMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(file.listCentralDirectory());
    EXPECT_EQ(names(file), (std::vector<std::string>{"ok.txt", "new-version", "last.txt"}));
    EXPECT_TRUE(extracted(file, file.firstEntry()->next) == b);
    EXPECT_TRUE(extracted(file, file.firstEntry()->next->next) == a);

    // Data running past the archive's end: the walk ends there (no end record
    // seen), the directory listing leaves the entry out.
    std::string pastEnd = buildZip({{"ok.txt", b, 0}, {"past-end", b, 8, false, 20, 0, 0x7FFFFFF0, 0x7FFFFFF0}});
    EXPECT_EQ(file.openArchiveMemory(pastEnd.data(), pastEnd.size()), nullptr);
    file.openMemory(pastEnd.data(), pastEnd.size());
    ASSERT_TRUE(file.listCentralDirectory());
    EXPECT_EQ(names(file), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(ZipTest, ScrambledArchiveReadsAsPlain) {
    std::string bytes = buildZip(storedAndDeflated());
    CFastFile file;
    file.setKey(0x1234u);
    // Scrambles the plain archive in place with the key set just before. The same object then
    // undoes it while reading, so the key must stay set until after the extraction.
    file.applyKey(bytes.data(), bytes.size(), 0);
    ASSERT_NE(file.openArchiveMemory(bytes.data(), bytes.size()), nullptr);
    EXPECT_TRUE(extracted(file, file.firstEntry()->next->next) == b);
}

TEST_F(ZipTest, ExtractMatchingStaysInsideTheFolder) {
    fs::path base = home_.root() / "x";
    fs::path target = base / "target";
    fs::path outside = base / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    // The link lies inside the target but leads out of it, so "link/escaped" would land in outside
    // although its name has no "..".
    fs::create_directory_symlink(outside, target / "link");
    // The first six names would leave the folder or mean something else on another system: parent
    // steps, an absolute path, a drive prefix, a backslash and the link. "sub/../../up" goes down
    // one level and up two.
    std::vector<Item> items = {{"../evil", "e"},      {"/abs", "e"},         {"C:x", "e"},  {"a\\b", "e"},
                               {"sub/../../up", "e"}, {"link/escaped", "e"}, {"tree/", ""}, {"tree/deep/ok.txt", a, 8},
                               {"top.txt", b, 0},     {"skip.bin", b, 0}};
    std::string bytes = buildZip(items);
    CFastFile file;
    ASSERT_NE(file.openArchiveMemory(bytes.data(), bytes.size()), nullptr);
    // Three files are written: ok.txt, top.txt and skip.bin. The refused names and the folder
    // entry "tree/" do not count.
    EXPECT_EQ(file.extractMatching(target.string().c_str(), ".*", false), 3);
    EXPECT_TRUE(qor_test::readFileBytes(target / "tree/deep/ok.txt") == a);
    EXPECT_TRUE(qor_test::readFileBytes(target / "top.txt") == b);
    EXPECT_TRUE(fs::is_empty(outside));
    for (const char* p : {"evil", "abs", "up"}) EXPECT_FALSE(fs::exists(base / p)) << p;
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_FALSE(fs::exists(target / "C:x"));
    EXPECT_FALSE(fs::exists(target / "a\\b"));

    fs::path flat = base / "flat";
    fs::create_directories(flat);
    // With the last argument true the folders in the names are dropped, so "tree/deep/ok.txt" is
    // written as "ok.txt". The target path may end in a slash.
    EXPECT_EQ(file.extractMatching((flat.string() + "/").c_str(), ".*\\.txt", true), 2);
    EXPECT_TRUE(qor_test::readFileBytes(flat / "ok.txt") == a);
    EXPECT_TRUE(fs::exists(flat / "top.txt"));
    EXPECT_FALSE(fs::exists(flat / "skip.bin"));
    EXPECT_THROW(file.extractMatching(flat.string().c_str(), "[", true), std::regex_error);
}

TEST_F(ZipTest, ArchiveFromAnEmbeddedResource) {
    // Static storage keeps the archive bytes and the anchor's address valid after this test
    // returns, as the registration is not undone here.
    static const std::string bytes = buildZip(storedAndDeflated());
    static const int anchor = 0;
    ASSERT_TRUE(qor_platform::registerModuleResource(&anchor, "ARCHIVE.ZIP", RT_RCDATA, bytes.data(),
                                                     static_cast<DWORD>(bytes.size())));
    HMODULE module = nullptr;
    // Finds the module that contains the anchor's address. The reference count is left unchanged,
    // so there is no handle to release.
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&anchor), &module));
    CFastFile file;
    // The format gives "archive.zip" while the resource was registered as "ARCHIVE.ZIP", so the
    // lookup must ignore case.
    ASSERT_NE(file.openArchiveResource(module, "%s.%s", "archive", "zip"), nullptr);
    EXPECT_TRUE(extracted(file, file.firstEntry()->next->next) == b);
    EXPECT_EQ(file.openArchiveResource(module, "missing"), nullptr);
}

TEST_F(ZipTest, NotAnArchiveOpensNothing) {
    std::string path = writeArchive("plain text, not an archive at all");
    CFastFile file;
    EXPECT_EQ(file.openArchive("%s", path.c_str()), nullptr);
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // throughout the call.
    EXPECT_EQ(file.openArchive("%s", (home_.root() / "missing.zip").string().c_str()), nullptr);
    EXPECT_EQ(file.openArchiveMemory(nullptr, 0), nullptr);
    // A null entry is reported as -1, while successful extractions above return 0.
    EXPECT_EQ(file.extractEntryToFile(nullptr, "x", {}), -1);
}

}  // namespace
