// Registry values for tests: seeds the local-machine hive (which the code under
// test never writes) and reads raw values back from either hive.
#pragma once
#include <optional>
#include <string>

#include <windows.h>

namespace qor_test {

// Stores raw bytes as a value of the given type under HKEY_LOCAL_MACHINE.
bool seedMachineValue(const std::string& keyPath, const std::string& name, DWORD type, const std::string& bytes);
// Stores a UTF-8 text as REG_SZ (UTF-16 with its terminator).
bool seedMachineText(const std::string& keyPath, const std::string& name, const std::string& text);
// The raw bytes of a value, or nothing when it is absent.
std::optional<std::string> registryBytes(HKEY root, const std::string& keyPath, const std::string& name);
// The REG_SZ bytes of a UTF-8 text: UTF-16 units and a terminating zero unit.
std::string regSzBytes(const std::string& text);

}  // namespace qor_test
