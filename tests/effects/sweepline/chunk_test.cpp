/*
 * Saves the effect's state as a chunk of named entries, changes single entries and loads the
 * result, to pin what each entry does to an effect. The helpers read a chunk back through a
 * CSettingStore, pick fields out of an entry by byte offset and rebuild a chunk with one entry
 * swapped or dropped. Loads go into a fresh effect to show what is carried over, or into one
 * shaped away from the defaults to show what a load leaves alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/sweepline/CFXSweeplineEditor.h"
#include "halyard/CSettingStore.h"
#include "tests/effects/sweepline/sweepline_fixture.h"
#include "tests/support/effect_chunks.h"

namespace sweepline_test {
namespace {

// The bytes are copied at once, so a test can compare them with a chunk taken later whatever
// becomes of the storage behind the pointer.
std::vector<uint8_t> chunkOf(CFXSweepline& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// The bytes are copied because the store they are read from ends with this call. A lookup that
// leaves data null gives an empty vector.
std::vector<uint8_t> entryOf(const std::vector<uint8_t>& chunk, const char* name) {
    CSettingStore store;
    EXPECT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(name, &data, &length);
    return data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{};
}

std::vector<std::string> entryNames(const std::vector<uint8_t>& chunk) {
    CSettingStore store;
    EXPECT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    std::vector<std::string> names;
    for (int32_t i = 0; i < store.getEntryCount(); ++i) names.emplace_back(store.getEntryName(i));
    return names;
}

// memcpy reads a value at an offset that need not be aligned for T. The caller keeps offset +
// sizeof(T) within the buffer: a double at 32 takes bytes 32 to 39.
template <typename T>
T at(const std::vector<uint8_t>& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// A chunk whose entries are those of `base` with one replaced or removed.
std::vector<uint8_t> withEntry(const std::vector<uint8_t>& base, const char* name, const std::vector<uint8_t>* bytes,
                               const int32_t* integer = nullptr) {
    CSettingStore in, out;
    EXPECT_TRUE(in.parse(base.data(), int32_t(base.size())));
    for (const std::string& n : entryNames(base)) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        in.findData(n.c_str(), &data, &length);
        if (n != name) {
            out.addData(n.c_str(), data, length);
            continue;
        }
        // The new value is written where the old one stood, which keeps the order of the entries.
        // With both pointers null nothing is written and the entry is gone.
        if (bytes) out.addData(name, bytes->data(), int32_t(bytes->size()));
        if (integer) out.addInt(name, *integer);
    }
    // An integer entry that the base lacks is appended, since the loop above met no name to
    // replace.
    if (integer && !in.hasEntry(name)) out.addInt(name, *integer);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    out.serialize(&blob, &size);
    return {blob, blob + size};
}

// An effect with a shaped envelope 1 and two routes.
std::unique_ptr<CFXSweepline> shapedEffect() {
    auto fx = makeEffect();
    set(*fx, kLPCutoff, 700.0f);
    set(*fx, kEnv1Length, 6.0f);
    // Two points and a start value of 0.4 differ from the default envelope's one point and 0, so a
    // test can tell a kept envelope from a loaded one.
    DSP::EnvelopePointList list;
    list.append(EnvelopePoint(250.0, 0.9f, -3.0f, 1));
    list.append(EnvelopePoint(750.0, 0.2f, 2.5f, 2));
    list.setStartValue(0.4f);
    fx->getEnvelope(0)->swapPoints(list);
    CModHandler& h = *fx->getModHandler(1);
    h.setSlotSource(0, h.findSource("Envelope 1"));
    h.setSlotDestination(0, h.findDestination("LFO Offset"));
    h.setSlotAmount(0, -0.25f);
    // Slot 0 has a source and a destination but is switched off, so it counts as a slot and not as
    // a route. With slot 5 in use the handler has six slots and one route.
    h.setSlotEnabled(0, false);
    h.setSlotSource(5, h.findSource("Aut 2"));
    h.setSlotDestination(5, h.findDestination("LFO To Pan"));
    h.setSlotAmount(5, 0.5f);
    fx->setIndependentPlay(false);
    return fx;
}

// The envelope entry is a header of 24 bytes and one point record of 32, which makes 56. The
// record size stands at offset 4, the start value at 20, and the point's time, value and curve at
// 32, 40 and 44. Saved chunks depend on these offsets.
TEST(SweeplineChunk, EntriesInOrderAndTheDefaultEnvelopeRecord) {
    auto fx = makeEffect();
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    EXPECT_EQ(entryNames(chunk),
              (std::vector<std::string>{"PP_DATA", "Envelope1", "Envelope2", "NUM_MOD_HANDLER", "MOD_HANDLER_0",
                                        "MOD_HANDLER_1", "INDEPENDENT_PLAY", "ACTIVE_DISPLAY"}));
    const std::vector<uint8_t> env = entryOf(chunk, "Envelope1");
    ASSERT_EQ(env.size(), 56u);
    EXPECT_EQ(at<int32_t>(env, 0), 1);
    EXPECT_EQ(at<int32_t>(env, 4), 32);
    EXPECT_EQ(at<int32_t>(env, 8), 4);
    EXPECT_EQ(at<int32_t>(env, 12), 5);
    EXPECT_EQ(at<float>(env, 16), 120.0f);
    EXPECT_EQ(at<float>(env, 20), 0.0f);
    EXPECT_EQ(at<int64_t>(env, 24), 0);
    EXPECT_EQ(at<double>(env, 32), 1000.0);
    EXPECT_EQ(at<float>(env, 40), 1.0f);
    EXPECT_EQ(at<float>(env, 44), 0.0f);
    EXPECT_EQ(at<int32_t>(env, 48), 1);
    EXPECT_EQ(at<int32_t>(env, 52), 0);
    EXPECT_EQ(entryOf(chunk, "MOD_HANDLER_1").size(), 4088u);
    EXPECT_EQ(at<int32_t>(entryOf(chunk, "ACTIVE_DISPLAY"), 0), 0) << "the page an editor opens on";
}

TEST(SweeplineChunk, APageLoadedBeforeTheEditorExistsIsKeptAndOpened) {
    auto source = makeEffect();
    const int32_t page = 3;
    const std::vector<uint8_t> chunk = withEntry(chunkOf(*source), "ACTIVE_DISPLAY", nullptr, &page);
    auto fx = makeEffect();
    ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
    // No editor may exist yet, or the comparison below would not show that the effect itself holds
    // the page.
    ASSERT_EQ(fx->editor(), nullptr);
    EXPECT_EQ(chunkOf(*fx), chunk) << "written back without an editor";
    auto* editor = static_cast<CFXSweeplineEditor*>(fx->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getActivePage(), 3);
    EXPECT_TRUE(editor->getPage(3)->isVisible());
}

// The chunk is written with an editor present and read by an effect without one, so equal bytes
// also show that the entries do not depend on the editor.
TEST(SweeplineChunk, RoundTripsByteForByte) {
    auto fx = shapedEffect();
    fx->createEditor();
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    auto other = makeEffect();
    ASSERT_TRUE(other->setChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(chunkOf(*other), chunk);
    EXPECT_FALSE(other->isIndependentPlay());
    EXPECT_EQ(other->getParameter(kLPCutoff)->getValue(), 700.0f);
    EXPECT_EQ(other->getEnvelope(0)->getNumPoints(), 2);
    EXPECT_EQ(other->getEnvelope(0)->getPoint(1)->curve, 2.5f);
    CModHandler& h = *other->getModHandler(1);
    EXPECT_EQ(h.getNumSlots(), 6);
    EXPECT_FALSE(h.isSlotEnabled(0));
    EXPECT_EQ(h.getRouteCount(), 1);
    // The envelope length of the chunk reaches the engine.
    EXPECT_EQ(other->engine()->getEnvelopeLength(0), 3);
    // The maximum is 8 at the default length, so 32 shows that loading a length also moves the
    // range of this parameter.
    EXPECT_EQ(other->getParameter(kTimeOffset)->getMax(), 32.0f);
}

// The chunk comes from a default effect and lacks two entries. Envelope 1 keeps its two shaped
// points, while envelope 2 and the handler take the defaults. A missing INDEPENDENT_PLAY turns the
// switch off, except between beginPresetLoad and endPresetLoad.
TEST(SweeplineChunk, MissingEntriesKeepWhatTheyHoldAndIndependentPlayGoesOff) {
    const std::vector<uint8_t> chunk = chunkOf(*makeEffect());
    auto fx = shapedEffect();
    fx->setIndependentPlay(true);
    const std::vector<uint8_t> noEnvelope =
        withEntry(withEntry(chunk, "Envelope1", nullptr), "INDEPENDENT_PLAY", nullptr);
    ASSERT_TRUE(fx->setChunk(noEnvelope.data(), int32_t(noEnvelope.size())));
    EXPECT_EQ(fx->getEnvelope(0)->getNumPoints(), 2);
    EXPECT_EQ(fx->getEnvelope(1)->getNumPoints(), 1);
    EXPECT_FALSE(fx->isIndependentPlay());
    EXPECT_EQ(fx->getModHandler(1)->getRouteCount(), 0);
    // A preset keeps independent play.
    fx->setIndependentPlay(true);
    fx->beginPresetLoad();
    fx->setChunk(noEnvelope.data(), int32_t(noEnvelope.size()));
    fx->endPresetLoad();
    EXPECT_TRUE(fx->isIndependentPlay());
}

TEST(SweeplineChunk, DamagedEnvelopesAndHandlerCountsChangeNothing) {
    const std::vector<uint8_t> base = chunkOf(*makeEffect());
    std::vector<uint8_t> good = entryOf(base, "Envelope1");
    // The argument's type decides how many bytes are overwritten, so it has to match the field:
    // int32_t(28) replaces four bytes at offset 4, and the double -5.0 eight bytes at 32.
    auto edited = [&](size_t offset, auto value) {
        std::vector<uint8_t> e = good;
        std::memcpy(e.data() + offset, &value, sizeof value);
        return e;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> entry;
    };
    const Case cases[] = {
        {"record size 28", edited(4, int32_t(28))},
        {"under 24 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"note index 33", edited(12, int32_t(33))},
        {"note index -1", edited(12, int32_t(-1))},
        {"negative time", edited(32, -5.0)},
        {"time not a number", edited(32, std::nan(""))},
        {"value not finite", edited(40, INFINITY)},
        {"curve not a number", edited(44, std::nanf(""))},
        {"start not finite", edited(20, -INFINITY)},
    };
    // The chunk itself still parses, so setChunk returns true and only the damaged entry is passed
    // over. Each case starts from a new shaped effect, so no earlier load can hide a change.
    for (const Case& c : cases) {
        auto fx = shapedEffect();
        const std::vector<uint8_t> chunk = withEntry(base, "Envelope1", &c.entry);
        ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size()))) << c.what;
        EXPECT_EQ(fx->getEnvelope(0)->getNumPoints(), 2) << c.what;
        EXPECT_EQ(fx->getEnvelope(0)->getStartValue(), 0.4f) << c.what;
    }
    // A count of 3 handlers, or a negative one, loads none.
    for (const int32_t count : {3, -1}) {
        auto fx = shapedEffect();
        const std::vector<uint8_t> chunk = withEntry(base, "NUM_MOD_HANDLER", nullptr, &count);
        ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
        EXPECT_EQ(fx->getModHandler(1)->getNumSlots(), 6) << count;
    }
    // A record cut after its fields reads the point; one cut inside them reads none.
    auto fx = makeEffect();
    // The last field needed is the integer at 48, which ends at byte 52. The four bytes after it
    // may be missing.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 52);
    std::vector<uint8_t> chunk = withEntry(base, "Envelope2", &cut);
    ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx->getEnvelope(1)->getNumPoints(), 1);
    // One byte less cuts into that integer. The entry is still taken, though: the point read by
    // the load before is gone, where a refused entry would have left it.
    cut.resize(51);
    chunk = withEntry(base, "Envelope2", &cut);
    ASSERT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx->getEnvelope(1)->getNumPoints(), 0);
}

TEST(SweeplineChunk, LoadsDoNotConvertSyncedRatesAndRefuseWhatDoesNotParse) {
    // The synced rate is set again after sync goes on, so the chunk holds 7 and 12 whatever the
    // switch did to the rates. A load that converted them would show other values.
    auto fx = makeEffect();
    set(*fx, kLFO1Sync, 0.0f);
    set(*fx, kLFO1Rate, 7.0f);
    set(*fx, kLFO1RateSynced, 12.0f);
    set(*fx, kLFO1Sync, 1.0f);
    set(*fx, kLFO1RateSynced, 12.0f);
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    auto other = makeEffect();
    ASSERT_TRUE(other->setChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(other->getParameter(kLFO1Rate)->getValue(), 7.0f);
    EXPECT_EQ(other->getParameter(kLFO1RateSynced)->getValue(), 12.0f);
    const std::vector<uint8_t> before = chunkOf(*other);
    // Bytes that are no chunk and a null pointer with a size are both refused, and the state
    // afterwards equals the one saved before.
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(other->setChunk(junk, sizeof junk));
    EXPECT_FALSE(other->setChunk(nullptr, 40));
    EXPECT_EQ(chunkOf(*other), before);
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in (rows tied to
// another more often); a preset tells what it loads as it goes, then every
// parameter once more.
TEST(SweeplineChunk, ListenersHearALoadOnceAfterItsSteps) {
    EXPECT_EQ(qor_test::heardOfLoads([] { return makeEffect(); }, kMix, kLPCutoff),
              (qor_test::HeardOfLoads{{1, 1, 1, 3}, {2, 2, 2, 6}}));
}

}  // namespace
}  // namespace sweepline_test
