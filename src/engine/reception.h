// The variables of one run of ReadTask and the handlers of its states.
#pragma once

#include "engine/finalanswer.h"
#include "engine/seriallink.h"

#include <functional>

class CReception {
public:
    explicit CReception(CSerialLink* pLink);
    ~CReception();
    CReception(const CReception&) = delete;
    CReception& operator=(const CReception&) = delete;

    // The steps of a pass.
    void OnTimeOut();
    void OnFinalResult();
    void OnChunk(int n);
    void OnReadFailure();
    // A read found nothing: what waits for the box's next byte may be due (an 'e' that is the box's report,
    // the telnet console's held text).
    void OnQuiet();
    // The telnet console's held text of the box shows when due (also while the task stands aside).
    void OnTelnetQuiet();
    void OnAbort();

    // How the next read waits (a pass waits at most 10 ms in all): the rest of the upload block under way,
    // to be read as soon as it is complete (0 outside an upload's blocks); and whether the box's next
    // message is answered as soon as its first bytes come (an upload's header, go or verdict).
    DWORD BlockBytesAwaited() const;
    BOOL AnswersAtOnce() const;

    // What the telnet console holds back of the box's text shows now: the task ends, or stops its passes.
    void ShowTelnetHeld();
    // A message box of the task. No pass comes while it is open: the held text shows first.
    void Message(LPCTSTR lpszText, UINT nType);

    // Back to waiting for a hello; an unfinished upload's partial file is deleted.
    void EnterHello();
    void DiscardUpload();

    CSerialLink* m_pLink;
    CVarnelDlg* m_pDlg;

    // The task's variables.
    BYTE state;
    BYTE readBuf[1025];
    BYTE tempBuf[256];
    BYTE tempCount;
    BYTE debugBuffer[1025];
    WORD lineLength;
    BYTE ver;
    BYTE WriteBuffer[5];
    BYTE ch;
    BYTE mismatch;
    BYTE finishResult; // FINISH_NONE, FINISH_WRITTEN or FINISH_NOT_WRITTEN (engine/finalanswer.h)
    DWORD finishTime;
    CAnswerLetter answer; // finds the letter of the box's final answer
    CFlashReport report;  // finds the box's report of a failed flash write
    CString bufTemp;
    CFile InData;     // the upload file, written under its partial name (engine/partialfile.h)
    CString uploadName; // the upload file's final name
    CString uploadTemp; // its partial name, while a partial file may exist
    DWORD rxTotal; // bytes read on this connection: where the next chunk begins in the box's stream

    // Upload variables.
    BYTE transferHeader;
    BYTE pos;
    DWORD totalSize;
    DWORD packetLength;
    DWORD receivedCount;
    BYTE buffer[4099];
    DWORD bufferLength;
    BYTE Check[3];
    BYTE lengthCount; // old loader: length bytes of the block under way gathered so far (3: data follow)

private:
    void WriteByte(BYTE byValue);
    // The box has been heard: a chunk that the task takes something from holds the time-out off.
    void BoxActive();
    void OnHelloChunk(int n);
    void StartUpload(int nKind);
    void StartDownload();
    void OnDownloadAnswerChunk(int n);
    void OnDownloadResultChunk(int n);
    // An 'e' of the box's that nothing followed is its report, once it has waited.
    void OnResultQuiet();
    // Where in the last chunk of n bytes the bytes after the answer position begin; n when none do.
    int AnswerOffset(int n) const;
    // Bytes of the box's stream while a download's result is awaited, in order, to the report rule, and
    // from nAnswerAt on to the letter rule: finishResult follows the letter that stands.
    void TakeResultBytes(const BYTE* pBytes, int n, int nAnswerAt);
    // The box has reported a failed flash write: it says so, and the answer may follow.
    void OnFlashReport();
    void OnUploadHeaderChunk(int n);
    void OnUploadDataChunk(int n);
    void OnUploadVerdictChunk(int n);
    void TakeUploadHeader();
    void OnNewBlocksData(const BYTE* pData, DWORD dwCount);
    void OnOldBlockData(const BYTE* pData, DWORD dwCount);
    BOOL CompleteNewBlock();
    // The last block has been taken: the file gets its name (and, when asked, its byte-swapped copy).
    void CompleteUpload(BOOL bSwappedCopy);
    // Ends an upload with an error message: controls idle, link closed.
    void FailUpload(LPCTSTR lpszText);
    void ResetUpload();
};

// Assembles a chunk into console lines: a line is complete when it holds at least 3 bytes and ends in
// CR LF, or when it has reached 100 bytes; `deliver` receives each complete line.
void AssembleConsoleLines(const BYTE* pChunk, int n, BYTE* debugBuffer, WORD& lineLength,
                          const std::function<void(const BYTE* pLine, int nLength)>& deliver);

// The message of a refused download: the bytes received from the 'e' on.
CString ComposeMismatchMessage(const BYTE* pBytes, int nCount, int nKind);
