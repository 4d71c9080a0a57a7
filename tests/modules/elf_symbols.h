#pragma once
#include <cstddef>
#include <set>
#include <string>

// Names of the defined global and weak symbols in an ELF64 file's dynamic symbol
// table; false when the file is not a readable ELF64 object.
bool readExportedSymbols(const std::string& path, std::set<std::string>& out, std::string& error);
bool parseExportedSymbols(const char* data, size_t size, std::set<std::string>& out, std::string& error);
