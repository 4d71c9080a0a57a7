// What the kit tells the module test suite about the module it tests
// (generated per module by tests/modules/CMakeLists.txt).
#pragma once
#include <string>
#include <vector>

namespace ModuleSuite {

struct FileEntry {
    std::string name;  // entry name in the pack
    std::string file;  // the file it holds
};

struct SuiteConfig {
    std::string name;                    // the module's kit name
    std::string moduleFile;              // "<build>/modules/QOR <Effect>_x64.so"
    std::string bundle;                  // the same inside its VST3 bundle
    std::string exports;                 // the names a module may export, comma-separated
    std::vector<FileEntry> fileEntries;  // the faces and the ENTRIES of the kit call
    std::string demoChunk;               // the host chunk the demo starts from; no file when none
    std::string demoArguments;           // the VST2 host's arguments tools/run-main renders the demo with, one a line
    // The kit's other modules from the next one on, ';'-separated; empty outside the kit's list.
    std::string otherModuleFiles;
};

const SuiteConfig& config();

}  // namespace ModuleSuite
