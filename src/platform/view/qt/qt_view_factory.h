// Creates the Qt Widgets view and its QApplication, which gets no arguments but the program's name: the
// command line stays the program's. Null when no display can be reached (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM).
#pragma once

#include <memory>
#include <string>

#include "platform/view/view.h"

namespace platform::view {
std::unique_ptr<IView> CreateQtView(const std::string& programName = "varnel");
}
