// The layer's handle table and the base of every kernel object. Internal to the platform layer.
#pragma once

#include "win32/types.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Every kernel object; state that waits look at is guarded by KernelLock().
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waitable objects answer these under KernelLock().
    virtual bool IsWaitable() const { return false; }
    virtual bool IsSignaled(DWORD threadId) const { return false; }
    virtual void Acquire(DWORD threadId) {}
    // Called by CloseHandle after the handle left the table, without the lock held.
    virtual void OnClose() {}
};

// One lock for all waitable state and all message queues of the layer.
std::mutex& KernelLock();

// Each waiting thread sleeps on a condition of its own, and a change wakes only the threads it concerns:
// those that wait on an object that became signalled, or the one thread whose queue or sent message
// changed. All three calls need the kernel lock held by the caller.
//
// KernelWaitLocked: sleeps, with the lock released meanwhile, until this thread is woken, or until
// `deadline`; false when the time ran out. `objects` (may be null) are the objects whose change wakes it.
// A return says only that something may have changed: the caller tests its own condition again.
bool KernelWaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                      const std::shared_ptr<KernelObject>* objects = nullptr, DWORD count = 0);
// Wakes the threads that wait on `object`.
void WakeObjectWaitersLocked(const KernelObject* object);
// Wakes thread `threadId` if it waits.
void WakeThreadLocked(DWORD threadId);

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
// The number of handles open in the process (events, mutexes, threads, ports, ...).
std::size_t HandleCount();

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE h)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

// The objects behind `count` wait handles, in their order. False, with ERROR_INVALID_HANDLE, when one of
// them is not an open handle of a waitable object.
bool WaitableObjects(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<KernelObject>>& objects);

// Waits on already resolved objects with the kernel lock held by `lock`.
// `extraWake` (may be null) is tested too and ends the wait with WAIT_OBJECT_0 + count.
DWORD WaitObjectsLocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<KernelObject>* objects, DWORD count,
                        bool waitAll, DWORD milliseconds, bool (*extraWake)(void*) = nullptr, void* extraArg = nullptr);

// A deadline for a Win32 time limit; INFINITE gives none.
std::chrono::steady_clock::time_point DeadlineFor(DWORD milliseconds);

} // namespace platform
