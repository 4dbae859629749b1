// The serial transfer engine: the serial link, its two worker tasks and the upgrade protocol with the
// box's boot loader.
#pragma once

#include "afx.h"

#include <atomic>
#include <mutex>

class CVarnelDlg;
class CDebugDlg;
class CTelnetDlg;

// Window messages of the system.
#define WM_UPLOAD_FILENAME (WM_USER + 1)
#define WM_SERIAL_LINE (WM_USER + 2)
#define WM_TELNET_RESERVED (WM_USER + 3)
#define WM_SOCKET_EVENT (WM_USER + 4)

// Loader generations (m_byLoader).
#define LOADER_OLD 0x20
#define LOADER_V3 0x30
#define LOADER_V4 0x40

// States of ReadTask.
#define READ_STATE_HELLO 0
#define READ_STATE_UPLOAD_HEADER 1
#define READ_STATE_UPLOAD_DATA 2
#define READ_STATE_UPLOAD_VERDICT 3
#define READ_STATE_DOWNLOAD_ANSWER 4
#define READ_STATE_DOWNLOAD_RESULT 5

// States of WriteTask.
#define WRITE_STATE_IDLE 0
#define WRITE_STATE_REQUEST_SENT 1
#define WRITE_STATE_BLOCKS 2
#define WRITE_STATE_AWAIT_END 3
#define WRITE_STATE_BLOCK_SUM 4
#define WRITE_STATE_BLOCK_READY 5

// Data kinds (the main dialog's kind list) and directions.
#define KIND_BOOT_ONLY 0
#define KIND_DATA_ONLY 1
#define KIND_PROGRAM_ONLY 2
#define KIND_PROGRAM_ALL 3
#define KIND_SATCODX 4
#define KIND_STILL_IMAGE 5
#define KIND_KEYDATA 6
#define KIND_BRINDOCK 7
#define KIND_VODOV 8
#define DIRECTION_DOWNLOAD 0
#define DIRECTION_UPLOAD 1

// Reasons of a refused download, by the digit the box sends.
extern const char* const g_mismatchReason[9];

class CSerialLink {
public:
    CSerialLink();
    virtual ~CSerialLink();
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    void Shutdown();
    BOOL Open();
    BOOL Close();
    // Non-blocking: bytes read, 0 when nothing is queued, -1 on failure or when closed.
    int Read(BYTE* lpBuffer, DWORD dwMaxCount);
    // As Read, but waits up to dwMilliseconds for a first byte (a purge by Close ends the wait at once).
    int ReadWithin(BYTE* lpBuffer, DWORD dwMaxCount, DWORD dwMilliseconds);
    // As Read, but waits up to dwMilliseconds until dwCount bytes have come: what came, 0 when nothing did.
    int ReadCount(BYTE* lpBuffer, DWORD dwCount, DWORD dwMilliseconds);
    // The bytes that have arrived on this connection so far, read or still queued.
    DWORD ArrivedCount();
    // Blocking, one write at a time: bytes written, 0 on failure or when closed.
    DWORD Write(const BYTE* lpBuffer, DWORD dwCount);
    void Abort();
    void SetBaudIndex(int nIndex);
    void SetOwner(CVarnelDlg* pOwner);
    void SetOwnerWindow(HWND hWnd);
    void SetDebugConsole(CDebugDlg* pDebugDlg);
    void SetDebugWindow(HWND hWnd);
    // The debug console and its window, read together: a line goes to the console it was made for.
    CDebugDlg* GetDebugConsole(HWND* phWnd);
    void SetTelnetConsole(CTelnetDlg* pTelnetDlg);
    // Waits until the worker tasks of the last connection have ended, serving the messages sent to the
    // calling thread meanwhile.
    void WaitForTasks();

    BOOL ApplySettings();
    BOOL InitOverlapped();

    OVERLAPPED m_osWrite;
    OVERLAPPED m_osRead;
    std::atomic<HANDLE> m_hComm;
    HANDLE m_hReadExit;
    HANDLE m_hWriteAbort;
    HANDLE m_hWriteStart;
    HANDLE m_hWriteExit;
    HANDLE m_hReadAbort;
    std::atomic<BOOL> m_bConnected;
    std::atomic<BOOL> m_bBusy;
    BYTE m_nPort;
    std::atomic<DWORD> m_dwBaudRate;
    CVarnelDlg* m_pOwner;
    std::atomic<CDebugDlg*> m_pDebugDlg;
    std::atomic<CTelnetDlg*> m_pTelnetDlg;
    std::atomic<BOOL> m_bKeepChannelList;
    std::atomic<BOOL> m_bExitWhenDone;
    std::atomic<BOOL> m_bShowResult;
    std::atomic<BYTE> m_byLoader;
    std::atomic<HWND> m_hOwnerWnd;
    std::atomic<DWORD> m_dwTimeout;
    std::atomic<DWORD> m_dwLastTick;
    std::atomic<HWND> m_hDebugWnd;
    // A hello was accepted on this connection: its one transfer has begun, and until the link closes
    // another hello starts nothing and a file choice changes nothing (set under the owner's file lock).
    std::atomic<BOOL> m_bTransferStarted;
    // Download: the box's final answer counts from this byte of what the box sends on the connection on;
    // the bytes that had arrived when the last block went out are not it. MAXDWORD until then
    // (ANSWER_AFTER_GO, engine/task.h, for an empty image until the box's go is taken).
    std::atomic<DWORD> m_dwAnswerFrom;

private:
    void CloseOverlappedEvents();
    // A read with its own time-outs, for this call only.
    int ReadWaiting(BYTE* lpBuffer, DWORD dwCount, const COMMTIMEOUTS& waiting);
    BOOL StartTasks();

    std::mutex m_debugLock; // the debug console and its window change together
    std::mutex m_writeLock; // one Write at a time
    std::mutex m_readLock;  // one Read at a time; also guards the port handle against Close
    DWORD m_dwReceived;     // bytes read on this connection, under m_readLock
    HANDLE m_hReadTask;     // worker threads of the last connection
    HANDLE m_hWriteTask;
};

// The worker tasks; the parameter is the CSerialLink.
unsigned WINAPI ReadTask(LPVOID pParam);
unsigned WINAPI WriteTask(LPVOID pParam);

// Dispatches what waits in the calling thread's message queue.
void PumpThreadMessages();
// The main dialog's idle (0) and transfer (1) control states; other modes do nothing.
void SetTransferUi(CVarnelDlg* pDlg, BYTE mode);

// 1 when the last three of the nCount bytes are a hello; then *pOut is the announced byte.
int ParseHello(int nCount, const BYTE* pBytes, BYTE* pOut);
// The loader generation that a hello's announced byte names for the kind and direction; 0 when the
// hello is ignored.
BYTE AcceptHello(BYTE announced, int nKind, int nDirection);
// Sends the front part of a request; the result of its last write.
DWORD SendRequest(BYTE byLoader, BYTE byDirection, BYTE byKind, const BYTE* pHeader, CSerialLink* pLink, BYTE byBaud);

// 1 when the open image is valid for the selected kind and the loader generation; fills the zeroed
// 5-byte header and leaves the file at its start.
int ValidateImage(CSerialLink* pLink, CFile* pImage, CVarnelDlg* pDlg, BYTE* pProgramVersion);
// The same rule with the kind given.
int ValidateImageForKind(BYTE byLoader, int nKind, CFile* pImage, BYTE* pProgramVersion);

// Writes the copy of the (complete) upload file with every byte pair swapped, beside it with the extension
// "hex"; a copy that cannot be made is reported ("File Open Error") and leaves no file behind.
void ByteSwapToHex(LPCTSTR lpszUploadName);
