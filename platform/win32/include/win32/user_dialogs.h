// Message boxes of the Win32 stand-in. Windows are headless: the answer comes
// from the dialog script (kind "messagebox"; a scripted code of 0 makes the call
// fail). Unscripted, an OK box answers IDOK and any other box its Cancel or No.
#pragma once
#include <vector>

#include "win32/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_TYPEMASK 0x0000000Fu

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

namespace qor_platform {

// The owner window of every message box since the last reset, oldest first
// (caption, text and style go to the dialog script's requests).
std::vector<HWND> messageBoxOwners();
void resetMessageBoxOwners();

}  // namespace qor_platform
