// The recorded noises the effect carries: what each file decodes to, which
// pack each slot is read from, a missing entry, the packs made again byte for
// and seamless loops.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "halyard/ResourcePack.h"
#include "halyard/ResourcePackBuilder.h"
#include "tests/effects/groovewear/groovewear_fixture.h"

namespace groovewear_test {
namespace {

namespace fs = std::filesystem;

// A pack with the entries of `source` but the one named `left out`.
std::vector<uint8_t> packWithout(const SoundPack& source, const char* leftOut) {
    // Copies entry by entry into a new pack, keeping the reader's order. The result passes through
    // a temporary file, which is read back into memory and removed.
    CResourcePack reader(source.bytes, source.size);
    CResourcePackBuilder builder;
    for (int32_t i = 0; i < reader.getCount(); ++i) {
        const char* name = reader.getEntry(i)->name;
        // The entry is skipped before it is extracted, so there is no buffer to release for it.
        if (std::strcmp(name, leftOut) == 0) continue;
        uint32_t size = 0;
        void* bytes = reader.extract(name, &size);
        EXPECT_TRUE(builder.addBytes(name, static_cast<const uint8_t*>(bytes), int32_t(size)));
        reader.release(bytes);
    }
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const fs::path file = fs::temp_directory_path() / ("groovewear_pack_" + std::to_string(::getpid()));
    EXPECT_TRUE(builder.write(file.c_str(), false));
    const std::string bytes = qor_test::readFileBytes(file);
    fs::remove(file);
    // The caller owns the returned bytes. A SoundPack made from them holds a bare pointer, so the
    // vector has to live as long as that pack is in use.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

using SoundsTest = GroovewearTest;

// Checks each slot's sample against its row in the sound table; the format is the same for all
// slots: stereo, 16 bits, 44100 Hz, with a valid loop.
TEST_F(SoundsTest, EveryFileDecodesToItsTableFramesAndLoop) {
    auto fx = makeEffect();
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        const SoundEntry& e = kSoundTable[slot];
        const libFX::CWavSample& s = fx->sample(slot);
        EXPECT_EQ(s.getLastError(), nullptr) << e.name;
        EXPECT_EQ(s.getFrameCount(), e.frames) << e.name;
        EXPECT_EQ(s.getSampleRate(), 44100.0f) << e.name;
        EXPECT_EQ(s.getChannelCount(), 2) << e.name;
        EXPECT_EQ(s.getBitsPerSample(), 16) << e.name;
        EXPECT_TRUE(s.getLoop().valid) << e.name;
        EXPECT_EQ(s.getLoop().begin, e.loopBegin) << e.name;
        EXPECT_EQ(s.getLoop().end, e.loopEnd) << e.name;
        // Compares the two channel pointers, not the samples behind them: left and right must not
        // be one shared buffer.
        EXPECT_NE(s.getChannelData()[0], s.getChannelData()[1]) << e.name;
    }
    // Asked after the loop has fetched each slot's sample, so a pack left open by one of those
    // fetches would show here too.
    EXPECT_EQ(getResourceCount(), -1) << "the packs are closed again";
}

// Measures the jump from the last frame of the loop back to its first and sets it against the
// steps between neighbouring frames inside the loop.
TEST_F(SoundsTest, LoopsJoinWithoutASeam) {
    auto fx = makeEffect();
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        const SoundEntry& e = kSoundTable[slot];
        // A loop end may lie past the decoded data; the smaller of the two keeps x[end - 1] inside
        // the buffer.
        const int32_t end = std::min(e.loopEnd, e.frames);
        for (int c = 0; c < 2; ++c) {
            const float* x = fx->sample(slot).getChannelData()[c];
            double largest = 0.0, sum = 0.0;
            // Starts one frame into the loop because each step looks back at x[i - 1]. A loop from
            // 4 to 8 has three inner steps, at 5, 6 and 7, which is the end - begin - 1 used as
            // divisor below.
            for (int32_t i = e.loopBegin + 1; i < end; ++i) {
                const double step = std::fabs(double(x[i]) - x[i - 1]);
                largest = std::max(largest, step);
                sum += step * step;
            }
            const double typical = std::sqrt(sum / double(end - e.loopBegin - 1));
            // The end is exclusive, so the frame played before the jump is end - 1.
            const double seam = std::fabs(double(x[e.loopBegin]) - x[end - 1]);
            EXPECT_LE(seam, largest) << e.name;
            // The tonal and low sounds are smooth: a seam would stand out.
            if (slot <= kSlotLowRumble2) {
                // One loud peak can make the largest step big enough to excuse an audible jump, so
                // these slots are also held to four times the root-mean-square step, which a
                // single peak moves far less.
                EXPECT_LE(seam, 4.0 * typical) << e.name;
            }
        }
    }
}

// First replaces one whole pack with junk, then leaves a single entry out of a good pack. In both
// cases the damage has to stay with the slots concerned.
TEST_F(SoundsTest, EachSlotComesFromItsPackAndAMissingEntryLeavesItSilent) {
    const SoundPacks packs = moduleSoundPacks();
    // Declared outside the loop because the packs made from it point into this buffer.
    const std::vector<uint8_t> junk(64, 0x5A);
    // The values 1 and 2 are the pack numbers used in the sound table, which lets the check below
    // compare them directly.
    for (int broken : {1, 2}) {
        SoundPacks some = packs;
        (broken == 1 ? some.first : some.second) = SoundPack{junk.data(), int32_t(junk.size())};
        CFXVinylSimulator fx(some);
        // Compares two truth values: a slot must be empty exactly when its pack is the broken one,
        // so this also proves that the slots of the intact pack still load.
        for (int slot = 0; slot < kSoundSlotCount; ++slot)
            EXPECT_EQ(fx.sample(slot).getFrameCount() == 0, kSoundTable[slot].pack == broken) << slot;
    }

    const std::vector<uint8_t> without = packWithout(packs.second, kSoundTable[kSlotHum50].name);
    const SoundPacks missing{packs.first, {without.data(), int32_t(without.size())}};
    auto withHum = [&](const SoundPacks& p, float amount) {
        auto fx = std::make_unique<CFXVinylSimulator>(p);
        fx->setBlockSize(512);
        fx->setSampleRate(48000.0f);
        set(*fx, kHumType, 1.0f);  // the 50 Hz slot
        set(*fx, kHumAmount, amount);
        // The same seed in each effect gives them the same random sequence, without which the
        // sample-exact comparison of two runs could not hold.
        fx->engine()->setNoiseSeed(1);
        return fx;
    };
    // The three differ in one thing at a time: hum turned up without its recording, hum at zero
    // with the same packs, and hum turned up with the recording present.
    auto silent = withHum(missing, 1.0f), reference = withHum(missing, 0.0f), sounding = withHum(packs, 1.0f);
    EXPECT_EQ(silent->sample(kSlotHum50).getFrameCount(), 0);
    EXPECT_EQ(silent->sample(kSlotHum50).getSampleRate(), 0.0f);
    EXPECT_FALSE(silent->sample(kSlotHum50).getLoop().valid);
    // The other hum slot keeps its full table length, so the gap is confined to the one name left
    // out.
    EXPECT_EQ(silent->sample(kSlotHum60).getFrameCount(), kSoundTable[kSlotHum60].frames);
    const Stereo in = noise(9600, 2, 0.1f);
    const Stereo a = runEffect(*silent, in, 512), b = runEffect(*reference, in, 512);
    // Exact equality: full hum on an empty slot must give the very samples that hum at zero gives.
    EXPECT_EQ(a.l, b.l) << "the empty slot adds nothing";
    EXPECT_EQ(silent->engine()->player(kSlotHum50).recording(), nullptr);
    const Stereo c = runEffect(*sounding, in, 512);
    // The level is taken over the second half of the 9600 frames, so what happens at the start
    // does not count. The factor 1.5 asks for a clear rise over the run without hum.
    EXPECT_GT(rms(c.l, 4800, 9600), 1.5 * rms(b.l, 4800, 9600)) << "the slot sounds when its entry is there";
}

TEST_F(SoundsTest, PacksHoldTheTableInOrderAndCompressed) {
    const SoundPacks packs = moduleSoundPacks();
    const std::vector<int> order[2] = {std::vector<int>(std::begin(kPack1Slots), std::end(kPack1Slots)),
                                       std::vector<int>(std::begin(kPack2Slots), std::end(kPack2Slots))};
    const SoundPack* both[2] = {&packs.first, &packs.second};
    for (int p = 0; p < 2; ++p) {
        CResourcePack reader(both[p]->bytes, both[p]->size);
        ASSERT_TRUE(reader.isValid()) << p;
        // A wrong count has to stop the test, since the loop uses the entry number as an index
        // into the slot order.
        ASSERT_EQ(reader.getCount(), int32_t(order[p].size())) << p;
        for (int32_t i = 0; i < reader.getCount(); ++i) {
            EXPECT_STREQ(reader.getEntry(i)->name, kSoundTable[order[p][size_t(i)]].name) << p << " " << i;
            // A packed size above zero is what this test takes as the mark of a compressed entry.
            EXPECT_GT(reader.getEntry(i)->packedSize, 0) << p << " " << i;
            // The packs are indexed from 0 here but numbered from 1 in the table.
            EXPECT_EQ(kSoundTable[order[p][size_t(i)]].pack, p + 1);
        }
    }
}

// A noise is read and converted when a source first plays it, and from then on
// made at each new rate; the others stay unread.
TEST_F(SoundsTest, NoisesAreMadeAsTheSourcesFirstPlayThem) {
    const SoundPacks packs = moduleSoundPacks();
    // Equal bytes at another address keep this effect out of the set shared by effects of the
    // module's packs, so its read count starts at zero whatever other tests have played. The copy
    // is declared before the effect and so outlives it.
    const std::vector<uint8_t> copy(static_cast<const uint8_t*>(packs.first.bytes),
                                    static_cast<const uint8_t*>(packs.first.bytes) + packs.first.size);
    CFXVinylSimulator fx({{copy.data(), int32_t(copy.size())}, packs.second});
    fx.setBlockSize(512);
    fx.setSampleRate(48000.0f);
    const Stereo in = noise(512, 5, 0.1f);
    // A first block with the sources at their default amounts must not read a single noise,
    // although the sounds object exists afterwards.
    runEffect(fx, in, 512);
    ASSERT_TRUE(fx.sounds());
    EXPECT_EQ(fx.sounds()->readCount(), 0);
    for (int slot = 0; slot < kSoundSlotCount; ++slot) EXPECT_EQ(fx.engine()->player(slot).recording(), nullptr);

    set(fx, kCrackleAmount, 0.5f);  // type 0
    set(fx, kCrackleType, 2.0f);
    runEffect(fx, in, 512);
    // Two reads, though just one block ran after the changes: raising the amount at type 0 calls
    // for kSlotCrackles4, and moving the type to 2 calls for kSlotCrackles3.
    EXPECT_EQ(fx.sounds()->readCount(), 2);
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        const bool played = slot == kSlotCrackles4 || slot == kSlotCrackles3;
        EXPECT_EQ(fx.engine()->player(slot).recording() != nullptr, played) << slot;
    }
    // After the rate change both recordings must exist at 96000 Hz while the read count stays at
    // 2: they are converted again from the data already read, not fetched from the pack a second
    // time.
    fx.setSampleRate(96000.0f);
    runEffect(fx, in, 512);
    for (int slot : {kSlotCrackles4, kSlotCrackles3}) {
        ASSERT_NE(fx.engine()->player(slot).recording(), nullptr) << slot;
        EXPECT_EQ(fx.engine()->player(slot).recording()->rate, 96000.0f) << slot;
    }
    EXPECT_EQ(fx.sounds()->readCount(), 2);
}

}  // namespace
}  // namespace groovewear_test

namespace groovewear_test {
namespace {

// Compares the cheap fields first, then the samples bit for bit, with no tolerance. Only the first
// `length` frames are compared; of any frames the buffer holds beyond them, just the count is
// checked.
bool sameRecording(const libFX::SampleRecording& a, const libFX::SampleRecording& b) {
    if (a.length != b.length || a.ratio != b.ratio || a.hasLoop != b.hasLoop || a.loopBegin != b.loopBegin ||
        a.loopEnd != b.loopEnd || a.buffer.frames != b.buffer.frames)
        return false;
    // The lengths are known to be equal by now, so a.length bounds both buffers. Empty recordings
    // skip memcmp, which must not be given null pointers.
    for (int c = 0; c < 2; ++c)
        if (a.length > 0 && std::memcmp(a.buffer.channels[c], b.buffer.channels[c], sizeof(float) * size_t(a.length)))
            return false;
    return true;
}

// Effects of the module's packs share one set of decoded noises and one
// conversion per rate, the very recordings an engine converting alone makes;
// effects of other packs keep their own.
TEST_F(SoundsTest, EffectsOfTheModulesPacksShareTheNoisesAndEachRatesRecordings) {
    const SoundPacks packs = moduleSoundPacks();
    // Plays each slot and runs one block, because an engine takes up its recordings while
    // processing; before that there would be nothing to compare.
    auto started = [](const SoundPacks& p, float rate) {
        auto fx = std::make_unique<CFXVinylSimulator>(p);
        fx->setBlockSize(512);
        fx->setSampleRate(rate);
        playEverySlot(*fx);
        runEffect(*fx, noise(512, 3, 0.1f), 512);
        return fx;
    };
    // The effects stay alive until the end of the test. Were one destroyed early, its memory could
    // be reused and the pointer comparisons below would prove nothing.
    auto a = started(packs, 48000.0f), b = started(packs, 48000.0f), c = started(packs, 96000.0f);
    ASSERT_TRUE(a->sounds());
    EXPECT_EQ(a->sounds(), b->sounds());
    EXPECT_EQ(a->sounds(), c->sounds());

    // The copied pack has the same content at another address, so this effect must not share:
    // equal bytes alone do not make two packs the same.
    const std::vector<uint8_t> copy(static_cast<const uint8_t*>(packs.second.bytes),
                                    static_cast<const uint8_t*>(packs.second.bytes) + packs.second.size);
    auto own = started({packs.first, {copy.data(), int32_t(copy.size())}}, 48000.0f);
    EXPECT_NE(own->sounds(), a->sounds());

    // Too large for the stack.
    auto engine = std::make_unique<libFX::libFXVinylSimulator>();
    libFX::libFXVinylSimulator& alone = *engine;
    // Feeds a lone engine with the samples already decoded by `a`. The cast is there because
    // setSample takes a non-const pointer; `a` is declared earlier and so outlives the engine.
    for (int slot = 0; slot < kSoundSlotCount; ++slot)
        alone.setSample(const_cast<libFX::CWavSample*>(&a->sample(slot)), slot, true, false);
    alone.setSampleRate(48000.0f);
    alone.setMaxBlockSize(512);
    Stereo in = noise(512, 4, 0.1f);
    std::vector<float> l(512), r(512);
    const StereoBuffers from{in.l.data(), in.r.data()};
    StereoBuffers out{l.data(), r.data()};
    // One processed block makes the lone engine convert its samples, so its players have
    // recordings to compare below.
    alone.process(from, out, 512);

    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        const libFX::SampleRecording* shared = a->engine()->player(slot).recording();
        ASSERT_NE(shared, nullptr);
        // Identity comes first: the same rate and packs give the same object, while another rate
        // or a copied pack gives a different one.
        EXPECT_EQ(shared, b->engine()->player(slot).recording());
        EXPECT_NE(shared, c->engine()->player(slot).recording());
        EXPECT_NE(shared, own->engine()->player(slot).recording());
        ASSERT_NE(alone.player(slot).recording(), nullptr);
        ASSERT_NE(own->engine()->player(slot).recording(), nullptr);
        // Then content: the shared conversion must equal, bit for bit, the one made by the lone
        // engine and the one made for the copied pack.
        EXPECT_TRUE(sameRecording(*shared, *alone.player(slot).recording()));
        EXPECT_TRUE(sameRecording(*shared, *own->engine()->player(slot).recording()));
    }
}

}  // namespace
}  // namespace groovewear_test
