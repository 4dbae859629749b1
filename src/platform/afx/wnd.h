// CCmdTarget, CWnd and message maps: the framework's window objects over the layer's windows.
#pragma once

#include "afx/string.h"
#include "win32/types.h"
#include "win32/user.h"

class CWnd;
class CMenu;
class CDataExchange;

// One entry of a message map: a message (or a command with its notification code and id range) and a
// thunk that calls the handler on the window object.
struct AFX_MSGMAP_ENTRY {
    // The message this entry answers; WM_COMMAND for every command and control macro below.
    UINT nMessage;
    // The notification code: 0 from ON_COMMAND and ON_COMMAND_RANGE, the control's code
    // (BN_CLICKED, EN_CHANGE, ...) from ON_CONTROL and its shorthands, 0 for plain messages.
    UINT nCode;
    // The first and last command id of the entry, both inclusive; ON_COMMAND and ON_CONTROL store
    // the same id twice, plain messages store 0 in both.
    UINT nID;
    UINT nLastID;
    // A captureless lambda from AFX_MSG_THUNK, which converts to this plain function pointer; null
    // only in the closing entry of END_MESSAGE_MAP.
    LRESULT (*pfn)(CWnd* pWnd, WPARAM wParam, LPARAM lParam);
};

// One class's map: its entries, ending in an entry of zeros with a null pfn, and a function that
// yields the base class's map, so the maps form a chain from a class up to CCmdTarget.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Declares the two map functions inside a class; it ends with "private:", so members written after
// the macro are private unless another access label follows.
#define DECLARE_MESSAGE_MAP()                           \
protected:                                              \
    static const AFX_MSGMAP* GetThisMessageMap();       \
    const AFX_MSGMAP* GetMessageMap() const override;   \
                                                        \
private:

// Opens the body of GetThisMessageMap and its entry array; it must be closed by END_MESSAGE_MAP.
// ThisClass is the type the thunks cast to, and TheBaseClass gives the link to the base map.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                \
    {                                                                              \
        using ThisClass [[maybe_unused]] = theClass; /* unused by an empty map */ \
        typedef baseClass TheBaseClass;                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Closes the array with the zero entry and builds the function-local static map once, linked to
// the base class's GetThisMessageMap; every later call returns the same address.
#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, 0, nullptr}                                                              \
    }                                                                                  \
    ;                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                \
    }

// pWnd_ is cast to ThisClass without a check, so an entry must only ever be called with an object
// of the class whose map holds it. The voids keep bodies that ignore a parameter free of warnings.
#define AFX_MSG_THUNK(body) [](CWnd * pWnd_, WPARAM wParam_, LPARAM lParam_) -> LRESULT { \
    (void)wParam_;                                                                         \
    (void)lParam_;                                                                         \
    ThisClass* pThis_ = static_cast<ThisClass*>(pWnd_);                                    \
    body                                                                                   \
}

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_MSG_THUNK(pThis_->memberFxn(); return 0;)},
// The handler gets the command id from the low word of wParam, e.g. a range of 100 to 104 with
// wParam's low word 102 calls memberFxn(102).
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                              \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast),                        \
     AFX_MSG_THUNK(pThis_->memberFxn(static_cast<UINT>(LOWORD(wParam_))); return 0;)},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_MSG_THUNK(pThis_->memberFxn(); return 0;)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
// The handler's own return value becomes the message result; the other macros return 0 after a
// void handler.
#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, 0, AFX_MSG_THUNK(return pThis_->memberFxn(wParam_, lParam_);)},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, 0, AFX_MSG_THUNK(pThis_->OnSysCommand(static_cast<UINT>(wParam_), lParam_); return 0;)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_MSG_THUNK(pThis_->OnDestroy(); return 0;)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_MSG_THUNK(pThis_->OnPaint(); return 0;)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_MSG_THUNK(pThis_->OnClose(); return 0;)},
// The icon handle is returned as the message result.
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, 0, AFX_MSG_THUNK(return reinterpret_cast<LRESULT>(pThis_->OnQueryDragIcon());)},
#define ON_WM_DROPFILES() \
    {WM_DROPFILES, 0, 0, 0, AFX_MSG_THUNK(pThis_->OnDropFiles(reinterpret_cast<HDROP>(wParam_)); return 0;)},
// Width and height come from lParam's low and high words through short, so a value above 32767
// turns negative; lParam 0x00C80190 gives cx 400 and cy 200.
#define ON_WM_SIZE()                                                                                        \
    {WM_SIZE, 0, 0, 0,                                                                                      \
     AFX_MSG_THUNK(pThis_->OnSize(static_cast<UINT>(wParam_), static_cast<short>(LOWORD(lParam_)),          \
                                  static_cast<short>(HIWORD(lParam_)));                                     \
                   return 0;)},

// The root of the chain of maps; copying is deleted, so a command target is never duplicated.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

protected:
    // Static, so a derived map's pfnGetBaseMap can name it; the virtual GetMessageMap is what
    // finds the most derived map through a base pointer.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CWnd : public CCmdTarget {
public:
    // The attached window; null while the object has no window.
    HWND m_hWnd = nullptr;

    CWnd();
    ~CWnd() override;

    // Lets a CWnd stand wherever an HWND is expected; it yields null when nothing is attached.
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a window; a temporary one when none is attached.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    virtual BOOL DestroyWindow();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void PostNcDestroy();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Window operations.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CMenu* GetMenu() const;
    CMenu* GetSystemMenu(BOOL bRevert) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void Invalidate(BOOL bErase = TRUE);
    void UpdateWindow();
    void DragAcceptFiles(BOOL bAccept = TRUE);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);
    DWORD GetStyle() const;
    void DrawMenuBar();

    // Default handlers: what the window does without a handler of its own.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
    void OnPaint();
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    void OnDropFiles(HDROP hDropInfo);
    HCURSOR OnQueryDragIcon();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

    // Starts null.
    WNDPROC m_pfnSuper = nullptr;

    // Gives the layer's window procedure access to m_pfnSuper and the protected map functions.
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog data exchange.
class CDataExchange {
public:
    // The initializers follow the members' declaration order, m_bSaveAndValidate first.
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// Runs the framework's pre-translation of a message: the window objects from its window up to its top-level
// window; true when one of them consumed it.
bool AfxPreTranslate(MSG* pMsg);
