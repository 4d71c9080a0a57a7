// The module file: named after its plug-in, laid out as a VST3 bundle too, and
// exporting the entry points alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "SuiteSupport.h"
#include "elf_symbols.h"

namespace ModuleSuite {
namespace {

namespace fs = std::filesystem;

TEST(ModuleFile, IsNamedAfterItsPluginAndLaidOutAsABundle) {
    // config().bundle is the path of the binary inside the bundle, not of the bundle folder, so
    // the checks below climb from it one parent at a time.
    const fs::path file(config().moduleFile), bundle(config().bundle);
    EXPECT_EQ(file.filename().string(), std::string(ModuleKit::thisModule().pluginName) + "_x64.so");
    // Stops here when the path is missing, because file_size below throws for a file that isn't
    // there.
    ASSERT_TRUE(fs::exists(bundle)) << bundle;
    EXPECT_EQ(bundle.filename(), file.filename());
    EXPECT_EQ(bundle.parent_path().filename(), "x86_64-linux");
    EXPECT_EQ(bundle.parent_path().parent_path().filename(), "Contents");
    // stem() drops only ".so": a module Foo_x64.so must sit at
    // Foo_x64.vst3/Contents/x86_64-linux/Foo_x64.so.
    EXPECT_EQ(bundle.parent_path().parent_path().parent_path().filename().string(), file.stem().string() + ".vst3");
    EXPECT_EQ(fs::file_size(bundle), fs::file_size(file));
}

TEST(ModuleFile, ExportsOnlyTheEntryPoints) {
    std::set<std::string> allowed;
    std::stringstream names(config().exports);
    // Empty pieces are skipped, so a trailing comma in the list allows no empty name.
    for (std::string name; std::getline(names, name, ',');)
        if (!name.empty()) allowed.insert(name);
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(readExportedSymbols(config().moduleFile, exported, error)) << error;
    for (const std::string& name : exported) EXPECT_TRUE(allowed.count(name)) << "unexpected export: " << name;
    // Checked apart from the configured list, so a name dropped from both the list and the module
    // still fails here.
    for (const char* name : {"VSTPluginMain", "main", "MAIN", "GetPluginFactory", "InitDll", "ExitDll",
                             "ACFRegisterPlugin", "ACFGetClassFactory", "ACFGetSDKVersion"})
        EXPECT_TRUE(exported.count(name)) << "missing entry point: " << name;
}

}  // namespace
}  // namespace ModuleSuite
