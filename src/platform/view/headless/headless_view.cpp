#include "platform/view/headless/headless_view.h"

#include "win32/window_internal.h"

#include <cstdio>

namespace platform::view {

void HeadlessView::BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done)
{
    m_shown.push_back(request);
    if (!m_robotMode) {
        std::fprintf(stderr, "%s\n", MessageBoxLine(request.caption, request.text).c_str());
        std::fflush(stderr);
        done(DefaultButton(request.type));
        return;
    }
    m_boxes.push_back(PendingBox{request, std::move(done)});
}

void HeadlessView::EndMessageBox(int id)
{
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        if (it->request.id == id) {
            m_boxes.erase(it);
            return;
        }
    }
}

void HeadlessView::BeginOpenFileDialog(const FileDialogRequest& request,
                                       std::function<void(bool chosen, const std::string& path)> done)
{
    m_shownFileDialogs.push_back(request);
    if (!m_queuedFileAnswers.empty()) {
        auto answer = m_queuedFileAnswers.front();
        m_queuedFileAnswers.pop_front();
        done(answer.has_value(), answer.value_or(""));
        return;
    }
    if (!m_robotMode) {
        done(false, "");
        return;
    }
    m_fileDialogs.push_back(PendingFileDialog{request, std::move(done)});
}

} // namespace platform::view
