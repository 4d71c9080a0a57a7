// Memory archives: scan, list through the central directory, and extract.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/CoreFastFile.h"

namespace {

void extractAll(CFastFile& file) {
    for (ZipEntry* e = file.firstEntry(); e; e = e->next) {
        uint32_t size = 0;
        void* data = file.extractEntry(e, &size);
        // Null is accepted as a failed extraction, but any data handed back must be exactly as
        // long as the entry's recorded size. The caller owns the block, and free takes null too.
        if (data && size != e->size) std::abort();
        std::free(data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    CFastFile file;
    file.openArchiveMemory(bytes.data(), bytes.size());
    std::vector<std::string> names;
    file.listEntries(names, nullptr);
    file.hasEntry("/a.txt");
    uint32_t length = 0;
    std::free(file.readEntry("#.*\\.png", &length));
    extractAll(file);

    // Reopens the same object over the same bytes, now listing through the central directory. The
    // vector is declared before file, so it outlives it.
    file.openMemory(bytes.data(), bytes.size());
    file.listCentralDirectory();
    file.listEntries(names, "/");
    file.totalEntrySize();
    extractAll(file);
    return 0;
}
