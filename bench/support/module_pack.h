// An editor benchmark draws with the artwork of its built module: the module
// file's "RESOURCE2" pack, the one holding "Background.png", registered as the
// program's own, once.
#pragma once
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "halyard/ResourcePack.h"

namespace qor_bench {
inline bool registerModulePack(const char* moduleFile) {
    static std::vector<uint8_t> file;
    if (!file.empty()) return true;
    std::ifstream in(moduleFile, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
    for (size_t at = 0; at + sizeof kMagic <= file.size(); ++at) {
        if (std::memcmp(&file[at], kMagic, sizeof kMagic) != 0) continue;
        CResourcePack pack(&file[at], int32_t(file.size() - at));
        bool artwork = false;
        for (int32_t i = 0; pack.isValid() && i < pack.getCount() && !artwork; ++i)
            artwork = std::strcmp(pack.getEntry(i)->name, "Background.png") == 0;
        if (artwork)
            return qor_platform::registerModuleResource(reinterpret_cast<const void*>(&registerModulePack), "RESOURCE2",
                                                        RT_RCDATA, &file[at], DWORD(file.size() - at));
    }
    file.clear();
    return false;
}
}  // namespace qor_bench
