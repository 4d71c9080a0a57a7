// Messages and thread-less timers of the Win32 stand-in. Each thread has its
// own message queue; a timer belongs to the thread that set it and is seen
// only by that thread's pump, as WM_TIMER, once its interval has passed on the
// timer clock. Tests may replace the clock.
#pragma once
#include <vector>

#include "win32/types.h"

#ifndef WM_NULL
#define WM_NULL 0x0000u
#endif
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef void(CALLBACK* TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

// Without a window the id argument is ignored and a new non-zero identifier
// is returned; with a window the id names the timer and an existing one of the
// same window and id is replaced. The interval is held within the minimum and
// maximum. WM_TIMER carries the identifier in wParam and the procedure in lParam.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
// FALSE when no such timer exists.
BOOL KillTimer(HWND window, UINT_PTR id);

// The window filter must be null or match; the message range 0, 0 takes all.
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message; FALSE for WM_QUIT, -1 for a null record. With a test
// clock it waits only for posted messages, not for timers to come due.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// Runs a timer's procedure for WM_TIMER with one; answers 0.
LRESULT DispatchMessageW(const MSG* message);
BOOL TranslateMessage(const MSG* message);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

namespace qor_platform {

typedef DWORD (*TimerClock)();
// Replaces the milliseconds clock of the timers and of GetTickCount; null
// restores the system clock.
void setTimerClock(TimerClock clock);
// The replacement clock, or null for the system clock.
TimerClock timerClock();
typedef ULONGLONG (*TimerClock64)();
// A replacement clock of 64 bits for GetTickCount64, whose low 32 bits the
// timers and GetTickCount read; null restores the system clock.
void setTimerClock64(TimerClock64 clock);
TimerClock64 timerClock64();

// A polite stop for stand-in threads: a request that the thread's body polls.
void requestThreadStop(HANDLE thread);
// True in a thread whose stop has been requested.
bool threadStopRequested();
// Forgets the request once the thread has ended.
void clearThreadStop(HANDLE thread);

// The window layer's posted messages: queued for the window's thread, so the pump
// delivers them and DispatchMessageW hands them to the window procedure.
BOOL postWindowMessage(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A thread's queued window messages (timers left out), oldest first.
std::vector<MSG> windowMessagesQueued(DWORD threadId);
// Drops the thread's queued window messages, for one window or (null) all.
void dropWindowMessages(DWORD threadId, HWND window);

}  // namespace qor_platform
