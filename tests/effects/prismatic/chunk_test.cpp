// The state chunk: its entries and their order, round trips, the defaults of
// missing entries, presets against host chunks, refusals, and the editor's
// messages after a load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/CFFTEditor.h"
#include "halyard/CSettingStore.h"
#include "halyard/LittleEndian.h"
#include "prismatic_fixture.h"
#include "tests/support/settings_blobs.h"
#include "tests/support/effect_chunks.h"

namespace prismatic_test {
namespace {

using qor_test::entryOf;

std::string name(const char* format, int i) {
    char text[40];
    std::snprintf(text, sizeof text, format, i);
    return text;
}

// The entries' names in the order the effect writes them.
std::vector<std::string> expectedOrder() {
    std::vector<std::string> names{"PP_DATA"};
    for (int i = 0; i < 4; ++i)
        for (const char* f : {"EQ_Mode_%i", "FFT_CHUNK_%i", "EQ_CONV_%i"}) names.push_back(name(f, i));
    for (int i = 0; i < 4; ++i) names.push_back(name("Envelope_%i", i));
    for (int i = 0; i < 4; ++i) {
        if (i < 2) names.push_back(name("LFO %i Sync Modifier", i));
        names.push_back(name("Envelope %i Link", i));
    }
    for (const char* n : {"MORPH_MIX_ACTIVE", "MorphLFO", "SYSTEM_FFT_SIZE"}) names.push_back(n);
    return names;
}

Bytes rebuilt(const Bytes& chunk, const std::vector<std::string>& names, const char* skipped = nullptr) {
    std::vector<std::pair<const char*, Bytes>> entries;
    for (const std::string& n : names)
        if (!skipped || n != skipped) entries.emplace_back(n.c_str(), entryOf(chunk, n.c_str()));
    return qor_test::blobOf(entries);
}

// A shaped effect: curves, nodes, an envelope, links, modifiers and a path.
void shape(CFXPrismatic1& fx) {
    std::vector<float> curve(2049);
    for (size_t b = 0; b < curve.size(); ++b) curve[b] = 0.3f + 0.001f * float(b % 97);
    fx.setFreeCurve(2, curve.data(), fx.getFFTSize() / 2);
    fx.getNodeCurve(1)->addNode(kNodeHighShelf, 4000.0f, 6.0f, 0.2f);
    fx.getCurveEditState()->editMode[1] = kEditNodes;
    DSP::EnvelopePointList points;
    points.setStartValue(0.25f);
    points.append(EnvelopePoint(250.0, 0.75f, 1.5f, 3));
    points.append(EnvelopePoint(500.0, 0.1f, -2.0f));
    fx.getEnvelopeModulator(2)->envelope.swapPoints(points);
    fx.getEnvelopeModulator(0)->links[2] = false;
    fx.getLFOModulator(1)->links[0] = false;
    fx.setSyncModifier(1, 2);
    std::vector<MorphPoint> path(kMorphPathPoints);
    for (int k = 0; k < kMorphPathPoints; ++k) path[size_t(k)] = {float(k) / 4096.0f, 1.0f - float(k) / 8192.0f};
    fx.setMorphPath(path.data());
    fx.getCurveEditState()->morphMix = 1;
    fx.getCurveEditState()->activeCurve = 3;
    set(fx, kSlope2, 0.4f);
}

TEST(PrismaticChunk, EntriesInOrderWithTheirLayouts) {
    CFXPrismatic1 fx;
    fx.setFFTSize(2048);
    shape(fx);
    const Bytes chunk = chunkOf(fx);
    EXPECT_EQ(rebuilt(chunk, expectedOrder()), chunk);

    const Bytes curve = entryOf(chunk, "FFT_CHUNK_2");
    ASSERT_EQ(curve.size(), 32788u);
    EXPECT_EQ(Halyard::readLEInt32(curve.data()), 1024);
    EXPECT_EQ(Halyard::readLEFloat(curve.data() + 4 + 8 * 5), fx.getCurveStore()->freeCurves[2][10]);
    const Bytes nodes = entryOf(chunk, "EQ_CONV_1");
    ASSERT_GE(nodes.size(), 8u);
    EXPECT_EQ(Bytes(nodes.begin(), nodes.begin() + 4), (Bytes{0x43, 0x45, 0x50, 0x53}));
    EXPECT_EQ(nodes.size(), 8u + 20u * size_t(fx.getNodeCurve(1)->getCount()));
    const Bytes envelope = entryOf(chunk, "Envelope_2");
    ASSERT_EQ(envelope.size(), 8u + 32u * 2u);
    EXPECT_EQ(Halyard::readLEFloat(envelope.data()), 0.25f);
    EXPECT_EQ(Halyard::readLEInt32(envelope.data() + 4), 2);
    EXPECT_EQ(Halyard::readLEDouble(envelope.data() + 8 + 8), 250.0);
    EXPECT_EQ(Halyard::readLEFloat(envelope.data() + 8 + 16), 0.75f);
    EXPECT_EQ(Halyard::readLEFloat(envelope.data() + 8 + 20), 1.5f);
    EXPECT_EQ(Halyard::readLEInt32(envelope.data() + 8 + 24), 3);
    EXPECT_EQ(entryOf(chunk, "Envelope_0").size(),
              8u + 32u * size_t(fx.getEnvelopeModulator(0)->envelope.getNumPoints()));
    const Bytes path = entryOf(chunk, "MorphLFO");
    ASSERT_EQ(path.size(), 32772u);
    EXPECT_EQ(Halyard::readLEInt32(path.data()), 4096);
    EXPECT_EQ(Halyard::readLEFloat(path.data() + 4 + 8 * 10), 10.0f / 4096.0f);

    CSettingStore store;
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(store.getInt("Envelope 0 Link"), 0xFF & ~0x04);
    EXPECT_EQ(store.getInt("Envelope 1 Link"), 0xFF & ~0x10);
    EXPECT_EQ(store.getInt("Envelope 2 Link"), 0x0F);
    EXPECT_EQ(store.getInt("LFO 1 Sync Modifier"), 2);
    EXPECT_EQ(store.getInt("MORPH_MIX_ACTIVE"), 4 | 3);
    EXPECT_EQ(store.getInt("EQ_Mode_1"), 1);
    EXPECT_EQ(store.getInt("SYSTEM_FFT_SIZE"), 2048);
}

TEST(PrismaticChunk, RoundTripAt4096RestoresCurvesAndRewritesTheSameBytes) {
    CFXPrismatic1 a;
    a.setFFTSize(4096);
    shape(a);
    const Bytes chunk = chunkOf(a);
    CFXPrismatic1 b;
    ASSERT_TRUE(load(b, chunk));
    EXPECT_EQ(b.getFFTSize(), 4096);
    EXPECT_EQ(
        std::memcmp(a.getCurveStore()->freeCurves, b.getCurveStore()->freeCurves, sizeof a.getCurveStore()->freeCurves),
        0);
    EXPECT_EQ(std::memcmp(a.getMorphPath(), b.getMorphPath(), 32768), 0);
    EXPECT_EQ(b.getSyncModifier(1), 2);
    EXPECT_FALSE(b.getEnvelopeModulator(0)->links[2]);
    EXPECT_EQ(b.getParameter(kSlope2)->getValue(), 0.4f);
    EXPECT_EQ(b.getEnvelopeModulator(2)->envelope.getNumPoints(), 2);
    EXPECT_EQ(chunkOf(b), chunk);
}

TEST(PrismaticChunk, MissingEntriesTakeTheirDefaults) {
    CFXPrismatic1 fx;
    fx.setFFTSize(4096);
    shape(fx);
    const Bytes full = chunkOf(fx);
    const std::vector<std::string> names = expectedOrder();
    CFXPrismatic1 target;
    target.getCurveEditState()->morphMix = 0;
    target.getCurveEditState()->activeCurve = 3;
    ASSERT_TRUE(load(target, rebuilt(full, names, "MORPH_MIX_ACTIVE")));
    EXPECT_EQ(target.getCurveEditState()->activeCurve, 1);
    EXPECT_EQ(target.getCurveEditState()->morphMix, 1);
    ASSERT_TRUE(load(target, rebuilt(full, names, "Envelope 0 Link")));
    for (int c = 0; c < kCurveCount; ++c) EXPECT_TRUE(target.getEnvelopeModulator(0)->links[c]) << c;
    ASSERT_TRUE(load(target, rebuilt(full, names, "LFO 1 Sync Modifier")));
    EXPECT_EQ(target.getSyncModifier(1), 0);
    ASSERT_TRUE(load(target, rebuilt(full, names, "SYSTEM_FFT_SIZE")));
    EXPECT_EQ(target.getFFTSize(), 1024);
}

TEST(PrismaticChunk, PresetKeepsAbsentParametersHostChunkResetsThem) {
    CFXPrismatic1 source;
    set(source, kSweep1, 0.25f);
    Halyard::CPropertyManager writer;
    const uint8_t* block = nullptr;
    const int32_t length = writer.saveParameters({source.getParameter(kSweep1)}, &block);
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    store.addInt("SYSTEM_FFT_SIZE", 2048);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    const Bytes sweep1Only(blob, blob + size);
    CFXPrismatic1 fx;
    set(fx, kSweep2, 0.5f);
    fx.beginPresetLoad();
    ASSERT_TRUE(load(fx, sweep1Only));
    fx.endPresetLoad();
    EXPECT_EQ(fx.getParameter(kSweep2)->getValue(), 0.5f);
    ASSERT_TRUE(load(fx, sweep1Only));
    EXPECT_EQ(fx.getParameter(kSweep2)->getValue(), 0.0f);
    EXPECT_EQ(fx.getParameter(kSweep1)->getValue(), 0.25f);
    EXPECT_EQ(fx.getFFTSize(), 2048);
}

TEST(PrismaticChunk, RefusedBlobsAndEntriesChangeNothing) {
    CFXPrismatic1 fx;
    fx.setFFTSize(2048);
    shape(fx);
    const Bytes before = chunkOf(fx);
    const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(load(fx, garbage));
    EXPECT_FALSE(fx.setChunk(nullptr, 10));
    Bytes cut(before.begin(), before.begin() + 60);
    EXPECT_FALSE(load(fx, cut));
    Bytes sizeOnly(4);
    Halyard::writeLEInt32(sizeOnly.data(), 4096);
    const Bytes noBlock = qor_test::blobOf({{"SYSTEM_FFT_SIZE", sizeOnly}}),
                emptyBlock = qor_test::blobOf({{"PP_DATA", {}}, {"SYSTEM_FFT_SIZE", sizeOnly}});
    for (bool preset : {false, true}) {
        if (preset) fx.beginPresetLoad();
        EXPECT_FALSE(load(fx, noBlock));
        EXPECT_FALSE(load(fx, emptyBlock));
        if (preset) fx.endPresetLoad();
    }
    EXPECT_EQ(chunkOf(fx), before);

    // Entries that fail are skipped: a node count of 500, curves, paths and
    // envelopes that are not finite, a modifier outside 0..2, an edit mode of 2.
    std::vector<std::pair<const char*, Bytes>> entries;
    entries.emplace_back("PP_DATA", entryOf(before, "PP_DATA"));
    Bytes nodes = entryOf(before, "EQ_CONV_1");
    Halyard::writeLEInt32(nodes.data() + 4, 500);
    entries.emplace_back("EQ_CONV_1", nodes);
    Bytes curve = entryOf(before, "FFT_CHUNK_2");
    Halyard::writeLEFloat(curve.data() + 4 + 400, std::nanf(""));
    entries.emplace_back("FFT_CHUNK_2", curve);
    Bytes path = entryOf(before, "MorphLFO");
    Halyard::writeLEFloat(path.data() + 4 + 1000, INFINITY);
    entries.emplace_back("MorphLFO", path);
    Bytes envelope = entryOf(before, "Envelope_2");
    Halyard::writeLEDouble(envelope.data() + 8 + 8, std::nan(""));
    entries.emplace_back("Envelope_2", envelope);
    Bytes modifier(4), mode(4), size(4);
    Halyard::writeLEInt32(modifier.data(), 7);
    Halyard::writeLEInt32(mode.data(), 2);
    Halyard::writeLEInt32(size.data(), 2048);
    entries.emplace_back("LFO 1 Sync Modifier", modifier);
    entries.emplace_back("EQ_Mode_1", mode);
    entries.emplace_back("SYSTEM_FFT_SIZE", size);
    const int32_t nodeCount = fx.getNodeCurve(1)->getCount();
    ASSERT_TRUE(load(fx, qor_test::blobOf(entries)));
    EXPECT_EQ(fx.getNodeCurve(1)->getCount(), nodeCount);
    EXPECT_EQ(entryOf(chunkOf(fx), "FFT_CHUNK_2"), entryOf(before, "FFT_CHUNK_2"));
    EXPECT_EQ(entryOf(chunkOf(fx), "MorphLFO"), entryOf(before, "MorphLFO"));
    EXPECT_EQ(fx.getEnvelopeModulator(2)->envelope.getNumPoints(), 2);
    EXPECT_EQ(fx.getSyncModifier(1), 0);
    EXPECT_EQ(fx.getCurveEditState()->editMode[1], kEditFree);
}

TEST(PrismaticChunk, ShortEntriesAreReadAsFarAsTheyReach) {
    CFXPrismatic1 fx;
    std::vector<std::pair<const char*, Bytes>> entries;
    entries.emplace_back("PP_DATA", entryOf(chunkOf(fx), "PP_DATA"));
    Bytes curve(4 + 8 * 3);
    for (int k = 0; k < 6; ++k) Halyard::writeLEFloat(curve.data() + 4 + 4 * k, 0.5f);
    entries.emplace_back("FFT_CHUNK_0", curve);
    Bytes envelope(8 + 32 + 10);
    Halyard::writeLEFloat(envelope.data(), 0.5f);
    Halyard::writeLEInt32(envelope.data() + 4, 9);
    Halyard::writeLEDouble(envelope.data() + 16, 100.0);
    entries.emplace_back("Envelope_1", envelope);
    ASSERT_TRUE(load(fx, qor_test::blobOf(entries)));
    const float* pairs = fx.getCurveStore()->freeCurves[0];
    EXPECT_EQ(pairs[5], 0.5f);
    EXPECT_EQ(pairs[6], 0.0f);
    EXPECT_EQ(fx.getEnvelopeModulator(1)->envelope.getNumPoints(), 1);
}

// Records the messages a view is handed.
class MessageLog : public Velum::CView {
public:
    MessageLog() : CView(Velum::CRect(0, 0, 10, 10)) {}
    int32_t notify(Velum::IMessageResponder*, const char* message) override {
        messages.push_back(message);
        return 0;
    }
    std::vector<const char*> messages;
};

TEST(PrismaticChunk, ALoadMakesNoEditorAndLeavesItsMessagesForTheEditorsIdle) {
    CFXPrismatic1 source;
    const Bytes chunk = chunkOf(source);
    CFXPrismatic1 fx;
    ASSERT_TRUE(load(fx, chunk));
    EXPECT_EQ(fx.editor(), nullptr);
    auto* view = static_cast<CFXPrismatic1Editor*>(fx.createEditor());
    ASSERT_NE(view, nullptr);
    auto* log = new MessageLog;
    view->addView(log);
    ASSERT_TRUE(load(fx, chunk));
    EXPECT_TRUE(log->messages.empty());
    view->idle();
    const std::vector<const char*> expected{kNotifyEditModeChanged, kNotifyEnvelopeChanged,
                                            kNotifyMorphEnvelopeChanged};
    EXPECT_EQ(log->messages, expected);
    view->idle();
    EXPECT_EQ(log->messages.size(), 3u);
    EXPECT_EQ(fx.createEditor(), view);
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in; a preset tells what it
// loads as it goes, then every parameter once more.
TEST(PrismaticChunk, ListenersHearALoadOnceAfterItsSteps) {
    EXPECT_EQ(qor_test::heardOfLoads([] { return std::make_unique<CFXPrismatic1>(); }, kSweep1, kSweep2),
              (qor_test::HeardOfLoads{{1, 1, 1, 1}, {2, 2, 2, 2}}));
}

}  // namespace
}  // namespace prismatic_test
