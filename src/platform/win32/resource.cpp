// The program's resources: dialog templates, menus, icons and strings, and dialog units.
#include "win32/resource.h"

#include "win32/window_internal.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {
// Null until RegisterResources runs; it keeps only the address, so the set must outlive every
// lookup, and each finder gives null while it is unset.
const ResourceSet* g_resources = nullptr;

// Linear scan by id; with duplicate ids the first entry in the array wins.
template <typename T>
const T* FindById(const T* items, int count, UINT id)
{
    for (int i = 0; i < count; ++i)
        if (items[i].id == id)
            return &items[i];
    return nullptr;
}
} // namespace

void RegisterResources(const ResourceSet& resources) { g_resources = &resources; }

const DialogTemplate* FindDialogTemplate(UINT id)
{
    return g_resources ? FindById(g_resources->dialogs, g_resources->dialogCount, id) : nullptr;
}

const MenuTemplate* FindMenuTemplate(UINT id)
{
    return g_resources ? FindById(g_resources->menus, g_resources->menuCount, id) : nullptr;
}

const IconTemplate* FindIconTemplate(UINT id)
{
    return g_resources ? FindById(g_resources->icons, g_resources->iconCount, id) : nullptr;
}

const char* FindString(UINT id)
{
    const StringTemplate* s = g_resources ? FindById(g_resources->strings, g_resources->stringCount, id) : nullptr;
    return s ? s->text : nullptr;
}

// A null font name takes the 6 x 13 branch, as does "System" below 10 points.
void DialogBaseUnits(const char* fontName, int pointSize, int* baseX, int* baseY)
{
    // 10-point "System" is 8 x 16; the 8-point sans serif face (and anything else) 6 x 13.
    if (fontName && std::strcmp(fontName, "System") == 0 && pointSize >= 10) {
        *baseX = 8;
        *baseY = 16;
    } else {
        *baseX = 6;
        *baseY = 13;
    }
}

RECT DialogUnitsToPixels(const DialogTemplate& dialog, short x, short y, short cx, short cy)
{
    int bx = 0, by = 0;
    DialogBaseUnits(dialog.fontName, dialog.pointSize, &bx, &by);
    RECT r;
    // One unit across is a quarter of the base width and one unit down an eighth of the base
    // height: for 10-point "System" (8 x 16), x 10, y 8, cx 40, cy 14 give left 20, top 16, right
    // 100, bottom 44. Far edges come from x + cx, so items that abut in dialog units still abut in
    // pixels after integer truncation.
    r.left = x * bx / 4;
    r.top = y * by / 8;
    r.right = (x + cx) * bx / 4;
    r.bottom = (y + cy) * by / 8;
    return r;
}

const IconTemplate* IconData(HICON icon) { return reinterpret_cast<const IconTemplate*>(icon); }

} // namespace platform

using namespace platform;

// An icon's handle is its registered icon data.
HICON LoadIcon(HINSTANCE, LPCSTR lpIconName)
{
    // Only numeric ids made with MAKEINTRESOURCE are looked up; a name string gives a null handle.
    if (!IS_INTRESOURCE(lpIconName))
        return nullptr;
    const IconTemplate* t = FindIconTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpIconName)));
    return reinterpret_cast<HICON>(const_cast<IconTemplate*>(t));
}

int LoadString(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    const char* s = FindString(uID);
    if (!s || !lpBuffer || cchBufferMax <= 0)
        return 0;
    // Copies at most cchBufferMax - 1 characters and returns how many: "Hello" into a 4-character
    // buffer gives "Hel" and 3; an unknown id gives 0 and leaves the buffer untouched.
    std::size_t n = std::min(std::strlen(s), static_cast<std::size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, s, n);
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}
