// Starting programs in the Win32 stand-in. No shell is ever involved: a command
// line is split into an argument vector by the Windows quoting rules and the
// program is started with posix_spawn. The child keeps only descriptors 0 to 2
// and is reaped in the background; nothing waits for it.
#pragma once
#include <string>
#include <vector>

#include "win32/files.h"
#include "win32/types.h"

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5

typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

// The program is the first token of the command line (an application name, when
// given, takes its place). Environment, folder, flags and inheritance are the
// caller's own; handles are never inherited. The program "explorer" opens its
// one argument with the shell opener, under the rules of ShellExecuteExW. The
// process and thread handles are placeholders that CloseHandle releases; they
// are never signalled.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                    LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information);
// Verb "open" (or none) only: starts the shell opener with the file as its one
// argument when it is an http:// or https:// address or the absolute path of an
// existing folder or non-executable file; anything else starts nothing
// (FALSE, hInstApp SE_ERR_ACCESSDENIED). hProcess is always null.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);

namespace qor_platform {

// Windows quoting rules: blanks separate, double quotes group, 2n backslashes
// before a quote give n and the quote counts, 2n+1 give n and a plain quote,
// other backslashes are plain; the first token ends at its closing quote or
// blank with no backslash rules.
std::vector<std::string> splitCommandLine(const std::string& commandLine);
// What the shell opener may be given.
bool isShellOpenTarget(const std::string& target);
// A program named without a folder, looked up in PATH (an executable regular file);
// false when there is none.
bool findProgram(const std::string& program, std::string& path);
// Starts program (a path, or a name looked up in PATH) with the arguments;
// false when it could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments);
// The opener of ShellExecuteExW and "explorer"; "xdg-open" unless set.
void setShellOpener(const std::string& program);
// Programs started so far by this layer.
unsigned startedProgramCount();

}  // namespace qor_platform
