/*
 * Holds the view in force in one atomic pointer that any thread can read.
 */
#include "platform/view/view.h"

#include <atomic>

namespace platform::view {
namespace {
std::atomic<IView*> g_view{nullptr};
}

void SetView(IView* view) { g_view.store(view); }
IView* CurrentView() { return g_view.load(); }

} // namespace platform::view
