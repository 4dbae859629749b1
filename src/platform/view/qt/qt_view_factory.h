// Creates the Qt Widgets view; it makes the QApplication from argc/argv (which must outlive it).
// Null when no display can be reached (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
#pragma once

#include <memory>

#include "platform/view/view.h"

namespace platform::view {
std::unique_ptr<IView> CreateQtView(int& argc, char** argv);
}
