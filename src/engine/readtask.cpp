// ReadTask: all reception on the serial link during one connection, in passes of about 10 ms.
#include "debugconsole/debugdialog.h"
#include "engine/finalanswer.h"
#include "engine/loader.h"
#include "engine/messages.h"
#include "engine/partialfile.h"
#include "engine/readtask_states.h"
#include "engine/reception.h"
#include "engine/seriallink.h"
#include "engine/task.h"
#include "engine/workertasks.h"
#include "telnet/telnetcontrol.h"

#include <cstring>

void PumpThreadMessages()
{
    MSG msg;
    while (::PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE)) {
        if (!AfxGetThread()->PumpMessage())
            break;
    }
}

CReception::CReception(CSerialLink* pLink)
    : m_pLink(pLink), m_pDlg(pLink->m_pOwner), state(READ_STATE_HELLO), readBuf(), tempBuf(), tempCount(0),
      debugBuffer(), lineLength(0), ver(0), WriteBuffer(), ch(0), mismatch(0), finishResult(FINISH_NONE),
      finishTime(0), rxTotal(0), transferHeader(0), pos(0), totalSize(0), packetLength(0), receivedCount(0),
      buffer(), bufferLength(0), Check(), lengthCount(0)
{
}

CReception::~CReception() { DiscardUpload(); }

void CReception::WriteByte(BYTE byValue)
{
    ch = byValue;
    m_pLink->Write(&ch, 1);
}

void CReception::BoxActive() { m_pLink->m_dwLastTick = GetTickCount(); }

void CReception::EnterHello()
{
    state = READ_STATE_HELLO;
    DiscardUpload();
}

void CReception::DiscardUpload()
{
    if (!uploadTemp.IsEmpty())
        DiscardPartialFile(InData, uploadTemp);
    uploadTemp.Empty();
}

void CReception::OnTimeOut()
{
    tempCount = 0;
    if (state == READ_STATE_HELLO)
        return;
    // A letter of the box's that stands shows its result when its hold ends, whatever the time-out.
    if (finishResult != FINISH_NONE)
        return;
    m_pLink->Abort();
    EnterHello();
    SetProgressPos(m_pDlg, 0);
    Message(mismatch ? "version mismatch" : "Time Out Error", MB_ICONERROR);
}

void CReception::OnFinalResult()
{
    m_pLink->Abort();
    EnterHello();
    if (m_pLink->m_bShowResult) {
        if (finishResult == FINISH_WRITTEN)
            Message("Upgrade Complete", MB_OK);
        else
            Message("Upgrade Error", MB_ICONERROR);
    }
    CloseOwnerWhenDone(m_pLink);
    finishResult = FINISH_NONE;
}

void CReception::OnChunk(int n)
{
    rxTotal += static_cast<DWORD>(n);
    HWND hDebug = NULL;
    if (CDebugDlg* pDebug = m_pLink->GetDebugConsole(&hDebug)) {
        AssembleConsoleLines(readBuf, n, debugBuffer, lineLength, [&](const BYTE* pLine, int nLength) {
            memcpy(pDebug->m_szLine, pLine, nLength);
            pDebug->m_nLineLength = nLength;
            ::SendMessage(hDebug, WM_SERIAL_LINE, 0, 0);
        });
    }
    if (CTelnetDlg* pTelnet = m_pLink->m_pTelnetDlg.load())
        pTelnet->ForwardSerialData(reinterpret_cast<const char*>(readBuf), n);
    // The state's handler marks the box as heard when it takes something from the chunk.

    try {
        switch (state) {
        case READ_STATE_HELLO: OnHelloChunk(n); break;
        case READ_STATE_UPLOAD_HEADER: OnUploadHeaderChunk(n); break;
        case READ_STATE_UPLOAD_DATA: OnUploadDataChunk(n); break;
        case READ_STATE_UPLOAD_VERDICT: OnUploadVerdictChunk(n); break;
        case READ_STATE_DOWNLOAD_ANSWER: OnDownloadAnswerChunk(n); break;
        case READ_STATE_DOWNLOAD_RESULT: OnDownloadResultChunk(n); break;
        }
    } catch (CFileException* e) {
        // The upload file or its copy could not be written.
        // The user knows the upload by its own name, not by the hidden one it has until it is complete.
        if (!uploadTemp.IsEmpty())
            e->m_strFileName = FinalNameOfPath(e->m_strFileName, uploadTemp, uploadName);
        char szError[256];
        e->GetErrorMessage(szError, sizeof(szError));
        e->Delete();
        FailUpload(szError[0] ? szError : "File Write Error");
    }
}

void CReception::OnReadFailure()
{
    // The box has answered and the line went while its result waited: the answer stands, at once.
    if (state == READ_STATE_DOWNLOAD_RESULT && finishResult != FINISH_NONE && m_pLink->m_bConnected) {
        OnFinalResult();
        return;
    }
    EnterHello();
    // A read fails on a link that has been closed (its exit event ends the task), or on a line that has
    // failed: a cable pulled, an adapter unplugged. Then the connection ends, and says why.
    if (!m_pLink->m_bConnected)
        return;
    m_pLink->Close();
    SetTransferUi(m_pDlg, 0);
    Message(g_szLineLost, MB_ICONERROR);
}

void CReception::ShowTelnetHeld()
{
    if (CTelnetDlg* pTelnet = m_pLink->m_pTelnetDlg.load())
        pTelnet->OnSerialEnd();
}

void CReception::Message(LPCTSTR lpszText, UINT nType)
{
    ShowTelnetHeld();
    TaskMessage(lpszText, nType);
}

void CReception::OnQuiet()
{
    OnResultQuiet();
    OnTelnetQuiet();
}

void CReception::OnTelnetQuiet()
{
    if (CTelnetDlg* pTelnet = m_pLink->m_pTelnetDlg.load())
        pTelnet->OnSerialQuiet();
}

void CReception::OnAbort()
{
    SetTransferUi(m_pDlg, 0);
    m_pLink->Close();
    EnterHello();
    TRACE(" READ ABORT .\n");
}

namespace {

// The time the line needs for a number of bytes (10 bits each), rounded up.
DWORD LineMilliseconds(DWORD dwBytes, DWORD dwBaudRate)
{
    return dwBaudRate ? static_cast<DWORD>((10000ull * dwBytes + dwBaudRate - 1) / dwBaudRate) : 0;
}

// The end of the task: its events closed, the link's busy flag cleared.
void EndReadTask(CSerialLink* pLink, HANDLE hArray[2], HANDLE hPrivate)
{
    pLink->m_bBusy = FALSE;
    CloseHandle(hArray[1]);
    CloseHandle(hArray[0]);
    if (hPrivate)
        CloseHandle(hPrivate);
}

} // namespace

unsigned WINAPI ReadTask(LPVOID pParam)
{
    CSerialLink* pLink = static_cast<CSerialLink*>(pParam);
    ASSERT(pLink != NULL);
    HANDLE hArray[2] = {pLink->m_hReadExit, pLink->m_hReadAbort};

    // The task's own event: nothing sets it or waits on it (a pass waits on the link's exit and abort events,
    // hArray). It stays as the task's first step because failing to make it is how the task has always found
    // that the system can give it no more kernel objects, and says so before it touches the line.
    HANDLE hPrivate = CreateEvent(NULL, TRUE, FALSE, NULL);
    if (hPrivate == NULL) {
        // The connection winds up first (the write task ends and returns the controls to idle), so that
        // nothing goes on behind the message.
        pLink->Close();
        TaskMessage("Failed to create event for thread!", MB_ICONEXCLAMATION);
        EndReadTask(pLink, hArray, hPrivate);
        return 0;
    }
    if (!SetCommMask(pLink->m_hComm, EV_RXCHAR | EV_TXEMPTY)) {
        pLink->Close();
        EndReadTask(pLink, hArray, hPrivate);
        return 0;
    }

    CReception rx(pLink);
    pLink->m_dwTimeout = 1000;
    pLink->m_dwLastTick = GetTickCount();

    BOOL bFlowing = FALSE; // the last pass read something
    for (;;) {
        PumpThreadMessages();

        if (pLink->m_byLoader == LOADER_OLD && pLink->m_bBusy) {
            // The write task reads the old loader's block answers itself; a short pause, no wait on events.
            // What the telnet console holds of the box's earlier text still shows when due.
            pLink->m_dwLastTick = GetTickCount();
            rx.OnTelnetQuiet();
            Sleep(10);
            continue;
        }

        // The last activity is read before the tick count, so that a newer one never lies ahead of it.
        DWORD dwLastTick = pLink->m_dwLastTick;
        DWORD dwTimeout = pLink->m_dwTimeout;
        if (TickElapsed(GetTickCount(), dwLastTick, dwTimeout))
            rx.OnTimeOut();

        if (rx.finishResult != FINISH_NONE && TickElapsed(GetTickCount(), rx.finishTime, FINISH_HOLD_MS))
            rx.OnFinalResult();

        memset(rx.readBuf, 0, sizeof(rx.readBuf));
        // In an upload the read itself waits for the box, so that each block and message is answered as soon
        // as it is whole: a block once the line can have carried its rest within two passes (before that, its
        // bytes are taken as they come, a pass at a time). While the box's bytes flow, the read also waits
        // for the next ones, so that reception keeps up with a box that prints without a pause. Otherwise
        // the wait for the events paces the pass, shorter once a message's bytes have begun.
        const DWORD dwBlockRest = rx.BlockBytesAwaited();
        const BOOL bBlockDue = dwBlockRest > 0 && LineMilliseconds(dwBlockRest, pLink->m_dwBaudRate) <= 20;
        // Not after an old loader's hello: the write task reads that box's block answers itself, and a read
        // waiting here when its blocks begin could take them.
        const BOOL bFlowWaits = bFlowing && pLink->m_byLoader != LOADER_OLD;
        const BOOL bReadWaits = bBlockDue || (dwBlockRest == 0 && (rx.AnswersAtOnce() || bFlowWaits));
        int n;
        if (bBlockDue)
            n = pLink->ReadCount(rx.readBuf, dwBlockRest < 1024 ? dwBlockRest : 1024, 10);
        else if (bReadWaits)
            n = pLink->ReadWithin(rx.readBuf, 1024, 10);
        else
            n = pLink->Read(rx.readBuf, 1024);
        bFlowing = n > 0;
        if (n > 0)
            rx.OnChunk(n);
        else if (n < 0)
            rx.OnReadFailure();
        else
            rx.OnQuiet();

        DWORD dwResult = WaitForMultipleObjects(2, hArray, FALSE, bReadWaits ? 0 : n > 0 && dwBlockRest == 0 ? 1 : 10);
        if (dwResult == WAIT_OBJECT_0) {
            TRACE(" READ TASK EXIT .\n");
            break;
        }
        if (dwResult == WAIT_OBJECT_0 + 1)
            rx.OnAbort();
    }

    rx.DiscardUpload();
    rx.ShowTelnetHeld();
    EndReadTask(pLink, hArray, hPrivate);
    return 0;
}
