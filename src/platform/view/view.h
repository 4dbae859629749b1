// The interface between the platform layer and a view (the real window or the headless one).
// The layer holds every window's state; a view shows it and turns a person's actions into messages.
#pragma once

#include "win32/types.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::view {

// What changed in a window: the view shows the window's new state of that kind.
enum class Change {
    Created,
    Destroyed,
    Text,     // the whole text
    TextEdit, // one piece of an edit's text replaced: the edit's last change says which
    Enabled,
    Visible,
    Rect,
    Items,
    Selection, // also a list box's top index
    Check,
    Range,
    Position,
    Menu,
    Icon,
    Focus,
    Style // also a top-level window's minimized state
};

struct MessageBoxRequest {
    int id = 0;           // unique per box
    HWND owner = nullptr; // the top-level window it stands over, which alone takes no input meanwhile (or null)
    std::string caption;
    std::string text;
    UINT type = 0; // MB_* flags
};

struct FileDialogRequest {
    int id = 0;           // unique per dialog
    HWND owner = nullptr; // the window it stands over, whose top-level alone takes no input meanwhile
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters; // display text, patterns ("*.bin;*.sdx")
    int filterIndex = 1;                                       // 1-based
    std::string initialFile;
    std::string initialDir;
    bool fileMustExist = false; // without it, the name of a file that does not exist yet is taken
};

class IView {
public:
    virtual ~IView() = default;

    // All on the user-interface thread.
    virtual void OnWindowChanged(HWND hwnd, Change what) {}

    // Modal requests: the view shows them and calls `done` later on the user-interface thread.
    virtual void BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) = 0;
    virtual void BeginOpenFileDialog(const FileDialogRequest& request,
                                     std::function<void(bool chosen, const std::string& path)> done) = 0;
    // A box or file dialog whose owner window went away or ended ends with its default answer (the file
    // dialog as cancelled) without calling `done`; the view takes it down.
    virtual void EndMessageBox(int id) {}
    virtual void EndFileDialog(int id) {}
    // Shows a popup menu for a window (the system menu as a context menu); the choice comes as a message.
    virtual void ShowContextMenu(HWND hwnd, int x, int y) {}

    // Clipboard text (code page 437 bytes).
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string GetClipboardText() = 0;

    // The user-interface thread's wait for work, and its wake-up from any thread.
    // A view without its own event loop leaves these to the layer (returns false).
    virtual bool WaitForEvents(std::chrono::steady_clock::time_point deadline) { return false; }
    virtual void Wake() {}
};

// The view in force; set once before the application starts.
void SetView(IView* view);
IView* CurrentView();

} // namespace platform::view
