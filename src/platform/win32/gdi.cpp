// Icons, painting and resource strings.
#include "win32/controls.h"

#include <cstring>
#include <unordered_map>

namespace platform {
namespace {

// The HDC that BeginPaint hands out is a heap object that records only the window being painted;
// EndPaint deletes it.
struct DeviceContext {
    HWND hwnd;
};

} // namespace

// An HICON is the address of its IconTemplate, as LoadIcon builds it.
const IconTemplate* IconData(HICON icon) { return reinterpret_cast<const IconTemplate*>(icon); }

} // namespace platform

using namespace platform;

HICON LoadIcon(HINSTANCE, LPCSTR lpIconName)
{
    // Only numeric resource ids are looked up; a name string gives no icon.
    if (!IS_INTRESOURCE(lpIconName))
        return nullptr;
    const IconTemplate* t = FindIconTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpIconName)));
    return reinterpret_cast<HICON>(const_cast<IconTemplate*>(t));
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    auto w = FindWindowObject(hWnd);
    if (!w || !lpPaint)
        return nullptr;
    // Painting starts over: the window stops needing paint, and the icons recorded by earlier
    // DrawIcon calls are dropped.
    w->needsPaint = false;
    w->drawnIcons.clear();
    auto* dc = new DeviceContext{hWnd};
    lpPaint->hdc = reinterpret_cast<HDC>(dc);
    // The whole client area is handed out as the area to paint.
    lpPaint->fErase = TRUE;
    GetClientRect(hWnd, &lpPaint->rcPaint);
    return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint)
        return FALSE;
    delete reinterpret_cast<DeviceContext*>(lpPaint->hdc);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    if (!hDC || !hIcon)
        return FALSE;
    auto* dc = reinterpret_cast<DeviceContext*>(hDC);
    auto w = FindWindowObject(dc->hwnd);
    if (!w)
        return FALSE;
    // Drawing only records the icon and its position on the window; NotifyView then tells the view
    // that the icons changed.
    w->drawnIcons.push_back({POINT{X, Y}, hIcon});
    NotifyView(dc->hwnd, Change::Icon);
    return TRUE;
}

int LoadString(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    const char* s = FindString(uID);
    if (!s || !lpBuffer || cchBufferMax <= 0)
        return 0;
    // At most cchBufferMax - 1 characters are copied so the terminator fits: with a 5-character
    // buffer, "Hello world" gives "Hell" and returns 4.
    std::size_t n = std::min(std::strlen(s), static_cast<std::size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, s, n);
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}
