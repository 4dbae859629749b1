// CWnd: window objects attached to the layer's windows, message maps, pre-translation, data exchange.
#include "afx/wnd.h"

#include "afx/file.h"
#include "afx/menu.h"
#include "win32/window_internal.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Three registries under one mutex: permanent maps a handle to the object given it by Attach,
// without owning it; temporary owns the objects FromHandle makes for handles with no permanent
// object; live holds every constructed CWnd.
struct HandleMaps {
    std::mutex mu;
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
    // Every live window object: objects that the program keeps for its whole run stay reachable.
    std::unordered_set<CWnd*> live;
};

HandleMaps& Maps()
{
    // Allocated once and never freed, so window objects destroyed during static destruction at
    // exit still find the maps and their mutex.
    static auto* maps = new HandleMaps;
    return *maps;
}

struct CurrentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// The message AfxWndProc is dispatching on this thread, which Default replays.
thread_local CurrentMessage t_current{};

// Searches the class's own map, then each base map through pfnGetBaseMap; a list ends at the first
// entry with a null pfn. Other messages match on the message alone, while WM_COMMAND also needs
// the code and an id in nID..nLastID: an entry for ids 100..105 with code 0 takes LOWORD 103,
// HIWORD 0.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != message)
                continue;
            if (message != WM_COMMAND)
                return e;
            if (e->nCode == code && id >= e->nID && id <= e->nLastID)
                return e;
        }
    }
    return nullptr;
}

} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd()
{
    std::lock_guard<std::mutex> lock(Maps().mu);
    // The constructor and destructor take the mutex, so FromHandle and Attach must create and
    // destroy window objects outside their locked sections.
    Maps().live.insert(this);
}

CWnd::~CWnd()
{
    if (m_hWnd) {
        std::lock_guard<std::mutex> lock(Maps().mu);
        auto it = Maps().permanent.find(m_hWnd);
        // Removed only while the entry still names this object, so an object attached to the same
        // handle later keeps its entry.
        if (it != Maps().permanent.end() && it->second == this)
            Maps().permanent.erase(it);
    }
    std::lock_guard<std::mutex> lock(Maps().mu);
    Maps().live.erase(this);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(Maps().mu);
    auto it = Maps().permanent.find(hWnd);
    return it == Maps().permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    // Made before the lock: a window object registers itself under the same lock.
    auto obj = std::make_unique<CWnd>();
    obj->m_hWnd = hWnd;
    // Declared before the lock, so the objects collected here are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<CWnd>> gone;
    std::lock_guard<std::mutex> lock(Maps().mu);
    auto& temp = Maps().temporary;
    auto it = temp.find(hWnd);
    if (it != temp.end()) {
        gone.push_back(std::move(obj));
        return it->second.get();
    }
    // Forget temporary objects of windows that are gone.
    for (auto i = temp.begin(); i != temp.end();) {
        // Pruning happens only when a new temporary object is made. A pointer from FromHandle
        // stays valid until its window is gone and a later call prunes it, or until Attach takes
        // the handle.
        if (!IsWindow(i->first)) {
            gone.push_back(std::move(i->second));
            i = temp.erase(i);
        } else {
            ++i;
        }
    }
    CWnd* raw = obj.get();
    temp.emplace(hWnd, std::move(obj));
    return raw;
}

BOOL CWnd::Attach(HWND hWndNew)
{
    // Fails for a null handle or an object already attached; an existing permanent entry for the
    // handle is replaced by this object.
    if (!hWndNew || m_hWnd)
        return FALSE;
    std::unique_ptr<CWnd> temporary; // goes after the lock: it unregisters itself under it
    std::lock_guard<std::mutex> lock(Maps().mu);
    m_hWnd = hWndNew;
    Maps().permanent[hWndNew] = this;
    auto it = Maps().temporary.find(hWndNew);
    if (it != Maps().temporary.end()) {
        // The temporary object for this handle is dropped, so earlier FromHandle pointers to it
        // become invalid. Its handle is cleared first so its destructor skips the permanent map.
        temporary = std::move(it->second);
        temporary->m_hWnd = nullptr;
        Maps().temporary.erase(it);
    }
    return TRUE;
}

HWND CWnd::Detach()
{
    // Returns the detached handle, or null when none was attached.
    HWND h = m_hWnd;
    if (h) {
        std::lock_guard<std::mutex> lock(Maps().mu);
        auto it = Maps().permanent.find(h);
        if (it != Maps().permanent.end() && it->second == this)
            Maps().permanent.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Routes the window's messages to AfxWndProc and keeps the previous procedure in m_pfnSuper
    // for DefWindowProc. A window already using AfxWndProc leaves m_pfnSuper as it was.
    if (!IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hWnd, GWLP_WNDPROC));
    if (old != AfxWndProc) {
        m_pfnSuper = old;
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    // pParent must be non-null; a missing control returns FALSE without attaching.
    HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper)
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::DestroyWindow()
{
    // Only destroys the window; the object is detached later, when AfxWndProc handles
    // WM_NCDESTROY.
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_COMMAND goes through the virtual OnCommand, so overrides see commands before the map; a
    // handled command reports result 1.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    // Code and id are 0 because FindEntry checks them only for WM_COMMAND; the handler's return
    // value becomes the message result.
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0);
    if (!e)
        return FALSE;
    *pResult = e->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!e)
        return FALSE;
    // Command handlers get lParam as 0, and their return value is discarded.
    e->pfn(this, wParam, 0);
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window forwards to its previous procedure; any other window gets system default
    // processing.
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Meaningful only inside a handler called from AfxWndProc; outside dispatch t_current holds
    // the zero-initialised record.
    const CurrentMessage& m = t_current;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // Always reports success; DDX_ functions read the direction from the CDataExchange.
    return TRUE;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Handles without a permanent object, including windows whose object was detached, get plain
    // default processing.
    if (!pWnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    // Saved and restored, so a message sent from inside a handler re-enters here and still leaves
    // the outer message for Default.
    CurrentMessage saved = t_current;
    t_current = CurrentMessage{hWnd, message, wParam, lParam};
    LRESULT r = 0;
    try {
        // Only CException pointers are caught; other exceptions leave the window procedure.
        r = pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        // A handler's exception is reported to the user; the rest of that handler is skipped.
        e->ReportError(MB_ICONEXCLAMATION);
        e->Delete();
    }
    t_current = saved;
    // WM_NCDESTROY is a window's last message. The object is detached and its saved procedure
    // forgotten before PostNcDestroy runs, so the permanent map no longer names it then.
    if (message == WM_NCDESTROY) {
        WNDPROC super = pWnd->m_pfnSuper;
        pWnd->Detach();
        pWnd->m_pfnSuper = nullptr;
        (void)super;
        pWnd->PostNcDestroy();
    }
    return r;
}

// ---- window operations

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount); }

void CWnd::GetWindowText(CString& rString) const
{
    // GetBufferSetLength(n) holds n characters plus a NUL, hence n + 1. ReleaseBuffer then cuts
    // the length to the text actually copied.
    int n = ::GetWindowTextLength(m_hWnd);
    ::GetWindowText(m_hWnd, rString.GetBufferSetLength(n), n + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) { ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint); }

// Turns corners into a size: left 10 and right 110 give width 100.
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }

// Converts left/top and right/bottom as two POINTs, relying on RECT storing its fields in that
// order.
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

// Returns the window that had focus before, possibly as a temporary object, or null.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(
        ::SendMessage(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::SendMessage(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::PostMessage(m_hWnd, message, wParam, lParam); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::DragAcceptFiles(BOOL bAccept) { ::DragAcceptFiles(m_hWnd, bAccept); }

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

// Each of these passes the message being dispatched on to default processing.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

// ---- data exchange

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // An attached control is left alone, so repeated UpdateData calls do not subclass it twice; a
    // missing control is ignored.
    if (rControl.m_hWnd)
        return;
    HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (h)
        rControl.SubclassWindow(h);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (!h)
        return;
    // Saving reads the control's text into value, and loading writes value into the control.
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLength(h);
        ::GetWindowText(h, value.GetBufferSetLength(n), n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowText(h, value);
    }
}

// ---- pre-translation

bool AfxPreTranslate(MSG* pMsg)
{
    // Offers the message to each window from the target up through its parents, stopping at the
    // first PreTranslateMessage that returns TRUE. Windows without a permanent object are passed
    // over. The walk ends at a window with no parent or one the layer does not know.
    for (HWND h = pMsg->hwnd; h;) {
        if (CWnd* p = CWnd::FromHandlePermanent(h)) {
            if (p->PreTranslateMessage(pMsg))
                return true;
        }
        auto w = platform::FindWindowObject(h);
        if (!w || !w->parent)
            break; // stop at the top-level window
        h = w->parent;
    }
    return false;
}
