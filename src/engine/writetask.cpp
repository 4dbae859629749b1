// WriteTask: the PC's side of a download, from the request to the last block.
#include "engine/datakinds.h"
#include "engine/download.h"
#include "engine/finalanswer.h"
#include "engine/loader.h"
#include "engine/protocol.h"
#include "engine/seriallink.h"
#include "engine/task.h"
#include "engine/validate.h"
#include "engine/workertasks.h"
#include "engine/writetask_states.h"
#include "res/resource.h"

#include <cstring>

// hArray's order (exit, start, abort) must match the PassOutcome values WriteTask casts from the
// wait index; progressScale starts at 1 so MoveProgress never divides by 0 before StartBlocks sets
// it.
CDownload::CDownload(CSerialLink* pLink)
    : hArray{pLink->m_hWriteExit, pLink->m_hWriteStart, pLink->m_hWriteAbort}, m_pLink(pLink), owner(pLink->m_pOwner),
      ProgramVersion(), fileSize(0), blockCount(0), step_count(0), totalCount(0), writeBuffer(), checkSum(0), length(),
      ch(0), lower(0), upper(0), sumBuf(), readyBuf(), answer(), answerCount(0), state(WRITE_STATE_IDLE),
      progressScale(1), answerTick(0)
{
}

// After End has closed the image the handle is null and nothing is done here.
CDownload::~CDownload()
{
    if (downFile.m_hFile != CFile::hFileNull)
        downFile.Abort();
}

// The byte is kept in the member ch and its address handed to Write.
void CDownload::WriteByte(BYTE byValue)
{
    ch = byValue;
    m_pLink->Write(&ch, 1);
}

// 0 in the block phases makes the wait only a poll for events, so blocks and answers are handled
// back to back; other states wait up to 10 ms per pass.
DWORD CDownload::PassWait() const
{
    if (state == WRITE_STATE_BLOCKS)
        return 0;
    if (state == WRITE_STATE_BLOCK_SUM || state == WRITE_STATE_BLOCK_READY)
        return 0;
    return 10;
}

// FALSE ends the task. Exit outside the block phases ends it at once; inside them the current step
// still runs once first. An abort during the blocks or while awaiting the end closes the link
// after that step.
BOOL CDownload::Pass(PassOutcome outcome)
{
    const BOOL bBlockPhase = state == WRITE_STATE_BLOCKS || state == WRITE_STATE_BLOCK_SUM || state == WRITE_STATE_BLOCK_READY;
    if (outcome == PassOutcome::Exit && !bBlockPhase)
        return FALSE;
    const BOOL bClosesOnAbort = bBlockPhase || state == WRITE_STATE_AWAIT_END;
    try {
        // WRITE_STATE_AWAIT_END has no case, so a pass in it does nothing beyond the abort
        // handling after the switch.
        switch (state) {
        case WRITE_STATE_IDLE:
            if (outcome == PassOutcome::Start) {
                StartDownload();
            } else if (outcome == PassOutcome::Abort) {
                m_pLink->m_bBusy = FALSE;
                TRACE(" WRITE ABORT 1 .\n");
            }
            // These two states return early, so the abort handling after the switch applies only
            // to the later states.
            return TRUE;
        case WRITE_STATE_REQUEST_SENT:
            if (outcome == PassOutcome::Start) {
                StartBlocks();
            } else if (outcome == PassOutcome::Abort) {
                m_pLink->m_bBusy = FALSE;
                state = WRITE_STATE_IDLE;
            }
            return TRUE;
        case WRITE_STATE_BLOCKS:
            if (step_count + 1 <= blockCount)
                SendBlock();
            else
                EndBlocks();
            break;
        case WRITE_STATE_BLOCK_SUM: OnBlockSum(); break;
        case WRITE_STATE_BLOCK_READY: OnBlockReady(); break;
        }
    } catch (CFileException* e) {
        // The image could not be read.
        char szError[256];
        // The exception's own text is shown, or a fixed one when it gives none.
        e->GetErrorMessage(szError, sizeof(szError));
        e->Delete();
        StopDownload(szError[0] ? szError : "File Read Error");
    }
    if (outcome == PassOutcome::Exit)
        return FALSE;
    if (outcome == PassOutcome::Abort && bClosesOnAbort) {
        m_pLink->Close();
        state = WRITE_STATE_IDLE;
    }
    return TRUE;
}

void CDownload::StartDownload()
{
    // shareDenyWrite keeps other writers off the image while it is sent.
    if (!downFile.Open(ChosenImagePath(owner), CFile::modeRead | CFile::shareDenyWrite)) {
        StopDownload("File Open Error");
        return;
    }
    // The header is zeroed first because the validators fill only some of its bytes.
    memset(ProgramVersion, 0, sizeof(ProgramVersion));
    if (!ValidateImage(m_pLink, &downFile, owner, ProgramVersion)) {
        StopDownload("File is incorrect");
        return;
    }
    const BYTE byLoader = m_pLink->m_byLoader;
    fileSize = static_cast<DWORD>(downFile.GetLength());
    // Without blocks, the box's final answer may follow its go at once: the read task takes it from there.
    if (fileSize == 0)
        m_pLink->m_dwAnswerFrom = ANSWER_AFTER_GO;
    SendRequest(byLoader, DIRECTION_DOWNLOAD, static_cast<BYTE>(SelectedKind(owner)), ProgramVersion, m_pLink,
                static_cast<BYTE>(SelectedBaud(owner)));
    // Worked: 5000 (0x1388) goes to the old loader as 88 13 00 and to the newer ones as 00 00 13
    // 88.
    if (byLoader == LOADER_OLD) {
        for (int nShift = 0; nShift <= 16; nShift += 8)
            WriteByte(static_cast<BYTE>(fileSize >> nShift));
    } else {
        for (int nShift = 24; nShift >= 0; nShift -= 8)
            WriteByte(static_cast<BYTE>(fileSize >> nShift));
    }
    WriteByte(m_pLink->m_bKeepChannelList ? 1 : 0);
    WriteByte(static_cast<BYTE>(SelectedBaud(owner)));
    // The link switches to the selected rate only after the request and a 30 ms pause.
    Sleep(30);
    m_pLink->SetBaudIndex(SelectedBaud(owner));
    state = WRITE_STATE_REQUEST_SENT;
}

void CDownload::StartBlocks()
{
    m_pLink->m_bBusy = TRUE;
    // Blocks are 2048 bytes with a shorter last one: 5000 bytes make 3 blocks of 2048, 2048 and
    // 904.
    blockCount = fileSize / 2048 + (fileSize % 2048 != 0 ? 1 : 0);
    step_count = 0;
    totalCount = 0;
    state = WRITE_STATE_BLOCKS;
    SetTransferUi(owner, 1);
    // The bar's range is 16 bits wide: a larger image moves it in proportion.
    progressScale = blockCount <= 0xFFFF ? 1 : blockCount / 0xFFFF + 1;
    SetProgressRange(owner, 0, static_cast<short>(blockCount / progressScale));
    m_pLink->m_dwLastTick = GetTickCount();
    m_pLink->m_dwTimeout = 7000;
}

void CDownload::SendBlock()
{
    const BOOL bOld = m_pLink->m_byLoader == LOADER_OLD;
    // totalCount is this block's end offset if it were full; only a last block past fileSize is
    // short, so a size that is a multiple of 2048 ends with a full block.
    step_count++;
    totalCount += 2048;
    const UINT nLength = totalCount > fileSize ? fileSize % 2048 : 2048;
    if (downFile.Read(writeBuffer, nLength) != nLength) {
        StopDownload("File Read Error");
        return;
    }
    // checkSum is the plain byte sum; the old loader gets the length before the data and echoes
    // the sum back, the newer ones get the sum big-endian after the data.
    checkSum = 0;
    for (UINT i = 0; i < nLength; i++)
        checkSum += writeBuffer[i];

    if (bOld) {
        length[0] = static_cast<BYTE>(nLength);
        length[1] = static_cast<BYTE>(nLength >> 8);
        length[2] = static_cast<BYTE>(nLength >> 16);
        m_pLink->Write(length, 3);
    } else {
        length[0] = static_cast<BYTE>(checkSum >> 24);
        length[1] = static_cast<BYTE>(checkSum >> 16);
        length[2] = static_cast<BYTE>(checkSum >> 8);
        length[3] = static_cast<BYTE>(checkSum);
    }
    // A failed data write returns the task to idle, and for the newer loaders the sum is then not
    // sent.
    const BOOL bFailed = m_pLink->Write(writeBuffer, nLength) == 0;
    if (bFailed) {
        state = WRITE_STATE_IDLE;
    } else if (!bOld) {
        // The box cannot answer the last block before its sum has gone out.
        if (step_count == blockCount)
            m_pLink->m_dwAnswerFrom = m_pLink->ArrivedCount();
        m_pLink->Write(length, 4);
    }

    const int nKind = SelectedKind(owner);
    // Satcodx, still image and key data get 5 ms between blocks, other kinds 1 ms.
    Sleep(nKind == KIND_SATCODX || nKind == KIND_STILL_IMAGE || nKind == KIND_KEYDATA ? 5 : 1);
    // A cleared m_bBusy stops the block loop after this block.
    if (!m_pLink->m_bBusy)
        state = WRITE_STATE_IDLE;
    MoveProgress();
    // The old loader must echo each block's sum before the next block goes out.
    if (bOld && state == WRITE_STATE_BLOCKS) {
        answerCount = 0;
        answerTick = GetTickCount();
        state = WRITE_STATE_BLOCK_SUM;
    }
    // After the last block the flash-write label shows and Abort is disabled.
    if (step_count == blockCount) {
        ShowDialogItem(owner, IDC_STATIC_FLASH_WRITE, TRUE);
        EnableDialogItem(owner, ID_ABORT, FALSE);
    }
    // The old loader's sum of a block that did not go out is not awaited.
    if (bOld && bFailed)
        StopDownload(LineFailureText());
}

// Keeps the bar below 95% of its range: with a range of 0 to 100, positions 95 and later are not
// set.
void CDownload::MoveProgress()
{
    GetProgressRange(owner, lower, upper);
    if (upper <= lower)
        return;
    DWORD dwPosition = step_count / progressScale;
    if (dwPosition * 100 / static_cast<DWORD>(upper - lower) < 95)
        SetProgressPos(owner, static_cast<int>(dwPosition));
}

void CDownload::EndBlocks()
{
    // The old loader has confirmed every block by now, so the transfer ends here, closing the link
    // without an error message.
    if (m_pLink->m_byLoader == LOADER_OLD) {
        StopDownload(NULL);
        if (m_pLink->m_bShowResult)
            TaskMessage("Upgrade Complete", MB_OK);
        CloseOwnerWhenDone(m_pLink);
        return;
    }
    // The final answer is awaited up to 400 s for KIND_PROGRAM_ALL and 300 s otherwise; this task
    // has no step in WRITE_STATE_AWAIT_END, so only an abort or exit moves it on.
    m_pLink->m_dwLastTick = GetTickCount();
    m_pLink->m_dwTimeout = SelectedKind(owner) == KIND_PROGRAM_ALL ? 400000 : 300000;
    state = WRITE_STATE_AWAIT_END;
}

// Measured from the last answer byte against m_dwTimeout: 7000 ms until the first sum is accepted,
// 60000 ms after.
BOOL CDownload::AnswerTimedOut() const
{
    return TickElapsed(GetTickCount(), answerTick, m_pLink->m_dwTimeout);
}

void CDownload::OnBlockSum()
{
    // Negative means the read failed; 0 that nothing arrived within the wait.
    int n = m_pLink->ReadWithin(sumBuf, 10, 10);
    if (n < 0) {
        StopDownload(LineFailureText());
        return;
    }
    if (n >= 1) {
        answerTick = GetTickCount();
        // Bytes that would take the gathered answer to 10 or more are dropped.
        if (answerCount + n < 10) {
            memcpy(answer + answerCount, sumBuf, n);
            answerCount += n;
        }
    }
    if (answerCount == 3) {
        // The box's sum is three bytes, low byte first: 10 27 00 reads as 10000.
        DWORD dwBoxSum = answer[0] + 256 * answer[1] + 65536 * answer[2];
        if (dwBoxSum == checkSum) {
            WriteByte('K');
            state = WRITE_STATE_BLOCK_READY;
            answerTick = GetTickCount();
            m_pLink->m_dwLastTick = answerTick;
            m_pLink->m_dwTimeout = 60000;
        } else {
            WriteByte('N');
            StopDownload("CheckSum Error.");
        }
    } else if (n == 0 && AnswerTimedOut()) {
        StopDownload("Time Out Error");
    }
}

void CDownload::OnBlockReady()
{
    // Any bytes count as activity; only a chunk starting with 'F' lets the next block go.
    int n = m_pLink->ReadWithin(readyBuf, 10, 10);
    if (n < 0) {
        StopDownload(LineFailureText());
    } else if (n >= 1) {
        answerTick = GetTickCount();
        if (readyBuf[0] == 'F')
            state = WRITE_STATE_BLOCKS;
    } else if (AnswerTimedOut()) {
        StopDownload("Time Out Error");
    }
}

void CDownload::StopDownload(LPCTSTR lpszText)
{
    // The link closes before the message shows, so that nothing more goes to or comes from the box while
    // the message waits for the user.
    state = WRITE_STATE_IDLE;
    m_pLink->Close();
    m_pLink->m_bBusy = FALSE;
    if (lpszText)
        TaskMessage(lpszText, MB_ICONERROR);
}

// NULL after the link has been closed, so StopDownload then shows no message.
LPCTSTR CDownload::LineFailureText() const
{
    // A read or write fails on a link that has been closed, or on a line that has failed.
    return m_pLink->m_bConnected ? g_szLineLost : NULL;
}

// Runs once when the loop ends: closes the image, restores the idle controls and closes the three
// event handles taken from the link.
void CDownload::End()
{
    if (downFile.m_hFile != CFile::hFileNull)
        downFile.Abort();
    ShowDialogItem(owner, IDC_STATIC_FLASH_WRITE, FALSE);
    m_pLink->m_bBusy = FALSE;
    SetTransferUi(owner, 0);
    CloseHandle(hArray[1]);
    CloseHandle(hArray[2]);
    CloseHandle(hArray[0]);
}

unsigned WINAPI WriteTask(LPVOID pParam)
{
    CSerialLink* pLink = static_cast<CSerialLink*>(pParam);
    ASSERT(pLink != NULL);
    CDownload download(pLink);
    for (;;) {
        // With several events signaled the lowest index wins, so exit takes precedence over start
        // and abort.
        DWORD dwResult = WaitForMultipleObjects(3, download.hArray, FALSE, download.PassWait());
        PassOutcome outcome = PassOutcome::None;
        // A time-out or failed wait leaves PassOutcome::None, for which Pass only advances a
        // block-phase state.
        if (dwResult < WAIT_OBJECT_0 + 3) {
            const DWORD dwIndex = dwResult - WAIT_OBJECT_0;
            // Resetting the signaled event keeps it from being taken again on the next pass.
            ResetEvent(download.hArray[dwIndex]);
            outcome = static_cast<PassOutcome>(dwIndex);
        }
        if (!download.Pass(outcome))
            break;
    }
    download.End();
    return 0;
}
