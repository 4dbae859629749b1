// Resource data (dialog templates, menus, icons, strings) as the program's res/ supplies it.
#pragma once

#include "win32/types.h"

#include <cstdint>

namespace platform {

struct DialogItemTemplate {
    int id;
    const char* className; // "BUTTON", "COMBOBOX", "STATIC", "LISTBOX", "EDIT", "RICHEDIT", "msctls_progress32",
                           // "msctls_updown32", "SysIPAddress32"
    const char* text;      // for a static icon: the icon's resource id as decimal text
    DWORD style;           // WS_CHILD and WS_VISIBLE are added unless the item says otherwise (see `hidden`)
    DWORD exStyle;
    short x, y, cx, cy;    // dialog units
};

struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
    const char* caption;
    UINT menuId; // 0: none
    const char* fontName;
    int pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

struct MenuItemTemplate {
    const char* text; // nullptr: separator
    UINT id;
    UINT flags;                     // MF_GRAYED, MF_CHECKED
    const MenuItemTemplate* popup;  // a submenu, or nullptr
    int popupCount;
};

struct MenuTemplate {
    UINT id;
    const MenuItemTemplate* items;
    int itemCount;
};

struct IconTemplate {
    UINT id;
    int width;
    int height;
    const std::uint32_t* argb; // width * height pixels, 0xAARRGGBB
};

struct StringTemplate {
    UINT id;
    const char* text;
};

struct ResourceSet {
    const DialogTemplate* dialogs;
    int dialogCount;
    const MenuTemplate* menus;
    int menuCount;
    const IconTemplate* icons;
    int iconCount;
    const StringTemplate* strings;
    int stringCount;
};

// The program's resources; registered once by the entry before the application starts.
void RegisterResources(const ResourceSet& resources);
const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const IconTemplate* FindIconTemplate(UINT id);
const char* FindString(UINT id);

// Dialog units to pixels for a template's font.
void DialogBaseUnits(const char* fontName, int pointSize, int* baseX, int* baseY);
RECT DialogUnitsToPixels(const DialogTemplate& dialog, short x, short y, short cx, short cy);

} // namespace platform
