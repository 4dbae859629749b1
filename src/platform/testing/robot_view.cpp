/*
 * Records every message box and open-file dialog the program shows, and keeps each in a pending
 * queue until the robot answers it or the program ends it. A file-dialog answer queued in advance
 * is given at once instead.
 */
#include "platform/testing/robot_view.h"

namespace platform::robot {
namespace {

// Takes down the pending box or dialog with that id, unanswered.
template <typename Pending>
void Forget(std::deque<Pending>& pending, int id)
{
    // Only the first entry with a matching id is erased. An id that is no longer pending leaves
    // the deque unchanged.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->request.id == id) {
            pending.erase(it);
            return;
        }
    }
}

} // namespace

void RobotView::BeginMessageBox(const platform::view::MessageBoxRequest& request, std::function<void(int)> done)
{
    m_shown.push_back(request);
    m_boxes.push_back(PendingBox{request, std::move(done)});
}

void RobotView::EndMessageBox(int id) { Forget(m_boxes, id); }

void RobotView::EndFileDialog(int id) { Forget(m_fileDialogs, id); }

void RobotView::BeginOpenFileDialog(const platform::view::FileDialogRequest& request,
                                    std::function<void(bool chosen, const std::string& path)> done)
{
    m_shownFileDialogs.push_back(request);
    // Queued answers are used first-in, first-out. A nullopt answer reaches done as not chosen,
    // with an empty path.
    if (!m_queuedFileAnswers.empty()) {
        auto answer = m_queuedFileAnswers.front();
        m_queuedFileAnswers.pop_front();
        done(answer.has_value(), answer.value_or(""));
        return;
    }
    m_fileDialogs.push_back(PendingFileDialog{request, std::move(done)});
}

} // namespace platform::robot
