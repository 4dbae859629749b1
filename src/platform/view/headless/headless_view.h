// The headless view: no display. Each message box becomes one line on standard error and gets its default
// answer; a file dialog counts as cancelled. (The tests' robot answers them instead: platform/testing.)
#pragma once

#include "platform/view/view.h"

#include <string>

namespace platform::view {

class HeadlessView : public IView {
public:
    void BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override;
    void BeginOpenFileDialog(const FileDialogRequest& request,
                             std::function<void(bool chosen, const std::string& path)> done) override;
    void SetClipboardText(const std::string& text) override { m_clipboard = text; }
    std::string GetClipboardText() override { return m_clipboard; }

private:
    std::string m_clipboard;
};

} // namespace platform::view
