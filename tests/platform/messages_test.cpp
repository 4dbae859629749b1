// Cross-thread sends, posts, time-outs and the waits that serve sent messages.
#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/user.h"
#include "win32/window_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kAsk = WM_USER + 10;   // answers wParam * 2 and records the thread
constexpr UINT kSlow = WM_USER + 11;  // sleeps wParam ms
constexpr UINT kRelay = WM_USER + 12; // sends kAsk to the window in lParam and returns its answer
constexpr UINT kStop = WM_USER + 13;

std::atomic<DWORD> g_handledOn{0};
std::atomic<bool> g_slowBegun{false};

LRESULT CALLBACK TestProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kAsk: g_handledOn = GetCurrentThreadId(); return static_cast<LRESULT>(wParam * 2);
    case kSlow:
        g_slowBegun = true;
        Sleep(static_cast<DWORD>(wParam));
        return 1;
    case kRelay: return SendMessage(reinterpret_cast<HWND>(lParam), kAsk, wParam, 0);
    case kStop: PostQuitMessage(0); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

// A thread that owns one window and runs a message loop until kStop.
class WindowThread {
public:
    WindowThread()
    {
        std::atomic<HWND> made{nullptr};
        m_thread = std::thread([&] {
            m_id = GetCurrentThreadId();
            HWND h = platform::CreateWindowObject(platform::WindowKind::Generic, "TEST", nullptr, nullptr, 0, 0, 0,
                                                  RECT{0, 0, 10, 10}, "");
            SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TestProc));
            made = h;
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0))
                DispatchMessage(&msg);
            DestroyWindow(h);
        });
        while (!made.load())
            std::this_thread::yield();
        m_hwnd = made.load();
    }
    ~WindowThread()
    {
        PostMessage(m_hwnd, kStop, 0, 0);
        m_thread.join();
    }
    HWND Hwnd() const { return m_hwnd; }
    DWORD Id() const { return m_id; }

private:
    std::thread m_thread;
    HWND m_hwnd = nullptr;
    std::atomic<DWORD> m_id{0};
};

TEST(Messages, SendAcrossThreadsRunsOnOwnerAndReturnsResult)
{
    WindowThread owner;
    EXPECT_EQ(SendMessage(owner.Hwnd(), kAsk, 21, 0), 42);
    EXPECT_EQ(g_handledOn.load(), owner.Id());
    EXPECT_NE(g_handledOn.load(), GetCurrentThreadId());
}

TEST(Messages, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    WindowThread a;
    WindowThread b;
    // a's handler sends to b while this thread waits for a; b's handler sends back to a, which is
    // waiting in its own send: the nested send must be served there.
    std::atomic<LRESULT> r1{0}, r2{0};
    std::thread t1([&] { r1 = SendMessage(a.Hwnd(), kRelay, 5, reinterpret_cast<LPARAM>(b.Hwnd())); });
    std::thread t2([&] { r2 = SendMessage(b.Hwnd(), kRelay, 7, reinterpret_cast<LPARAM>(a.Hwnd())); });
    t1.join();
    t2.join();
    EXPECT_EQ(r1.load(), 10);
    EXPECT_EQ(r2.load(), 14);
}

TEST(Messages, SendMessageTimeoutGivesUpAfterItsLimit)
{
    WindowThread owner;
    g_slowBegun = false;
    PostMessage(owner.Hwnd(), kSlow, 3000, 0); // keeps the owner busy
    while (!g_slowBegun)
        Sleep(1);
    DWORD_PTR result = 99;
    auto start = Clock::now();
    LRESULT ok = SendMessageTimeout(owner.Hwnd(), kAsk, 1, 0, SMTO_NORMAL, 100, &result);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_GE(ms, 90);
    EXPECT_LT(ms, 2000) << "it gave up before the owner was free";
    EXPECT_EQ(result, 99u);
    // Once the owner is free, a send goes through.
    EXPECT_EQ(SendMessageTimeout(owner.Hwnd(), kAsk, 4, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 8u);
}

TEST(Messages, SendToDestroyedWindowReturnsAtOnce)
{
    HWND gone;
    {
        WindowThread owner;
        gone = owner.Hwnd();
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SendMessage(gone, kAsk, 1, 0), 0);
    EXPECT_FALSE(PostMessage(gone, kAsk, 1, 0));
}

TEST(Messages, PostedMessagesArriveInOrder)
{
    WindowThread owner;
    static std::atomic<int> last{0};
    static std::atomic<bool> inOrder{true};
    last = 0;
    SetWindowLongPtr(owner.Hwnd(), GWLP_WNDPROC,
                     reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                         if (m == kAsk) {
                             if (static_cast<int>(w) != last + 1)
                                 inOrder = false;
                             last = static_cast<int>(w);
                             return 0;
                         }
                         return TestProc(h, m, w, l);
                     }));
    for (int i = 1; i <= 200; ++i)
        PostMessage(owner.Hwnd(), kAsk, static_cast<WPARAM>(i), 0);
    // Sent messages go before posted ones, so wait for the last post to be handled.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (last.load() != 200 && Clock::now() < deadline)
        Sleep(2);
    EXPECT_EQ(last.load(), 200);
    EXPECT_TRUE(inOrder.load());
}

TEST(Messages, WaitThatServesSentMessagesLetsWorkerFinish)
{
    // The "user-interface" thread waits for a worker that sends to its window first.
    HWND h = platform::CreateWindowObject(platform::WindowKind::Generic, "TEST", nullptr, nullptr, 0, 0, 0,
                                          RECT{0, 0, 1, 1}, "");
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TestProc));
    std::atomic<LRESULT> got{0};
    unsigned id = 0;
    struct Arg {
        HWND h;
        std::atomic<LRESULT>* got;
    } arg{h, &got};
    HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, 0,
        [](void* p) -> unsigned {
            auto* a = static_cast<Arg*>(p);
            *a->got = SendMessage(a->h, kAsk, 50, 0);
            return 0;
        },
        &arg, 0, &id));
    EXPECT_EQ(platform::WaitServingSentMessages(1, &worker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(got.load(), 100);
    CloseHandle(worker);
    DestroyWindow(h);
}

} // namespace

namespace {

TEST(Messages, SendToANewWindowWaitsForItsThreadToServeIt)
{
    // A window exists before its thread runs a loop: a send made then is served once the loop runs.
    std::atomic<HWND> made{nullptr};
    std::atomic<bool> go{false};
    std::thread owner([&] {
        HWND h = platform::CreateWindowObject(platform::WindowKind::Generic, "TEST", nullptr, nullptr, 0, 0, 0,
                                              RECT{0, 0, 1, 1}, "");
        SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TestProc));
        made = h;
        while (!go.load())
            Sleep(1);
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0))
            DispatchMessage(&msg);
        DestroyWindow(h);
    });
    while (!made.load())
        Sleep(1);
    std::atomic<LRESULT> answer{0};
    std::thread sender([&] { answer = SendMessage(made.load(), kAsk, 6, 0); });
    Sleep(30);
    EXPECT_EQ(answer.load(), 0) << "not served before the loop runs";
    go = true;
    sender.join();
    EXPECT_EQ(answer.load(), 12);
    PostMessage(made.load(), kStop, 0, 0);
    owner.join();
}

} // namespace

namespace {

constexpr UINT kCount = WM_USER + 14; // wParam: the sender (0..2), lParam: its sequence number

std::atomic<long> g_next[3];
std::atomic<bool> g_countInOrder{true};

LRESULT CALLBACK CountProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != kCount)
        return TestProc(h, msg, wParam, lParam);
    if (g_next[wParam].load() != lParam)
        g_countInOrder = false;
    g_next[wParam] = lParam + 1;
    return lParam;
}

// Streams of sends from three threads to one window, served one after another as a reception task's
// lines are, while the owner thread also posts to itself and another thread waits on an event that only
// the end sets: each send is answered, in its sender's order, and no wait sleeps through its wake-up.
TEST(Messages, StreamsOfSendsFromSeveralThreadsAreServedInOrder)
{
    WindowThread owner;
    SetWindowLongPtr(owner.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountProc));
    for (auto& n : g_next)
        n = 0;
    g_countInOrder = true;
    HANDLE end = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> endSeen{false};
    std::thread waiter([&] { endSeen = WaitForSingleObject(end, 60000) == WAIT_OBJECT_0; });
    constexpr long kSends = 20000;
    std::atomic<bool> answered{true};
    std::vector<std::thread> senders;
    for (WPARAM who = 0; who < 3; ++who) {
        senders.emplace_back([&, who] {
            for (long i = 0; i < kSends; ++i) {
                if (SendMessage(owner.Hwnd(), kCount, who, i) != i)
                    answered = false;
                if (i % 1000 == 0)
                    PostMessage(owner.Hwnd(), kAsk, 1, 0);
            }
        });
    }
    for (auto& t : senders)
        t.join();
    SetEvent(end);
    waiter.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(g_countInOrder.load());
    for (auto& n : g_next)
        EXPECT_EQ(n.load(), kSends);
    EXPECT_TRUE(endSeen.load());
    CloseHandle(end);
}

} // namespace
