// CWinThread, CWinApp and the framework's global functions.
#pragma once

#include "afx/wnd.h"
#include "win32/kernel.h"

typedef UINT(WINAPI* AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Gets one message and translates and dispatches it; FALSE on the quit message.
    virtual BOOL PumpMessage();
    DWORD ResumeThread();
    BOOL SetThreadPriority(int nPriority);

    // For threads started by AfxBeginThread.
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    HINSTANCE m_hInstance = nullptr;

    HICON LoadIcon(UINT nIDResource) const;
    BOOL InitInstance() override;
    int Run() override;

private:
    CString m_strAppName;
    CString m_strExeName;
    CString m_strCmdLine;
    friend int AfxWinMain(LPCTSTR lpCmdLine, LPCTSTR lpszExeName);
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCTSTR AfxGetAppName();
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));
void AfxEnableControlContainer();
BOOL AfxInitRichEdit();
BOOL AfxInitRichEdit2();
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Waits for a thread to end, serving the messages that other threads send to the calling one meanwhile (so
// that a thread that sends to it, a worker's last calls into a window, can reach its end).
void WaitThreadServingMessages(HANDLE hThread);

// Runs the application object: the command line is the text after the program's name, the executable's name
// (without folder and extension) becomes the application's name. Runs on the calling thread, which becomes
// the user-interface thread. Gives the exit code.
int AfxWinMain(LPCTSTR lpCmdLine, LPCTSTR lpszExeName);
