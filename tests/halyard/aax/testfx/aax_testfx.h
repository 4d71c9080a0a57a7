// The test effect under the Glaciate module's hooks, with an editor shell the
// AAX GUI object can open in a host view.
#pragma once
#include "halyard/aax/Halyard_AAX_Editor_Wrapper.h"
#include "tests/halyard/fake_plugin.h"
#include "velum/CVelumineEditor.h"

namespace aaxfx {

// A toolkit editor that records its opening and closing instead of building a
// frame; its rectangle is (10, 20) to (650.5, 380).
class ViewShell : public Velum::CVelumineEditor {
public:
    explicit ViewShell(CKeystone_HalyardPlugin* p);
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() override { return opened; }
    void idle() override {}

    bool opened = false;
    void* window = nullptr;
    int opens = 0;
    int closes = 0;
};

// The newest shell the hook created.
extern ViewShell* lastView;

// The test effect, recording what each of its process calls received.
class RecordingEffect : public fake::Effect {
public:
    struct Call {
        Halyard::TransportInfo transport;
        int32_t frames;
        float sideLeft;  // the side-chain's first samples; 0 without one
        float sideRight;
    };

    std::vector<Call> calls;

protected:
    void observe(const StereoBuffers& in, const StereoBuffers* side, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
};

// Every process call of every recording effect, in order.
extern std::vector<RecordingEffect*> processOrder;

}  // namespace aaxfx
