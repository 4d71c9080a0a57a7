// Basic Win32 types of the stand-in layer. Sizes follow the 64-bit Windows ABI
// (LONG and DWORD are 32 bits, WCHAR is one 16-bit UTF-16 unit).
#pragma once
#include <cstddef>
#include <cstdint>

// Gives the other headers their shared vocabulary of integer and pointer types, handles, result
// codes and error numbers. Integers that must stay 32 bits avoid the built-in long, which is 64
// bits on 64-bit Linux.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
// Wide literals need the u prefix: L literals are wchar_t, which is 32 bits on Linux.
typedef char16_t WCHAR;
typedef float FLOAT;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG HRESULT;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;

// Each name gets its own incomplete struct, so passing an HKEY where an HWND is expected does not
// compile, while either still converts to HANDLE. The user of the macro supplies the closing
// semicolon.
#define DECLARE_QOR_HANDLE(name) \
    struct name##__;             \
    typedef struct name##__* name
DECLARE_QOR_HANDLE(HWND);
DECLARE_QOR_HANDLE(HINSTANCE);
DECLARE_QOR_HANDLE(HKEY);
DECLARE_QOR_HANDLE(HDC);
DECLARE_QOR_HANDLE(HBITMAP);
DECLARE_QOR_HANDLE(HICON);
DECLARE_QOR_HANDLE(HCURSOR);
DECLARE_QOR_HANDLE(HMENU);
DECLARE_QOR_HANDLE(HRSRC);
DECLARE_QOR_HANDLE(HGLOBAL);
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// All bits set, so a null check does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// The cast to 32 bits turns 0x80004005 negative, which is what FAILED tests.
#define E_FAIL ((HRESULT)0x80004005L)
// Only the sign counts: S_FALSE (1) succeeds, and so would a plain ERROR_ACCESS_DENIED (5), so
// ERROR_ codes must be compared with ERROR_SUCCESS instead.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define WINAPI
#define CALLBACK
#define APIENTRY

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BADDB 1009L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L

// Last-error value of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD code);
