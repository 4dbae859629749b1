// Signals reach the program through a pipe: the handler only writes the signal's number to it (a
// lock-free, async-signal-safe step); a watcher thread reads it and posts WM_CLOSE to the main window.
#include "platform/entry/signals.h"

#include "win32/window_internal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A signal this soon after the first repeats its request: a closed terminal's shell and kernel each send one.
constexpr long long kRepeatMs = 1000;
// The pipe's write end for the handler, and when the first signal came (0 before it).
std::atomic<int> g_signalPipe{-1};
std::atomic<long long> g_firstSignalMs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free);

// Monotonic milliseconds, never 0.
long long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000 + 1;
}

extern "C" void OnEndSignal(int sig)
{
    int saved = errno;
    const long long now = NowMs();
    long long first = 0;
    if (g_firstSignalMs.compare_exchange_strong(first, now)) {
        const char byte = static_cast<char>(sig);
        if (write(g_signalPipe.load(), &byte, 1) < 0) {
        }
    } else if (now - first >= kRepeatMs) {
        // Asked again: the default action, now.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    errno = saved;
}

// The main window: the first top-level window without owner that the user-interface thread created.
HWND MainWindowOf(DWORD uiThreadId)
{
    for (HWND h : platform::AllWindows()) {
        auto w = platform::FindWindowObject(h);
        if (w && w->threadId == uiThreadId && !w->parent && !w->owner)
            return h;
    }
    return nullptr;
}

// On the user-interface thread: closes the modal dialogs that run above the main window (their loops would
// hold its end), then the main window itself. False while there is no main window yet.
bool CloseMainWindow(DWORD uiThreadId)
{
    HWND hMain = MainWindowOf(uiThreadId);
    if (!hMain)
        return false;
    for (HWND h : platform::AllWindows()) {
        auto w = platform::FindWindowObject(h);
        if (w && w->threadId == uiThreadId && !w->parent && w->owner && w->dialog.modal && !w->dialog.ended)
            PostMessage(h, WM_CLOSE, 0, 0);
    }
    PostMessage(hMain, WM_CLOSE, 0, 0);
    return true;
}

} // namespace

CloseOnSignals::CloseOnSignals(DWORD uiThreadId) : m_uiThreadId(uiThreadId)
{
    if (pipe2(m_pipe, O_CLOEXEC) != 0)
        return;
    g_firstSignalMs = 0;
    g_signalPipe = m_pipe[1];
    m_watcher = std::thread([this] { Watch(); });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        Taken& t = m_taken[i];
        t.sig = kSignals[i];
        // What the starter ignored (nohup, a background job's SIGINT) stays ignored.
        if (sigaction(t.sig, nullptr, &t.before) != 0 || t.before.sa_handler == SIG_IGN)
            continue;
        t.taken = sigaction(t.sig, &action, nullptr) == 0;
    }
}

CloseOnSignals::~CloseOnSignals()
{
    if (m_pipe[1] < 0)
        return;
    // After a signal the program is ending on its request: the handler stays, so that a repeat that comes
    // while the process ends is still the same request (the pipe is gone; the handler's write fails).
    if (g_firstSignalMs.load() == 0) {
        for (const Taken& t : m_taken)
            if (t.taken)
                sigaction(t.sig, &t.before, nullptr);
    }
    g_signalPipe = -1;
    const char stop = 0;
    if (write(m_pipe[1], &stop, 1) < 0) {
    }
    m_watcher.join();
    close(m_pipe[0]);
    close(m_pipe[1]);
}

void CloseOnSignals::Watch()
{
    bool closing = false;
    for (;;) {
        // Until the main window has been told, a signal that came is tried again every 50 ms.
        pollfd pfd{m_pipe[0], POLLIN, 0};
        int ready = poll(&pfd, 1, closing ? 50 : -1);
        if (ready > 0) {
            char byte = 0;
            if (read(m_pipe[0], &byte, 1) == 1 && byte == 0)
                return;
            closing = true;
        }
        if (closing) {
            // A limited wait: the user-interface thread may be ending and waiting for this thread.
            bool bClosed = false;
            const std::function<void()> close = [&] { bClosed = CloseMainWindow(m_uiThreadId); };
            if (platform::RunOnThreadWithin(m_uiThreadId, close, 500) && bClosed)
                closing = false;
        }
    }
}
