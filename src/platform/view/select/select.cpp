// Chooses the view for the program: headless on request, else the real window.
#include "platform/view/select/select.h"

#include "platform/view/headless/headless_view.h"
#if VARNEL_HAVE_QT_VIEW
#include "platform/view/qt/qt_view_factory.h"
#endif

#include <cstdlib>
#include <cstring>

namespace platform::view {
namespace {

// True only when the variable exists and is not empty, so an empty DISPLAY counts as unset.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::unique_ptr<IView> SelectView(const std::string& programName, std::string& why)
{
    const char* requested = std::getenv("VARNEL_VIEW");
    // Only the exact value "headless" picks this view, even when a display is present. Any other
    // value falls through.
    if (requested && std::strcmp(requested, "headless") == 0)
        return std::make_unique<HeadlessView>();
    // CreateQtView would return null here too; this way the caller also gets a reason.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        why = "no display found; set VARNEL_VIEW=headless to run without a window";
        return nullptr;
    }
#if VARNEL_HAVE_QT_VIEW
    return CreateQtView(programName);
#else
    why = "this build has no window view; set VARNEL_VIEW=headless to run without a window";
    return nullptr;
#endif
}

} // namespace platform::view
