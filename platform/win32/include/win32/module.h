// Modules and their resources in the Win32 stand-in. A module handle is the load
// address of a loaded shared object (or of the program). Each module keeps its own
// resource table, filled at load time by registerModuleResource; the resource
// calls look only at the table of the module they are given.
#pragma once
#include "win32/types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u

#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define RT_RCDATA MAKEINTRESOURCEW(10)

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the second argument is an address
// inside the module; otherwise a module name, or null for the program.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module);
// Null gives the program; a name is matched against the file names of loaded objects.
HMODULE GetModuleHandleW(LPCWSTR name);
// The module's file path (UTF-16, '/' separators). A path that does not fit is cut
// to size - 1 units; the result is then size and the error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);

// Resource names and types are integer identifiers or texts (letter case of A to Z ignored).
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace qor_platform {

// Adds bytes to the resource table of the module that holds `anchor` (an address
// of that module's code or data). The bytes stay the caller's; name and type are
// copied; a name "#<number>" registers the integer id <number>. False when the module cannot be
// found or the name is empty.
bool registerModuleResource(const void* anchor, const char* name, LPCWSTR type, const void* data, DWORD size);

}  // namespace qor_platform
