// Events, mutexes, threads and waits over one lock; each waiting thread sleeps on a condition of its own.
#include "win32/kernel.h"

#include "win32/error.h"
#include "win32/kernel_object.h"
#include "win32/seams.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// A thread that sleeps in KernelWaitLocked: what wakes it.
struct Waiter {
    // This thread alone sleeps on the condition, so a notify wakes only it.
    std::condition_variable cv;
    // WakeThreadLocked finds this thread's entry by this id.
    DWORD threadId = 0;
    // Borrowed from the caller for one KernelWaitLocked call; WakeObjectWaitersLocked compares
    // these objects with the one that changed.
    const std::shared_ptr<KernelObject>* objects = nullptr;
    DWORD count = 0;
};

// All kernel state, guarded by mu: the sleeping waiters, and the table that maps handle values to
// their objects.
struct KernelState {
    std::mutex mu;
    std::vector<Waiter*> waiters; // the threads asleep now, a handful at most
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
    // Handle values start at 0x1000 and grow by 4, so no handle is null and each registration gets
    // a new value.
    std::uintptr_t nextHandle = 0x1000;
};

// Never destroyed: threads that outlive main (watchers of an open console) still use it.
KernelState& State()
{
    // The function-local static is set up once, thread-safely, on the first call.
    static KernelState* state = new KernelState;
    return *state;
}

// Signalled while m_signaled is set. Acquiring an auto-reset event clears it, so each SetEvent
// lets one wait through. A manual-reset event stays set until ResetEvent.
class Event : public KernelObject {
public:
    Event(bool manual, bool initial) : m_manual(manual), m_signaled(initial) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled(DWORD) const override { return m_signaled; }
    void Acquire(DWORD) override
    {
        if (!m_manual)
            m_signaled = false;
    }
    void Set(bool on) { m_signaled = on; }

private:
    bool m_manual;
    bool m_signaled;
};

// Free when unowned or already owned by the asking thread, so the owner can take it again. Each
// Acquire adds one to the count, and it is free again only after as many releases. Example: the
// owner acquires twice (count 2); one ReleaseMutex leaves it owned, and the second sets the owner
// back to 0.
class Mutex : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    bool IsSignaled(DWORD tid) const override { return m_owner == 0 || m_owner == tid; }
    void Acquire(DWORD tid) override
    {
        m_owner = tid;
        ++m_count;
    }
    bool Release(DWORD tid)
    {
        // A thread that does not own the mutex gets false, and the count is left as it was.
        if (m_owner != tid || m_count == 0)
            return false;
        if (--m_count == 0)
            m_owner = 0;
        return true;
    }

private:
    // 0 means no owner; thread ids start at 1, so no thread has id 0.
    DWORD m_owner = 0;
    unsigned m_count = 0;
};

// Signalled once its body has returned. The started thread itself sets m_done and m_exitCode under
// the kernel lock.
class Thread : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    bool IsSignaled(DWORD) const override { return m_done; }
    bool m_done = false;
    // Stays STILL_ACTIVE (259) until the body returns, so GetExitCodeThread reports that value for
    // a running thread.
    DWORD m_exitCode = STILL_ACTIVE;
    // Nonzero keeps the started thread asleep before its body runs; ResumeThread counts it down.
    DWORD m_suspendCount = 0;
    DWORD m_id = 0;
};

// Threads started here and threads that first call GetCurrentThreadId take ids from this one
// counter, so no two get the same id.
std::atomic<DWORD> g_nextThreadId{1};
// 0 until the thread is given an id.
thread_local DWORD t_threadId = 0;

} // namespace

std::mutex& KernelLock() { return State().mu; }

bool KernelWaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                      const std::shared_ptr<KernelObject>* objects, DWORD count)
{
    // One Waiter per thread, reused by each of its waits; a thread sleeps in only one call at a
    // time, so one entry is enough.
    thread_local Waiter t_waiter;
    Waiter& w = t_waiter;
    w.threadId = GetCurrentThreadId();
    w.objects = objects;
    // With objects null the count is 0, so WakeObjectWaitersLocked never reads through a null
    // array.
    w.count = objects ? count : 0;
    auto& waiters = State().waiters;
    // The entry is registered while the lock is still held, so no change can slip between the
    // caller's last test and the sleep.
    waiters.push_back(&w);
    // Stays true for the untimed wait, and for a timed wait woken before the deadline, spurious
    // wakes included.
    bool woken = true;
    if (deadline == std::chrono::steady_clock::time_point::max())
        w.cv.wait(lock);
    else
        woken = w.cv.wait_until(lock, deadline) == std::cv_status::no_timeout;
    // The entry is removed under the lock, before the next wait of this thread can reuse it.
    waiters.erase(std::find(waiters.begin(), waiters.end(), &w));
    return woken;
}

void WakeObjectWaitersLocked(const KernelObject* object)
{
    // Each waiter that lists the object is notified once, even if its array holds the object
    // twice; the break moves on to the next waiter.
    for (Waiter* w : State().waiters) {
        for (DWORD i = 0; i < w->count; ++i) {
            if (w->objects[i].get() == object) {
                w->cv.notify_one();
                break;
            }
        }
    }
}

// Serves waits that name no objects, such as a suspended thread waiting for ResumeThread.
void WakeThreadLocked(DWORD threadId)
{
    for (Waiter* w : State().waiters)
        if (w->threadId == threadId)
            w->cv.notify_one();
}

// The table holds a reference, so the object lives at least until CloseHandle removes it.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object)
{
    KernelState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    std::uintptr_t value = s.nextHandle;
    s.nextHandle += 4;
    s.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The returned pointer keeps the object alive after the lock is dropped, even if another thread
// closes the handle meanwhile; an unknown handle, null included, gives null.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h)
{
    KernelState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == s.handles.end())
        return nullptr;
    return it->second;
}

bool WaitableObjects(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<KernelObject>>& objects)
{
    // Resolves the handles in order and stops at the first bad one.
    objects.assign(count, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = LookupHandle(handles[i]);
        if (!objects[i] || !objects[i]->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
    }
    return true;
}

std::size_t HandleCount()
{
    KernelState& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.handles.size();
}

// Example: 250 gives now plus 250 ms; INFINITE gives time_point::max, which KernelWaitLocked takes
// as no deadline.
std::chrono::steady_clock::time_point DeadlineFor(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

namespace {

// Ends the wait if it can end now, acquiring what it waits for (all the objects with waitAll, else the
// first signalled one): WAIT_OBJECT_0 (+ that object's index), or WAIT_TIMEOUT when it cannot yet.
DWORD TryAcquire(const std::shared_ptr<KernelObject>* objects, DWORD count, bool waitAll, DWORD tid)
{
    // With waitAll, objects are acquired only when every one is signalled at the same time, so
    // none is taken while others are still unsignalled.
    if (waitAll && count > 0) {
        for (DWORD i = 0; i < count; ++i)
            if (!objects[i]->IsSignaled(tid))
                return WAIT_TIMEOUT;
        for (DWORD i = 0; i < count; ++i)
            objects[i]->Acquire(tid);
        return WAIT_OBJECT_0;
    }
    // The lowest index wins: if objects 1 and 2 are both signalled, only object 1 is acquired and
    // the result is WAIT_OBJECT_0 + 1.
    for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignaled(tid)) {
            objects[i]->Acquire(tid);
            return WAIT_OBJECT_0 + i;
        }
    }
    return WAIT_TIMEOUT;
}

} // namespace

DWORD WaitObjectsLocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<KernelObject>* objects, DWORD count,
                        bool waitAll, DWORD milliseconds, bool (*extraWake)(void*), void* extraArg)
{
    const DWORD tid = GetCurrentThreadId();
    // The deadline is fixed once, so wakes that end in another sleep do not lengthen the total
    // wait.
    const auto deadline = DeadlineFor(milliseconds);
    // Each pass tests, then sleeps. A wake that finds nothing to take, because another waiter
    // acquired it first, loops back to sleep.
    for (;;) {
        DWORD r = TryAcquire(objects, count, waitAll, tid);
        if (r != WAIT_TIMEOUT)
            return r;
        // extraWake is tested after the objects, so a signalled object is reported before it.
        if (extraWake && extraWake(extraArg))
            return WAIT_OBJECT_0 + count;
        // A zero time limit only polls once.
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        if (!KernelWaitLocked(lock, deadline, objects, count)) {
            // An object may have been signalled as the time ran out: look once more before giving up.
            r = TryAcquire(objects, count, waitAll, tid);
            if (r != WAIT_TIMEOUT)
                return r;
            if (extraWake && extraWake(extraArg))
                return WAIT_OBJECT_0 + count;
            return WAIT_TIMEOUT;
        }
    }
}

namespace {

// Sets (on) or resets an event; setting wakes its waiters.
bool SetEventState(HANDLE h, bool on)
{
    // The cast is dynamic, so a handle of another kind, such as a mutex, gives null and
    // ERROR_INVALID_HANDLE.
    auto event = LookupHandleAs<Event>(h);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The lock is taken after the lookup, because LookupHandle takes the same non-recursive mutex
    // itself.
    std::lock_guard<std::mutex> lock(State().mu);
    event->Set(on);
    // Resetting wakes nobody: no wait can end because an event became unsignalled.
    if (on)
        WakeObjectWaitersLocked(event.get());
    return true;
}

} // namespace
} // namespace platform

using namespace platform;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR)
{
    // When CallFails reports this failure point, creation fails as it would for lack of memory.
    if (CallFails(FailurePoint::CreateEvent)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return RegisterHandle(std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL SetEvent(HANDLE hEvent)
{
    return SetEventState(hEvent, true) ? TRUE : FALSE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    return SetEventState(hEvent, false) ? TRUE : FALSE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR)
{
    auto m = std::make_shared<Mutex>();
    // No lock is needed because the mutex is not yet in the table. The initial owner holds it
    // once, so one ReleaseMutex frees it.
    if (bInitialOwner)
        m->Acquire(GetCurrentThreadId());
    return RegisterHandle(m);
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto m = LookupHandleAs<Mutex>(hMutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok;
    {
        std::lock_guard<std::mutex> lock(State().mu);
        // Release and wake happen under one lock, so no waiter can test the mutex between them.
        ok = m->Release(GetCurrentThreadId());
        if (ok)
            WakeObjectWaitersLocked(m.get());
    }
    if (!ok)
        SetLastError(ERROR_ACCESS_DENIED);
    return ok ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    // With a single handle, waitAll FALSE gives the same results as waiting for all of them.
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    // Example: 65 handles exceed MAXIMUM_WAIT_OBJECTS (64) and fail with ERROR_INVALID_PARAMETER.
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    // Handles are resolved before the lock is taken, since each lookup takes it itself. The vector
    // keeps the objects alive through the wait even if their handles are closed.
    if (!WaitableObjects(nCount, lpHandles, objects))
        return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(State().mu);
    return WaitObjectsLocked(lock, objects.data(), nCount, bWaitAll != FALSE, dwMilliseconds);
}

BOOL CloseHandle(HANDLE hObject)
{
    std::shared_ptr<KernelObject> obj;
    {
        KernelState& s = State();
        std::lock_guard<std::mutex> lock(s.mu);
        auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(hObject));
        if (it == s.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moving the object out keeps it alive past the erase, so OnClose can run after the lock
        // is released.
        obj = std::move(it->second);
        s.handles.erase(it);
    }
    obj->OnClose();
    return TRUE;
}

namespace {

HANDLE StartThread(std::function<DWORD()> body, DWORD flags, DWORD* outId)
{
    auto t = std::make_shared<Thread>();
    // The id is fixed before the thread starts, so the caller's outId and the thread's own
    // GetCurrentThreadId agree.
    t->m_id = g_nextThreadId.fetch_add(1);
    // Set before the thread exists, so a suspended thread cannot reach its body before
    // ResumeThread.
    t->m_suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE h = RegisterHandle(t);
    try {
        // The lambda holds its own reference to the Thread, so its state outlives a CloseHandle of
        // the handle.
        std::thread th([t, body = std::move(body)]() {
            t_threadId = t->m_id;
            {
                std::unique_lock<std::mutex> lock(State().mu);
                // Loops because a wake only means the count may have changed; ResumeThread wakes
                // this thread by id once the count reaches zero.
                while (t->m_suspendCount != 0)
                    KernelWaitLocked(lock, std::chrono::steady_clock::time_point::max());
            }
            // The body runs without the kernel lock held.
            DWORD code = body();
            {
                std::lock_guard<std::mutex> lock(State().mu);
                t->m_exitCode = code;
                t->m_done = true;
                // Done under the lock together with m_done, so a waiter's test and this wake
                // cannot interleave.
                WakeObjectWaitersLocked(t.get());
            }
        });
        // Detached: callers learn the thread has ended through waits on its handle.
        th.detach();
    } catch (...) {
        // std::thread reports a failed start by throwing; the handle registered above is closed
        // again.
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (outId)
        *outId = t->m_id;
    return h;
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The start routine and lpParameter are captured by value.
    return StartThread([=] { return lpStartAddress(lpParameter); }, dwCreationFlags, lpThreadId);
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start_address)(void*), void* arglist, unsigned initflag,
                              unsigned* thrdaddr)
{
    if (!start_address)
        return 0;
    DWORD id = 0;
    // initflag takes the same CREATE_SUSPENDED bit as CreateThread.
    HANDLE h = StartThread([=] { return static_cast<DWORD>(start_address(arglist)); }, initflag, &id);
    if (thrdaddr)
        *thrdaddr = id;
    // The handle as an integer; a failed start returns null, which is 0.
    return reinterpret_cast<std::uintptr_t>(h);
}

DWORD ResumeThread(HANDLE hThread)
{
    auto t = LookupHandleAs<Thread>(hThread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        // The failure value is 0xFFFFFFFF.
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(State().mu);
        // Returns the count from before the decrement. A thread suspended once returns 1 and
        // starts. A running thread returns 0, and nothing is counted down.
        previous = t->m_suspendCount;
        if (t->m_suspendCount > 0)
            --t->m_suspendCount;
        if (t->m_suspendCount == 0)
            WakeThreadLocked(t->m_id);
    }
    return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto t = LookupHandleAs<Thread>(hThread);
    if (!t || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The lock is held because the thread writes its exit code under the same lock.
    std::lock_guard<std::mutex> lock(State().mu);
    *lpExitCode = t->m_exitCode;
    return TRUE;
}

// The priority is not applied; the call only checks that the handle is a thread.
BOOL SetThreadPriority(HANDLE hThread, int) { return LookupHandleAs<Thread>(hThread) ? TRUE : FALSE; }

DWORD GetCurrentThreadId()
{
    // A thread that StartThread did not create, such as the main thread, gets its id on this first
    // call.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

DWORD GetTickCount()
{
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    // The offset is added to the steady clock's milliseconds, and only the low 32 bits are kept,
    // so the count wraps to 0 after 4294967295.
    return static_cast<DWORD>(static_cast<std::uint64_t>(now + g_tickCountOffset.load()));
}

void Sleep(DWORD dwMilliseconds)
{
    // Zero only yields the processor to other ready threads.
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
