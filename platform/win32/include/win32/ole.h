// OLE of the Win32 stand-in: initialisation counting, drop-target registration,
// global memory blocks, data objects, dropped-file lists and shell links. Shell
// links resolve from a table that tests fill.
#pragma once
#include <cstring>

#include "win32/types.h"

#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, IID, CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

extern const IID IID_IUnknown;
extern const IID IID_IDropTarget;
extern const IID IID_IDataObject;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;
extern const CLSID CLSID_ShellLink;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

typedef WORD CLIPFORMAT;
#define CF_TEXT 1
#define CF_HDROP 15
#define DVASPECT_CONTENT 1
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1

typedef struct tagDVTARGETDEVICE DVTARGETDEVICE;
typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        void* pstg;
    };
    IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;
static_assert(sizeof(STGMEDIUM) == 24, "STGMEDIUM keeps the x64 layout");

// Releases the medium: through its release object when it has one, else GlobalFree.
void ReleaseStgMedium(LPSTGMEDIUM medium);

struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

protected:
    ~IDataObject() = default;
};

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4

struct IDropTarget : IUnknown {
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
// Takes one reference on the target; a window holds at most one.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// Drops the window's reference.
HRESULT RevokeDragDrop(HWND window);

// Global memory.
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
// 0 for a handle that is not a live block.
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, the handle back on failure.
HGLOBAL GlobalFree(HGLOBAL memory);

// Dropped files: a DROPFILES header followed by the file names, each ended by a zero,
// the list ended by a second zero.
typedef struct _DROPFILES {
    DWORD pFiles;
    POINTL pt;
    BOOL fNC;
    BOOL fWide;
} DROPFILES, *LPDROPFILES;
static_assert(sizeof(DROPFILES) == 20, "DROPFILES is 20 bytes");
DECLARE_QOR_HANDLE(HDROP);
// With index 0xFFFFFFFF the number of files; with a null buffer the length of the name
// without its zero; else the characters copied without the zero (0 past the last file or
// for a block that does not hold the list within its size).
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);

// COM objects.
#define CLSCTX_INPROC_SERVER 0x1
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out);

#define STGM_READ 0x00000000L
#define SLR_NO_UI 0x0001
#define SLR_ANY_MATCH 0x0002
#define SLGP_SHORTPATH 0x0001

struct IPersistFile : IUnknown {
    virtual HRESULT GetClassID(CLSID* out) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCWSTR fileName) = 0;
    virtual HRESULT GetCurFile(LPWSTR* fileName) = 0;

protected:
    ~IPersistFile() = default;
};

struct IShellLinkW : IUnknown {
    // The find data is not filled by the stand-in and may be null.
    virtual HRESULT GetPath(LPWSTR file, int size, void* findData, DWORD flags) = 0;
    virtual HRESULT Resolve(HWND window, DWORD flags) = 0;

protected:
    ~IShellLinkW() = default;
};

namespace qor_platform {

// OleInitialize calls not yet matched by OleUninitialize.
int oleInitCount();
// The target registered for the window, null when none.
IDropTarget* registeredDropTarget(HWND window);
// Shortcut table of the link objects: a link file's path (UTF-8) and its target's short path.
void addShellLink(const char* linkPath, const char* shortTargetPath);
void clearShellLinks();
// A moveable block holding a DROPFILES list of wide names.
HGLOBAL makeDropFiles(const char* const* utf8Paths, int count);
// Global blocks still allocated.
int liveGlobalBlocks();

}  // namespace qor_platform
