// The preset store container over arbitrary bytes: a refused container leaves
// no entries; every entry of an accepted one lies inside its payload, and the
// container the store builds again reads back with the same entries.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/tonematch/CPresetStore.h"
#include "fuzz_support.h"

using Tonematch::CPresetStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPresetStore store;
    const int32_t answer = store.read(data, int64_t(size));
    if (answer == CPresetStore::kRefused) {
        if (store.getEntryCount() != 0) fuzz_support::failed(__LINE__);
        return 0;
    }
    if (answer != 0) fuzz_support::failed(__LINE__);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& e : store.getEntries()) {
        if (e.size < 0 || (e.size > 0 && !e.data)) fuzz_support::failed(__LINE__);
        entries.emplace_back(std::string(e.name, strnlen(e.name, 20)),
                             std::string(reinterpret_cast<const char*>(e.data), size_t(e.size)));
    }
    if (store.getPresetName().size() > 40) fuzz_support::failed(__LINE__);
    store.setPresetName("");
    const uint8_t* built = nullptr;
    const int32_t length = store.build(&built);
    CPresetStore again;
    if (length > 0 && again.read(built, length) != 0) fuzz_support::failed(__LINE__);
    if (again.getEntryCount() != int32_t(entries.size())) fuzz_support::failed(__LINE__);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = again.getEntries()[i];
        if (entries[i].first != std::string(e.name, strnlen(e.name, 20)) ||
            entries[i].second != std::string(reinterpret_cast<const char*>(e.data), size_t(e.size)))
            fuzz_support::failed(__LINE__);
    }
    return 0;
}
