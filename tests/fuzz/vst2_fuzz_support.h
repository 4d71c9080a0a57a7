// Shared set-up of the VST2 fuzz targets: a private HOME (the effect writes its
// settings there) and a binding made through the test host.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "halyard/vst2/HalyardVST.h"
#include "vst2_host.h"

namespace vst2fuzz {

inline void privateHome(const char* name) {
    static std::string root;
    root = std::string("/tmp/") + name + "_XXXXXX";
    if (mkdtemp(root.data())) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    }
}

inline AEffect* entry(audioMasterCallback audioMaster) { return (new HalyardVST(audioMaster))->getAeffect(); }

[[noreturn]] inline void failed(int line) {
    fprintf(stderr, "check failed at line %d\n", line);
    abort();
}
#define VST2_CHECK(ok) ((ok) ? (void)0 : vst2fuzz::failed(__LINE__))

} // namespace vst2fuzz
