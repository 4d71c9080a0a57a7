// Text settings in the registry under the product's key, with fall-back from
// the current user to the local machine and write-back of defaults, and the
// content folder of each effect. Texts are UTF-8.
#pragma once

// Longest value text a read returns whole, in UTF-16 units.
constexpr int kRegistryReadUnits = 258;

// Formats "Software\%s\%s\" into the buffer and returns it.
char* makeVendorKeyPath(char* buffer, const char* maker, const char* product);
// "Software\TARNWICK\QOR Orbis 2\".
extern char vendorRegistryKey[260];

// True when the value was found in either hive; output gets it or the default.
// The output must hold 781 bytes and the default. A missing value is written
// back to the current user (the local machine's value or a non-empty default),
// except when the current user holds a value too long to read, which is kept.
bool readRegistryString(const char* keyPath, const char* valueName, char* output, const char* defaultValue);
// Stores a REG_SZ value under the current user; an empty value is not stored.
bool writeRegistryString(const char* keyPath, const char* valueName, const char* value);
// The forms of the update notification: they also store and copy empty texts.
bool readRegistryStringCore(const char* keyPath, const char* valueName, char* output, const char* defaultValue);
bool writeRegistryStringCore(const char* keyPath, const char* valueName, const char* value);

// The effect's content folder, in a buffer shared by every caller of the module
// on the calling thread: valid until the thread's next call.
// Without a stored value the folder "Tarnwick/QOR Orbis2/<effect>" below the
// program files special folder is stored and returned.
const char* getContentLocation(const char* effectName);
void setContentLocation(const char* effectName, const char* path);
