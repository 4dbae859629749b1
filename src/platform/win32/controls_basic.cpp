// Buttons, check boxes, statics, progress bars, up-down controls and IPv4 address fields.
#include "win32/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace platform {

// Upper-cases the class name so the match ignores case, then splits buttons by their BS_ type.
// Only the two check box types become CheckBox, so radio and push buttons all count as Button. Any
// class name starting with RICHEDIT is a rich edit, and an unknown name falls to Generic.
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

// Check boxes share ButtonProc with buttons, and rich edits share EditProc with edits; Generic and
// any other kind get DefWindowProc.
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
    case BM_GETCHECK: return w->button.check;
    case BM_SETCHECK:
        // The view hears of a check change only when the value actually differs.
        if (w->button.check != static_cast<int>(wParam)) {
            w->button.check = static_cast<int>(wParam);
            NotifyView(h, Change::Check);
        }
        return 0;
    case BM_CLICK:
        // A disabled button ignores clicks, whether they are sent or come from the space key
        // below.
        if (!w->enabled)
            return 0;
        // An auto check box flips before BN_CLICKED, so the parent reads the new state; a plain
        // check box leaves its state to the parent.
        if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            w->button.check = w->button.check ? 0 : 1;
            NotifyView(h, Change::Check);
        }
        NotifyParent(h, BN_CLICKED);
        return 0;
    case BM_SETSTYLE:
        // Only the low 16 bits are replaced, and the upper window-style bits stay.
        w->style = (w->style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
        NotifyView(h, Change::Style);
        return 0;
    case WM_GETDLGCODE: {
        DWORD type = w->style & BS_TYPEMASK;
        // Check boxes claim no default-button role, while push buttons report whether they are the
        // default.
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
    // A person cannot click what is hidden, so an invisible button is skipped too.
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
        HICON old = w->staticIcon.icon;
        w->staticIcon.icon = reinterpret_cast<HICON>(wParam);
        NotifyView(h, Change::Icon);
        // Returns the previous icon, as the message requires.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(w->staticIcon.icon);
    // Zero means a static wants no keys.
    case WM_GETDLGCODE: return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    ProgressState& p = w->progress;
    auto setRange = [&](int lo, int hi) {
        // Returns the old range packed low end first, and clamps the position into the new range
        // whichever end is larger. For example, position 80 with a new range of 0 to 50 becomes
        // 50.
        LRESULT old = MAKELONG(p.low, p.high);
        p.low = lo;
        p.high = hi;
        p.pos = std::clamp(p.pos, std::min(lo, hi), std::max(lo, hi));
        NotifyView(h, Change::Range);
        return old;
    };
    auto setPos = [&](int to) {
        LRESULT old = p.pos;
        int lo = std::min(p.low, p.high), hi = std::max(p.low, p.high);
        p.pos = std::clamp(to, lo, hi);
        NotifyView(h, Change::Position);
        return old;
    };
    switch (msg) {
    // PBM_SETRANGE carries two unsigned 16-bit ends, while PBM_SETRANGE32 carries two full ints.
    case PBM_SETRANGE: return setRange(LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: return setRange(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: {
        if (lParam) {
            auto* r = reinterpret_cast<PBRANGE*>(lParam);
            r->iLow = p.low;
            r->iHigh = p.high;
        }
        // A non-zero wParam asks for the low end and zero asks for the high end; the PBRANGE, when
        // given, gets both.
        return wParam ? p.low : p.high;
    }
    case PBM_SETPOS: return setPos(static_cast<int>(wParam));
    case PBM_GETPOS: return p.pos;
    // A delta is relative to the current position and is clamped like SETPOS. Position 95 in
    // 0..100 plus 10 gives 100, and the old 95 is returned.
    case PBM_DELTAPOS: return setPos(p.pos + static_cast<int>(wParam));
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

namespace {

// With UDS_SETBUDDYINT the buddy shows the position as a number.
void WriteBuddy(const Window& w)
{
    if (!w.upDown.buddy || !(w.style & UDS_SETBUDDYINT))
        return;
    char text[32];
    // The buddy's whole text is replaced with the decimal position, for example "-3".
    std::snprintf(text, sizeof text, "%d", w.upDown.pos);
    SetWindowText(w.upDown.buddy, text);
}

} // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    UpDownState& u = w->upDown;
    switch (msg) {
    case UDM_SETRANGE:
        // UDM_SETRANGE packs the high end in the low word and the low end in the high word, each
        // sign-extended from 16 bits; UDM_GETRANGE packs them back the same way.
        u.high = static_cast<SHORT>(LOWORD(lParam));
        u.low = static_cast<SHORT>(HIWORD(lParam));
        NotifyView(h, Change::Range);
        return 0;
    case UDM_SETRANGE32:
        u.low = static_cast<int>(wParam);
        u.high = static_cast<int>(lParam);
        NotifyView(h, Change::Range);
        return 0;
    case UDM_GETRANGE: return MAKELONG(u.high, u.low);
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = u.low;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = u.high;
        return 0;
    case UDM_SETPOS: {
        LRESULT old = u.pos;
        // Only the low word is used, sign-extended. The position is stored as given, and the buddy
        // and view follow.
        u.pos = static_cast<SHORT>(LOWORD(lParam));
        WriteBuddy(*w);
        NotifyView(h, Change::Position);
        return old;
    }
    case UDM_GETPOS: return u.pos;
    case UDM_SETBUDDY: {
        HWND old = u.buddy;
        u.buddy = reinterpret_cast<HWND>(wParam);
        // Setting a buddy writes nothing to it until the position next changes.
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u.buddy);
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

void UpDownStepByUser(HWND h, int delta)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled)
        return;
    UpDownState& u = w->upDown;
    int current = u.pos;
    // A number typed into the buddy is the starting point, so the step follows what the person
    // sees. Text that does not begin with a number leaves the stored position as the start.
    if (u.buddy && (w->style & UDS_SETBUDDYINT)) {
        char text[64] = {};
        GetWindowText(u.buddy, text, sizeof text);
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end != text)
            current = static_cast<int>(v);
    }
    int lo = std::min(u.low, u.high), hi = std::max(u.low, u.high);
    // A range whose low end is above its high end steps the other way.
    int step = u.low <= u.high ? delta : -delta;
    // With low 0, high 10, buddy "3" and delta 1, the result is 4; with low 10 and high 0, the
    // same step gives 2.
    u.pos = std::clamp(current + step, lo, hi);
    WriteBuddy(*w);
    NotifyView(h, Change::Position);
}

LRESULT CALLBACK IpAddressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    IpAddressState& ip = w->ipAddress;
    auto text = [&]() {
        if (ip.blank)
            return std::string("0.0.0.0");
        char buf[32];
        DWORD a = ip.address;
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
        return std::string(buf);
    };
    switch (msg) {
    case IPM_SETADDRESS:
        ip.address = static_cast<DWORD>(lParam);
        ip.blank = false;
        w->text = text();
        NotifyView(h, Change::Text);
        return 0;
    case IPM_GETADDRESS:
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = ip.blank ? 0 : ip.address;
        // Returns the number of filled fields: 4 for any set address, and 0 when blank.
        return ip.blank ? 0 : 4;
    case IPM_CLEARADDRESS:
        ip.blank = true;
        ip.address = 0;
        w->text.clear();
        NotifyView(h, Change::Text);
        return 0;
    case IPM_ISBLANK: return ip.blank ? 1 : 0;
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
        // Text that is not four parts, each below 256, clears the field instead of being kept.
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
    // EN_CHANGE goes to the parent only for a person's edit; an IPM_SETADDRESS sent by code
    // notifies the view alone.
    NotifyParent(h, EN_CHANGE);
}

} // namespace platform
