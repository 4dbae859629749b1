// Qt keys as Windows virtual keys, and a key press routed through the layer's key handling.
#pragma once

#include "win32/types.h"

#include <Qt>

class QKeyEvent;

namespace platform::view::qt {

// The virtual key of a Qt key (0: none). Letters and digits are the key, not the character it makes.
int VirtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

// Routes a key press or release on the layer window `target` as WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN or WM_SYSKEYUP, with the key-state table kept current. Returns true when the layer took the
// key, false when Qt's native control is to handle it (or the key has no virtual key).
bool RouteKey(HWND target, const QKeyEvent& event);

// Clears the modifier keys in the key-state table (the application lost the keyboard).
void ReleaseModifierKeys();

} // namespace platform::view::qt
