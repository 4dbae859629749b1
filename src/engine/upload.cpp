// ReadTask during an upload: the box's header, its blocks and sums, and the old loader's verdicts.
#include "engine/byteswap.h"
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/partialfile.h"
#include "engine/readtask_states.h"
#include "engine/reception.h"
#include "engine/seriallink.h"
#include "engine/task.h"
#include "engine/workertasks.h"

#include <cstring>

namespace {

DWORD BigEndian32(const BYTE* p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

DWORD SumOf(const BYTE* p, DWORD dwCount)
{
    DWORD dwSum = 0;
    for (DWORD i = 0; i < dwCount; i++)
        dwSum += p[i];
    return dwSum;
}

} // namespace

DWORD CReception::BlockBytesAwaited() const
{
    if (state != READ_STATE_UPLOAD_DATA)
        return 0;
    if (m_pLink->m_byLoader == LOADER_OLD)
        return lengthCount < 3 ? 3u - lengthCount : packetLength - bufferLength;
    DWORD dwRest = totalSize % 2048;
    DWORD D = receivedCount + 1 == packetLength && dwRest != 0 ? dwRest : 2048;
    return D + 4 > bufferLength ? D + 4 - bufferLength : 0;
}

BOOL CReception::AnswersAtOnce() const
{
    return state == READ_STATE_UPLOAD_HEADER || state == READ_STATE_UPLOAD_VERDICT;
}

void CReception::FailUpload(LPCTSTR lpszText)
{
    Message(lpszText, MB_ICONERROR);
    EnterHello();
    SetTransferUi(m_pDlg, 0);
    m_pLink->Close();
}

void CReception::OnUploadHeaderChunk(int n)
{
    BOOL bOld = m_pLink->m_byLoader == LOADER_OLD;
    if (!bOld && InData.m_hFile != CFile::hFileNull) {
        // The header has been taken: the box's go, with the first data bytes after it.
        if (readBuf[0] != 'E')
            return;
        BoxActive();
        tempCount = 0;
        state = READ_STATE_UPLOAD_DATA;
        bufferLength = 0;
        SetTransferUi(m_pDlg, 1);
        OnNewBlocksData(readBuf + 1, static_cast<DWORD>(n - 1));
        return;
    }

    if (tempCount + n >= 256)
        return;
    memcpy(tempBuf + tempCount, readBuf, n);
    tempCount = static_cast<BYTE>(tempCount + n);
    transferHeader = m_pLink->m_byLoader == LOADER_V4 ? 13 : 12;
    pos = m_pLink->m_byLoader == LOADER_V4 ? 1 : 0;
    // Bytes that can still make a header hold the time-out off; others never will.
    BOOL bPossible = bOld ? tempCount <= 3
                          : tempCount <= transferHeader && tempBuf[0] == 'C' && (tempCount < 2 || tempBuf[1] == 'U');
    if (bPossible)
        BoxActive();
    BOOL bComplete = bOld ? tempCount == 3 : tempBuf[0] == 'C' && tempBuf[1] == 'U' && tempCount == transferHeader;
    if (bComplete)
        TakeUploadHeader();
}

void CReception::TakeUploadHeader()
{
    BOOL bOld = m_pLink->m_byLoader == LOADER_OLD;
    tempCount = 0;
    if (bOld) {
        totalSize = tempBuf[0] | (static_cast<DWORD>(tempBuf[1]) << 8) | (static_cast<DWORD>(tempBuf[2]) << 16);
        state = READ_STATE_UPLOAD_DATA;
        SetProgressRange(m_pDlg, 0, 100);
    } else {
        totalSize = BigEndian32(tempBuf + 6 + pos);
        packetLength = totalSize / 2048 + (totalSize % 2048 != 0 ? 1 : 0);
        SetProgressRange(m_pDlg, 0, static_cast<short>(packetLength));
    }
    m_pLink->SetBaudIndex(SelectedBaud(m_pDlg));
    if (bOld) {
        WriteByte('E');
        SetTransferUi(m_pDlg, 1);
    }
    uploadName = TakeUploadName(m_pLink, m_pDlg);
    if (!m_pLink->m_bConnected) {
        EnterHello(); // closed meanwhile: the exit event ends the task
        return;
    }
    // The file is written under its partial name; a folder of the final name would refuse it at the end.
    CString strTemp = PartialFileName(uploadName);
    BOOL bOpen = !uploadName.IsEmpty() && GetFileAttributes(uploadName) != FILE_ATTRIBUTE_DIRECTORY &&
                 OpenPartialFile(InData, strTemp);
    if (!bOpen) {
        FailUpload("File Open Error");
        return;
    }
    uploadTemp = strTemp;
    m_pLink->m_dwTimeout = 5000;
    m_pLink->m_dwLastTick = GetTickCount();
}

void CReception::OnUploadDataChunk(int n)
{
    BoxActive();
    if (m_pLink->m_byLoader == LOADER_OLD)
        OnOldBlockData(readBuf, static_cast<DWORD>(n));
    else
        OnNewBlocksData(readBuf, static_cast<DWORD>(n));
}

// 3.0/4.0: data bytes join the block being gathered; every complete block is examined at once.
void CReception::OnNewBlocksData(const BYTE* pData, DWORD dwCount)
{
    if (bufferLength + dwCount > 4098) {
        FailUpload("Read Buffer Over");
        return;
    }
    memcpy(buffer + bufferLength, pData, dwCount);
    bufferLength += dwCount;
    while (state == READ_STATE_UPLOAD_DATA && CompleteNewBlock()) {
    }
}

// Examines the block at the front of the buffer when it is complete; TRUE when another may follow.
BOOL CReception::CompleteNewBlock()
{
    DWORD dwRest = totalSize % 2048;
    DWORD D = receivedCount + 1 == packetLength && dwRest != 0 ? dwRest : 2048;
    if (bufferLength < D + 4)
        return FALSE;
    DWORD dwSum = SumOf(buffer, D);
    receivedCount++;
    SetProgressPos(m_pDlg, static_cast<int>(receivedCount));
    if (dwSum != BigEndian32(buffer + D)) {
        WriteByte('N');
        EnterHello();
        Message("CheckSum Error", MB_ICONERROR);
        SetTransferUi(m_pDlg, 0);
        m_pLink->Close();
        return FALSE;
    }
    WriteByte('K');
    InData.Write(buffer, D);
    bufferLength -= D + 4;
    memmove(buffer, buffer + D + 4, bufferLength);
    if (receivedCount != packetLength)
        return TRUE;
    CompleteUpload(SelectedKind(m_pDlg) == KIND_PROGRAM_ALL);
    return FALSE;
}

void CReception::CompleteUpload(BOOL bSwappedCopy)
{
    BOOL bSaved = CommitPartialFile(InData, uploadTemp, uploadName);
    uploadTemp.Empty();
    if (!bSaved) {
        FailUpload("File Open Error");
        return;
    }
    state = READ_STATE_HELLO;
    if (bSwappedCopy)
        ByteSwapToHex(uploadName);
    if (m_pLink->m_bShowResult)
        Message("Data Upload Complete", MB_OK);
    if (m_pLink->Close())
        SetTransferUi(m_pDlg, 0);
    CloseOwnerWhenDone(m_pLink);
}

// Old loader: a block is its length in three bytes, gathered across chunks, then that many data bytes.
void CReception::OnOldBlockData(const BYTE* pData, DWORD dwCount)
{
    while (dwCount > 0 && lengthCount < 3) {
        if (lengthCount == 0)
            packetLength = 0;
        packetLength |= static_cast<DWORD>(*pData++) << (8 * lengthCount++);
        dwCount--;
    }
    if (lengthCount == 3 && (packetLength > 4098 || bufferLength + dwCount > packetLength)) {
        FailUpload("Read Buffer Over");
        return;
    }
    memcpy(buffer + bufferLength, pData, dwCount);
    bufferLength += dwCount;
    receivedCount += dwCount;
    if (totalSize != 0)
        SetProgressPos(m_pDlg, static_cast<int>(receivedCount * 100.0 / totalSize));

    if (lengthCount == 3 && bufferLength == packetLength) {
        InData.Write(buffer, bufferLength);
        DWORD dwSum = SumOf(buffer, bufferLength);
        Check[0] = static_cast<BYTE>(dwSum);
        Check[1] = static_cast<BYTE>(dwSum >> 8);
        Check[2] = static_cast<BYTE>(dwSum >> 16);
        m_pLink->Write(Check, 3);
        bufferLength = 0;
        packetLength = 0;
        lengthCount = 0;
        state = READ_STATE_UPLOAD_VERDICT;
    }
}

void CReception::OnUploadVerdictChunk(int n)
{
    // A verdict is one byte, 'K' or 'N'; any other chunk is not read as one.
    if (n != 1 || (readBuf[0] != 'K' && readBuf[0] != 'N'))
        return;
    BoxActive();
    if (readBuf[0] == 'K') {
        WriteByte('F');
        state = READ_STATE_UPLOAD_DATA;
        if (receivedCount == totalSize)
            CompleteUpload(FALSE);
    } else if (readBuf[0] == 'N') {
        FailUpload("Error Packet!!!");
    }
}
