// One instance of the built module with audio on one thread, host automation of
// every parameter on a second, and on a third the editor opened, idled and closed,
// then saved states loaded in both chunk forms.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "halyard/CSettingStore.h"
#include "tests/support/test_support.h"
#include "vst2_host.h"

namespace {

struct Random {
    uint32_t seed;
    uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
    float unit() { return float(next() >> 8) / 16777216.0f; }
};

struct SavedState {
    std::vector<uint8_t> blob;                // the host chunk
    float values[Glaciate::kParameterCount];  // normalised
};

// The entries of the effect's chunk inside a host chunk that hold the pattern,
// the envelopes and the record time.
std::vector<std::vector<uint8_t>> structure(const std::vector<uint8_t>& blob) {
    CSettingStore host, effect;
    std::vector<std::vector<uint8_t>> entries;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (!host.parse(blob.data(), int32_t(blob.size()))) return entries;
    host.findData("FX_DATA", &data, &length);
    if (!data || !effect.parse(data, length)) return entries;
    for (const char* name : {"StepSequencer", "SpeedEnvelope", "PitchEnvelope", "Misc1Envelope", "Misc2Envelope",
                             "Misc3Envelope", "Misc4Envelope"}) {
        effect.findData(name, &data, &length);
        entries.emplace_back(data, data + (data ? length : 0));
    }
    entries.push_back({uint8_t(effect.getInt("RecordSize"))});
    return entries;
}

// A host chunk of an effect shaped by the seed: parameters, pattern, every
// envelope's points and step levels, record time.
SavedState savedState(uint32_t seed) {
    Random r{seed};
    Glaciate::CFXGlaciate fx;
    for (int i = 0; i < Glaciate::kParameterCount; ++i) {
        Halyard::ParameterProperty* p = fx.getParameter(i);
        if (i != Glaciate::kSeqOnOff) p->setNormalized(r.unit());
    }
    fx.getParameter(Glaciate::kSeqOnOff)->setNormalized(seed % 2 ? 1.0f : 0.0f);
    for (int k = 0; k < 64; ++k) {
        fx.sequencer().laneA[k] = r.next() >> 31;
        fx.sequencer().laneB[k] = r.next() >> 31;
    }
    for (int e = 0; e < 6; ++e) {
        libFX::libFXPingPongEnvelope* envelope = fx.engine()->getEnvelope(e);
        envelope->removeAllPoints();
        envelope->setStartValue(r.unit(), true);
        const int points = 1 + int(r.next() % 12);
        for (int j = 0; j < points; ++j)
            envelope->insertPoint(j, EnvelopePoint(1000.0 / points, r.unit(), 2.0f * r.unit() - 1.0f, 1));
        BlockTable* steps = fx.engine()->getStepTable(e);
        for (unsigned k = 0; k < steps->count(); ++k) steps->entry(k)->level = r.unit();
    }
    fx.setRecordSize(int(seed % 3));
    const void* chunk = nullptr;
    uint32_t size = 0;
    fx.getChunk(&chunk, &size);
    CSettingStore host;
    host.addData("FX_DATA", chunk, int32_t(size));
    host.addString("PRESET_NAME", "Stress");
    const uint8_t* blob = nullptr;
    int32_t length = 0;
    host.serialize(&blob, &length);
    SavedState state{std::vector<uint8_t>(blob, blob + length), {}};
    for (int i = 0; i < Glaciate::kParameterCount; ++i) state.values[i] = fx.getParameter(i)->getNormalizedValue();
    return state;
}

class GlaciateStress : public qor_test::HomeTest {};

TEST_F(GlaciateStress, AudioAutomationEditorAndStateLoadsOnThreeThreads) {
    std::vector<SavedState> states;
    for (uint32_t k = 0; k < 8; ++k) states.push_back(savedState(1000 + k));

    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    const int frames = 256;
    host.start(48000.0f, frames);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, changes{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        Random r{7};
        while (!stop.load()) {
            for (int i = 0; i < frames; ++i) {
                inL[size_t(i)] = 0.5f * r.unit() - 0.25f;
                inR[size_t(i)] = 0.5f * r.unit() - 0.25f;
            }
            host.process(in, out, frames);
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(outL[size_t(i)]) || !std::isfinite(outR[size_t(i)])) finite = false;
            blocks.fetch_add(1);
        }
    });
    std::thread automation([&] {
        Random r{11};
        while (!stop.load()) {
            for (VstInt32 i = 0; i < e->numParams && !stop.load(); ++i) e->setParameter(e, i, r.unit());
            changes.fetch_add(e->numParams);
            std::this_thread::yield();
        }
    });

    // A window id of the host's own that the window layer never made: the editor
    // draws headless.
    void* parent = reinterpret_cast<void*>(uintptr_t(0x3a00007));
    std::thread gui([&] {
        for (int round = 0; round < 200; ++round) {
            EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1) << round;
            for (int idle = 0; idle < 2; ++idle) host.dispatch(effEditIdle);
            host.dispatch(effEditClose);
        }
        for (int load = 0; load < 200; ++load) {
            // The second half with the editor open and drawing between loads.
            if (load == 100) {
                EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
            }
            const std::vector<uint8_t>& state = states[size_t(load) % states.size()].blob;
            EXPECT_EQ(host.setChunk(state, load % 2 == 1), VstIntPtr(state.size())) << load;
            if (load >= 100) host.dispatch(effEditIdle);
        }
        host.dispatch(effEditClose);
    });
    gui.join();
    stop = true;
    automation.join();
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(changes.load(), 0);
    EXPECT_TRUE(finite.load());
    // With the audio still running a load is whole: the state reads back as
    // loaded. The states have the sequencer off; the first load switches off
    // what automation left on, which releases Freeze, so it is only checked after.
    std::atomic<bool> done{false};
    std::thread tail([&] {
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        while (!done.load()) host.process(in, out, frames);
    });
    host.setChunk(states[2].blob, false);
    for (const SavedState* state : {&states[4], &states[2]}) {
        ASSERT_EQ(state->values[Glaciate::kSeqOnOff], 0.0f);
        host.setChunk(state->blob, false);
        EXPECT_EQ(structure(host.getChunk(false)), structure(state->blob));
        for (int i = 0; i < Glaciate::kParameterCount; ++i)
            EXPECT_FLOAT_EQ(e->getParameter(e, i), state->values[i]) << i;
    }
    done = true;
    tail.join();
    host.close();
}

}  // namespace
