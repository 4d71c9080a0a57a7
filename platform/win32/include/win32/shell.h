// Special folders of the Win32 stand-in: item lists that hold a folder path,
// taken from the XDG folders of the environment.
#pragma once
#include "win32/types.h"

#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES_COMMONX86 0x002c
#define CSIDL_COMMON_DOCUMENTS 0x002e
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif

typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

// The shell's allocator: item lists are released through it or CoTaskMemFree.
struct IMalloc {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(SIZE_T size) = 0;
    virtual void* Realloc(void* block, SIZE_T size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

// Desktop: $XDG_DESKTOP_DIR (else ~/Desktop); documents: $XDG_DOCUMENTS_DIR (else
// ~/Documents); program files and application data: $XDG_DATA_HOME (else
// ~/.local/share), a folder the user may write. Other codes fail with E_INVALIDARG.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list);
// Writes the list's path (at most MAX_PATH units with the terminator); FALSE when it does not fit.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
HRESULT SHGetMalloc(LPMALLOC* allocator);
void CoTaskMemFree(void* block);
void* CoTaskMemAlloc(SIZE_T size);
