// The variables of one run of WriteTask and the steps of a download.
#pragma once

#include "engine/seriallink.h"

// What ended a pass's wait: the event of hArray that was set (the values are the events' indices in
// hArray), or none when the wait ran out.
enum class PassOutcome { None = -1, Exit = 0, Start = 1, Abort = 2 };

class CDownload {
public:
    explicit CDownload(CSerialLink* pLink);
    ~CDownload();
    CDownload(const CDownload&) = delete;
    CDownload& operator=(const CDownload&) = delete;

    // How long the next pass may wait for an event: not at all when a block is due, nor while the box's
    // answer is awaited (the read waits for it, ending as soon as it comes).
    DWORD PassWait() const;
    // One pass with its outcome; FALSE when the task is to end.
    BOOL Pass(PassOutcome outcome);
    void End();

    HANDLE hArray[3];

private:
    void StartDownload();
    void StartBlocks();
    void SendBlock();
    void EndBlocks();
    void OnBlockSum();
    void OnBlockReady();
    void MoveProgress();
    BOOL AnswerTimedOut() const;
    // Ends the download: the link closed, the task idle; then the message, if any (error icon).
    void StopDownload(LPCTSTR lpszText);
    // The message for a failed read or write: the line lost, or none when the link was closed.
    LPCTSTR LineFailureText() const;
    void WriteByte(BYTE byValue);

    CSerialLink* m_pLink;
    CVarnelDlg* owner;
    CFile downFile;
    BYTE ProgramVersion[5];
    DWORD fileSize;
    DWORD blockCount;
    DWORD step_count;
    DWORD totalCount;
    BYTE writeBuffer[2048];
    DWORD checkSum;
    BYTE length[5];
    BYTE ch;
    int lower;
    int upper;
    BYTE sumBuf[10];
    BYTE readyBuf[10];
    BYTE answer[9];
    int answerCount;
    BYTE state;
    DWORD progressScale; // blocks per step of the progress bar, above 1 for 65536 blocks or more
    DWORD answerTick;    // old loader: when the box last sent something or was last sent a block
};
