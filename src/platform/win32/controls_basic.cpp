// Buttons, check boxes, statics, progress bars, up-down controls and IPv4 address fields.
#include "win32/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace platform {

WindowKind KindForClass(const char* className, DWORD style)
{
    std::string c = className ? className : "";
    for (auto& ch : c)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c == "BUTTON") {
        DWORD type = style & BS_TYPEMASK;
        return (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) ? WindowKind::CheckBox : WindowKind::Button;
    }
    if (c == "STATIC")
        return (style & 0x1F) == SS_ICON ? WindowKind::StaticIcon : WindowKind::Static;
    if (c == "COMBOBOX")
        return WindowKind::ComboBox;
    if (c == "LISTBOX")
        return WindowKind::ListBox;
    if (c == "EDIT")
        return WindowKind::Edit;
    if (c.rfind("RICHEDIT", 0) == 0)
        return WindowKind::RichEdit;
    if (c == "MSCTLS_PROGRESS32")
        return WindowKind::Progress;
    if (c == "MSCTLS_UPDOWN32")
        return WindowKind::UpDown;
    if (c == "SYSIPADDRESS32")
        return WindowKind::IpAddress;
    if (c == "#32770")
        return WindowKind::Dialog;
    return WindowKind::Generic;
}

WNDPROC ProcForKind(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Button:
    case WindowKind::CheckBox: return ButtonProc;
    case WindowKind::Static:
    case WindowKind::StaticIcon: return StaticProc;
    case WindowKind::ComboBox: return ComboBoxProc;
    case WindowKind::ListBox: return ListBoxProc;
    case WindowKind::Edit:
    case WindowKind::RichEdit: return EditProc;
    case WindowKind::Progress: return ProgressProc;
    case WindowKind::UpDown: return UpDownProc;
    case WindowKind::IpAddress: return IpAddressProc;
    case WindowKind::Dialog: return DialogProc;
    default: return DefWindowProc;
    }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK:
        if (w->check != static_cast<int>(wParam)) {
            w->check = static_cast<int>(wParam);
            NotifyView(h, Change::Check);
        }
        return 0;
    case BM_CLICK:
        if (!w->enabled)
            return 0;
        if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            w->check = w->check ? 0 : 1;
            NotifyView(h, Change::Check);
        }
        NotifyParent(h, BN_CLICKED);
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
        NotifyView(h, Change::Style);
        return 0;
    case WM_GETDLGCODE: {
        DWORD type = w->style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
            return DLGC_BUTTON;
        return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SendMessage(h, BM_CLICK, 0, 0);
        return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

void ButtonClickByUser(HWND h)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled || !IsWindowVisible(h))
        return;
    SendMessage(h, BM_CLICK, 0, 0);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case STM_SETICON: {
        HICON old = w->staticIcon;
        w->staticIcon = reinterpret_cast<HICON>(wParam);
        NotifyView(h, Change::Icon);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(w->staticIcon);
    case WM_GETDLGCODE: return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    auto setRange = [&](int lo, int hi) {
        LRESULT old = MAKELONG(w->rangeLow, w->rangeHigh);
        w->rangeLow = lo;
        w->rangeHigh = hi;
        w->pos = std::clamp(w->pos, std::min(lo, hi), std::max(lo, hi));
        NotifyView(h, Change::Range);
        return old;
    };
    auto setPos = [&](int p) {
        LRESULT old = w->pos;
        int lo = std::min(w->rangeLow, w->rangeHigh), hi = std::max(w->rangeLow, w->rangeHigh);
        w->pos = std::clamp(p, lo, hi);
        NotifyView(h, Change::Position);
        return old;
    };
    switch (msg) {
    case PBM_SETRANGE: return setRange(LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: return setRange(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: {
        if (lParam) {
            auto* r = reinterpret_cast<PBRANGE*>(lParam);
            r->iLow = w->rangeLow;
            r->iHigh = w->rangeHigh;
        }
        return wParam ? w->rangeLow : w->rangeHigh;
    }
    case PBM_SETPOS: return setPos(static_cast<int>(wParam));
    case PBM_GETPOS: return w->pos;
    case PBM_DELTAPOS: return setPos(w->pos + static_cast<int>(wParam));
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

namespace {

void WriteBuddy(Window& w)
{
    if (!w.buddy || !(w.style & UDS_SETBUDDYINT))
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%d", w.pos);
    SetWindowText(w.buddy, text);
}

} // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case UDM_SETRANGE:
        w->rangeHigh = static_cast<SHORT>(LOWORD(lParam));
        w->rangeLow = static_cast<SHORT>(HIWORD(lParam));
        NotifyView(h, Change::Range);
        return 0;
    case UDM_SETRANGE32:
        w->rangeLow = static_cast<int>(wParam);
        w->rangeHigh = static_cast<int>(lParam);
        NotifyView(h, Change::Range);
        return 0;
    case UDM_GETRANGE: return MAKELONG(w->rangeHigh, w->rangeLow);
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = w->rangeLow;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = w->rangeHigh;
        return 0;
    case UDM_SETPOS: {
        LRESULT old = w->pos;
        w->pos = static_cast<SHORT>(LOWORD(lParam));
        WriteBuddy(*w);
        NotifyView(h, Change::Position);
        return old;
    }
    case UDM_GETPOS: return w->pos;
    case UDM_SETBUDDY: {
        HWND old = w->buddy;
        w->buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(w->buddy);
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

void UpDownStepByUser(HWND h, int delta)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled)
        return;
    int current = w->pos;
    if (w->buddy && (w->style & UDS_SETBUDDYINT)) {
        char text[64] = {};
        GetWindowText(w->buddy, text, sizeof text);
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end != text)
            current = static_cast<int>(v);
    }
    int lo = std::min(w->rangeLow, w->rangeHigh), hi = std::max(w->rangeLow, w->rangeHigh);
    // A range whose low end is above its high end steps the other way.
    int step = w->rangeLow <= w->rangeHigh ? delta : -delta;
    w->pos = std::clamp(current + step, lo, hi);
    WriteBuddy(*w);
    NotifyView(h, Change::Position);
}

LRESULT CALLBACK IpAddressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    auto text = [&]() {
        if (w->ipBlank)
            return std::string("0.0.0.0");
        char buf[32];
        DWORD a = w->ipAddress;
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
        return std::string(buf);
    };
    switch (msg) {
    case IPM_SETADDRESS:
        w->ipAddress = static_cast<DWORD>(lParam);
        w->ipBlank = false;
        w->text = text();
        NotifyView(h, Change::Text);
        return 0;
    case IPM_GETADDRESS:
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = w->ipBlank ? 0 : w->ipAddress;
        return w->ipBlank ? 0 : 4;
    case IPM_CLEARADDRESS:
        w->ipBlank = true;
        w->ipAddress = 0;
        w->text.clear();
        NotifyView(h, Change::Text);
        return 0;
    case IPM_ISBLANK: return w->ipBlank ? 1 : 0;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text().size());
    case WM_GETTEXT: {
        std::string t = text();
        if (!lParam || wParam == 0)
            return 0;
        std::size_t n = std::min(t.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT: {
        unsigned a = 0, b = 0, c = 0, d = 0;
        const char* s = reinterpret_cast<const char*>(lParam);
        if (s && std::sscanf(s, "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 && d < 256)
            return IpAddressProc(h, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(a, b, c, d)));
        return IpAddressProc(h, IPM_CLEARADDRESS, 0, 0);
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

void IpAddressByUser(HWND h, DWORD address)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled)
        return;
    SendMessage(h, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
    NotifyParent(h, EN_CHANGE);
}

} // namespace platform
