// The layer's menus as Qt menus: the menu bar of a window, and popups (the system menu as a context menu).
#pragma once

#include "win32/types.h"

#include <functional>

class QMenu;
class QMenuBar;

namespace platform::view::qt {

using MenuChoice = std::function<void(UINT id)>;

// Fills `menu` with the items of `source` and its submenus; a chosen item calls `choose` with its id.
void FillMenu(QMenu* menu, HMENU source, const MenuChoice& choose);
// Shows `source` in the bar: built anew when its items change, their check and gray states updated otherwise.
void ShowMenuBar(QMenuBar* bar, HMENU source, const MenuChoice& choose);

} // namespace platform::view::qt
