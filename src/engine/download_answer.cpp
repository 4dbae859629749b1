// ReadTask during a download: the box's go or refusal, and its final result.
#include "app/varneldlg.h"
#include "engine/reception.h"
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
        // An empty image has no blocks: the box's answer may follow its go at once, in the same chunk.
        DWORD dwAtGo = ANSWER_AFTER_GO;
        const BOOL bNoBlocks = state == READ_STATE_DOWNLOAD_RESULT &&
                               m_pLink->m_dwAnswerFrom.compare_exchange_strong(dwAtGo, rxTotal - nAfterGo);
        SetEvent(m_pLink->m_hWriteStart);
        if (bNoBlocks && nAfterGo > 0)
            OnFinalAnswerBytes(tempBuf + 1, nAfterGo);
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
        TaskMessage(bufTemp, MB_ICONERROR);
    }
    // Anything else is not the box's answer, and does not hold the time-out off.
}

void CReception::OnDownloadResultChunk(int n) { OnFinalAnswerBytes(readBuf, n); }

BYTE FinalAnswerOf(const BYTE* pBytes, int nCount)
{
    if (nCount <= 0)
        return 0;
    if (pBytes[0] == 'N')
        return 2;
    if (pBytes[nCount - 1] == 'F')
        return 1;
    // A box that restarts once it has answered: its 'F' ends its output right before its next hello.
    BYTE byAnnounced;
    for (int i = 0; i + 4 <= nCount; i++) {
        if (pBytes[i] == 'F' && ParseHello(3, pBytes + i + 1, &byAnnounced))
            return 1;
    }
    return 0;
}

void CReception::OnFinalAnswerBytes(const BYTE* pBytes, int n)
{
    if (finishResult != 0)
        return;
    if (pBytes[0] == 'e') {
        BoxActive();
        TaskMessage("Flash Write Error", MB_ICONERROR);
        return;
    }
    // What the box prints while it takes the blocks holds the time-out off, but is no answer. The answer
    // is in the bytes of a chunk that arrived after the last block went out; other bytes then are not
    // the box at work (a box that restarts and says hello again) and let the time-out run.
    const DWORD dwChunkStart = rxTotal - static_cast<DWORD>(n);
    const DWORD dwAnswerFrom = m_pLink->m_dwAnswerFrom;
    if (dwAnswerFrom >= ANSWER_AFTER_GO || dwAnswerFrom > dwChunkStart)
        BoxActive();
    if (dwAnswerFrom >= ANSWER_AFTER_GO || dwAnswerFrom >= rxTotal)
        return;
    const DWORD dwSkip = dwAnswerFrom > dwChunkStart ? dwAnswerFrom - dwChunkStart : 0;
    finishResult = FinalAnswerOf(pBytes + dwSkip, n - static_cast<int>(dwSkip));
    if (finishResult != 0) {
        BoxActive();
        finishTime = GetTickCount();
    }
}
