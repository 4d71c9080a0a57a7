/*
 * Saves and reloads the state chunks of live instances and checks both the record layout and the
 * parameter values it carries. A record is a 56-byte header followed by the data, and the load
 * tests compare snapshots of the host parameter values. Refused or unusable data must leave the
 * snapshot as it was.
 */
#include <cstring>

#include "aax_fixture.h"

namespace aaxfx {
namespace {

// Values follow the host table's order, so two snapshots of the same plug-in type compare entry by
// entry with exact float equality.
std::vector<float> hostValues(CKeystone_HalyardPlugin* plugin) {
    std::vector<float> values;
    for (int32_t j = 0; j < plugin->getHostParameterCount(); ++j)
        values.push_back(plugin->getHostParameter(j)->getNormalizedValue());
    return values;
}

// Moves each value to the far side of the middle: 0.5 becomes 0.875 and 0.9 becomes 0.125, so no
// request equals the value it replaces.
void changeEveryParameter(CKeystone_HalyardPlugin* plugin) {
    for (int32_t j = 0; j < plugin->getHostParameterCount(); ++j) {
        Halyard::ParameterProperty* p = plugin->getHostParameter(j);
        p->setNormalized(p->getNormalizedValue() > 0.5f ? 0.125f : 0.875f);
    }
}

TEST_F(AaxTest, ChunkListHasTheDefaultAndTheFrameworkChunk) {
    aaxhost::Instance& i = instance(kStereo);
    AAX_CEffectParameters* e = i.effect();
    int32_t count = 0;
    ASSERT_EQ(e->GetNumberOfChunks(&count), AAX_SUCCESS);
    EXPECT_EQ(count, 2);
    AAX_CTypeID id = 1;
    EXPECT_EQ(e->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, AAX_FourCC("elck"));
    EXPECT_EQ(e->GetChunkIDFromIndex(1, &id), AAX_SUCCESS);
    EXPECT_EQ(id, AAX_FourCC("sNRK"));
    // The ID still holds the second chunk's value here, so the 0 expected next shows that a
    // refused index clears it.
    EXPECT_EQ(e->GetChunkIDFromIndex(2, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    EXPECT_EQ(id, 0u);

    // Every host parameter is filtered out of the default chunk.
    std::vector<unsigned char> record;
    ASSERT_EQ(i.saveChunk(AAX_FourCC("elck"), &record), AAX_SUCCESS);
    EXPECT_EQ(record.size(), 56u);
}

TEST_F(AaxTest, FrameworkChunkNeedsItsSizeFirst) {
    aaxhost::Instance& i = instance(kStereo);
    std::vector<unsigned char> record;
    EXPECT_EQ(i.saveChunk(AAX_FourCC("sNRK"), &record, false), AAX_ERROR_INCORRECT_CHUNK_SIZE);
}

TEST_F(AaxTest, FrameworkChunkCarriesTheHostChunk) {
    aaxhost::Instance& i = instance(kStereo);
    CKeystone_HalyardPlugin* plugin = pluginOf(i);
    std::vector<unsigned char> record;
    ASSERT_EQ(i.saveChunk(AAX_FourCC("sNRK"), &record), AAX_SUCCESS);
    ASSERT_GT(record.size(), 56u);
    AAX_SPlugInChunk header;
    std::memcpy(&header, record.data(), 56);
    // fSize counts the data alone: a record of 156 bytes would carry 100.
    EXPECT_EQ(header.fSize, int32_t(record.size() - 56));
    EXPECT_EQ(header.fVersion, 1);
    const unsigned char name[31] = "HalyardOSChunk";
    // All 31 bytes are compared, so the 14-character name must be followed by zeros.
    EXPECT_EQ(std::memcmp(header.fName, name, 31), 0);
    EXPECT_EQ(header.fName[31], 0xA5) << "the name's last byte is left alone";
    const void* data = nullptr;
    const int32_t size = plugin->getChunk(&data);
    ASSERT_EQ(size, header.fSize);
    EXPECT_EQ(std::memcmp(record.data() + 56, data, size_t(size)), 0);
}

TEST_F(AaxTest, FrameworkChunkRestoresEveryParameter) {
    aaxhost::Instance& i = instance(kStereo);
    CKeystone_HalyardPlugin* plugin = pluginOf(i);
    changeEveryParameter(plugin);
    const std::vector<float> saved = hostValues(plugin);
    std::vector<unsigned char> record;
    ASSERT_EQ(i.saveChunk(AAX_FourCC("sNRK"), &record), AAX_SUCCESS);

    aaxhost::Instance& other = instance(kStereo);
    // Without this difference the load below could pass while doing nothing.
    ASSERT_NE(hostValues(pluginOf(other)), saved);
    ASSERT_EQ(other.loadChunk(AAX_FourCC("sNRK"), record), AAX_SUCCESS);
    EXPECT_EQ(hostValues(pluginOf(other)), saved);
}

TEST_F(AaxTest, DamagedFrameworkChunkChangesNothing) {
    aaxhost::Instance& source = instance(kStereo);
    changeEveryParameter(pluginOf(source));
    std::vector<unsigned char> good;
    ASSERT_EQ(source.saveChunk(AAX_FourCC("sNRK"), &good), AAX_SUCCESS);

    aaxhost::Instance& i = instance(kStereo);
    const std::vector<float> before = hostValues(pluginOf(i));
    // Overwrites the first four bytes, where the header keeps fSize, and leaves the data alone.
    auto withSize = [&](int32_t size) {
        std::vector<unsigned char> r = good;
        std::memcpy(r.data(), &size, 4);
        return r;
    };
    std::vector<unsigned char> garbled = good;
    for (size_t k = 56; k < garbled.size(); k += 3) garbled[k] ^= 0x5A;
    // With N data bytes the stated sizes are N + 56, -8 and N / 2. The first two are refused on
    // size; half of N fits within the record, so the load answers success yet must still apply
    // nothing, as with garbled data.
    const struct {
        const char* what;
        std::vector<unsigned char> record;
        AAX_Result result;
    } cases[] = {
        {"cut by one byte", std::vector<unsigned char>(good.begin(), good.end() - 1), AAX_ERROR_INCORRECT_CHUNK_SIZE},
        {"header only half there", std::vector<unsigned char>(good.begin(), good.begin() + 30),
         AAX_ERROR_INCORRECT_CHUNK_SIZE},
        {"size past the record", withSize(int32_t(good.size())), AAX_ERROR_INCORRECT_CHUNK_SIZE},
        {"negative size", withSize(-8), AAX_ERROR_INCORRECT_CHUNK_SIZE},
        {"garbled data", garbled, AAX_SUCCESS},
        {"size cut short", withSize(int32_t(good.size() - 56) / 2), AAX_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(i.loadChunk(AAX_FourCC("sNRK"), c.record), c.result);
        EXPECT_EQ(hostValues(pluginOf(i)), before);
    }
}

}  // namespace
}  // namespace aaxfx
