// Message boxes: carried to the user-interface thread and shown by the view, modally.
#include "platform/view/view.h"
#include "win32/controls.h"
#include "win32/kernel.h"
#include "win32/window_internal.h"

#include <cstdio>
#include <memory>

namespace platform {

int DefaultButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

// The one-line form of a message box: line ends in the text are written as \n.
std::string MessageBoxLine(const std::string& caption, const std::string& text)
{
    std::string line = "MessageBox: " + caption + ": ";
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

namespace {

int ShowOnUiThread(HWND hWnd, const std::string& text, const std::string& caption, UINT uType)
{
    auto* v = view::CurrentView();
    if (!v) {
        std::fprintf(stderr, "%s\n", MessageBoxLine(caption, text).c_str());
        std::fflush(stderr);
        return DefaultButton(uType);
    }
    static int nextId = 0;
    view::MessageBoxRequest req;
    req.id = ++nextId;
    req.owner = hWnd ? TopLevelOf(hWnd) : nullptr;
    req.caption = caption;
    req.text = text;
    req.type = uType;
    // Without an answer (its owner went first) the default answer stands.
    auto result = std::make_shared<int>(DefaultButton(uType));
    RunOwnedModal(
        req.owner,
        [&](const std::function<bool()>& answered) {
            v->BeginMessageBox(req, [result, answered](int r) {
                if (answered())
                    *result = r;
            });
        },
        [&] { v->EndMessageBox(req.id); });
    return *result;
}

} // namespace
} // namespace platform

using namespace platform;

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // An owner that is gone: nobody is there to answer, the default answer stands.
    if (hWnd && !IsWindow(hWnd))
        return DefaultButton(uType);
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";
    DWORD ui = UiThread();
    if (ui == 0 || ui == GetCurrentThreadId())
        return ShowOnUiThread(hWnd, text, caption, uType);
    int result = DefaultButton(uType);
    if (!RunOnThread(ui, [&] { result = ShowOnUiThread(hWnd, text, caption, uType); }))
        return ShowOnUiThread(hWnd, text, caption, uType);
    return result;
}
