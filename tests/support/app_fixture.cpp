#include "support/app_fixture.h"

#include "../../res/resources.h"
#include "afx.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <filesystem>

namespace support {

TempCurrentDir::TempCurrentDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-app-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    m_previous = std::filesystem::current_path().string();
    std::filesystem::current_path(m_path);
}

TempCurrentDir::~TempCurrentDir()
{
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempCurrentDir::WriteFile(const std::string& name, const std::string& content) const
{
    std::string path = m_path + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

AppRun::~AppRun() { robot.Shutdown(); }

HWND AppRun::Start(const std::string& cmdLine)
{
    robot.Start([cmdLine] {
        platform::RegisterResources(AppResources());
        return AfxWinMain(cmdLine.c_str(), "varnel");
    });
    m_main = robot.WaitWindow(kMainTitle);
    return m_main;
}

void AppRun::Settle()
{
    robot.OnUi([] {
        MSG msg;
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

std::jthread AppRun::ClickInBackground(HWND button)
{
    return std::jthread([this, button] { robot.Click(button); });
}

} // namespace support
