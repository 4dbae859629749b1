// The whole program run in-process on the headless view, driven by the robot, in a temporary current
// directory (so that no stray "varnel.cfg" is read).
#pragma once

#include "platform/testing/robot.h"
#include "support/temp_folder.h"

#include <string>
#include <thread>

namespace support {

inline constexpr const char* kMainTitle = "Varnel Ver 1.9.6 ( MPEG-4 SD )";

// A fresh temporary folder that is the current directory while the object lives.
class TempCurrentDir {
public:
    TempCurrentDir();
    ~TempCurrentDir();
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    const std::string& Path() const { return m_folder.Path(); }
    // Writes a file (the name may hold blanks) in the folder; its full path.
    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        return m_folder.WriteFile(name, content);
    }

private:
    TempFolder m_folder{"varnel-app"};
    std::string m_previous;
};

class AppRun {
public:
    AppRun() = default;
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // Starts the program with the command line (the text after the program's name) and waits for the
    // main dialog; null when it did not show.
    HWND Start(const std::string& cmdLine = "");
    // Starts it without waiting for the main dialog (which a box at its start holds back).
    void Launch(const std::string& cmdLine = "");
    HWND Main() const { return m_main; }
    HWND Item(int id) { return robot.Item(m_main, id); }
    // Dispatches what waits in the user-interface thread's queue (posted menu commands, closes); not for
    // a command that opens a modal window.
    void Settle();
    // Clicks on a thread of its own, for a handler that opens a modal window; joins when it goes.
    std::jthread ClickInBackground(HWND button);
    // The user-interface thread's id (for CloseOnSignals).
    DWORD UiThread();
    // Waits for the program's end; false on time-out.
    bool WaitExit(int timeoutMs = 5000) { return robot.WaitExit(timeoutMs); }

    TempCurrentDir dir;
    platform::robot::Robot robot;

private:
    HWND m_main = nullptr;
};

// A window's text, read on the thread that calls it (Robot::Text reads it on the user-interface thread):
// for a condition that the robot runs there, or a figure read while that thread is busy.
inline std::string WindowText(HWND h)
{
    int n = ::GetWindowTextLength(h);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    ::GetWindowText(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

} // namespace support
