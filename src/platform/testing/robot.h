// The robot: drives the whole program in-process through the headless view, as a person would.
// Every call is carried to the user-interface thread and returns when it has run there.
#pragma once

#include "platform/testing/robot_view.h"
#include "win32/types.h"
#include "win32/user.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::robot {

struct MessageBoxInfo {
    std::string caption;
    std::string text;
    UINT type = 0;
    HWND owner = nullptr;
};

struct FileDialogInfo {
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;
    std::string initialFile;
    HWND owner = nullptr;
};

class Robot {
public:
    Robot();
    ~Robot();
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;

    // Runs `entry` (the program's user-interface thread) on a thread of its own.
    void Start(std::function<int()> entry);
    // Waits for the program's end; false on time-out.
    bool WaitExit(int timeoutMs = 10000);
    bool Running() const;
    int ExitCode() const { return m_exitCode; }
    // Ends a running program: answers open boxes with their default, closes its top-level windows, waits.
    void Shutdown(int timeoutMs = 10000);

    // Windows.
    HWND WaitWindow(const std::string& caption, int timeoutMs = 5000); // a visible top-level with that caption
    std::vector<HWND> TopLevels();                                      // visible top-level windows
    HWND Item(HWND dialog, int id);
    bool Exists(HWND h);

    // State as a person sees it.
    std::string Text(HWND h);
    bool Enabled(HWND h);
    bool Visible(HWND h);
    int Check(HWND h);
    int Selection(HWND comboOrList);
    std::vector<std::string> Items(HWND comboOrList);
    int Anchor(HWND list);
    int Caret(HWND list);
    std::vector<int> Selected(HWND list);
    int Position(HWND progressOrUpDown);
    std::pair<int, int> Range(HWND progressOrUpDown);
    RECT Rect(HWND h);       // children: in the parent's client area; top-level: outer, on the screen
    RECT ClientRect(HWND h); // 0, 0, width, height
    UINT MenuState(HWND topLevel, UINT id); // MF_CHECKED | MF_GRAYED ..., or (UINT)-1
    std::vector<std::string> SystemMenuItems(HWND topLevel);
    HICON Icon(HWND topLevel, bool big);
    HICON StaticIcon(HWND h);
    std::vector<std::pair<POINT, HICON>> DrawnIcons(HWND h);
    bool Minimized(HWND h);
    HWND Focus();

    // A person's actions.
    void Click(HWND button);
    void Select(HWND combo, int index);
    void ClickItem(HWND list, int index, bool shift = false, bool control = false);
    void Type(HWND edit, const std::string& text); // replaces the field's text as typed
    // A key pressed and released on `target` (it gets the focus first), with modifiers held.
    void Key(HWND target, UINT vk, bool shift = false, bool control = false, bool alt = false);
    void Menu(HWND topLevel, UINT id);
    void SystemCommand(HWND topLevel, UINT id);
    void Drop(HWND topLevel, const std::vector<std::string>& paths);
    void Close(HWND topLevel); // the window's close box
    void ResizeClient(HWND topLevel, int cx, int cy);
    void SetFocus(HWND h);
    void StepUpDown(HWND upDown, int delta);
    void SetIpAddress(HWND field, DWORD address);

    // Modal windows.
    std::optional<MessageBoxInfo> WaitMessageBox(int timeoutMs = 5000);
    void AnswerMessageBox(int result = IDOK);
    std::vector<MessageBoxInfo> ShownMessageBoxes();
    void QueueFileDialogAnswer(std::optional<std::string> path);
    std::optional<FileDialogInfo> WaitFileDialog(int timeoutMs = 5000);
    void AnswerFileDialog(std::optional<std::string> path);
    std::vector<FileDialogInfo> ShownFileDialogs();
    std::string Clipboard();

    // Runs fn on the user-interface thread.
    void OnUi(const std::function<void()>& fn);
    // Polls `condition` on the user-interface thread until it holds; false on time-out.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

    RobotView& View() { return *m_view; }

private:
    std::unique_ptr<RobotView> m_view;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_done;
    int m_exitCode = 0;
};

} // namespace platform::robot
