// Shared set-up of the VST 3 fuzz targets: a private HOME (the effect writes its
// settings there) and one initialised component over the test effect.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "halyard/vst3/Halyard_VST3.h"
#include "vst3_host.h"

namespace vst3fuzz {

using fuzz_support::failed;
using fuzz_support::privateHome;

#define VST3_CHECK(ok) ((ok) ? (void)0 : vst3fuzz::failed(__LINE__))

// The component made on first use, initialised, set up for 1024 frames, active.
inline Halyard::Halyard_VST3& component() {
    static Halyard::Halyard_VST3* c = [] {
        privateHome("vst3_fuzz");
        auto* made = new Halyard::Halyard_VST3(0);
        VST3_CHECK(made->initialize(nullptr) == Steinberg::kResultOk);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 1024, 44100.0};
        VST3_CHECK(made->setupProcessing(setup) == Steinberg::kResultOk);
        made->setActive(1);
        return made;
    }();
    return *c;
}

// Bit patterns of every host parameter's value, and the program.
inline std::vector<uint32_t> snapshot(Halyard::Halyard_VST3& c) {
    std::vector<uint32_t> bits;
    Halyard::HalyardOS* p = c.getPlugin();
    for (int32_t i = 0; i < p->getHostParameterCount(); ++i) {
        const float v = p->getHostParameter(i)->getValue();
        uint32_t b;
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
    }
    bits.push_back(uint32_t(p->getProgram()));
    return bits;
}

// Reads little pieces off the fuzz input; zero once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    template <class T>
    T get() {
        T v{};
        const size_t n = std::min(sizeof(T), size - std::min(at, size));
        if (n) std::memcpy(&v, data + at, n);
        at += sizeof(T);
        return v;
    }
    bool done() const { return at >= size; }
};

}  // namespace vst3fuzz
