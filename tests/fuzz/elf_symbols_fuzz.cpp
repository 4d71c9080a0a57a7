// The dynamic-symbol reader of the export test, over arbitrary bytes.
#include <cstdint>
#include <set>
#include <string>

#include "tests/modules/elf_symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::set<std::string> names;
    std::string error;
    parseExportedSymbols(reinterpret_cast<const char*>(data), size, names, error);
    return 0;
}
