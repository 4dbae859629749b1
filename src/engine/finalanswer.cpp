// The letter of the box's final answer and the box's report of a failed flash write (rules in
// finalanswer.h).
#include "engine/finalanswer.h"

#include "engine/protocol.h"

namespace {

BOOL IsText(BYTE by) { return by >= ' ' && by <= '~'; }

BOOL IsLetterOrDigit(BYTE by) { return (by >= '0' && by <= '9') || (by >= 'A' && by <= 'Z') || (by >= 'a' && by <= 'z'); }

BOOL IsLowerCase(BYTE by) { return by >= 'a' && by <= 'z'; }

} // namespace

CAnswerLetter::CAnswerLetter()
    : m_byLast(0), m_byResult(FINISH_NONE), m_bDecided(FALSE), m_byHeld(FINISH_NONE), m_abyHello(), m_nHello(0)
{
}

BOOL CAnswerLetter::Take(BYTE by)
{
    if (m_bDecided)
        return FALSE;
    BOOL bChanged = FALSE;
    if (m_byHeld != FINISH_NONE) {
        // A letter followed by a hello that begins with a space: it stands once the hello is whole.
        m_abyHello[m_nHello++] = by;
        if (BeginsHello(m_abyHello, m_nHello)) {
            if (m_nHello == 3) {
                m_byResult = m_byHeld;
                m_bDecided = TRUE;
                bChanged = TRUE;
            }
            m_byLast = by;
            return bChanged;
        }
        m_byHeld = FINISH_NONE;
        m_nHello = 0;
    } else if (m_byResult != FINISH_NONE) {
        if (!IsText(by)) {
            m_bDecided = TRUE;
            m_byLast = by;
            return FALSE;
        }
        // Printable text: the letter was a word's, unless this space begins the box's next hello.
        if (BeginsHello(&by, 1)) {
            m_byHeld = m_byResult;
            m_abyHello[0] = by;
            m_nHello = 1;
        }
        m_byResult = FINISH_NONE;
        bChanged = TRUE;
    }
    if ((by == 'F' || by == 'N') && !IsLetterOrDigit(m_byLast)) {
        m_byResult = by == 'F' ? FINISH_WRITTEN : FINISH_NOT_WRITTEN;
        bChanged = TRUE;
    }
    m_byLast = by;
    return bChanged;
}

void CAnswerLetter::AfterReport()
{
    if (!m_bDecided && m_byResult == FINISH_NONE)
        m_byLast = 0;
}

CFlashReport::CFlashReport() : m_byLast(0), m_bPending(FALSE), m_dwPendingAt(0) {}

BOOL CFlashReport::Take(BYTE by, DWORD dwNow)
{
    const BOOL bReport = m_bPending && !IsLowerCase(by);
    m_bPending = by == 'e' && !IsLetterOrDigit(m_byLast);
    m_dwPendingAt = dwNow;
    m_byLast = by;
    return bReport;
}

BOOL CFlashReport::Due(DWORD dwNow)
{
    if (!m_bPending || dwNow - m_dwPendingAt < REPORT_WAIT_MS)
        return FALSE;
    m_bPending = FALSE;
    return TRUE;
}
