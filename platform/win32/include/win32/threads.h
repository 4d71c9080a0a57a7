// Threads, critical sections and events of the Win32 stand-in.
#pragma once
#include "win32/types.h"

struct _SECURITY_ATTRIBUTES;

// A recursive lock that spins before it blocks. Zero-filled memory is an
// unlocked section; InitializeCriticalSectionAndSpinCount sets the spin count.
typedef struct _RTL_CRITICAL_SECTION {
    uint32_t lockWord;  // 0 free, 1 held, 2 held with sleepers
    DWORD owner;        // thread ID of the holder, 0 when free
    LONG recursion;     // enters by the holder not yet left
    DWORD spinCount;    // tries before sleeping
    uint64_t reserved[3];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define EVENT_ALL_ACCESS 0x1F0003u
#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u

// Starts the thread at once (creation flags are ignored); null on failure.
HANDLE CreateThread(_SECURITY_ATTRIBUTES* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
// The priority is kept and reported back; the Linux scheduler is not changed.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Best effort: the mask is limited to the processors present; returns the
// previous mask, or 0 when nothing could be set.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();
// A pseudo-handle that stands for the calling thread wherever it is used.
HANDLE GetCurrentThread();

// Waits for a thread to end or an event to be set, INFINITE or milliseconds.
// A thread has ended once its last steps, thread-local destructors too, are
// over: the wait joins it. WAIT_FAILED for a null or unknown handle and for
// the pseudo-handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closes thread, event and file-area handles; the pseudo-handle is ignored.
// A thread closed unwaited runs on and is joined once it has ended.
BOOL CloseHandle(HANDLE handle);
// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// Events; names are process-local. Creating an existing name opens it
// (last error ERROR_ALREADY_EXISTS).
HANDLE CreateEventW(_SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);

namespace qor_platform {

// For a module's unload: joins every thread it started that is not joined
// yet, waiting for each to end. Answers how many it joined.
int joinThreads();

}  // namespace qor_platform
