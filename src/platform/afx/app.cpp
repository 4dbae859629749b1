// The application object, worker threads of the framework, message boxes with the application's name.
#include "afx/app.h"

#include "win32/kernel.h"
#include "win32/window_internal.h"

#include <atomic>
#include <cstring>

namespace {

// Holds the single application object in g_app and each framework thread's object in a
// thread-local, and provides the message loop, thread start, message boxes and the program's main
// run. AfxWinMain takes the registered CWinApp and fills its names, command line, instance and
// thread id. It then runs InitInstance followed by Run or ExitInstance, and empties the thread's
// queue. AfxBeginThread wraps a procedure in a CWinThread that ThreadEntry runs with t_thread set,
// so that AfxGetThread finds it, and deletes afterwards when it auto-deletes.
std::atomic<CWinApp*> g_app{nullptr};
thread_local CWinThread* t_thread = nullptr;
// Every instance and resource handle is this one fixed value.
InstanceTag* const kInstance = reinterpret_cast<InstanceTag*>(0x400000);

unsigned WINAPI ThreadEntry(void* arg)
{
    auto* thread = static_cast<CWinThread*>(arg);
    t_thread = thread;
    UINT code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    t_thread = nullptr;
    // After this the object is gone, so a pointer from AfxBeginThread must not be used past the
    // thread's end.
    if (thread->m_bAutoDelete)
        delete thread;
    return code;
}

} // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    if (m_hThread && this != AfxGetApp())
        ::CloseHandle(m_hThread);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run()
{
    // PumpMessage returns FALSE on WM_QUIT, which ends the loop.
    while (PumpMessage()) {
    }
    return ExitInstance();
}

int CWinThread::ExitInstance() { return 0; }

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) { return AfxPreTranslate(pMsg) ? TRUE : FALSE; }

BOOL CWinThread::PumpMessage()
{
    MSG msg;
    if (!::GetMessage(&msg, nullptr, 0, 0))
        return FALSE;
    // A message that AfxPreTranslate handles is not dispatched.
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    m_bAutoDelete = FALSE;
    // The latest application constructed becomes the global one.
    g_app.store(this);
}

CWinApp::~CWinApp()
{
    CWinApp* self = this;
    // Cleared only if g_app still points here, so destroying an older object leaves a newer one in
    // place.
    g_app.compare_exchange_strong(self, nullptr);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(nIDResource)); }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return CWinThread::Run(); }

CWinApp* AfxGetApp() { return g_app.load(); }

CWinThread* AfxGetThread()
{
    if (t_thread)
        return t_thread;
    CWinApp* app = AfxGetApp();
    // AfxWinMain records the main thread's id, and that id lets this thread find the application.
    if (app && app->m_nThreadID == GetCurrentThreadId())
        return app;
    // Threads that the framework did not start pump through an object of their own.
    thread_local CWinThread own;
    // It is set on every call; the object lasts as long as its thread and is never deleted.
    own.m_bAutoDelete = FALSE;
    own.m_nThreadID = GetCurrentThreadId();
    return &own;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return kInstance; }
HINSTANCE AfxGetResourceHandle() { return kInstance; }

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    // Empty text while there is no application or name.
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT)
{
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->m_hWnd : nullptr;
    // After the main window has ended, a box is answered with its default at once.
    if (main && !owner)
        return platform::DefaultButton(nType);
    return ::MessageBox(owner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    // The text comes from string resource nIDPrompt.
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text, nType, nIDHelp);
}

void AfxEnableControlContainer() {}
BOOL AfxInitRichEdit() { return TRUE; }
BOOL AfxInitRichEdit2() { return TRUE; }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES)
{
    auto* thread = new CWinThread;
    thread->m_pfnThreadProc = pfnThreadProc;
    thread->m_pThreadParams = pParam;
    unsigned id = 0;
    // Created suspended so that the handle, id and priority are set before ThreadEntry can run
    // and, when auto-deleting, delete the object.
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, nStackSize, ThreadEntry, thread, CREATE_SUSPENDED, &id));
    if (!h) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = h;
    thread->m_nThreadID = id;
    ::SetThreadPriority(h, nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(h);
    return thread;
}

void WaitThreadServingMessages(HANDLE hThread)
{
    for (;;) {
        // Returns when the thread ends (WAIT_OBJECT_0) or a message sent from another thread
        // arrives (WAIT_OBJECT_0 + 1); any other result also ends the wait.
        DWORD dwResult = MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (dwResult != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        // PeekMessage delivers pending sent messages, so a thread blocked sending to this one can
        // go on; posted messages stay queued.
        PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
    }
}

int AfxWinMain(LPCTSTR lpCmdLine, LPCTSTR lpszExeName)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    // Set before InitInstance so the platform layer knows the UI thread for the whole run; cleared
    // at the end.
    platform::SetUiThread(GetCurrentThreadId());
    platform::SetPreTranslateHook(AfxPreTranslate);
    app->m_strCmdLine = lpCmdLine ? lpCmdLine : "";
    // m_lpCmdLine points into m_strCmdLine's buffer, so it stays valid only while that string is
    // unchanged.
    app->m_lpCmdLine = app->m_strCmdLine.GetBuffer(0);
    app->m_strExeName = lpszExeName ? lpszExeName : "";
    app->m_pszExeName = app->m_strExeName;
    // With no name given at construction, the executable's name becomes the application name.
    if (!app->m_pszAppName || app->m_strAppName.IsEmpty()) {
        app->m_strAppName = app->m_strExeName;
        app->m_pszAppName = app->m_strAppName;
    }
    app->m_hInstance = kInstance;
    app->m_nThreadID = GetCurrentThreadId();
    app->m_pMainWnd = nullptr;
    int code;
    if (app->InitInstance())
        code = app->Run();
    else
        code = app->ExitInstance();
    app->m_pMainWnd = nullptr;
    // Drop what the run left in this thread's queue (a quit, late posts), so that the next run starts clean.
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    platform::SetUiThread(0);
    return code;
}
