// ReadTask waiting for the box: the hello accumulator, and the start of an upload or a download.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/messages.h"
#include "engine/protocol.h"
#include "engine/readtask_states.h"
#include "engine/reception.h"
#include "engine/seriallink.h"
#include "engine/task.h"

#include <cstring>

void CReception::OnHelloChunk(int n)
{
    // One transfer per connection: once it has begun, the box's hellos (a box restarting after it has
    // been flashed) start nothing until the user connects again.
    if (m_pLink->m_bTransferStarted)
        return;
    BoxActive();
    m_pLink->m_dwTimeout = 2000;
    // The accumulator never holds 50 bytes or more.
    if (tempCount + n < 50) {
        memcpy(tempBuf + tempCount, readBuf, n);
        tempCount = static_cast<BYTE>(tempCount + n);
    }
    if (!ParseHello(tempCount, tempBuf, &ver))
        return;
    tempCount = 0;
    int nKind = SelectedKind(m_pDlg);
    int nDirection = SelectedDirection(m_pDlg);
    ver = AcceptHello(ver, nKind, nDirection);
    if (ver == 0)
        return;

    m_pLink->m_byLoader = ver;
    BeginTransfer(m_pLink, m_pDlg);
    if (nDirection == DIRECTION_UPLOAD)
        StartUpload(nKind);
    else
        StartDownload();
    m_pLink->m_dwTimeout = 7000;
    m_pLink->m_dwLastTick = GetTickCount();
}

void CReception::StartUpload(int nKind)
{
    ::SendMessage(m_pLink->m_hOwnerWnd, WM_UPLOAD_FILENAME, 0, 0);
    BYTE byBaud = static_cast<BYTE>(SelectedBaud(m_pDlg));
    SendRequest(ver, DIRECTION_UPLOAD, static_cast<BYTE>(nKind), NULL, m_pLink, byBaud);
    if (ver == LOADER_V3 || ver == LOADER_V4) {
        memset(WriteBuffer, 0xFF, sizeof(WriteBuffer));
        m_pLink->Write(WriteBuffer, sizeof(WriteBuffer));
        WriteByte(byBaud);
    }
    state = READ_STATE_UPLOAD_HEADER;
    ResetUpload();
}

void CReception::StartDownload()
{
    state = READ_STATE_DOWNLOAD_ANSWER;
    tempCount = 0;
    mismatch = 0;
    if (ver == LOADER_OLD) {
        // The first two bytes of the old loader's request: 'I' for a 16384-byte image, else 'D'.
        WriteByte('C');
        if (InData.Open(ChosenImagePath(m_pDlg), CFile::modeRead | CFile::shareDenyWrite)) {
            WriteByte(InData.GetLength() == 16384 ? 'I' : 'D');
            InData.Abort();
        }
    }
    SetEvent(m_pLink->m_hWriteStart);
}

void CReception::ResetUpload()
{
    transferHeader = 0;
    pos = 0;
    totalSize = 0;
    packetLength = 0;
    receivedCount = 0;
    bufferLength = 0;
    lengthCount = 0;
    tempCount = 0;
}
