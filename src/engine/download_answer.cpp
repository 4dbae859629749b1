// ReadTask during a download: the box's go or refusal, and its final result.
#include "app/varneldlg.h"
#include "engine/reception.h"
#include "engine/task.h"

#include <algorithm>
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
        tempCount = 0;
        state = m_pLink->m_byLoader == LOADER_OLD ? READ_STATE_HELLO : READ_STATE_DOWNLOAD_RESULT;
        m_pLink->m_dwTimeout = 7000;
        m_pLink->m_dwLastTick = GetTickCount();
        SetEvent(m_pLink->m_hWriteStart);
    } else if (tempBuf[0] == 'e') {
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
}

void CReception::OnDownloadResultChunk(int n)
{
    if (finishResult != 0)
        return;
    if (readBuf[0] == 'e') {
        TaskMessage("Flash Write Error", MB_ICONERROR);
        return;
    }
    // What the box prints while it takes the blocks is no answer. The answer is the first 'F' or 'N'
    // that arrived after the last block went out, wherever it stands in its chunk (a restarting box's
    // hello may follow it).
    const DWORD dwChunkStart = rxTotal - static_cast<DWORD>(n);
    const DWORD dwAnswerFrom = m_pLink->m_dwAnswerFrom;
    if (dwAnswerFrom == MAXDWORD || dwAnswerFrom >= rxTotal)
        return;
    BYTE* pFrom = readBuf + (dwAnswerFrom > dwChunkStart ? dwAnswerFrom - dwChunkStart : 0);
    BYTE* pAnswer = std::find_if(pFrom, readBuf + n, [](BYTE b) { return b == 'F' || b == 'N'; });
    if (pAnswer == readBuf + n)
        return;
    finishResult = *pAnswer == 'F' ? 1 : 2;
    finishTime = GetTickCount();
}
