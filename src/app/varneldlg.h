// CVarnelDlg: the main dialog, owned by the user-interface thread. The link's worker tasks never touch its
// window objects: they reach its controls and menu through the owner window by control id (engine/task.h),
// and share with it only the chosen path and the status text, under m_fileLock.
#pragma once

#include "afx.h"
#include "engine/seriallink.h"
#include "res/resource.h"

#include <mutex>

class CDebugDlg;
class CTelnetDlg;

// The upload file's name for a data kind and a local date: "Boot(2024 03 05).dat" and so on; empty for a
// kind outside the list.
CString UploadFileName(int nKind, int nYear, int nMonth, int nDay);

class CVarnelDlg : public CDialog {
public:
    explicit CVarnelDlg(CWnd* pParent = nullptr);
    ~CVarnelDlg() override;

    enum { IDD = IDD_VARNEL_DIALOG };

    CSerialLink m_serial;
    LONGLONG m_nFileSize; // the true size, also past 4 GiB
    char m_szFilePath[261];
    CDebugDlg* m_pDebugDlg;
    CTelnetDlg* m_pTelnetDlg;
    BYTE m_bTelnetServer;
    BYTE m_bCfgExit;
    BYTE m_bCfgShowResult;
    BYTE m_nCfgPort;
    int m_nCfgBaud;
    BYTE m_bCfgUpload;
    BYTE m_bCfgKeep;
    int m_nCfgX, m_nCfgY;
    char m_szCfgPath[261];
    CButton m_btnTelnet;
    CButton m_btnDebug;
    CComboBox m_cbBaud;
    CStatic m_stFlashWrite;
    CComboBox m_cbDirection;
    CComboBox m_cbKind;
    CButton m_btnLoad;
    CProgressCtrl m_progress;
    CComboBox m_cbPort;
    CButton m_btnDisconnect;
    CButton m_btnConnect;
    CButton m_btnAbort;
    CString m_strStatus;
    HICON m_hIcon;
    // m_szFilePath and m_strStatus are shared with the worker tasks: the user interface changes them, and
    // the tasks take them, under this lock.
    std::mutex m_fileLock;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Image file choice and information.
    // From the hello that begins a transfer until its link closes, the transfer holds the chosen file and
    // a choice changes nothing. Called with m_fileLock held.
    BOOL FileHeld() const;
    // Takes the user's choice of a file (file dialog, drop) and shows it; FALSE, with nothing changed,
    // while a transfer holds the chosen file.
    BOOL TakeFileChoice(const char* szPath);
    // Shows the chosen file's name and size and selects its detected kind; FALSE when it is a picture too
    // large for a still image, which the caller tells with TellPictureTooLarge once m_fileLock is released
    // (no box waits for the user with the lock held). Called with m_fileLock held, or before any connection.
    BOOL ShowFileInfo();
    BOOL DetectFileKind(const char* ext);
    void TellPictureTooLarge();
    BOOL CheckImageSize(CFile* file);
    // Settings file: 0 applied, 1 no file, 2 too short, 3 a value out of range.
    int ReadSettingsFile();

    // Handlers of the message map.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnConnect();
    void OnDisconnect();
    void OnAbort();
    void OnLoad();
    void OnAbout();
    void OnKeepChannelList();
    void OnClearChannelList();
    void OnDropFiles(HDROP hDropInfo);
    void OnSelChangeDirection();
    void OnDebug();
    void OnTelnet();
    void OnServerMode();
    LRESULT OnUploadFileName(WPARAM wParam, LPARAM lParam);
    void OnClientMode();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
