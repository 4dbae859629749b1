// The framework's control helpers, menus and paint device contexts.
#include "afx/controls.h"
#include "afx/gdi.h"
#include "afx/menu.h"

#include <memory>
#include <mutex>
#include <unordered_map>

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    // A negative length means the index is invalid, and the string is then emptied.
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    // The buffer is sized to the reported length, filled by the message, and then released.
    GetLBText(nIndex, rString.GetBufferSetLength(n));
    rString.ReleaseBuffer();
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetText(nIndex, rString.GetBufferSetLength(n));
    rString.ReleaseBuffer();
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD s = 0, e = 0;
    // EM_GETSEL writes both ends through the pointers.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    nStartChar = static_cast<int>(s);
    nEndChar = static_cast<int>(e);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE cr{0, 0};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const
{
    DWORD a = 0;
    int n = GetAddress(a);
    // Field 0 comes from bits 24 to 31, field 3 from bits 0 to 7, matching MAKEIPADDRESS.
    nField0 = static_cast<BYTE>(a >> 24);
    nField1 = static_cast<BYTE>(a >> 16);
    nField2 = static_cast<BYTE>(a >> 8);
    nField3 = static_cast<BYTE>(a);
    return n;
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE r{0, 0};
    // wParam TRUE asks for the low limit as the return value, but both limits are read from the
    // PBRANGE.
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
    nLower = r.iLow;
    nUpper = r.iHigh;
}

// ---- menus

namespace {
// A single map guarded by the mutex, because FromHandle can run on any thread.
struct TempMenus {
    std::mutex mu;
    std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
};
TempMenus& Temps()
{
    // Allocated and never freed, so the map outlives static destruction and the CMenu pointers it
    // handed out stay valid until exit.
    static auto* t = new TempMenus;
    return *t;
}
} // namespace

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu)
        return nullptr;
    std::lock_guard<std::mutex> lock(Temps().mu);
    // operator[] inserts an empty entry for a new handle, which the next lines fill. The same
    // handle always gives back the same pointer.
    auto& m = Temps().menus[hMenu];
    if (!m) {
        m = std::make_unique<CMenu>();
        m->m_hMenu = hMenu;
    }
    return m.get();
}

BOOL CMenu::Attach(HMENU hMenu)
{
    if (m_hMenu || !hMenu)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

// A null module makes the menu load from the program's own resources. Attach fails if this object
// already holds a menu.
BOOL CMenu::LoadMenu(UINT nIDResource) { return Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(nIDResource))); }
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::DestroyMenu() { return ::DestroyMenu(Detach()); }
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) { return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem); }
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck); }
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable)); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
// Submenus come back as shared FromHandle objects, not as objects the caller owns.
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // The call with a null buffer gives the length without the terminator. The second call is
    // given n + 1 so the terminator fits.
    int n = ::GetMenuString(m_hMenu, nIDItem, nullptr, 0, nFlags);
    ::GetMenuString(m_hMenu, nIDItem, rString.GetBufferSetLength(n), n + 1, nFlags);
    rString.ReleaseBuffer();
    return n;
}

// ---- painting

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

// EndPaint receives the same PAINTSTRUCT that BeginPaint filled.
CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
