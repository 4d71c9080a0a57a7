// Effect bases over a parameter table for the effects that run one engine:
// the engine, the store their chunks are written to, and the host calls the
// engine answers alike.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

// An engine held by value. Rates that are not finite or outside 1 Hz .. 10 MHz
// and block sizes below 1 are ignored; the engine runs without latency.
template <const auto& Table, int32_t Count, class Dsp>
class CDspInsertFX : public CTableInsertFX<Table, Count> {
public:
    static bool isUsableRate(float rate) { return std::isfinite(rate) && rate >= 1.0f && rate <= 1.0e7f; }

    void setSampleRate(float rate) override {
        if (!isUsableRate(rate)) return;
        this->m_sampleRate = rate;
        this->m_counterLimit = 1;
        m_dsp.setSampleRate(rate);
    }
    // Longer blocks still run, in pieces of it.
    void setBlockSize(int32_t frames) override {
        if (frames < 1) return;
        this->m_blockSize = frames;
        m_dsp.setMaxBlockSize(frames);
    }
    // Takes effect at the top of the next block.
    void reset() override { m_dsp.reset(); }
    int32_t getLatency() override { return 0; }

    Dsp& dsp() { return m_dsp; }

protected:
    CSettingStore m_store;
    Dsp m_dsp;
};

// An engine run through the side-chain entry, null when memory was short. The
// bypass and a reset reach it at the top of the next block.
template <const auto& Table, int32_t Count, class Engine>
class CSidechainEngineFX : public CTableInsertFX<Table, Count> {
public:
    static constexpr int32_t kInitialFrames = 1024;

    void setSampleRate(float rate) override {
        this->m_sampleRate = rate;
        this->m_counterLimit = 1;
        if (m_engine) {
            m_engine->setSampleRate(rate);
            m_engine->setSilenceHold(1);
        }
    }

    // Any thread; the engine takes it at the top of the next block, reset there
    // when the bypass goes on.
    void setBypass(bool on) override {
        this->m_bypass = on;
        if (on) m_resetPending.store(true, std::memory_order_release);
        m_engineBypass.store(on, std::memory_order_release);
    }

    Engine* engine() { return m_engine.get(); }

protected:
    std::unique_ptr<Engine> m_engine{new (std::nothrow) Engine};
    CSettingStore m_store;
    std::atomic<bool> m_engineBypass{false};
    std::atomic<bool> m_resetPending{false};
};
