// CDialog: modal runs, modeless creation, OK and Cancel, dialog keys.
#include "afx/dialog.h"

#include "afx/app.h"
#include "win32/window_internal.h"

// WM_INITDIALOG goes to HandleInitDialog. The OK and Cancel commands go to the virtual OnOK and
// OnCancel, so derived dialogs override those instead of mapping the IDs themselves.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog()
{
    // A dialog object that goes while its window lives (a modeless one): let the window go first.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

void CDialog::AttachCreatedWindow(HWND hWnd)
{
    SubclassWindow(hWnd);
}

// Returns -1 when no template has m_nIDTemplate. The owner is the given parent; without one it is
// the main window, unless this dialog is the main window itself.
INT_PTR CDialog::DoModal()
{
    const platform::DialogTemplate* t = platform::FindDialogTemplate(m_nIDTemplate);
    if (!t)
        return -1;
    HWND owner = nullptr;
    if (m_pParentWnd) {
        owner = m_pParentWnd->m_hWnd;
    } else if (CWnd* main = AfxGetMainWnd(); main && main != this) {
        owner = main->m_hWnd;
    }
    // The callback hands the window it receives to AttachCreatedWindow, which subclasses it into
    // this object.
    return platform::RunModalDialog(*t, owner, nullptr, 0, [this](HWND h) { AttachCreatedWindow(h); });
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    // A null pParentWnd keeps any parent already set, for example from the constructor.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    const platform::DialogTemplate* t = platform::FindDialogTemplate(nIDTemplate);
    if (!t)
        return FALSE;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) {
        if (CWnd* main = AfxGetMainWnd(); main && main != this)
            owner = main->m_hWnd;
    }
    HWND h = platform::CreateDialogFromTemplate(*t, owner, nullptr, 0, [this](HWND w) { AttachCreatedWindow(w); });
    return h ? TRUE : FALSE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // Default processing runs before OnInitDialog. The handler's return value becomes the
    // WM_INITDIALOG result, and TRUE lets the system set the focus.
    Default();
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog()
{
    // Copies the members' values into the controls.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // When validation fails, the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Only messages from WM_KEYDOWN through WM_SYSCHAR go to IsDialogMessage, which provides Tab,
    // arrow, Enter and Escape navigation. A TRUE result tells the loop the message has already
    // been handled.
    if (pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR && m_hWnd)
        return ::IsDialogMessage(m_hWnd, pMsg);
    return FALSE;
}
