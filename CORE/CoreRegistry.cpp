#include "CORE/CoreRegistry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "CORE/CoreSpecialFolder.h"
#include "CORE/CoreTextConversion.h"

char vendorRegistryKey[260] = "Software\\TARNWICK\\QOR Orbis 2\\";

namespace {

const char* const kContentLocationName = "ContentLocation";
constexpr DWORD kOfferedBytes = 519;
constexpr size_t kReadUnits = 260;
constexpr size_t kCoreNameUnits = 1024;
constexpr size_t kValueUnits = 2048;

// Built again at load time, as the key path of the product.
const bool gVendorKeyBuilt = (makeVendorKeyPath(vendorRegistryKey, "TARNWICK", "QOR Orbis 2"), true);

// A text in UTF-16; with a limit, texts that do not fit in that many units
// (terminator included) give an empty result and false.
bool toWide(const char* text, std::vector<WCHAR>& out, size_t limit) {
    WCHAR* wide = utf8ToWide(text ? text : "");
    size_t n = 0;
    while (wide && wide[n]) ++n;
    bool fits = !limit || n < limit;
    out.assign(1, 0);
    if (fits && wide) out.assign(wide, wide + n + 1);
    freeConvertedText(wide);
    return fits;
}

enum class Form { Framework, Core };

enum class Query { Found, Missing, TooLong };

// Queries one hive into a zero-filled buffer of 260 units, offering 519 bytes.
// One more unit stays zero, so that a value of 519 bytes is terminated as well.
Query queryValue(HKEY root, const WCHAR* key, const WCHAR* name, std::string& text) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return Query::Missing;
    WCHAR buffer[kReadUnits + 1] = {};
    DWORD type = 0, size = kOfferedBytes;
    LSTATUS status = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(opened);
    if (status == ERROR_MORE_DATA) return Query::TooLong;
    if (status != ERROR_SUCCESS) return Query::Missing;
    char* utf8 = wideToUtf8(buffer);
    text = utf8 ? utf8 : "";
    freeConvertedText(utf8);
    return Query::Found;
}

bool writeValue(Form form, const char* keyPath, const char* valueName, const char* value) {
    if (!keyPath || !valueName || !value) return false;
    if (form == Form::Framework && !value[0]) return false;
    std::vector<WCHAR> key, name, text;
    size_t nameLimit = form == Form::Core ? kCoreNameUnits : 0;
    if (!toWide(keyPath, key, nameLimit) || !toWide(valueName, name, nameLimit)) return false;
    toWide(value, text, 0);
    if (form == Form::Framework && text.size() > kValueUnits) {
        text.resize(kValueUnits);
        text.back() = 0;
    }
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.data(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegFlushKey(HKEY_CURRENT_USER);
    size_t units = 0;
    while (text[units]) ++units;
    LSTATUS status = RegSetValueExW(opened, name.data(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                    static_cast<DWORD>((units + 1) * sizeof(WCHAR)));
    RegCloseKey(opened);
    RegFlushKey(HKEY_CURRENT_USER);
    return status == ERROR_SUCCESS;
}

// fromUser: set when the value came from the current user's hive.
bool readValue(Form form, const char* keyPath, const char* valueName, char* output, const char* defaultValue,
               bool* fromUser = nullptr) {
    if (fromUser) *fromUser = false;
    if (!output) return false;
    output[0] = 0;
    if (defaultValue) std::strcpy(output, defaultValue);
    if (!keyPath || !valueName) return false;
    std::vector<WCHAR> key, name;
    size_t nameLimit = form == Form::Core ? kCoreNameUnits : 0;
    if (!toWide(keyPath, key, nameLimit) || !toWide(valueName, name, nameLimit)) return false;

    std::string text;
    Query user = queryValue(HKEY_CURRENT_USER, key.data(), name.data(), text);
    if (user == Query::Found) {
        std::strcpy(output, text.c_str());
        if (fromUser) *fromUser = true;
        return true;
    }
    // A current-user value too long to read is kept as it is: nothing is written back.
    bool writeBack = user != Query::TooLong;
    if (queryValue(HKEY_LOCAL_MACHINE, key.data(), name.data(), text) == Query::Found) {
        std::strcpy(output, text.c_str());
        if (writeBack && (form == Form::Core || !text.empty())) writeValue(form, keyPath, valueName, output);
        return true;
    }
    if (writeBack && defaultValue && (form == Form::Core || defaultValue[0]))
        writeValue(form, keyPath, valueName, defaultValue);
    return false;
}

std::string contentValueName(const char* effectName) {
    return std::string(kContentLocationName) + "_" + (effectName ? effectName : "");
}

// Content locations read from the current user's hive, each with the hive it
// was read from: it still stands while the registry answers with that hive.
// Every instance of an effect asks for its location when it is made. A location
// does not keep its hive: once the registry lets go of it the entry stands no more.
struct KnownLocation {
    std::weak_ptr<const void> hive;
    std::string location;
};
std::mutex gLocationLock;
std::unordered_map<std::string, KnownLocation> gLocations;
constexpr size_t kKnownLocations = 64;

bool knownLocation(const std::string& key, const std::shared_ptr<const void>& hive, char* output) {
    if (!hive) return false;
    const std::lock_guard<std::mutex> guard(gLocationLock);
    const auto it = gLocations.find(key);
    if (it == gLocations.end() || it->second.hive.lock() != hive) return false;
    std::strcpy(output, it->second.location.c_str());
    return true;
}

void rememberLocation(const std::string& key, const std::shared_ptr<const void>& hive, const char* location) {
    if (!hive) return;
    const std::lock_guard<std::mutex> guard(gLocationLock);
    if (gLocations.size() >= kKnownLocations && !gLocations.count(key)) gLocations.clear();
    gLocations[key] = KnownLocation{hive, location};
}

}  // namespace

char* makeVendorKeyPath(char* buffer, const char* maker, const char* product) {
    std::sprintf(buffer, "Software\\%s\\%s\\", maker ? maker : "", product ? product : "");
    return buffer;
}

bool readRegistryString(const char* keyPath, const char* valueName, char* output, const char* defaultValue) {
    return readValue(Form::Framework, keyPath, valueName, output, defaultValue);
}

bool writeRegistryString(const char* keyPath, const char* valueName, const char* value) {
    return writeValue(Form::Framework, keyPath, valueName, value);
}

bool readRegistryStringCore(const char* keyPath, const char* valueName, char* output, const char* defaultValue) {
    return readValue(Form::Core, keyPath, valueName, output, defaultValue);
}

bool writeRegistryStringCore(const char* keyPath, const char* valueName, const char* value) {
    return writeValue(Form::Core, keyPath, valueName, value);
}

const char* getContentLocation(const char* effectName) {
    // One buffer per thread: instances made on several threads at once each read their own.
    static thread_local char location[1024];
    std::string name = contentValueName(effectName);
    // Taken before the read: a change after it shows as another hive next time.
    std::shared_ptr<const void> hive = qor_platform::currentHive(HKEY_CURRENT_USER);
    const std::string key = std::string(vendorRegistryKey) + '\0' + name;
    if (knownLocation(key, hive, location)) return location;
    bool fromUser = false;
    readValue(Form::Framework, vendorRegistryKey, name.c_str(), location, nullptr, &fromUser);
    if (location[0]) {
        if (fromUser) rememberLocation(key, std::move(hive), location);
        return location;
    }
    std::string sub = std::string("Tarnwick/QOR Orbis2/") + (effectName ? effectName : "");
    getSpecialFolderPath(location, kSpecialFolderProgramFilesX86, sub.c_str());
    for (char* p = location; *p; ++p)
        if (*p == '\\') *p = '/';
    setContentLocation(effectName, location);
    return location;
}

void setContentLocation(const char* effectName, const char* path) {
    writeRegistryString(vendorRegistryKey, contentValueName(effectName).c_str(), path);
}
