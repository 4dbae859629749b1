// Creates the Qt Widgets view; it makes the QApplication from argc/argv.
#pragma once

#include <memory>

#include "platform/view/view.h"

namespace platform::view {
std::unique_ptr<IView> CreateQtView(int& argc, char** argv);
}
