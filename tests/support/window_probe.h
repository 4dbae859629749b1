// How long a window's thread goes without serving its messages: a thread of its own asks the window for an
// answer every few milliseconds and keeps how long each answer took. Tests bound the longest answer loosely;
// the benchmarks hold the tight figure (few answers late by more than 100 ms).
#pragma once

#include "support/elapsed.h"
#include "win32.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace support {

struct ProbeFigures {
    long answers = 0;
    // Answers that took more than WindowProbe::kLateMs.
    long late = 0;
    long longestMs = 0;
};

class WindowProbe {
public:
    static constexpr long kLateMs = 100;

    explicit WindowProbe(HWND window)
        : m_thread([this, window] {
              while (!m_stop) {
                  const auto start = Clock::now();
                  DWORD_PTR result = 0;
                  ::SendMessageTimeout(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
                  const long ms = MsSince(start);
                  m_answers++;
                  if (ms > kLateMs)
                      m_late++;
                  if (ms > m_longestMs)
                      m_longestMs = ms;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~WindowProbe() { Finish(); }
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    // Ends the probe; its figures.
    ProbeFigures Finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return ProbeFigures{m_answers, m_late, m_longestMs};
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_longestMs{0};
    std::atomic<long> m_answers{0};
    std::atomic<long> m_late{0};
    std::thread m_thread;
};

} // namespace support
