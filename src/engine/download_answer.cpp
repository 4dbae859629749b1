// ReadTask during a download: the box's go or refusal, and its final result.
#include "engine/datakinds.h"
#include "engine/finalanswer.h"
#include "engine/loader.h"
#include "engine/protocol.h"
#include "engine/readtask_states.h"
#include "engine/reception.h"
#include "engine/seriallink.h"
#include "engine/task.h"

#include <cstring>

const char* const g_mismatchReason[9] = {
    "MATCH OK\n",
    "Different Data Version\n",
    "Different Buyer Version\n",
    "Different Chip Version\n",
    "Different Boot Version\n",
    "Different Model Version\n",
    "Different Scart Version\n",
    "Different GUI Version\n",
    "NO ACCESS",
};

namespace {

// The text that begins at byte nFirst: up to the first NUL among the received bytes, or to the last one.
CString TextFrom(const BYTE* pBytes, int nCount, int nFirst)
{
    int nEnd = nFirst;
    while (nEnd < nCount && pBytes[nEnd] != 0)
        nEnd++;
    return nEnd > nFirst ? CString(reinterpret_cast<const char*>(pBytes + nFirst), nEnd - nFirst) : CString();
}

} // namespace

CString ComposeMismatchMessage(const BYTE* pBytes, int nCount, int nKind)
{
    if (nKind == KIND_STILL_IMAGE)
        return CString("Image size over");
    CString bufTemp("Version mismatch \n");
    if (nCount >= 5 && memcmp(pBytes + 1, "miss", 4) == 0) {
        if (nCount >= 6 && pBytes[5] >= '0' && pBytes[5] < '9')
            bufTemp += g_mismatchReason[pBytes[5] - '0'];
        bufTemp += TextFrom(pBytes, nCount, 6);
    } else {
        bufTemp += TextFrom(pBytes, nCount, 1);
    }
    return bufTemp;
}

void CReception::OnDownloadAnswerChunk(int n)
{
    if (tempCount + n >= 256) {
        tempCount = 0;
        mismatch = 0;
        memset(tempBuf, 0, sizeof(tempBuf));
        return;
    }
    memcpy(tempBuf + tempCount, readBuf, n);
    tempCount = static_cast<BYTE>(tempCount + n);

    if (tempBuf[0] == 'E') {
        // The go: the write task begins the blocks. The time-out is set before the signal, so that it
        // never replaces the one the write task sets for its blocks.
        const int nAfterGo = tempCount - 1;
        tempCount = 0;
        state = m_pLink->m_byLoader == LOADER_OLD ? READ_STATE_HELLO : READ_STATE_DOWNLOAD_RESULT;
        m_pLink->m_dwTimeout = 7000;
        m_pLink->m_dwLastTick = GetTickCount();
        answer = CAnswerLetter();
        report = CFlashReport();
        // An empty image has no blocks: the box's answer may follow its go at once, in the same chunk.
        DWORD dwAtGo = ANSWER_AFTER_GO;
        const BOOL bNoBlocks = state == READ_STATE_DOWNLOAD_RESULT &&
                               m_pLink->m_dwAnswerFrom.compare_exchange_strong(dwAtGo, rxTotal - nAfterGo);
        SetEvent(m_pLink->m_hWriteStart);
        if (bNoBlocks)
            TakeResultBytes(tempBuf + 1, nAfterGo, 0);
    } else if (tempBuf[0] == 'e') {
        BoxActive();
        mismatch = 1;
        if (tempBuf[tempCount - 1] != 0x00 && tempCount < 240)
            return;
        int nCount = tempCount;
        tempCount = 0;
        m_pLink->Abort();
        EnterHello();
        bufTemp = ComposeMismatchMessage(tempBuf, nCount, SelectedKind(m_pDlg));
        Message(bufTemp, MB_ICONERROR);
    }
    // Anything else is not the box's answer, and does not hold the time-out off.
}

void CReception::OnDownloadResultChunk(int n)
{
    if (answer.Decided())
        return;
    // What the box prints while it takes the blocks holds the time-out off, but is no answer. The answer is
    // in the bytes after the answer position, where only the answer and the box's report hold it off.
    const int nAnswerAt = AnswerOffset(n);
    if (nAnswerAt > 0)
        BoxActive();
    TakeResultBytes(readBuf, n, nAnswerAt);
}

void CReception::OnResultQuiet()
{
    if (state == READ_STATE_DOWNLOAD_RESULT && !answer.Decided() && report.Due(GetTickCount()))
        OnFlashReport();
}

int CReception::AnswerOffset(int n) const
{
    const DWORD dwAnswerFrom = m_pLink->m_dwAnswerFrom;
    const DWORD dwChunkStart = rxTotal - static_cast<DWORD>(n);
    if (dwAnswerFrom >= ANSWER_AFTER_GO || dwAnswerFrom >= rxTotal)
        return n;
    return dwAnswerFrom > dwChunkStart ? static_cast<int>(dwAnswerFrom - dwChunkStart) : 0;
}

void CReception::TakeResultBytes(const BYTE* pBytes, int n, int nAnswerAt)
{
    for (int i = 0; i < n && !answer.Decided(); i++) {
        if (report.Take(pBytes[i], GetTickCount()))
            OnFlashReport();
        if (i < nAnswerAt)
            continue;
        if (answer.Take(pBytes[i])) {
            finishResult = answer.Result();
            if (finishResult != FINISH_NONE)
                finishTime = GetTickCount();
        }
        // A letter that stands is not yet the box at work: only one that decides holds the time-out off
        // (while one stands, the time-out waits for its result: OnTimeOut).
        if (answer.Decided())
            BoxActive();
    }
}

void CReception::OnFlashReport()
{
    BoxActive();
    answer.AfterReport();
    Message("Flash Write Error", MB_ICONERROR);
}
