/*
 * Answers each message box at once with its default button, after writing it to standard error as
 * one flushed line, and reports each open-file dialog as cancelled.
 */
#include "platform/view/headless/headless_view.h"

#include "win32/window_internal.h"

#include <cstdio>

namespace platform::view {

void HeadlessView::BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done)
{
    std::fprintf(stderr, "%s\n", MessageBoxLine(request.caption, request.text).c_str());
    std::fflush(stderr);
    done(DefaultButton(request.type));
}

void HeadlessView::BeginOpenFileDialog(const FileDialogRequest& request,
                                       std::function<void(bool chosen, const std::string& path)> done)
{
    done(false, "");
}

} // namespace platform::view
