// The test module's effect for editors on an X server: three parameters over a pass-through
// and an editor of a plain background, a knob ("Level"), a text field ("Range") and an
// option menu ("Mode").
#pragma once
#include <cstdint>

#include "halyard/CInsertFX.h"
#include "velum/CVelumineEditor.h"

namespace xfx {

enum Parameter : int32_t { kLevel, kRange, kMode, kParameterCount };

class Effect : public CInsertFX {
public:
    static const Halyard::ParameterDescriptor kRows[kParameterCount];
    Effect();
    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    int32_t getParameterCount() override { return kParameterCount; }
    Halyard::ParameterProperty* getParameter(int32_t index) override;
    float* getModulationAmount(int32_t index) override { return &m_modulation[index % kParameterCount]; }
    void applyParameter(Halyard::ParameterProperty*) override {}
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) override;
    const char* getEffectName() override { return "Xfx"; }

private:
    float m_modulation[kParameterCount] = {};
};

// Where the editor's views lie, in frame coordinates.
struct Layout {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    static constexpr int kKnob[4] = {20, 20, 100, 100};
    static constexpr int kField[4] = {140, 20, 260, 40};
    static constexpr int kMenu[4] = {140, 70, 260, 90};
};
// The background's colour: red, green, blue.
constexpr uint8_t kBackground[3] = {0x20, 0x60, 0xA0};

class Editor : public Velum::CVelumineEditor {
public:
    explicit Editor(Halyard::HalyardOS* plugin);
    void frameCreated(Velum::CFrame* frame) override;
};

Halyard::ParameterProperty* parameterOf(Halyard::HalyardOS* plugin, Parameter which);

}  // namespace xfx
