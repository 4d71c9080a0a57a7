// Set-up shared by the fuzz targets: a private HOME (effects write their
// settings there), a failed check that stops the run, and an effect's chunk
// copied out of the effect's own buffer.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dsp/FXBase.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"

namespace fuzz_support {

// Once a program: the folder and everything in it go when the program ends.
inline void privateHome(const char* name) {
    static std::string root;
    if (!root.empty()) return;
    root = std::string("/tmp/") + name + "_XXXXXX";
    if (!mkdtemp(root.data())) {
        root.clear();
        return;
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
}

[[noreturn]] inline void failed(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

template <class Effect>
std::vector<uint8_t> chunkOf(Effect& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Whether the bytes hold a store (the entries before a fault count) whose
// "PP_DATA" entry is a parameter block that loads and holds records.
inline bool holdsParameterBlock(const uint8_t* data, size_t size) {
    CSettingStore store;
    if (data && size > 0) store.parse(data, int32_t(size));
    const uint8_t* block = nullptr;
    int32_t length = 0;
    store.findData("PP_DATA", &block, &length);
    struct Counter : Halyard::CPropertyManager::IIDConverter {
        int records = 0;
        const char* convertId(const char*) override {
            ++records;
            return "";
        }
    } counter;
    Halyard::CPropertyManager probe;
    return probe.loadChunk(block, length, &counter) && counter.records > 0;
}

// An effect's readChunk over arbitrary bytes: a refused blob leaves first's
// chunk as it was; an accepted one holds a parameter block (unless the reader
// takes blobs without one) and gives a chunk that second reads back and
// writes byte for byte the same. Answers whether first took the bytes.
template <class Effect>
bool chunkRoundTrip(Effect& first, Effect& second, const uint8_t* data, size_t size, bool blockRequired = true) {
    const std::vector<uint8_t> before = chunkOf(first);
    if (!first.readChunk(data, int32_t(size))) {
        if (chunkOf(first) != before) failed(__LINE__);
        return false;
    }
    if (blockRequired && !holdsParameterBlock(data, size)) failed(__LINE__);
    const std::vector<uint8_t> written = chunkOf(first);
    if (!second.readChunk(written.data(), int32_t(written.size()))) failed(__LINE__);
    if (chunkOf(second) != written) failed(__LINE__);
    return true;
}

// Runs 300 frames of a constant through the effect in place; stops the run
// when any output sample is not finite.
template <class Effect>
void expectFiniteRun(Effect& fx) {
    std::vector<float> l(300, 0.25f), r(300, -0.75f);
    StereoBuffers io{l.data(), r.data()};
    fx.process(io, io, nullptr, 300);
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
}

// Runs `frames` (at most 96) frames of a sine through `run(io, frames)` in
// place; stops the run when any output sample is not finite.
template <class Run>
void expectFiniteSine(int frames, Run&& run) {
    float left[96], right[96];
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.9f * std::sin(0.3f * float(i));
    StereoBuffers io{left, right};
    run(io, frames);
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) failed(__LINE__);
}

// chunkRoundTrip as a host chunk or, with `preset`, between first's preset-load marks.
template <class Effect>
bool chunkRoundTripAs(Effect& first, Effect& second, const uint8_t* data, size_t size, bool preset) {
    if (preset) first.beginPresetLoad();
    const bool taken = chunkRoundTrip(first, second, data, size);
    if (preset) first.endPresetLoad();
    return taken;
}

// chunkRoundTripAs; what first takes must leave second running finite.
template <class Effect>
void chunkRoundTripRunning(Effect& first, Effect& second, const uint8_t* data, size_t size, bool preset) {
    if (chunkRoundTripAs(first, second, data, size, preset)) expectFiniteRun(second);
}

}  // namespace fuzz_support
