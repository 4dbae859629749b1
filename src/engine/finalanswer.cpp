// The letter of the box's final answer (rules in finalanswer.h).
#include "engine/finalanswer.h"

namespace {

BOOL IsText(BYTE by) { return by >= ' ' && by <= '~'; }

} // namespace

CAnswerLetter::CAnswerLetter() : m_bAtStart(TRUE), m_byLast(0), m_byResult(FINISH_NONE), m_bDecided(FALSE) {}

BOOL CAnswerLetter::Take(BYTE by)
{
    if (m_bDecided)
        return FALSE;
    BOOL bChanged = FALSE;
    if (m_byResult != FINISH_NONE) {
        if (IsText(by)) {
            m_byResult = FINISH_NONE;
            bChanged = TRUE;
        } else {
            m_bDecided = TRUE;
        }
    } else if ((by == 'F' || by == 'N') && (m_bAtStart || !IsText(m_byLast))) {
        m_byResult = by == 'F' ? FINISH_WRITTEN : FINISH_NOT_WRITTEN;
        bChanged = TRUE;
    }
    m_byLast = by;
    m_bAtStart = FALSE;
    return bChanged;
}

void CAnswerLetter::AfterReport()
{
    if (!m_bDecided && m_byResult == FINISH_NONE)
        m_bAtStart = TRUE;
}
