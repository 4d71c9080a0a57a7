// The product page's cache file with arbitrary contents: reading it never reads
// past the file and takes a page without line ends.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "oriel/COrielSession.h"

namespace {

Oriel::COrielSession& session() {
    static Oriel::COrielSession* s = [] {
        // A private data folder: the cache lives below it.
        char pattern[] = "/tmp/qor-cache-fuzz-XXXXXX";
        const char* root = mkdtemp(pattern);
        if (!root) std::abort();
        setenv("XDG_DATA_HOME", root, 1);
        static std::string folder = root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        auto* made = new Oriel::COrielSession(1);
        made->init("QOR Fuzz", "Fuzz", 0x00010000);
        std::filesystem::create_directories(std::filesystem::path(made->cachePath()).parent_path());
        return made;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Oriel::COrielSession& s = session();
    FILE* file = std::fopen(s.cachePath().c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    s.readCache();
    const std::string page = s.getProductPage();
    if (page.size() > size || page.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
