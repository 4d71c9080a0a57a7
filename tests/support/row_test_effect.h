// The part the framework's test effects share: its name, a parameter per row
// of the table, made with the effect listening to each, every change applied
// at once through applyParameter, row 0 as the gain `level`, four modulation
// slots, and the processing: the input times `level`, with hooks that see each
// block before and the output after.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "halyard/CInsertFX.h"
#include "halyard/ParameterProperty.h"

class RowTestEffect : public CInsertFX, public Halyard::ParameterChangeListener {
public:
    RowTestEffect(const char* name, std::span<const Halyard::ParameterDescriptor> rows) : m_name(name), m_rows(rows) {
        for (const auto& row : rows) m_properties.addParameter(row)->addListener(this, true);
    }
    const char* getEffectName() override { return m_name; }
    float* getModulationAmount(int32_t index) override { return &m_modulation[index & 3]; }
    int32_t getParameterCount() override { return int32_t(m_rows.size()); }
    Halyard::ParameterProperty* getParameter(int32_t index) override {
        return hasRow(index) ? m_properties.getParameter(index) : nullptr;
    }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) override {
        return hasRow(code) ? &m_rows[size_t(code)] : nullptr;
    }
    void applyParameter(Halyard::ParameterProperty* p) override {
        if (p->parameterCode == 0) level = p->getValue();
    }
    void parameterChanged(Halyard::IPluginParameter* p) override {
        auto* property = static_cast<Halyard::ParameterProperty*>(p);
        if (hasRow(property->parameterCode)) applyParameter(property);
    }
    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override {
        runBlock(in, nullptr, out, transport, frames);
    }
    void processSidechain(const StereoBuffers& in, const StereoBuffers& side, StereoBuffers& out,
                          const Halyard::TransportInfo* transport, int32_t frames) override {
        runBlock(in, &side, out, transport, frames);
    }

    std::atomic<float> level{1.0f};

protected:
    bool hasRow(int32_t index) const { return index >= 0 && index < int32_t(m_rows.size()); }
    // Sees each block before it is processed; side is null without a side-chain.
    virtual void observe(const StereoBuffers& /*in*/, const StereoBuffers* /*side*/,
                         const Halyard::TransportInfo* /*transport*/, int32_t /*frames*/) {}
    // Has the output last.
    virtual void finish(StereoBuffers& /*out*/, int32_t /*frames*/) {}

    const char* m_name;
    std::span<const Halyard::ParameterDescriptor> m_rows;
    float m_modulation[4] = {};

private:
    void runBlock(const StereoBuffers& in, const StereoBuffers* side, StereoBuffers& out,
                  const Halyard::TransportInfo* transport, int32_t frames) {
        observe(in, side, transport, frames);
        const float g = level.load();
        for (int32_t i = 0; i < frames; ++i) {
            out.left[i] = in.left[i] * g;
            out.right[i] = in.right[i] * g;
        }
        finish(out, frames);
    }
};
