/*
 * Test fixtures around the program. TempCurrentDir moves the current directory into its folder for
 * its lifetime and back when it goes. AppRun starts the program's AfxWinMain through its robot,
 * with the resources registered first, and waits for the main window. It runs work on the
 * program's user-interface thread and shuts the robot down when it ends.
 */
#include "support/app_fixture.h"

#include "../../res/resources.h"
#include "afx.h"

#include <filesystem>

namespace support {

TempCurrentDir::TempCurrentDir()
{
    m_previous = std::filesystem::current_path().string();
    std::filesystem::current_path(m_folder.Path());
}

TempCurrentDir::~TempCurrentDir()
{
    // Out of the folder before it goes.
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
}

AppRun::~AppRun() { robot.Shutdown(); }

HWND AppRun::Start(const std::string& cmdLine)
{
    Launch(cmdLine);
    m_main = robot.WaitWindow(kMainTitle);
    return m_main;
}

void AppRun::Launch(const std::string& cmdLine)
{
    robot.Start([cmdLine] {
        platform::RegisterResources(AppResources());
        return AfxWinMain(cmdLine.c_str(), "varnel");
    });
}

void AppRun::Settle()
{
    robot.OnUi([] {
        MSG msg;
        // Drains the queue without blocking. A WM_QUIT taken off it is posted again, so the
        // program's own loop still ends.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    });
}

DWORD AppRun::UiThread()
{
    DWORD id = 0;
    robot.OnUi([&] { id = ::GetCurrentThreadId(); });
    return id;
}

std::jthread AppRun::ClickInBackground(HWND button)
{
    return std::jthread([this, button] { robot.Click(button); });
}

} // namespace support
