// The registry's calls for creation, destruction and painting. Internal to the window files.
#pragma once

#include "win32/window_internal.h"

#include <memory>

namespace platform {

// Gives a new window object its handle and makes it findable.
HWND RegisterWindow(const std::shared_ptr<Window>& w);
// Takes a destroyed window's handle away; holders of its object keep the object.
void UnregisterWindow(HWND h);
// The first window of `threadId`, in no particular order, for which `test` holds; nullptr when none.
// `test` runs with the kernel lock held and may read only that thread's own windows.
HWND FindThreadWindow(DWORD threadId, bool (*test)(const Window& w));

} // namespace platform
