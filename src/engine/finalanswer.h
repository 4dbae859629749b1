// The box's final answer to a 3.0/4.0 download: where in its byte stream the answer may begin, the values
// of the result, how long the result waits before it shows, the rule that finds the answer's letter and
// the rule that finds the box's report of a failed flash write.
#pragma once

#include "afx.h"

// The reception's finishResult: what the box has answered so far.
const BYTE FINISH_NONE = 0;
const BYTE FINISH_WRITTEN = 1;     // 'F': the image is in the flash
const BYTE FINISH_NOT_WRITTEN = 2; // 'N'
// The result shows this long (ms, on the tick count) after the letter that decides it came.
const DWORD FINISH_HOLD_MS = 15000;
// An 'e' that nothing has followed for this long (ms, on the tick count) is the box's report.
const DWORD REPORT_WAIT_MS = 1000;

// The link's m_dwAnswerFrom, the count of the box's bytes after which its answer may come: none yet (no
// last block has gone out), or, for an empty image, the byte after the box's go once the read task takes it.
const DWORD ANSWER_NOT_YET = MAXDWORD;
const DWORD ANSWER_AFTER_GO = MAXDWORD - 1;

// Finds the answer in the box's bytes after the answer position, taken one by one as they come, whatever
// the chunks they came in: an 'F' or 'N' that stands alone. A letter stands alone when
//   - it is the first byte after the answer position, or the byte before it is not a letter or digit (CR,
//     LF, a space, punctuation, a control byte, a high byte, the box's report); and
//   - the byte after it is not printable text (CR, LF, the 0x03 that begins a hello, a restarting box's
//     noise: anything outside space to '~'), or begins the box's next hello (which may begin with a space),
//     or has not come yet.
// A letter stands as soon as it comes; the next byte decides it (a line end) or withdraws it (printable
// text: the letter was a word's). A space withdraws it too, but a hello whole after that space brings it
// back, decided. The first letter so decided is the answer; nothing after it counts.
class CAnswerLetter {
public:
    CAnswerLetter();

    // Takes the next byte. TRUE when the letter that stands changed: one came (Result() tells which), or
    // the one that stood was withdrawn (Result() is FINISH_NONE).
    BOOL Take(BYTE by);
    // The byte taken last was the box's report of a failed flash write: the byte after it may be the
    // answer, as the first byte after the answer position may.
    void AfterReport();

    BYTE Result() const { return m_byResult; }
    BOOL Decided() const { return m_bDecided; }

private:
    BYTE m_byLast;   // the byte taken last; 0 before the first, and after the box's report
    BYTE m_byResult; // the letter that stands, as a FINISH_ value
    BOOL m_bDecided; // its line has ended
    BYTE m_byHeld;   // a letter withdrawn by a space that may begin a hello, while the hello may come
    BYTE m_abyHello[3];
    int m_nHello;    // the hello's bytes so far
};

// Finds the box's report of a failed flash write in its bytes while a download's result is awaited, taken
// one by one as they come, whatever the chunks they came in: an 'e' on its own. An 'e' that is part of a
// word of text (a letter or digit right before it, or a lower-case letter right after it: "Verify",
// "erasing") is no report. The report is known when the byte after the 'e' comes, or REPORT_WAIT_MS after
// the 'e' when nothing has followed it.
class CFlashReport {
public:
    CFlashReport();

    // Takes the next byte, come at dwNow. TRUE when it shows that the 'e' before it was the report.
    BOOL Take(BYTE by, DWORD dwNow);
    // TRUE, once, when an 'e' that may be the report has waited REPORT_WAIT_MS for its next byte by dwNow.
    BOOL Due(DWORD dwNow);

private:
    BYTE m_byLast;       // the byte taken last; 0 before the first
    BOOL m_bPending;     // that byte is an 'e' that may be the report
    DWORD m_dwPendingAt; // when it came
};
