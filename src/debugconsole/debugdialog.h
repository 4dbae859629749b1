// The debug console: the box's serial console line by line, captured to a file, keys sent to the box.
#pragma once

#include "afx.h"

class CVarnelDlg;
class CSerialLink;

class CDebugDlg : public CDialog {
public:
    explicit CDebugDlg(CVarnelDlg* pMainDlg);
    ~CDebugDlg() override;

    BOOL DestroyWindow() override;
    void CopySelection();
    void ClearText();

    CVarnelDlg* m_pMainDlg;
    char m_szLine[1025];  // the current line, filled by ReadTask without a terminator
    int m_nLineLength;    // its length, 1 to 100
    BOOL m_bCapture;
    char m_szCapturePath[261];
    CSerialLink* m_pSerial;
    CFile m_fileCapture;
    BOOL m_bSkipLayout;
    CButton m_btnCaptureOn;
    CButton m_btnCaptureOff;
    CListBox m_lbLines;
    CRichEditCtrl m_richText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnSize(UINT nType, int cx, int cy);
    void OnClose();
    void OnCaptureOff();
    void OnCaptureOn();
    void OnSelchangeLineList();
    LRESULT OnSerialLine(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
