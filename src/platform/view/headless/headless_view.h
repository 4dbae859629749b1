// The headless view: no display. Without a robot, message boxes become lines on standard error.
#pragma once

#include "platform/view/view.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform::view {

class HeadlessView : public IView {
public:
    struct PendingBox {
        MessageBoxRequest request;
        std::function<void(int)> done;
    };
    struct PendingFileDialog {
        FileDialogRequest request;
        std::function<void(bool, const std::string&)> done;
    };

    // With `robotMode`, modal requests wait for the robot's answers.
    explicit HeadlessView(bool robotMode = false) : m_robotMode(robotMode) {}

    void BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override;
    void BeginOpenFileDialog(const FileDialogRequest& request,
                             std::function<void(bool chosen, const std::string& path)> done) override;
    void EndMessageBox(int id) override;
    void SetClipboardText(const std::string& text) override { m_clipboard = text; }
    std::string GetClipboardText() override { return m_clipboard; }

    // The robot's side; all on the user-interface thread.
    std::deque<PendingBox>& PendingBoxes() { return m_boxes; }
    std::deque<PendingFileDialog>& PendingFileDialogs() { return m_fileDialogs; }
    std::vector<MessageBoxRequest>& ShownBoxes() { return m_shown; }
    std::vector<FileDialogRequest>& ShownFileDialogs() { return m_shownFileDialogs; }
    // Answers given before the dialog shows: a path, or nullopt for a cancel.
    std::deque<std::optional<std::string>>& QueuedFileAnswers() { return m_queuedFileAnswers; }

private:
    bool m_robotMode;
    std::string m_clipboard;
    std::deque<PendingBox> m_boxes;
    std::deque<PendingFileDialog> m_fileDialogs;
    std::vector<MessageBoxRequest> m_shown;
    std::vector<FileDialogRequest> m_shownFileDialogs;
    std::deque<std::optional<std::string>> m_queuedFileAnswers;
};

} // namespace platform::view
