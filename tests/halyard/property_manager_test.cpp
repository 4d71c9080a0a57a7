/*
 * Checks that a CPropertyManager can save its parameters to a binary chunk and read one back, and
 * that its lookups, host indices and change notifications behave. The chunk format is tested from
 * both sides: the layout tests pick saved blocks apart at fixed offsets, while makeBlock writes
 * blocks by hand from a BlockSpec, so loading also meets bytes the manager did not produce.
 * FullManager supplies 77 parameters whose list order is also the order of the saved records. Load
 * tests first move values away from what the chunk holds, or compare snapshots, so that a load
 * which does nothing cannot pass.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "halyard/CPropertyManager.h"
#include "tests/halyard/stored_bytes.h"

using namespace Halyard;

namespace {

using namespace stored_bytes;

struct Record {
    std::string id;
    float value;
};

// A block written field by field: records of recordSize bytes (ID, value, 0, 1).
struct BlockSpec {
    std::vector<Record> records;
    bool compressed = true;
    int32_t version = 4096;
    // Bytes from one record to the next. Sizes below 56 drop the value and sizes below 64 drop the
    // maximum, so a spec can describe records too short to be valid.
    int32_t recordSize = 64;
};

// Lays the records end to end in a zeroed area, so whatever is not written reads as 0, including
// the terminator of a short ID. With 64-byte records, record 1 starts at 64 and its value sits at
// 64 + 52 = 116.
Bytes recordArea(const BlockSpec& s) {
    Bytes area(s.records.size() * size_t(s.recordSize), 0);
    for (size_t i = 0; i < s.records.size(); ++i) {
        uint8_t* r = area.data() + i * size_t(s.recordSize);
        // An ID of 52 or more characters fills the whole field and leaves no terminator, which the
        // unterminated ID test depends on.
        std::memcpy(r, s.records[i].id.data(), std::min<size_t>(s.records[i].id.size(), 52));
        // The size checks keep the floats inside the record. With 55 bytes, a value at 52 to 55
        // would run into the next record, or past the end of the area for the last one.
        if (s.recordSize >= 56) putFloat(r + 52, s.records[i].value);
        if (s.recordSize >= 64) putFloat(r + 60, 1.0f);
    }
    return area;
}

// Puts a 48-byte header before the stored records. The header's sizes come from the real data, so
// a test that needs a lying header patches the finished block.
Bytes makeBlock(const BlockSpec& s) {
    Bytes area = recordArea(s);
    Bytes stored = area;
    if (s.compressed) {
        // compressBound gives the worst-case length, so compress2 cannot run out of room; n then
        // comes back as the real length and the second resize drops the unused tail.
        uLongf n = compressBound(uLong(area.size()));
        stored.resize(n);
        EXPECT_EQ(compress2(stored.data(), &n, area.data(), uLong(area.size()), 9), Z_OK);
        stored.resize(n);
    }
    Bytes b(48, 0);
    // The 16 bytes after the tag stay zero and count as part of it: the refusal test changes only
    // byte 4 and expects the block to be rejected.
    std::memcpy(b.data(), "ppCh", 4);
    put32(&b[20], 48);
    put32(&b[24], s.version);
    put32(&b[28], s.compressed ? 1 : 0);
    put32(&b[32], int32_t(stored.size()));
    put32(&b[36], int32_t(area.size()));
    put32(&b[40], s.recordSize);
    put32(&b[44], int32_t(s.records.size()));
    b.insert(b.end(), stored.begin(), stored.end());
    return b;
}

// Counts its notifications and, when given a log, appends the ID of the parameter that changed.
// Several counters may share one log, which makes the order across listeners visible; the log is
// not owned and must outlive the counter.
struct Counter : ParameterChangeListener {
    explicit Counter(std::vector<std::string>* l = nullptr) : log(l) {}
    void parameterChanged(IPluginParameter* p) override {
        ++calls;
        // The cast holds only while the listener is attached to ParameterProperty objects, as it
        // is in these tests.
        if (log) log->push_back(static_cast<ParameterProperty*>(p)->getId());
    }
    int calls = 0;
    std::vector<std::string>* log;
};

// The initial value 0.25 and the default 0.5 differ on purpose of the checks: a parameter still at
// 0.25 was never touched, while one at 0.5 was reset.
ParameterDescriptor row(const std::string& id, int32_t code, float maximum = 1.0f, bool host = true) {
    return ParameterDescriptor{id, id + " name", id, 0.0f, maximum, 0.25f, 0.5f, host, 0.0f, 10, code};
}

constexpr int32_t kBypassCode = 0x62797073;
// Runs in step with kFrameworkIds: SetUp joins entry i of both arrays, and its loop count of 5
// must match their length.
const int32_t kFrameworkCodes[] = {0x49474E, 0x4F474E, 0x4C4D5452, 0x4C524C53, kBypassCode};
const char* const kFrameworkIds[] = {"_kInputGain", "_kOutputGain", "_kLimiterEnable", "_kLimiterRelease", "kBypass"};

// 72 effect parameters followed by the five framework ones.
struct FullManager : ::testing::Test {
    CPropertyManager m;
    // Param i sits at index i and holds the value i, which fits its range of 0 to 100 unclamped;
    // the framework rows follow at 72 to 76. Every ninth effect parameter, from Param0 to Param63,
    // is hidden from the host, yet it is saved like the others.
    void SetUp() override {
        for (int i = 0; i < 72; ++i)
            m.addParameter(row("Param" + std::to_string(i), i, 100.0f, i % 9 != 0))->setValue(float(i));
        for (int i = 0; i < 5; ++i) m.addParameter(row(kFrameworkIds[i], kFrameworkCodes[i]));
    }
    std::vector<float> values() const {
        std::vector<float> v;
        for (int i = 0; i < m.getParameterCount(); ++i) v.push_back(m.getParameter(i)->getValue());
        return v;
    }
};

}  // namespace

TEST_F(FullManager, CompressedBlockLayout) {
    const uint8_t* block = nullptr;
    const int32_t size = m.saveChunk(&block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "ppCh\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);
    EXPECT_EQ(le32(block + 20), 48);
    EXPECT_EQ(le32(block + 24), 4096);
    EXPECT_EQ(le32(block + 28), 1);
    // 77 records of 64 bytes make 4928. The compressed length depends on zlib, so it is only
    // required to be smaller and to agree with the returned size.
    EXPECT_EQ(le32(block + 36), 4928);
    EXPECT_EQ(le32(block + 40), 64);
    EXPECT_EQ(le32(block + 44), 77);
    const int32_t stored = le32(block + 32);
    EXPECT_EQ(size, 48 + stored);
    EXPECT_LT(stored, 4928);

    Bytes area(4928);
    uLongf n = area.size();
    ASSERT_EQ(uncompress(area.data(), &n, block + 48, uLong(stored)), Z_OK);
    ASSERT_EQ(n, 4928u);
    // Record 3 starts at 192, with its value at 244, its minimum at 248 and its maximum at 252.
    // Finding Param3 here and kBypass in record 76 shows that records follow the list order.
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[3 * 64]), "Param3");
    EXPECT_EQ(leFloat(&area[3 * 64 + 52]), 3.0f);
    EXPECT_EQ(leFloat(&area[3 * 64 + 56]), 0.0f);
    EXPECT_EQ(leFloat(&area[3 * 64 + 60]), 100.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[76 * 64]), "kBypass");
}

TEST_F(FullManager, UncompressedBlockLayoutAndRoundTrip) {
    m.setCompression(false);
    const uint8_t* block = nullptr;
    const int32_t size = m.saveChunk(&block);
    EXPECT_EQ(size, 48 + 77 * 64);
    EXPECT_EQ(le32(block + 28), 0);
    EXPECT_EQ(le32(block + 32), 4928);
    EXPECT_EQ(le32(block + 36), 4928);
    const Bytes saved(block, block + size);
    const std::vector<float> before = values();

    // Without this step the values would already equal the saved ones, and a load that did nothing
    // would pass.
    m.resetToDefaults();
    EXPECT_NE(values(), before);
    EXPECT_TRUE(m.loadChunk(saved.data(), int32_t(saved.size())));
    EXPECT_EQ(values(), before);
}

TEST_F(FullManager, RefusedBlocksChangeNothing) {
    const Bytes good = makeBlock({{{"Param1", 50.0f}, {"Param2", 60.0f}}});
    auto with = [&](int offset, int32_t v) {
        Bytes b = good;
        put32(b, size_t(offset), v);
        return b;
    };
    // Record count and raw size that agree with each other.
    auto sizes = [&](int32_t count, int32_t rawSize) {
        // -2 records of 64 bytes give -128, and 1 << 24 records give 1 << 30, so the product check
        // is satisfied in both cases and the loader has to reject the sizes themselves.
        Bytes b = good;
        put32(b, 44, count);
        put32(b, 36, rawSize);
        return b;
    };
    const Bytes cut(good.begin(), good.end() - 1);
    Bytes noTag = good;
    noTag[4] = 'x';
    BlockSpec rawSpec{{{"Param1", 50.0f}}};
    rawSpec.compressed = false;
    const Bytes raw = makeBlock(rawSpec);

    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"version 16777216", makeBlock({{{"Param1", 50.0f}}, true, 16777216})},
        {"negative version", makeBlock({{{"Param1", 50.0f}}, true, -1})},
        {"count x record size != raw size", with(44, 3)},
        {"record size 55", makeBlock({{{"Param1", 50.0f}}, true, 4096, 55})},
        {"cut record area", cut},
        {"negative stored size", with(32, -100)},
        {"negative raw size", sizes(-2, -128)},
        {"raw size beyond what the stored bytes inflate to", sizes(1 << 24, 1 << 30)},
        {"stored size beyond the data", with(32, 1 << 30)},
        {"no tag", noTag},
        {"raw block whose stored size differs",
         [&] {
             Bytes b = raw;
             // The block's raw size is 64. Without compression the stored size has to be the same,
             // so 32 contradicts it.
             put32(b, 32, 32);
             return b;
         }()},
        {"damaged zlib stream",
         [&] {
             Bytes b = good;
             // Byte 48 is the first byte of the zlib stream. Flipping it turns the method number
             // in its low four bits from 8 to 7, which zlib does not accept.
             b[48] ^= 0xFF;
             return b;
         }()},
        {"header only", Bytes(good.begin(), good.begin() + 40)},
    };
    const std::vector<float> before = values();
    for (auto& k : cases) {
        EXPECT_FALSE(m.checkChunk(k.data.data(), int32_t(k.data.size()))) << k.what;
        EXPECT_FALSE(m.loadChunk(k.data.data(), int32_t(k.data.size()))) << k.what;
        EXPECT_EQ(values(), before) << k.what;
    }
    EXPECT_FALSE(m.loadChunk(nullptr, 100));
    // The unpatched block passes, so the refusals above come from the damage and not from the way
    // makeBlock writes.
    EXPECT_TRUE(m.checkChunk(good.data(), int32_t(good.size())));
}

// A block is this effect's when it loads and one record names, through the
// converter, a parameter beside the shared rows.
TEST_F(FullManager, OwnBlockNamesOneOfTheEffectsParameters) {
    struct Renaming : CPropertyManager::IIDConverter {
        const char* convertId(const char* id) override { return std::strcmp(id, "Old3") == 0 ? "Param3" : id; }
    } renaming;
    // Uncompressed, so dropping 64 bytes removes exactly one record while the header still
    // announces two. The record left over names Param1, but a block that does not load must not
    // count as the effect's own.
    Bytes cut = makeBlock({{{"Param1", 5.0f}, {"Param2", 6.0f}}, false});
    cut.resize(cut.size() - 64);
    const struct {
        const char* what;
        Bytes data;
        bool own;
    } cases[] = {
        {"one own record", makeBlock({{{"Param1", 5.0f}}}), true},
        {"own after strangers and shared rows", makeBlock({{{"Other", 1.0f}, {"kBypass", 1.0f}, {"Param9", 2.0f}}}),
         true},
        {"own through the converter", makeBlock({{{"Old3", 1.0f}}}), true},
        {"no records", makeBlock({{}, false}), false},
        {"shared rows only", makeBlock({{{"_kInputGain", 0.5f}, {"kBypass", 1.0f}}}), false},
        {"strangers only", makeBlock({{{"Other", 1.0f}, {"Old3x", 2.0f}}}), false},
        {"cut by one record", cut, false},
        {"nothing", {}, false},
    };
    // data() of an empty vector need not be null, so the empty case passes a null pointer
    // explicitly.
    for (const auto& k : cases)
        EXPECT_EQ(m.isOwnChunk(k.data.empty() ? nullptr : k.data.data(), int32_t(k.data.size()), &renaming), k.own)
            << k.what;
}

TEST_F(FullManager, LoadFindsTagClampsValuesAndSkipsStrangers) {
    BlockSpec s{{{"Param5", 500.0f}, {"Unknown", 3.0f}, {"Param7", -4.0f}, {"_kOutputGain", 0.75f}}};
    s.recordSize = 72;  // longer records load too
    Bytes b = makeBlock(s);
    // Begins with the tag's four letters but has no zeros behind them. The loader must reject this
    // false start and go on to the real tag at offset 8.
    Bytes prefixed = {'p', 'p', 'C', 'h', 'x', 1, 2, 3};
    prefixed.insert(prefixed.end(), b.begin(), b.end());
    std::vector<float> expected = values();
    // 500 is clamped to the maximum 100 and -4 to the minimum 0. Index 73 is _kOutputGain, the
    // second row after the 72 effect parameters, and the unknown ID changes nothing.
    expected[5] = 100.0f;
    expected[7] = 0.0f;
    expected[73] = 0.75f;
    EXPECT_TRUE(m.loadChunk(prefixed.data(), int32_t(prefixed.size())));
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(m.getParameter(5)->getMax(), 100.0f);  // the stored range is not applied
}

// A damaged chunk's values that are no finite number read as the parameter's default.
TEST_F(FullManager, NonFiniteStoredValuesReadAsTheDefault) {
    const float nan = std::nanf("");
    Bytes b = makeBlock(BlockSpec{{{"Param5", nan}, {"Param6", INFINITY}, {"Param7", -INFINITY}, {"Param8", 3.0f}}});
    std::vector<float> expected = values();
    // The default is 0.5, so clamping the infinities to 100 and 0 would be wrong here.
    for (int i : {5, 6, 7}) expected[size_t(i)] = m.getParameter(i)->getDefault();
    ASSERT_NE(expected[5], values()[5]);
    expected[8] = 3.0f;
    EXPECT_TRUE(m.loadChunk(b.data(), int32_t(b.size())));
    EXPECT_EQ(values(), expected);
}

TEST(PropertyManager, UnterminatedStoredIdIsReadAsFiftyOneCharacters) {
    // The stored field holds 51 times q and then Z. Reading all 52 bytes would give an ID that
    // matches no parameter, and the value would stay at 0.25.
    const std::string id51(51, 'q');
    CPropertyManager m;
    m.addParameter(row(id51, 0));
    BlockSpec s{{{id51 + "Z", 0.75f}}};  // fills all 52 bytes of the field
    s.compressed = false;
    const Bytes b = makeBlock(s);
    EXPECT_TRUE(m.loadChunk(b.data(), int32_t(b.size())));
    EXPECT_EQ(m.getParameter(0)->getValue(), 0.75f);
}

TEST(PropertyManager, RandomIdThatDoesNotCompressIsSavedRaw) {
    // The fixed seed makes mt19937 deliver the same sequence in each run, so the ID does not vary
    // between runs.
    std::mt19937 rng(20261218);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string id;
    for (int i = 0; i < 51; ++i) id += alphabet[rng() % (sizeof(alphabet) - 1)];
    std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
    const float lo = any(rng), hi = lo + 1000.0f, v = lo + 123.25f;

    CPropertyManager m;
    ParameterProperty* p = m.addParameter(ParameterDescriptor{id, "n", "n", lo, hi, v, lo, true, 0, 10, 0});
    const uint8_t* block = nullptr;
    const int32_t size = m.saveChunk(&block);
    // Compression is on, but deflating these 64 bytes gains nothing, so the block is 48 + 64 = 112
    // bytes long with flag 0 and a stored size equal to the raw size.
    ASSERT_EQ(size, 48 + 64);
    EXPECT_EQ(le32(block + 28), 0);
    EXPECT_EQ(le32(block + 32), 64);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 48)), id);
    const Bytes saved(block, block + size);

    p->setValue(hi);
    EXPECT_TRUE(m.loadChunk(saved.data(), int32_t(saved.size())));
    EXPECT_EQ(p->getValue(), v);
}

TEST(PropertyManager, EmptyManagerSavesNothing) {
    CPropertyManager m;
    // A non-null start value, never dereferenced, so that the null seen afterwards must have been
    // written by saveChunk.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(1);
    EXPECT_EQ(m.saveChunk(&block), 0);
    EXPECT_EQ(block, nullptr);
    m.setCompression(false);
    EXPECT_EQ(m.saveChunk(&block), 0);
}

TEST(PropertyManager, ListsLookupsAndHostIndices) {
    CPropertyManager m;
    ParameterProperty* a = m.addParameter(row("A", 0));
    ParameterProperty* hidden = m.addParameter(row("H", 1, 1.0f, false));
    ParameterProperty* b = m.addParameter(row("B", kBypassCode));
    // Adding an ID that is already present returns the existing parameter and ignores the new
    // descriptor: the maximum stays 1 instead of 50 and the count stays 3.
    EXPECT_EQ(m.addParameter(row("A", 99, 50.0f)), a);
    EXPECT_EQ(a->getMax(), 1.0f);
    EXPECT_EQ(m.getParameterCount(), 3);
    EXPECT_EQ(m.getHostParameterCount(), 2);
    EXPECT_EQ(a->hostIndex, 0);
    EXPECT_EQ(hidden->hostIndex, -1);
    EXPECT_EQ(b->hostIndex, 1);
    EXPECT_EQ(m.getHostParameter(1), b);
    EXPECT_EQ(m.getParameter(-1), nullptr);
    EXPECT_EQ(m.getParameter(3), nullptr);
    EXPECT_EQ(m.getHostParameter(2), nullptr);
    EXPECT_EQ(m.findParameterById(kBypassCode), b);
    EXPECT_EQ(m.findParameterById(5), nullptr);
    // Despite its name this lookup goes by the ID string, as the display name here is "H name";
    // findParameterById goes by the numeric code.
    EXPECT_EQ(m.findParameterByName("H"), hidden);
    EXPECT_EQ(m.findParameterByName("Z"), nullptr);
    EXPECT_EQ(m.findParameterByName(nullptr), nullptr);

    m.removeParameter("A");
    EXPECT_EQ(m.getParameterCount(), 2);
    // One host parameter is left while b keeps index 1, so after a removal hostIndex may no longer
    // be below getHostParameterCount().
    EXPECT_EQ(m.getHostParameterCount(), 1);
    EXPECT_EQ(b->hostIndex, 1);  // not renumbered
    EXPECT_EQ(m.findParameterByName("A"), nullptr);
    m.removeParameter(hidden);
    EXPECT_EQ(m.getParameter(0), b);
}

TEST(PropertyManager, FixedTextRowsAndInstanceLookup) {
    CPropertyManager m;
    FixedTextParameterDescriptor fixed{};
    std::memset(fixed.id, 'i', sizeof(fixed.id));  // no terminator at all
    std::strcpy(fixed.name, "Fixed");
    fixed.maximum = 2.0f;
    fixed.initialValue = 1.5f;
    fixed.displayType = 0;
    fixed.code = 3;
    ParameterProperty* p = m.addParameter(fixed);
    EXPECT_EQ(std::string(p->getId()), std::string(63, 'i'));
    EXPECT_STREQ(p->getName(), "Fixed");
    EXPECT_STREQ(p->getUnit(), "ms");
    EXPECT_EQ(p->getValue(), 1.5f);

    m.addParameter(row("Band03Gain1", 4));
    // With an instance number, the lookup puts that number in place of one in the name, without
    // padding, so "01" does not lead to Band03Gain1. A 0 is passed over and the next number
    // replaced: Band0Gain1 becomes Band0Gain3. Otherwise the first one changes: Band7Gain1 becomes
    // Band3Gain1.
    EXPECT_EQ(m.findParameterByName("Band01Gain1", 3), nullptr);
    EXPECT_EQ(m.findParameterByName("Band0Gain1", 3), nullptr);
    m.addParameter(row("Band0Gain3", 5));
    EXPECT_EQ(m.findParameterByName("Band0Gain1", 3), m.findParameterByName("Band0Gain3"));
    EXPECT_EQ(m.findParameterByName("Band7Gain1", 3), nullptr);
    m.addParameter(row("Band3Gain1", 6));
    EXPECT_EQ(m.findParameterByName("Band7Gain1", 3)->parameterCode, 6);
}

TEST(PropertyManager, ConverterInstanceAndSkipList) {
    struct Renamer : CPropertyManager::IIDConverter {
        std::string out;
        const char* convertId(const char* stored) override {
            // Kept in a member so that the returned pointer outlives the call; the next conversion
            // overwrites it.
            out = std::string(stored) == "OldName" ? "NewName" : stored;
            return out.c_str();
        }
    } renamer;
    CPropertyManager m;
    ParameterProperty* renamed = m.addParameter(row("NewName", 0));
    ParameterProperty* voice2 = m.addParameter(row("Voice2Level", 1));
    ParameterProperty* bypass = m.addParameter(row("kBypass", kBypassCode));
    const Bytes b = makeBlock({{{"OldName", 0.9f}, {"Voice1Level", 0.8f}, {"kBypass", 1.0f}}});

    EXPECT_TRUE(m.loadChunk(b.data(), int32_t(b.size())));
    EXPECT_EQ(renamed->getValue(), 0.25f);
    EXPECT_EQ(bypass->getValue(), 1.0f);

    // The block stores 1 for kBypass, so a 0 that survives the second load proves the skip list
    // was obeyed. The instance 2 in that load sends the stored Voice1Level to Voice2Level.
    bypass->setValue(0.0f);
    EXPECT_TRUE(m.loadChunk(b.data(), int32_t(b.size()), &renamer, 2, {kBypassCode}));
    EXPECT_EQ(renamed->getValue(), 0.9f);
    EXPECT_EQ(voice2->getValue(), 0.8f);
    EXPECT_EQ(bypass->getValue(), 0.0f);
}

TEST(PropertyManager, SuspendedLoadThenResumeNotifiesOncePerListenerInListOrder) {
    std::vector<std::string> log;
    CPropertyManager m;
    Counter first(&log), second(&log);
    ParameterProperty* a = m.addParameter(row("A", 0));
    ParameterProperty* b = m.addParameter(row("B", 1));
    a->addListener(&first, false);
    a->addListener(&second, false);
    b->addListener(&first, false);
    // The records come in the order B, A, the reverse of the list, so the log can show which of
    // the two orders the notifications follow.
    const Bytes block = makeBlock({{{"B", 0.6f}, {"A", 0.4f}}});

    m.suspendNotifications();
    m.resetToDefaults();
    EXPECT_TRUE(m.loadChunk(block.data(), int32_t(block.size())));
    a->setValue(0.45f);
    EXPECT_TRUE(log.empty());
    // A has changed three times by now and B twice, yet each listener hears of each parameter
    // once: A for first and second, then B for first.
    m.resumeNotifications();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "A", "B"}));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(b->getValue(), 0.6f);
    log.clear();
    // With notifications on again the reset reports at once: two listeners on A and one on B make
    // 3 calls.
    m.resetToDefaults();
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(a->getValue(), 0.5f);
}
