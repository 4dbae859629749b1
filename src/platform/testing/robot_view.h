// The headless view as the robot drives it: message boxes and file dialogs stay open until the robot
// answers them, and every one shown is recorded.
#pragma once

#include "platform/view/headless/headless_view.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform::robot {

class RobotView : public platform::view::HeadlessView {
public:
    struct PendingBox {
        platform::view::MessageBoxRequest request;
        std::function<void(int)> done;
    };
    struct PendingFileDialog {
        platform::view::FileDialogRequest request;
        std::function<void(bool, const std::string&)> done;
    };

    void BeginMessageBox(const platform::view::MessageBoxRequest& request, std::function<void(int)> done) override;
    void BeginOpenFileDialog(const platform::view::FileDialogRequest& request,
                             std::function<void(bool chosen, const std::string& path)> done) override;
    void EndMessageBox(int id) override;
    void EndFileDialog(int id) override;

    // The robot's side; all on the user-interface thread.
    std::deque<PendingBox>& PendingBoxes() { return m_boxes; }
    std::deque<PendingFileDialog>& PendingFileDialogs() { return m_fileDialogs; }
    std::vector<platform::view::MessageBoxRequest>& ShownBoxes() { return m_shown; }
    std::vector<platform::view::FileDialogRequest>& ShownFileDialogs() { return m_shownFileDialogs; }
    // Answers given before the dialog shows: a path, or nullopt for a cancel.
    std::deque<std::optional<std::string>>& QueuedFileAnswers() { return m_queuedFileAnswers; }

private:
    std::deque<PendingBox> m_boxes;
    std::deque<PendingFileDialog> m_fileDialogs;
    std::vector<platform::view::MessageBoxRequest> m_shown;
    std::vector<platform::view::FileDialogRequest> m_shownFileDialogs;
    std::deque<std::optional<std::string>> m_queuedFileAnswers;
};

} // namespace platform::robot
