// Effects read and write registry values and presets under the home folder: a benchmark
// program moves its home to a fresh temporary folder of its own, once, and removes that
// folder with everything in it when the program ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qor_bench {
// The folder and everything in it go when the program ends.
inline void removeAtExit(const std::string& folder) {
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (const std::string& f : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(f, ignored);
            }
        });
    folders.push_back(folder);
}

inline void usePrivateHome(const char* name) {
    static std::string root;
    if (!root.empty()) return;
    root = std::string("/tmp/") + name + "_XXXXXX";
    if (!mkdtemp(root.data())) return;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
    removeAtExit(root);
}
}  // namespace qor_bench
