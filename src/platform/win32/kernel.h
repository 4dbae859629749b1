// Waitable kernel objects (events, mutexes, threads), waits, time.
#pragma once

#include "win32/types.h"

// All bits set; DeadlineFor turns this time limit into no deadline.
#define INFINITE 0xffffffffu
// A wait returns this plus the index of the object it acquired: 2 means the third handle.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
// 0x102 lies above every WAIT_OBJECT_0 + index that a wait of up to MAXIMUM_WAIT_OBJECTS handles
// can return.
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xffffffffu
// WaitForMultipleObjects refuses more handles than this.
#define MAXIMUM_WAIT_OBJECTS 64
// A thread created with this bit waits for ResumeThread before its start routine runs.
#define CREATE_SUSPENDED 0x00000004u
// GetExitCodeThread reports this value until the start routine returns.
#define STILL_ACTIVE 259u
#define THREAD_PRIORITY_NORMAL 0

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpAttributes, BOOL bInitialOwner, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpAttributes, std::size_t dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// The C runtime's thread start: the result is the thread's handle, 0 on failure.
std::uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(WINAPI* start_address)(void*), void* arglist,
                              unsigned initflag, unsigned* thrdaddr);
DWORD ResumeThread(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
DWORD GetCurrentThreadId();

// Milliseconds since an arbitrary start; 32 bits, wraps.
DWORD GetTickCount();
// Zero yields instead of sleeping.
void Sleep(DWORD dwMilliseconds);
