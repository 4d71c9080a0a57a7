/*
 * Stores and reads registry values as raw bytes, with key paths and names converted from UTF-8 to
 * UTF-16 for the wide API. Text goes through regSzBytes first and is then stored like other bytes.
 * Each opened key is closed before its function returns.
 */
#include "registry_seed.h"

namespace qor_test {

bool seedMachineValue(const std::string& keyPath, const std::string& name, DWORD type, const std::string& bytes) {
    std::u16string key = qor_platform::utf16FromUtf8(keyPath), value = qor_platform::utf16FromUtf8(name);
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExW(opened, value.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size()));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

bool seedMachineText(const std::string& keyPath, const std::string& name, const std::string& text) {
    return seedMachineValue(keyPath, name, REG_SZ, regSzBytes(text));
}

std::optional<std::string> registryBytes(HKEY root, const std::string& keyPath, const std::string& name) {
    std::u16string key = qor_platform::utf16FromUtf8(keyPath), value = qor_platform::utf16FromUtf8(name);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
    // The first query only learns the size, the second fetches the data. A missing key or value,
    // or a failed second query, leaves nothing, while a value of zero bytes gives an empty string.
    DWORD size = 0;
    std::optional<std::string> result;
    if (RegQueryValueExW(opened, value.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::string bytes(size, '\0');
        if (RegQueryValueExW(opened, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
            ERROR_SUCCESS)
            result = bytes.substr(0, size);
    }
    RegCloseKey(opened);
    return result;
}

std::string regSzBytes(const std::string& text) {
    std::u16string wide = qor_platform::utf16FromUtf8(text);
    // The added one takes in the terminator that c_str() guarantees: "ab" gives 6 bytes.
    std::string bytes(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
    return bytes;
}

}  // namespace qor_test
