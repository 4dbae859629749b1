// Per-thread message queues: posted messages, cross-thread sends, the pump and modal loops.
//
// Rules:
// - One lock, the kernel lock (KernelLock()), guards every queue, together with the kernel objects and the
//   window registry. This file takes no other lock while it holds it.
// - A thread waits for its queue on its own condition (KernelWaitLocked): a post, a send or a quit wakes
//   the queue's thread alone (WakeLocked), the end of a sent message its sender alone.
// - Handoffs between two busy threads cost no sleep: before it sleeps, a thread that has just served a
//   sent message watches its queue for a few tens of microseconds, and a sender watches for its answer, so
//   a task that sends line after line to a window finds the window's thread awake. With a view, the
//   user-interface thread still gives the view a pass at least once a frame.
// - The lock is never held while a window procedure, a sent closure, a hook or the view's wait runs: the
//   code unlocks first and locks again after. The view's Wake is the one call made under the lock; it
//   must take no lock of the layer.
// - A thread gets its queue at its first window or first use of messages; when the thread ends, the queue
//   goes and the sends still waiting in it end as if answered 0.
// - A message sent from another thread is carried to the owner's queue, and the sender waits. Every wait
//   of a thread with a queue serves the messages sent to it meanwhile (GetMessage, PeekMessage, PumpOnce,
//   SendMessage itself, WaitServingSentMessages; MsgWaitForMultipleObjects returns for them), so two
//   threads that send to each other never deadlock.
// - A send that times out before the owner began it is taken back from the owner's queue: its arguments
//   may point into the sender's frame, which ends with the call. One that has begun is waited for to its
//   end.
// - Posted messages are dispatched in order, after the sent ones; WM_PAINT comes only when nothing else
//   is waiting, and WM_QUIT only when no posted message is left.
#include "platform/view/view.h"
#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/kernel_object.h"
#include "win32/window_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <unordered_map>

namespace platform {
namespace {

struct SentItem {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    const std::function<void()>* fn = nullptr; // a closure to run instead of a message
    LRESULT result = 0;
    DWORD senderId = 0;
    bool started = false;
    std::atomic<bool> done{false}; // set under the lock; the sender may watch it without
};

struct ThreadQueue {
    DWORD threadId = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    bool quit = false;
    int quitCode = 0;
    int inSend = 0;
    std::atomic<unsigned> arrivals{0}; // counts wake-ups for this thread (under the lock); watched without
};

std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& Queues()
{
    static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *queues;
}

std::atomic<DWORD> g_uiThread{0};
bool (*g_preTranslate)(MSG*) = nullptr;

// Removes the thread's queue when the thread ends; sends still waiting for it return 0.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        std::lock_guard<std::mutex> lock(KernelLock());
        for (auto& item : queue->sent) {
            item->done = true;
            WakeThreadLocked(item->senderId);
        }
        queue->sent.clear();
        Queues().erase(queue->threadId);
    }
};
thread_local QueueHolder t_queue;

// With the kernel lock held.
ThreadQueue& CurrentQueueLocked()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = GetCurrentThreadId();
        Queues()[q->threadId] = q;
        t_queue.queue = q;
    }
    return *t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfLocked(DWORD threadId)
{
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second;
}

// Something for thread `threadId`: a message, or a change that one of its waits looks at.
void WakeLocked(DWORD threadId)
{
    if (auto q = QueueOfLocked(threadId))
        q->arrivals.fetch_add(1, std::memory_order_release);
    WakeThreadLocked(threadId);
    if (threadId == g_uiThread.load()) {
        if (auto* v = view::CurrentView())
            v->Wake();
    }
}

LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w || !w->proc)
        return 0;
    return w->proc(h, msg, wParam, lParam);
}

using SteadyClock = std::chrono::steady_clock;

// How long a thread watches for its wait to end by itself before it sleeps; and, after it served a sent
// message, for how long it expects the next one (a sender between two lines).
constexpr auto kSpinTime = std::chrono::microseconds(20);
constexpr auto kSendStreamGap = std::chrono::milliseconds(1);
// With a view, the user-interface thread serves sent messages for at most this long between its passes.
constexpr auto kFrame = std::chrono::milliseconds(8);

thread_local SteadyClock::time_point t_lastServed;
thread_local SteadyClock::time_point t_lastViewPass;

// Watching pays only when the other thread runs meanwhile: on a machine with no core to spare it does not,
// and a thread whose last watches came to nothing watches only now and then, to find out whether it pays
// again.
struct SpinRecord {
    unsigned misses = 0;
    unsigned skipped = 0;
};
thread_local SpinRecord t_spin;
constexpr unsigned kMissesBeforeRest = 4;
constexpr unsigned kRestLength = 64;

// Watches `done` for up to kSpinTime without the lock; true as soon as it holds.
template <typename Done>
bool SpinUntil(const Done& done)
{
    if (t_spin.misses >= kMissesBeforeRest && ++t_spin.skipped % kRestLength != 0)
        return done();
    const auto until = SteadyClock::now() + kSpinTime;
    do {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                t_spin.misses = 0;
                return true;
            }
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (SteadyClock::now() < until);
    ++t_spin.misses;
    return false;
}

// Runs what other threads sent to this one. Lock held on entry and exit.
bool ProcessSentLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q)
{
    bool any = false;
    while (!q.sent.empty()) {
        auto item = q.sent.front();
        q.sent.pop_front();
        item->started = true;
        ++q.inSend;
        lock.unlock();
        LRESULT r = 0;
        if (item->fn)
            (*item->fn)();
        else
            r = CallProc(item->hwnd, item->msg, item->wParam, item->lParam);
        lock.lock();
        --q.inSend;
        item->result = r;
        item->done.store(true, std::memory_order_release);
        WakeThreadLocked(item->senderId);
        any = true;
    }
    if (any)
        t_lastServed = SteadyClock::now();
    return any;
}

// For a wait on objects that also ends when another thread sends to this one: `queue` is a ThreadQueue.
bool HasSentMessages(void* queue) { return !static_cast<ThreadQueue*>(queue)->sent.empty(); }

// Waits for the thread's own events: through the view's loop on the user-interface thread when it has one.
void WaitForWorkLocked(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline)
{
    ThreadQueue& own = CurrentQueueLocked();
    auto* v = GetCurrentThreadId() == g_uiThread.load() ? view::CurrentView() : nullptr;
    // Below, the thread waits without the lock for a while: a wake-up meanwhile finds no sleeper, and the
    // count of wake-ups tells that it came.
    const unsigned seen = own.arrivals.load(std::memory_order_acquire);
    const auto now = SteadyClock::now();
    if (now - t_lastServed < kSendStreamGap && (!v || now - t_lastViewPass < kFrame)) {
        // A sender is likely between two messages: its next one is served without a pass of the view.
        lock.unlock();
        SpinUntil([&] { return own.arrivals.load(std::memory_order_acquire) != seen; });
        lock.lock();
        if (own.arrivals.load(std::memory_order_acquire) != seen)
            return;
        KernelWaitLocked(lock, std::min(deadline, now + kSendStreamGap));
        if (own.arrivals.load(std::memory_order_acquire) != seen || SteadyClock::now() >= deadline)
            return;
    }
    if (v) {
        lock.unlock();
        bool handled = v->WaitForEvents(deadline);
        t_lastViewPass = SteadyClock::now();
        lock.lock();
        if (handled || own.arrivals.load(std::memory_order_acquire) != seen)
            return;
    }
    KernelWaitLocked(lock, deadline);
}

// Sends to another thread and waits; serves what is sent to this thread meanwhile.
// timeoutMs INFINITE: no limit. Returns false on time-out or when the target has no queue.
bool SendAcross(DWORD target, const std::shared_ptr<SentItem>& item, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(KernelLock());
    auto tq = QueueOfLocked(target);
    if (!tq)
        return false;
    ThreadQueue& own = CurrentQueueLocked();
    item->senderId = own.threadId;
    tq->sent.push_back(item);
    WakeLocked(target);
    {
        // A target that already serves this thread answers within microseconds.
        const unsigned seen = own.arrivals.load(std::memory_order_acquire);
        lock.unlock();
        SpinUntil([&] {
            return item->done.load(std::memory_order_acquire) || own.arrivals.load(std::memory_order_acquire) != seen;
        });
        lock.lock();
    }
    auto deadline = DeadlineFor(timeoutMs);
    while (!item->done) {
        if (ProcessSentLocked(lock, own))
            continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!item->started) {
                // The target never began it: take it back, as its arguments may point into our frame.
                if (auto q = QueueOfLocked(target)) {
                    for (auto it = q->sent.begin(); it != q->sent.end(); ++it) {
                        if (*it == item) {
                            q->sent.erase(it);
                            break;
                        }
                    }
                }
                return false;
            }
            // The target is running it with our arguments: wait for its end, however long it takes.
            KernelWaitLocked(lock, std::chrono::steady_clock::time_point::max());
            continue;
        }
        KernelWaitLocked(lock, deadline);
    }
    return true;
}

enum class SendEnd { Handled, NoWindow, NotHandled };

// Calls the window's procedure: at once on the window's own thread, else on that thread while this one
// waits up to `timeoutMs` (INFINITE: no limit), serving what is sent to it meanwhile. NoWindow, with
// ERROR_INVALID_WINDOW_HANDLE, for a window that does not exist; NotHandled when the time ran out first or
// the window's thread has ended. `result` is the procedure's result once it is Handled.
SendEnd SendToWindow(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT& result)
{
    auto w = FindWindowObject(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return SendEnd::NoWindow;
    }
    if (w->threadId == GetCurrentThreadId()) {
        result = w->proc ? w->proc(hWnd, msg, wParam, lParam) : 0;
        return SendEnd::Handled;
    }
    auto item = std::make_shared<SentItem>();
    item->hwnd = hWnd;
    item->msg = msg;
    item->wParam = wParam;
    item->lParam = lParam;
    if (!SendAcross(w->threadId, item, timeoutMs))
        return SendEnd::NotHandled;
    result = item->result;
    return SendEnd::Handled;
}

void DispatchPosted(MSG& msg)
{
    if (RunPreTranslate(msg))
        return;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
}

} // namespace

void SetPreTranslateHook(bool (*hook)(MSG*)) { g_preTranslate = hook; }

bool RunPreTranslate(MSG& msg)
{
    if (g_preTranslate)
        return g_preTranslate(&msg);
    if (!msg.hwnd)
        return false;
    // Without a framework: the dialog keyboard handling of the message's top-level dialog.
    HWND top = TopLevelOf(msg.hwnd);
    auto w = FindWindowObject(top);
    return w && w->kind == WindowKind::Dialog && IsDialogMessage(top, &msg);
}

void EnsureThreadQueue()
{
    std::lock_guard<std::mutex> lock(KernelLock());
    CurrentQueueLocked();
}

void SetUiThread(DWORD threadId)
{
    if (threadId == GetCurrentThreadId())
        EnsureThreadQueue();
    g_uiThread.store(threadId);
}
DWORD UiThread() { return g_uiThread.load(); }

void WakeThread(DWORD threadId)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    WakeLocked(threadId);
}

bool RunOnThread(DWORD threadId, const std::function<void()>& fn) { return RunOnThreadWithin(threadId, fn, INFINITE); }

bool RunOnThreadWithin(DWORD threadId, const std::function<void()>& fn, DWORD timeoutMs)
{
    if (threadId == GetCurrentThreadId()) {
        fn();
        return true;
    }
    auto item = std::make_shared<SentItem>();
    item->fn = &fn;
    return SendAcross(threadId, item, timeoutMs);
}

bool PumpOnce(bool wait)
{
    std::unique_lock<std::mutex> lock(KernelLock());
    ThreadQueue& q = CurrentQueueLocked();
    if (ProcessSentLocked(lock, q))
        return true;
    if (!q.posted.empty()) {
        MSG msg = q.posted.front();
        q.posted.pop_front();
        lock.unlock();
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        DispatchPosted(msg);
        return true;
    }
    if (q.quit)
        return false;
    lock.unlock();
    if (PaintPending())
        return true;
    lock.lock();
    if (wait && q.sent.empty() && q.posted.empty())
        WaitForWorkLocked(lock, std::chrono::steady_clock::time_point::max());
    return true;
}

void RunModalLoop(const std::function<bool()>& done)
{
    while (!done()) {
        if (!PumpOnce(true))
            break;
    }
}

bool RunModalLoopPolling(const std::function<bool()>& done, DWORD pollMs)
{
    while (!done()) {
        if (!PumpOnce(false))
            return false;
        std::unique_lock<std::mutex> lock(KernelLock());
        const ThreadQueue& q = CurrentQueueLocked();
        if (q.sent.empty() && q.posted.empty() && !q.quit)
            WaitForWorkLocked(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(pollMs));
    }
    return true;
}

} // namespace platform

using namespace platform;

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    SendToWindow(hWnd, Msg, wParam, lParam, INFINITE, result);
    return result;
}

LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                           DWORD_PTR* lpdwResult)
{
    LRESULT result = 0;
    switch (SendToWindow(hWnd, Msg, wParam, lParam, uTimeout, result)) {
    case SendEnd::NoWindow: return 0;
    case SendEnd::NotHandled: SetLastError(ERROR_TIMEOUT); return 0;
    case SendEnd::Handled: break;
    }
    if (lpdwResult)
        *lpdwResult = static_cast<DWORD_PTR>(result);
    return 1;
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    DWORD target = GetCurrentThreadId();
    if (hWnd) {
        auto w = FindWindowObject(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        target = w->threadId;
    }
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<ThreadQueue> q = hWnd ? QueueOfLocked(target) : nullptr;
    ThreadQueue* tq = q ? q.get() : (hWnd ? nullptr : &CurrentQueueLocked());
    if (!tq)
        return FALSE;
    MSG m{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}};
    tq->posted.push_back(m);
    WakeLocked(target);
    return TRUE;
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    auto q = QueueOfLocked(idThread);
    if (!q)
        return FALSE;
    q->posted.push_back(MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    WakeLocked(idThread);
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    ThreadQueue& q = CurrentQueueLocked();
    q.quit = true;
    q.quitCode = nExitCode;
    WakeLocked(q.threadId);
}

BOOL PeekMessage(LPMSG lpMsg, HWND, UINT, UINT, UINT wRemoveMsg)
{
    std::unique_lock<std::mutex> lock(KernelLock());
    ThreadQueue& q = CurrentQueueLocked();
    ProcessSentLocked(lock, q);
    if (!q.posted.empty()) {
        *lpMsg = q.posted.front();
        if (wRemoveMsg & PM_REMOVE)
            q.posted.pop_front();
        return TRUE;
    }
    if (q.quit) {
        *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
        if (wRemoveMsg & PM_REMOVE)
            q.quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessage(LPMSG lpMsg, HWND, UINT, UINT)
{
    std::unique_lock<std::mutex> lock(KernelLock());
    ThreadQueue& q = CurrentQueueLocked();
    for (;;) {
        ProcessSentLocked(lock, q);
        if (!q.posted.empty()) {
            *lpMsg = q.posted.front();
            q.posted.pop_front();
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (q.quit) {
            q.quit = false;
            *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
            return FALSE;
        }
        lock.unlock();
        bool painted = PaintPending();
        lock.lock();
        if (painted)
            continue;
        if (q.sent.empty() && q.posted.empty() && !q.quit)
            WaitForWorkLocked(lock, std::chrono::steady_clock::time_point::max());
    }
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || lpMsg->message != WM_KEYDOWN)
        return FALSE;
    char ch = platform::CharForKey(static_cast<int>(lpMsg->wParam));
    if (ch == 0)
        return FALSE;
    PostMessage(lpMsg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), lpMsg->lParam);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    return CallProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

BOOL InSendMessage()
{
    std::lock_guard<std::mutex> lock(KernelLock());
    return CurrentQueueLocked().inSend > 0 ? TRUE : FALSE;
}

namespace platform {

DWORD WaitServingSentMessages(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    std::vector<std::shared_ptr<KernelObject>> objects;
    if (!WaitableObjects(count, handles, objects))
        return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(KernelLock());
    ThreadQueue& q = CurrentQueueLocked();
    auto deadline = DeadlineFor(milliseconds);
    for (;;) {
        ProcessSentLocked(lock, q);
        auto now = std::chrono::steady_clock::now();
        DWORD left = 0;
        if (milliseconds == INFINITE)
            left = INFINITE;
        else if (deadline > now)
            left = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        DWORD r = WaitObjectsLocked(lock, objects.data(), count, false, left, HasSentMessages, &q);
        if (r != WAIT_OBJECT_0 + count)
            return r;
    }
}

} // namespace platform

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL, DWORD dwMilliseconds, DWORD)
{
    std::vector<std::shared_ptr<KernelObject>> objects;
    if (!WaitableObjects(nCount, pHandles, objects))
        return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(KernelLock());
    return WaitObjectsLocked(lock, objects.data(), nCount, false, dwMilliseconds, HasSentMessages,
                             &CurrentQueueLocked());
}
