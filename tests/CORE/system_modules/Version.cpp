// Scriptable version information: one translation and three strings.
#include <cstring>
#include <string>

#include "win32/types.h"

// C linkage keeps the plain function names, and default visibility keeps them exported even if the
// build hides symbols, so they can be looked up by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string gCompany = "Host Maker";
std::string gProduct = "Host Program";
std::string gVersion = "1.2.3";
bool gAvailable = true;
// This is the whole content of a version block. Its size counts the terminating null, so 15 bytes
// are reported, required and copied.
const char kMagic[] = "QORVERSIONINFO";
const WORD kTranslation[2] = {0x0409, 0x04b0};
}  // namespace

// Null leaves a string missing.
EXPORT void qorSetVersionStrings(const char* company, const char* product, const char* version) {
    gCompany = company ? company : "";
    gProduct = product ? product : "";
    gVersion = version ? version : "";
}
EXPORT void qorSetVersionAvailable(int available) { gAvailable = available != 0; }

EXPORT DWORD GetFileVersionInfoSizeA(const char*, DWORD* handle) {
    if (handle) *handle = 0;
    return gAvailable ? sizeof kMagic : 0;
}

EXPORT BOOL GetFileVersionInfoA(const char*, DWORD, DWORD length, void* data) {
    if (!gAvailable || length < sizeof kMagic) return FALSE;
    std::memcpy(data, kMagic, sizeof kMagic);
    return TRUE;
}

// The block only proves that it was filled here; the strings come from the globals at the time of
// the query. A returned pointer refers to that storage, so setting the strings again may
// invalidate it.
EXPORT BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
    if (!block || std::memcmp(block, kMagic, sizeof kMagic) != 0) return FALSE;
    std::string key = subBlock;
    if (key == "\\VarFileInfo\\Translation") {
        *value = const_cast<WORD*>(kTranslation);
        *length = sizeof kTranslation;
        return TRUE;
    }
    // The hexadecimal part spells the two words of kTranslation, so both must change together.
    const std::string prefix = "\\StringFileInfo\\040904b0\\";
    const std::string* text = nullptr;
    if (key == prefix + "CompanyName")
        text = &gCompany;
    else if (key == prefix + "ProductName")
        text = &gProduct;
    else if (key == prefix + "ProductVersion")
        text = &gVersion;
    // An empty string counts as missing. Otherwise the length includes the terminating null:
    // "1.2.3" gives 6.
    if (!text || text->empty()) return FALSE;
    *value = const_cast<char*>(text->c_str());
    *length = static_cast<UINT>(text->size() + 1);
    return TRUE;
}
