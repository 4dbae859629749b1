// The serial link: the port to the box, its two worker tasks (ReadTask, WriteTask) and what they share of
// one connection. Open starts the tasks; Close ends the connection; Read and Write each do one operation at
// a time.
#pragma once

#include "afx.h"

#include <atomic>
#include <mutex>

class CVarnelDlg;
class CDebugDlg;
class CTelnetDlg;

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
    // the bytes that had arrived when the last block went out are not it. ANSWER_NOT_YET until then
    // (ANSWER_AFTER_GO for an empty image until the box's go is taken; engine/finalanswer.h).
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
