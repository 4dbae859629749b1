#include "win32/resource.h"

#include <cstring>
#include <mutex>

namespace platform {
namespace {
const ResourceSet* g_resources = nullptr;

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
    r.left = x * bx / 4;
    r.top = y * by / 8;
    r.right = (x + cx) * bx / 4;
    r.bottom = (y + cy) * by / 8;
    return r;
}

} // namespace platform
