// Message boxes and the open-file dialog, shown without blocking: the layer's own modal loop waits for them.
#pragma once

#include "platform/view/view.h"

#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace platform::view::qt {

// Opens a message box over `owner`, whose window the layer keeps from taking input meanwhile (modal to the
// whole application without an owner); `done` gets IDOK, IDYES ...
QMessageBox* OpenMessageBox(QWidget* owner, const MessageBoxRequest& request, std::function<void(int)> done);

// Opens the file dialog over `owner`, as a box; `done` gets the chosen path (as the file system names it) or a
// cancel.
QFileDialog* OpenFileDialog(QWidget* owner, const FileDialogRequest& request,
                            std::function<void(bool chosen, const std::string& path)> done);

// Qt's name filters for the layer's (text, "*.BIN;*.SDX") pairs: the text as given, then the patterns, which
// match without regard to case ("*.*" matches every name).
QStringList NameFilters(const std::vector<std::pair<std::string, std::string>>& filters);

} // namespace platform::view::qt
