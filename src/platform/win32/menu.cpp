// Menus: the menu bar from templates, the system menu, check marks and gray states.
#include "win32/controls.h"
#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/kernel_object.h"

#include <cstring>
#include <unordered_map>

namespace platform {

// One entry of a menu. flags holds only the five bits that AppendMenu keeps. id is set only for
// non-popup entries. popup is the submenu's handle, and is null for plain entries and separators.
struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0; // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP
    HMENU popup = nullptr;
};

// threadId is the creating thread; OnMenuThread runs changes there. window is set by
// SetWindowOfMenu and is the same across a whole menu tree, so any item change can notify that
// window's view.
struct Menu {
    DWORD threadId = 0;
    HWND window = nullptr; // the window that shows it (for view updates)
    std::vector<MenuItem> items;
};

namespace {

// The map is allocated once and never deleted, so it stays usable while statics are destroyed at
// exit. Every lookup, insert and erase in this file takes KernelLock first.
std::unordered_map<std::uintptr_t, std::shared_ptr<Menu>>& Menus()
{
    static auto* menus = new std::unordered_map<std::uintptr_t, std::shared_ptr<Menu>>;
    return *menus;
}
// Handles are not pointers but a counter that only grows, by 0x10 per menu. The first two menus
// get 0x7000000 and 0x7000010, so handles are never null and are not reused after DestroyMenu.
std::uintptr_t g_nextMenu = 0x7000000;

// Returns a shared_ptr copy, so the Menu stays alive after the lock is released, even if
// DestroyMenu erases it meanwhile.
std::shared_ptr<Menu> FindMenu(HMENU h)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(h));
    return it == Menus().end() ? nullptr : it->second;
}

HMENU NewMenu()
{
    auto m = std::make_shared<Menu>();
    m->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(KernelLock());
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 0x10;
    Menus()[reinterpret_cast<std::uintptr_t>(h)] = m;
    return h;
}

// Finds an item by command (searching submenus) or by position.
MenuItem* FindItem(HMENU h, UINT idOrPos, UINT flags, HMENU* owner = nullptr)
{
    auto m = FindMenu(h);
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (idOrPos >= m->items.size())
            return nullptr;
        if (owner)
            *owner = h;
        return &m->items[idOrPos];
    }
    for (auto& it : m->items) {
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == idOrPos) {
            if (owner)
                *owner = h;
            return &it;
        }
        if (it.popup) {
            if (MenuItem* sub = FindItem(it.popup, idOrPos, flags, owner))
                return sub;
        }
    }
    return nullptr;
}

HWND RootWindow(HMENU h)
{
    auto m = FindMenu(h);
    return m ? m->window : nullptr;
}

// Runs fn on the menu's creating thread, through RunOnThread when called from elsewhere. Capturing
// by reference holds because RunOnThread waits with no limit. The result stays at fallback for an
// unknown menu, or when RunOnThread fails.
template <typename R, typename F>
R OnMenuThread(HMENU h, R fallback, F fn)
{
    auto m = FindMenu(h);
    if (!m)
        return fallback;
    if (m->threadId == GetCurrentThreadId())
        return fn();
    R result = fallback;
    RunOnThread(m->threadId, [&] { result = fn(); });
    return result;
}

// CheckMenuItem and EnableMenuItem: the `mask` bits of the item's flags become those of `how` (which also
// says, by MF_BYPOSITION, how `item` is meant), and the window of the menu shows it. The bits the item had,
// or -1 when the menu has no such item.
DWORD ChangeItemFlags(HMENU hMenu, UINT item, UINT how, UINT mask)
{
    return OnMenuThread<DWORD>(hMenu, static_cast<DWORD>(-1), [&]() -> DWORD {
        // Only the MF_BYPOSITION bit of how chooses the lookup; its other bits are the new flag
        // values.
        MenuItem* it = FindItem(hMenu, item, how & MF_BYPOSITION);
        if (!it)
            return static_cast<DWORD>(-1);
        DWORD old = it->flags & mask;
        // Example: CheckMenuItem(MF_CHECKED) on an item flagged MF_GRAYED gives
        // MF_GRAYED|MF_CHECKED and returns 0, the old checked bits.
        it->flags = (it->flags & ~mask) | (how & mask);
        if (HWND w = RootWindow(hMenu))
            NotifyView(w, Change::Menu);
        return old;
    });
}

// Recurses into every submenu, so the whole tree reports changes to the same window.
void SetWindowOfMenu(HMENU h, HWND window)
{
    auto m = FindMenu(h);
    if (!m)
        return;
    m->window = window;
    for (auto& it : m->items)
        if (it.popup)
            SetWindowOfMenu(it.popup, window);
}

// Each template entry with a popup builds its submenu first, as a popup menu. An entry with null
// text becomes a separator, and any other entry a string item.
HMENU BuildMenu(const MenuItemTemplate* items, int count, bool popup)
{
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (int i = 0; i < count; ++i) {
        const MenuItemTemplate& it = items[i];
        if (it.popup) {
            HMENU sub = BuildMenu(it.popup, it.popupCount, true);
            AppendMenu(h, MF_POPUP | it.flags, reinterpret_cast<UINT_PTR>(sub), it.text);
        } else if (!it.text) {
            AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(h, MF_STRING | it.flags, it.id, it.text);
        }
    }
    return h;
}

} // namespace

// A copy of the items, so callers can read it without the menu staying locked. It is empty for an
// unknown handle.
std::vector<MenuItemInfo> MenuItems(HMENU h)
{
    std::vector<MenuItemInfo> out;
    auto m = FindMenu(h);
    if (m)
        for (auto& it : m->items)
            out.push_back(MenuItemInfo{it.text, it.id, it.flags, it.popup});
    return out;
}

// Unknown ids, and grayed or disabled items, post nothing. The WPARAM's high word 0 marks the
// command as coming from a menu.
void MenuCommandByUser(HWND h, UINT id)
{
    HMENU menu = GetMenu(h);
    MenuItem* it = menu ? FindItem(menu, id, MF_BYCOMMAND) : nullptr;
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED)))
        return;
    PostMessage(h, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Example: a minimized window with WS_MAXIMIZEBOX gets Restore and Maximize enabled, and Size and
// Minimize grayed.
void ShowSystemMenuStates(HWND h)
{
    auto w = FindWindowObject(h);
    if (!w || !w->topLevel.sysMenu)
        return;
    bool minimized = w->topLevel.minimized;
    auto allow = [&](UINT id, bool on) { EnableMenuItem(w->topLevel.sysMenu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    allow(SC_RESTORE, minimized);
    allow(SC_SIZE, (w->style & WS_THICKFRAME) && !minimized);
    allow(SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !minimized);
    allow(SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) != 0);
}

void SystemCommandByUser(HWND h, UINT id)
{
    // The states are refreshed first, so the check below sees the current style and minimized
    // state.
    ShowSystemMenuStates(h);
    HMENU menu = GetSystemMenu(h, FALSE);
    MenuItem* it = menu ? FindItem(menu, id, MF_BYCOMMAND) : nullptr;
    // Unlike MenuCommandByUser, an id missing from the system menu is still posted; only a grayed
    // or disabled item stops it.
    if (it && (it->flags & (MF_GRAYED | MF_DISABLED)))
        return;
    PostMessage(h, WM_SYSCOMMAND, id, 0);
}

} // namespace platform

using namespace platform;

// Bars and popups are the same object; only how the handle is used differs.
HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

// Submenus are destroyed first, recursively, so no handle in the tree is left behind in the map.
BOOL DestroyMenu(HMENU hMenu)
{
    auto m = FindMenu(hMenu);
    if (!m)
        return FALSE;
    for (auto& it : m->items)
        if (it.popup)
            DestroyMenu(it.popup);
    std::lock_guard<std::mutex> lock(KernelLock());
    Menus().erase(reinterpret_cast<std::uintptr_t>(hMenu));
    return TRUE;
}

// Only integer resource ids are looked up; a string name returns null. The instance is ignored.
HMENU LoadMenu(HINSTANCE, LPCSTR lpMenuName)
{
    if (!IS_INTRESOURCE(lpMenuName))
        return nullptr;
    const MenuTemplate* t = FindMenuTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName)));
    if (!t)
        return nullptr;
    return BuildMenu(t->items, t->itemCount, false);
}

HMENU GetMenu(HWND hWnd)
{
    auto w = FindWindowObject(hWnd);
    return w ? w->topLevel.menu : nullptr;
}

BOOL SetMenu(HWND hWnd, HMENU hMenu)
{
    return OnWindowThread<BOOL>(hWnd, FALSE, [&](Window& w) {
        w.topLevel.menu = hMenu;
        // Binds the whole tree to the window before the view is told, so later item changes reach
        // the same view.
        SetWindowOfMenu(hMenu, hWnd);
        NotifyView(hWnd, Change::Menu);
        return TRUE;
    });
}

HMENU GetSystemMenu(HWND hWnd, BOOL)
{
    auto w = FindWindowObject(hWnd);
    if (!w)
        return nullptr;
    // The window is bound again on each call, so submenus added since the last call also notify
    // this window.
    if (w->topLevel.sysMenu)
        SetWindowOfMenu(w->topLevel.sysMenu, hWnd);
    return w->topLevel.sysMenu;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    return OnMenuThread<BOOL>(hMenu, FALSE, [&] {
        auto m = FindMenu(hMenu);
        MenuItem it;
        // MF_STRING and any other bits are dropped. For a popup, uIDNewItem carries the submenu
        // handle, and the submenu takes over this menu's window.
        it.flags = uFlags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP);
        if (uFlags & MF_POPUP) {
            it.popup = reinterpret_cast<HMENU>(uIDNewItem);
            SetWindowOfMenu(it.popup, m->window);
        } else {
            it.id = static_cast<UINT>(uIDNewItem);
        }
        if (!(uFlags & MF_SEPARATOR) && lpNewItem)
            it.text = lpNewItem;
        m->items.push_back(it);
        if (m->window)
            NotifyView(m->window, Change::Menu);
        return TRUE;
    });
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    return ChangeItemFlags(hMenu, uIDCheckItem, uCheck, MF_CHECKED);
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    return static_cast<BOOL>(ChangeItemFlags(hMenu, uIDEnableItem, uEnable, MF_GRAYED | MF_DISABLED));
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    return OnMenuThread<UINT>(hMenu, static_cast<UINT>(-1), [&]() -> UINT {
        MenuItem* it = FindItem(hMenu, uId, uFlags & MF_BYPOSITION);
        if (!it)
            return static_cast<UINT>(-1);
        // The flags are masked to the same five bits AppendMenu keeps; an item that is not found
        // gives -1.
        return it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    });
}

int GetMenuItemCount(HMENU hMenu)
{
    auto m = FindMenu(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    auto m = FindMenu(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size()))
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<std::size_t>(nPos)];
    // Popup entries have no command id, so they report -1, the same as an out-of-range position.
    return it.popup ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    auto m = FindMenu(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size()))
        return nullptr;
    return m->items[static_cast<std::size_t>(nPos)].popup;
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags)
{
    // Runs on the calling thread. The flags go to FindItem whole, so only MF_BYPOSITION matters.
    MenuItem* it = FindItem(hMenu, uIDItem, flags);
    if (!it)
        return 0;
    if (lpString && cchMax > 0) {
        // Example: text "Open" with cchMax 3 copies "Op", terminates it and returns 2. Without a
        // buffer, the full length is returned.
        std::size_t n = std::min(it->text.size(), static_cast<std::size_t>(cchMax - 1));
        std::memcpy(lpString, it->text.data(), n);
        lpString[n] = 0;
        return static_cast<int>(n);
    }
    return static_cast<int>(it->text.size());
}

BOOL DrawMenuBar(HWND hWnd)
{
    // Only asks the view to show the menu again; the result is TRUE whatever the window.
    NotifyView(hWnd, Change::Menu);
    return TRUE;
}
