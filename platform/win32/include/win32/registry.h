// Registry of the Win32 stand-in: each hive is a text file. The current user's
// hive lives in $XDG_CONFIG_HOME/Tarnwick/ (else ~/.config/Tarnwick/), the local
// machine's in Tarnwick/ of the first $XDG_CONFIG_DIRS folder (else /etc/xdg).
// Key and value names ignore letter case (A to Z). Writes replace the file
// atomically under a lock; a hive file that does not parse answers ERROR_BADDB
// and is never written over.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "win32/files.h"
#include "win32/types.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef HKEY* PHKEY;

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// With data null only the size is reported; a buffer smaller than the value
// answers ERROR_MORE_DATA with the size needed and copies nothing.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// The bytes are stored exactly as given, whatever the type.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegCloseKey(HKEY key);

namespace qor_platform {

// The content of one hive file.
struct HiveValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};
struct HiveKey {
    std::u16string path;  // components joined by '\', no leading or trailing '\'
    std::vector<HiveValue> values;
};
struct Hive {
    std::vector<HiveKey> keys;
};

// Reads the text of a hive file; false (and an empty hive) when it does not parse.
bool parseHive(const std::string& text, Hive& hive);
std::string serializeHive(const Hive& hive);
// The file that holds a root key's hive; empty for a root that has none.
std::string hiveFilePath(HKEY root);
// The hive a root key's file holds now, as the functions above read it: the
// same object for as long as the file is known unchanged, so that a holder can
// tell by comparing whether what it read from it still stands. Null for a root
// without a file, a file missing or not a regular one, and a file that cannot
// be read or does not parse.
std::shared_ptr<const void> currentHive(HKEY root);

}  // namespace qor_platform
