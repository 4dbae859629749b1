// Chooses the view for the program: headless on request, else the real window when a display is there.
#pragma once

#include "platform/view/view.h"

#include <memory>
#include <string>

namespace platform::view {

// VARNEL_VIEW=headless gives the headless view (message boxes on standard error); otherwise the Qt view
// when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set. The view takes nothing from the command line.
// Null when no view can run; `why` then says so.
std::unique_ptr<IView> SelectView(const std::string& programName, std::string& why);

} // namespace platform::view
