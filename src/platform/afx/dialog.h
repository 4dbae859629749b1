// CDialog: modal and modeless dialogs made from the program's dialog templates.
#pragma once

#include "afx/wnd.h"

// A dialog built from the template that m_nIDTemplate names, shown modal by DoModal or modeless by
// Create.
class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    // The owner for DoModal and Create. When it is null, the application's main window is used.
    CWnd* m_pParentWnd = nullptr;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
    // The WM_INITDIALOG handler. It lets default processing run, then calls OnInitDialog.
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    void AttachCreatedWindow(HWND hWnd);
};
