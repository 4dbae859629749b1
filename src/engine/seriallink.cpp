// CSerialLink: the COM port with overlapped I/O, the events of its two worker tasks, the shared fields.
#include "engine/finalanswer.h"
#include "engine/loader.h"
#include "engine/seriallink.h"
#include "engine/workertasks.h"

#include <cstdio>

namespace {

// Used at open and at close: aborts any read or write under way and empties both driver queues, so
// no byte of a previous connection reaches the next one.
const DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Closes the handle and sets it to NULL, so a second call on the same handle (Close after a failed
// StartTasks, say) does nothing.
void CloseHandleOnce(HANDLE& h)
{
    if (h) {
        CloseHandle(h);
        h = NULL;
    }
}

// The exchange takes the handle and leaves NULL in one step, so when two threads reach it only one
// of them closes the handle.
void CloseHandleOnce(std::atomic<HANDLE>& h)
{
    HANDLE hOld = h.exchange(NULL);
    if (hOld)
        CloseHandle(hOld);
}

// The driver's queues asked for at each open, in bytes, each way.
constexpr DWORD kQueueBytes = 4098;
// The port's read time-out; unused by a plain Read (which returns at once), kept as the port's setting.
constexpr DWORD kReadLimitMs = 1000;
// How long one Write may take before it fails: kWriteLimitMsPerByte for each byte plus kWriteLimitMs. The line
// carries a byte in about 1 ms even at 9600 baud and has no flow control, so a write that runs into the limit
// is one that the line has stopped taking (a device that no longer reads); Close ends such a write at once.
constexpr DWORD kWriteLimitMsPerByte = 19200;
constexpr DWORD kWriteLimitMs = 1000;

} // namespace

// Nothing is open until Open: port 1, 9600 baud, loader V3, no tasks and no events.
CSerialLink::CSerialLink()
    : m_osWrite(), m_osRead(), m_hComm(NULL), m_hReadExit(NULL), m_hWriteAbort(NULL), m_hWriteStart(NULL),
      m_hWriteExit(NULL), m_hReadAbort(NULL), m_bConnected(FALSE), m_bBusy(FALSE), m_nPort(1), m_dwBaudRate(9600),
      m_pOwner(NULL), m_pDebugDlg(NULL), m_pTelnetDlg(NULL), m_bKeepChannelList(FALSE), m_bExitWhenDone(FALSE),
      m_bShowResult(FALSE), m_byLoader(LOADER_V3), m_hOwnerWnd(NULL), m_dwTimeout(0), m_dwLastTick(0),
      m_hDebugWnd(NULL), m_bTransferStarted(FALSE), m_dwAnswerFrom(ANSWER_NOT_YET), m_dwReceived(0), m_hReadTask(NULL), m_hWriteTask(NULL)
{
}

// Shutdown sets the tasks' exit events when a connection is open; the wait then keeps any task
// from using this object after it is gone.
CSerialLink::~CSerialLink()
{
    Shutdown();
    WaitForTasks();
}

void CSerialLink::Shutdown()
{
    if (m_bConnected)
        Close();
}

// Both events are manual-reset and start unsignaled; if the write event fails, the read event is
// closed again so that no half of the pair is left.
BOOL CSerialLink::InitOverlapped()
{
    m_osRead.Offset = 0;
    m_osRead.OffsetHigh = 0;
    m_osWrite.Offset = 0;
    m_osWrite.OffsetHigh = 0;
    m_osRead.hEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
    if (m_osRead.hEvent == NULL) {
        AfxMessageBox("Read event set error", MB_ICONERROR);
        return FALSE;
    }
    m_osWrite.hEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
    if (m_osWrite.hEvent == NULL) {
        AfxMessageBox("Write event set error", MB_ICONERROR);
        CloseHandleOnce(m_osRead.hEvent);
        return FALSE;
    }
    return TRUE;
}

void CSerialLink::CloseOverlappedEvents()
{
    CloseHandleOnce(m_osRead.hEvent);
    CloseHandleOnce(m_osWrite.hEvent);
}

// m_bShowResult is set even when the call returns FALSE because a connection is already open.
BOOL CSerialLink::Open()
{
    m_bShowResult = TRUE;
    if (m_bConnected)
        return FALSE;
    // A new connection begins only once the tasks of the previous one have ended.
    WaitForTasks();

    char szPort[255];
    // Port numbers up to 50 open a COM port, higher ones the TELNET device: m_nPort 3 gives
    // \\.\COM3, 51 gives \\.\TELNET.
    if (m_nPort <= 50)
        snprintf(szPort, sizeof(szPort), "\\\\.\\COM%d", m_nPort);
    else
        snprintf(szPort, sizeof(szPort), "\\\\.\\TELNET");

    if (!InitOverlapped())
        return FALSE;

    // Share mode 0 asks for sole use of the port; the overlapped flag lets a purge or CancelIo end
    // a read or write that is waiting.
    HANDLE hComm = CreateFile(szPort, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, NULL);
    if (hComm == INVALID_HANDLE_VALUE) {
        CloseOverlappedEvents();
        return FALSE;
    }
    m_hComm = hComm;

    SetCommMask(m_hComm, EV_RXCHAR | EV_TXEMPTY);
    SetupComm(m_hComm, kQueueBytes, kQueueBytes);
    PurgeComm(m_hComm, PURGE_ALL);
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD; // a plain Read takes what is queued and returns at once
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadLimitMs;
    timeouts.WriteTotalTimeoutMultiplier = kWriteLimitMsPerByte;
    timeouts.WriteTotalTimeoutConstant = kWriteLimitMs;
    SetCommTimeouts(m_hComm, &timeouts);

    // Each connection starts at 9600 baud, whatever rate SetBaudIndex chose before; SetBaudIndex
    // changes it later while connected.
    m_dwBaudRate = 9600;
    if (!ApplySettings()) {
        m_bConnected = FALSE;
        CloseHandleOnce(m_hComm);
        CloseOverlappedEvents();
        return FALSE;
    }

    // The per-connection fields are reset before m_bConnected becomes TRUE and before the tasks
    // start, since the tasks read them.
    m_bTransferStarted = FALSE;
    m_dwAnswerFrom = ANSWER_NOT_YET;
    m_dwReceived = 0;
    m_bConnected = TRUE;
    return StartTasks();
}

// The five events of the connection and its two tasks; on a failure nothing of the connection stays.
BOOL CSerialLink::StartTasks()
{
    m_hReadExit = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_hWriteExit = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_hWriteStart = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_hWriteAbort = CreateEvent(NULL, TRUE, FALSE, NULL);
    m_hReadAbort = CreateEvent(NULL, TRUE, FALSE, NULL);
    // The tasks start only when all five events exist, and the write task only when the read task
    // has started.
    BOOL bEvents = m_hReadExit && m_hWriteExit && m_hWriteStart && m_hWriteAbort && m_hReadAbort;
    if (bEvents)
        m_hReadTask = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, ReadTask, this, 0, NULL));
    if (m_hReadTask)
        m_hWriteTask = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WriteTask, this, 0, NULL));
    if (m_hWriteTask)
        return TRUE;

    // Close sets the exit events, so a read task that did start ends; it also closes the port and
    // the overlapped events.
    Close();
    if (m_hReadTask) {
        // The read task closes its own events when it ends.
        WaitForTasks();
    } else {
        CloseHandleOnce(m_hReadExit);
        CloseHandleOnce(m_hReadAbort);
    }
    CloseHandleOnce(m_hWriteExit);
    CloseHandleOnce(m_hWriteStart);
    CloseHandleOnce(m_hWriteAbort);
    return FALSE;
}

// 8 data bits, no parity, one stop bit, no flow control and DTR and RTS off; the XON/XOFF
// characters are set but unused, since fOutX and fInX are 0.
BOOL CSerialLink::ApplySettings()
{
    DCB dcb;
    dcb.DCBlength = sizeof(DCB);
    GetCommState(m_hComm, &dcb);
    dcb.BaudRate = m_dwBaudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    return SetCommState(m_hComm, &dcb);
}

int CSerialLink::Read(BYTE* lpBuffer, DWORD dwMaxCount)
{
    ASSERT(lpBuffer != NULL);
    std::lock_guard<std::mutex> lock(m_readLock);
    if (!m_bConnected)
        return -1;
    DWORD dwErrors = 0;
    COMSTAT comStat;
    if (!ClearCommError(m_hComm, &dwErrors, &comStat))
        return -1;
    // Asks only for what is queued: 10 bytes queued with dwMaxCount 1025 gives a read of 10 that
    // completes at once.
    DWORD dwCount = dwMaxCount < comStat.cbInQue ? dwMaxCount : comStat.cbInQue;
    if (dwCount == 0)
        return 0;
    DWORD dwRead = 0;
    if (!ReadFile(m_hComm, lpBuffer, dwCount, &dwRead, &m_osRead)) {
        if (GetLastError() == ERROR_IO_PENDING) {
            // The read is cancelled and waited for, so that m_osRead is free again before the next
            // read uses it.
            CancelIo(m_hComm);
            GetOverlappedResult(m_hComm, &m_osRead, &dwRead, TRUE);
        }
        return -1;
    }
    // Counts only the bytes handed to the caller; ArrivedCount adds what is still queued.
    m_dwReceived += dwRead;
    return static_cast<int>(dwRead);
}

int CSerialLink::ReadWithin(BYTE* lpBuffer, DWORD dwMaxCount, DWORD dwMilliseconds)
{
    // Interval and multiplier at MAXDWORD with a constant: the read returns as soon as a byte is
    // queued, or after dwMilliseconds with none.
    COMMTIMEOUTS waiting = {MAXDWORD, MAXDWORD, dwMilliseconds, 0, 0};
    return ReadWaiting(lpBuffer, dwMaxCount, waiting);
}

int CSerialLink::ReadCount(BYTE* lpBuffer, DWORD dwCount, DWORD dwMilliseconds)
{
    // Only a total limit: the read ends when dwCount bytes have come or dwMilliseconds have
    // passed.
    COMMTIMEOUTS waiting = {0, 0, dwMilliseconds, 0, 0};
    return ReadWaiting(lpBuffer, dwCount, waiting);
}

int CSerialLink::ReadWaiting(BYTE* lpBuffer, DWORD dwCount, const COMMTIMEOUTS& waiting)
{
    ASSERT(lpBuffer != NULL);
    std::lock_guard<std::mutex> lock(m_readLock);
    if (!m_bConnected)
        return -1;
    COMMTIMEOUTS timeouts;
    // The port's write limits stay as they are; only the read limits change, for this call.
    GetCommTimeouts(m_hComm, &timeouts);
    COMMTIMEOUTS readTimeouts = waiting;
    readTimeouts.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    readTimeouts.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    SetCommTimeouts(m_hComm, &readTimeouts);
    DWORD dwRead = 0;
    BOOL bRead = ReadFile(m_hComm, lpBuffer, dwCount, &dwRead, &m_osRead);
    // The port's own time-outs come back before the result is checked, so a failed read leaves
    // them unchanged too.
    SetCommTimeouts(m_hComm, &timeouts);
    if (!bRead)
        return -1;
    m_dwReceived += dwRead;
    return static_cast<int>(dwRead);
}

DWORD CSerialLink::ArrivedCount()
{
    std::lock_guard<std::mutex> lock(m_readLock);
    DWORD dwErrors = 0;
    COMSTAT comStat = {};
    // When the port is closed or its state can't be read, the bytes already read are returned.
    if (!m_bConnected || !ClearCommError(m_hComm, &dwErrors, &comStat))
        return m_dwReceived;
    return m_dwReceived + comStat.cbInQue;
}

DWORD CSerialLink::Write(const BYTE* lpBuffer, DWORD dwCount)
{
    ASSERT(lpBuffer != NULL);
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (!m_bConnected)
        return 0;
    DWORD dwWritten = 0;
    DWORD dwErrors = 0;
    COMSTAT comStat;
    if (WriteFile(m_hComm, lpBuffer, dwCount, &dwWritten, &m_osWrite))
        return dwWritten;
    if (GetLastError() != ERROR_IO_PENDING) {
        ClearCommError(m_hComm, &dwErrors, &comStat);
        return 0;
    }
    // Waits for the write to finish; ERROR_IO_INCOMPLETE only repeats the wait, and any other
    // error ends it with the count written so far.
    while (!GetOverlappedResult(m_hComm, &m_osWrite, &dwWritten, TRUE)) {
        if (GetLastError() != ERROR_IO_INCOMPLETE) {
            ClearCommError(m_hComm, &dwErrors, &comStat);
            break;
        }
    }
    return dwWritten;
}

BOOL CSerialLink::Close()
{
    // The exchange lets only the first caller close; any later call returns FALSE.
    if (!m_bConnected.exchange(FALSE))
        return FALSE;
    SetCommMask(m_hComm, 0);
    PurgeComm(m_hComm, PURGE_ALL);
    SetEvent(m_hReadExit);
    SetEvent(m_hWriteExit);
    // The handles go once no Read or Write is in progress; the purge ends one that is under way.
    std::unique_lock<std::mutex> writeLock(m_writeLock, std::defer_lock);
    // A Write waiting in GetOverlappedResult holds the write lock; the TX purge ends that write,
    // and the lock is tried again every 1 ms.
    while (!writeLock.try_lock()) {
        PurgeComm(m_hComm, PURGE_TXABORT | PURGE_TXCLEAR);
        Sleep(1);
    }
    // Waits for a Read or ReadWaiting under way, which the purge above has ended, so the handles
    // close only when neither is using them.
    std::lock_guard<std::mutex> readLock(m_readLock);
    CloseHandleOnce(m_osRead.hEvent);
    CloseHandleOnce(m_osWrite.hEvent);
    CloseHandleOnce(m_hComm);
    return TRUE;
}

void CSerialLink::Abort()
{
    // m_bBusy is cleared in any case; the abort events of both tasks are set only while connected.
    m_bBusy = FALSE;
    if (m_bConnected) {
        SetEvent(m_hWriteAbort);
        SetEvent(m_hReadAbort);
    }
}

void CSerialLink::SetBaudIndex(int nIndex)
{
    static const DWORD s_rates[] = {9600, 19200, 38400, 57600, 115200};
    // Index 2 gives 38400; an index out of range keeps the rate but still reapplies the settings
    // while connected.
    if (nIndex >= 0 && nIndex < 5)
        m_dwBaudRate = s_rates[nIndex];
    // Under the read lock, so that Close does not take the port away meanwhile.
    std::lock_guard<std::mutex> lock(m_readLock);
    if (m_bConnected)
        ApplySettings();
}

void CSerialLink::SetOwner(CVarnelDlg* pOwner) { m_pOwner = pOwner; }
void CSerialLink::SetOwnerWindow(HWND hWnd) { m_hOwnerWnd = hWnd; }
void CSerialLink::SetDebugConsole(CDebugDlg* pDebugDlg)
{
    std::lock_guard<std::mutex> lock(m_debugLock);
    m_pDebugDlg = pDebugDlg;
}

void CSerialLink::SetDebugWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(m_debugLock);
    m_hDebugWnd = hWnd;
}

CDebugDlg* CSerialLink::GetDebugConsole(HWND* phWnd)
{
    // Both are read under one lock, so the console and its window belong to the same setting.
    std::lock_guard<std::mutex> lock(m_debugLock);
    *phWnd = m_hDebugWnd;
    return m_pDebugDlg;
}
void CSerialLink::SetTelnetConsole(CTelnetDlg* pTelnetDlg) { m_pTelnetDlg = pTelnetDlg; }

void CSerialLink::WaitForTasks()
{
    HANDLE* tasks[] = {&m_hReadTask, &m_hWriteTask};
    // Each task that exists is waited for and its handle closed and set to NULL, so a second call
    // waits for nothing.
    for (HANDLE* phTask : tasks) {
        if (*phTask) {
            WaitThreadServingMessages(*phTask);
            CloseHandleOnce(*phTask);
        }
    }
}
