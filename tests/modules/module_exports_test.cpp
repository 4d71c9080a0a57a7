/*
 * Checks what the built passthrough module exports and that its bundled copy loads. The first two
 * tests read the symbol table from the file without running any of it; the last one loads the
 * bundle and calls into it. Paths and the list of permitted names come from macros that the build
 * defines.
 */
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "elf_symbols.h"

namespace {
// Splits the comma-separated list and drops empty names, so "main,,MAIN," gives two.
std::set<std::string> allowedExports() {
    std::set<std::string> names;
    std::stringstream ss(MODULE_EXPORTS);
    std::string name;
    while (std::getline(ss, name, ','))
        if (!name.empty()) names.insert(name);
    return names;
}
}  // namespace

TEST(ModuleExports, OnlyEntryPointsAreExported) {
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(readExportedSymbols(PASSTHROUGH_MODULE, exported, error)) << error;
    const std::set<std::string> allowed = allowedExports();
    for (const std::string& s : exported) EXPECT_TRUE(allowed.count(s)) << "unexpected export: " << s;
    // The loop above catches extra names only; an empty export table would pass it, so these must
    // be present as well.
    for (const char* entry : {"VSTPluginMain", "main", "MAIN", "GetPluginFactory", "InitDll", "ExitDll",
                              "ACFRegisterPlugin", "ACFGetSDKVersion"})
        EXPECT_TRUE(exported.count(entry)) << "missing entry point: " << entry;
    // Declared with default visibility in the module, so its absence shows that the export list
    // takes effect.
    EXPECT_FALSE(exported.count("passthroughCopy"));
}

// Covers a readable file of another format and a path that cannot be opened.
TEST(ModuleExports, ReaderRejectsNonElf) {
    std::set<std::string> exported;
    std::string error;
    EXPECT_FALSE(readExportedSymbols(QOR_SOURCE_DIR "/CMakeLists.txt", exported, error));
    EXPECT_FALSE(readExportedSymbols("/nonexistent/file.so", exported, error));
}

TEST(ModuleExports, BundleHoldsTheSameModuleAndLoads) {
    namespace fs = std::filesystem;
    const fs::path bundle(PASSTHROUGH_BUNDLE);
    ASSERT_TRUE(fs::exists(bundle)) << bundle;
    EXPECT_EQ(bundle.parent_path().filename(), "x86_64-linux");
    EXPECT_EQ(bundle.parent_path().parent_path().filename(), "Contents");
    EXPECT_EQ(bundle.parent_path().parent_path().parent_path().filename(), "QOR Passthrough_x64.vst3");
    // Compares sizes only, not contents.
    EXPECT_EQ(fs::file_size(bundle), fs::file_size(PASSTHROUGH_MODULE));

    // RTLD_NOW resolves every symbol at once, so an unresolved function fails here and not at its
    // first call.
    void* h = dlopen(bundle.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    using Startup = int32_t (*)(void*);
    auto startup = reinterpret_cast<Startup>(dlsym(h, "ACFStartup"));
    ASSERT_NE(startup, nullptr);
    // Zero means that the module's four samples came through its IPP copy unchanged.
    EXPECT_EQ(startup(nullptr), 0);
    EXPECT_EQ(dlsym(h, "passthroughCopy"), nullptr);
    dlclose(h);
}
