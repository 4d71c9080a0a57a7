// The "RESOURCE2" pack a built module carries, read from the module file, and
// the checks its images make.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/kit/ModuleEntry.h"

namespace ModuleSuite {

// The entries of every pack compiled into a module file, with their copy counts.
class ModulePack {
public:
    explicit ModulePack(const std::string& moduleFile);
    bool found() const { return m_packs > 0; }
    const std::map<std::string, std::vector<uint8_t>>& entries() const { return m_entries; }
    int copies(const std::string& name) const;
    // The entry's bytes; empty when the pack has none of the name.
    std::vector<uint8_t> entry(const std::string& name) const;

private:
    int m_packs = 0;
    std::map<std::string, std::vector<uint8_t>> m_entries;
    std::map<std::string, int> m_copies;
};

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
Decoded decodePng(const std::vector<uint8_t>& bytes);

// The PNG is the image its table entry says: its size, and frames each with a
// visible pixel and no two alike.
::testing::AssertionResult isTableImage(const ModuleKit::ImageEntry& image, const std::vector<uint8_t>& png);

std::vector<uint8_t> readFile(const std::string& path);

}  // namespace ModuleSuite
