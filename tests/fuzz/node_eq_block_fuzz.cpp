// Bytes through CNodeEQCurve::loadNodes. A refused block leaves the list as it
// was; an accepted one saves back to the same bytes, renders at two FFT sizes
// and draws in the node editor without a fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/prismatic/CFFTEditView.h"
#include "effects/prismatic/CNodeEQCurve.h"
#include "fuzz_support.h"
#include "tests/effects/prismatic/curve_host_fake.h"
#include "velum/CBitmap.h"

using Prismatic::CNodeEQCurve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* host = new prismatic_test::FakeCurveHost;
    static auto* editor = new Prismatic::CFFTEditView(Velum::CRect(0, 0, 160, 80), host, 0);
    static auto* target = [] {
        auto* bitmap = new Velum::CBitmap();
        bitmap->setSize(160, 80);
        return bitmap;
    }();
    CNodeEQCurve* eq = &host->nodes[0];
    eq->setDefaultNodes();
    int32_t before = 0;
    const uint8_t* first = eq->saveNodes(&before);
    const std::vector<uint8_t> old(first, first + before);
    if (!eq->loadNodes(data, int64_t(size))) {
        int32_t after = 0;
        const uint8_t* now = eq->saveNodes(&after);
        if (after != before || std::memcmp(now, old.data(), size_t(after)) != 0) fuzz_support::failed(__LINE__);
        return 0;
    }
    int32_t saved = 0;
    const uint8_t* block = eq->saveNodes(&saved);
    if (saved < 8 || size_t(saved) > size || std::memcmp(block, data, size_t(saved)) != 0)
        fuzz_support::failed(__LINE__);
    for (int fft : {1024, 4096}) {
        eq->renderCurve(44100.0f / float(fft), fft);
        std::vector<float> gains(static_cast<size_t>(fft));
        eq->copyCurveAsComplexGains(gains.data(), fft);
    }
    host->state.editMode[0] = Prismatic::kEditNodes;
    host->renderNodeCurve(0);
    editor->draw(target->getDrawContext());
    return 0;
}
