// The Prismatic editor view. For now it is the generic effect editor: it
// takes the effect's messages on any thread and hands them to its views at
// the next idle; the FFT-size hook does nothing yet.
#pragma once
#include <atomic>
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"

namespace Prismatic {

class CFXPrismatic1;

extern const char kNotifyEnvelopeChanged[];
extern const char kNotifyMorphEnvelopeChanged[];
extern const char kNotifyPresetChanged[];
extern const char kNotifyBPMChanged[];

class CFXPrismatic1Editor : public Velum::CFXGenericEditor {
public:
    // Messages the effect leaves for the next idle.
    enum Message : uint32_t {
        kEditModeChanged = 1u << 0,
        kEnvelopeChanged = 1u << 1,
        kMorphEnvelopeChanged = 1u << 2,
        kPresetChanged = 1u << 3,
        kBPMChanged = 1u << 4,
        kRedraw = 1u << 5,
    };

    explicit CFXPrismatic1Editor(CFXPrismatic1* effect);

    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CFXPrismatic1Editor"; }

    // Any thread.
    void post(uint32_t messages) { m_pending.fetch_or(messages, std::memory_order_acq_rel); }
    // GUI thread: the messages left so far, to this view's children or its frame.
    void idle() override;
    void fftSizeChanged() {}

private:
    std::atomic<uint32_t> m_pending{0};
};

}  // namespace Prismatic
