/*
 * Implements CString as a wrapper around one std::string, m_text, which every method reads or
 * changes directly. Null pointers are read as empty text through OrEmpty, and negative or
 * too-large counts and positions are limited with Clamp instead of failing, so only GetAt and
 * SetAt throw. Formatting goes through platform::FormatText, and LoadString reads resource texts
 * through AfxLookupString. The free operator+ overloads copy the left operand and append the right
 * with +=.
 */
#include "afx/string.h"

#include "win32/crt.h"
#include "win32/text_format.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const char* OrEmpty(const char* psz) { return psz ? psz : ""; }

// Reduces a strcmp-style result to -1, 0 or 1: for -7, false minus true gives -1. The three-way
// operators compare this value with 0.
int Sign(int value) { return (value > 0) - (value < 0); }

// `value` limited to 0..high.
int Clamp(int value, int high) { return std::clamp(value, 0, std::max(high, 0)); }

} // namespace

CString::CString(const char* psz) : m_text(OrEmpty(psz)) {}

// A negative nRepeat gives an empty string instead of converting to a huge size_t count.
CString::CString(char ch, int nRepeat) : m_text(static_cast<std::size_t>(std::max(nRepeat, 0)), ch) {}

CString::CString(const char* pch, int nLength)
{
    // Copies exactly nLength bytes, so embedded NULs are kept; a null pointer or a length of zero
    // or less leaves the string empty.
    if (pch && nLength > 0)
        m_text.assign(pch, static_cast<std::size_t>(nLength));
}

CString& CString::operator=(const char* psz)
{
    m_text = OrEmpty(psz);
    return *this;
}

CString& CString::operator=(char ch)
{
    m_text.assign(1, ch);
    return *this;
}

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex > GetLength())
        throw std::out_of_range("CString index");
    return m_text.c_str()[nIndex];
}

void CString::SetAt(int nIndex, char ch)
{
    // Unlike GetAt, index GetLength() is rejected, so the terminating NUL can never be
    // overwritten.
    if (nIndex < 0 || nIndex >= GetLength())
        throw std::out_of_range("CString index");
    m_text[static_cast<std::size_t>(nIndex)] = ch;
}

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    // Never shrinks: a smaller request keeps the current text, and growth pads with NULs after the
    // old text.
    if (nMinBufLength > GetLength())
        m_text.resize(static_cast<std::size_t>(nMinBufLength));
    return m_text.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // -1 measures up to the first NUL the caller left in the buffer. The result is clamped to the
    // current size, so this can only shorten: after GetBufferSetLength(10) and a written "abc"
    // plus NUL, the length becomes 3.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::strlen(m_text.c_str()));
    m_text.resize(static_cast<std::size_t>(Clamp(nNewLength, GetLength())));
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    m_text.resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
    return m_text.data();
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args)
{
    // FormatV replaces the whole text, while AppendFormatV keeps it and adds the formatted part.
    m_text = platform::FormatText(pszFormat, args);
}

void CString::AppendFormatV(const char* pszFormat, va_list args)
{
    m_text += platform::FormatText(pszFormat, args);
}

CString& CString::operator+=(const CString& str)
{
    m_text += str.m_text;
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    m_text += OrEmpty(psz);
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_text += ch;
    return *this;
}

// strcmp stops at the first NUL, so text after an embedded NUL is not compared; a null psz
// compares as the empty string.
int CString::Compare(const char* psz) const { return Sign(std::strcmp(m_text.c_str(), OrEmpty(psz))); }

int CString::CompareNoCase(const char* psz) const { return Sign(_stricmp(m_text.c_str(), OrEmpty(psz))); }

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const
{
    // "hello".Right(3) takes Mid(2, 3), giving "llo"; a count above the length returns the whole
    // string.
    nCount = Clamp(nCount, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const
{
    // The start is clamped first, then the count to what remains: "hello".Mid(3, 10) gives "lo",
    // and Mid(-2, 3) gives "hel".
    nFirst = Clamp(nFirst, GetLength());
    nCount = Clamp(nCount, GetLength() - nFirst);
    return CString(m_text.data() + nFirst, nCount);
}

int CString::Find(char ch, int nStart) const
{
    // nStart equal to the length returns -1 here, while the substring overload accepts it.
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    std::size_t at = m_text.find(ch, static_cast<std::size_t>(nStart));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* pszSub, int nStart) const
{
    // Because nStart may equal the length, an empty or null pszSub matches at the end:
    // "abc".Find("", 3) returns 3.
    if (nStart < 0 || nStart > GetLength())
        return -1;
    std::size_t at = m_text.find(OrEmpty(pszSub), static_cast<std::size_t>(nStart));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    std::size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeLower()
{
    // _strlwr stops at the first NUL, so characters after an embedded NUL keep their case.
    _strlwr(m_text.data());
    return *this;
}

CString& CString::MakeUpper()
{
    _strupr(m_text.data());
    return *this;
}

CString& CString::TrimWhere(TrimSide side, const char* targets)
{
    // A null set means white space. The public overloads pass null only in their no-argument forms
    // and turn a null pszTargets into an empty set, which trims nothing.
    const char* set = targets ? targets : " \t\n\v\f\r";
    // NUL is excluded because strchr would otherwise match the set's own terminator.
    auto trimmed = [set](char c) { return c != '\0' && std::strchr(set, c) != nullptr; };
    std::size_t first = 0;
    std::size_t last = m_text.size();
    if (side & trimLeft)
        while (first < last && trimmed(m_text[first]))
            ++first;
    // Right trimming stops at first, so an all-target string ends up empty without the indices
    // crossing.
    if (side & trimRight)
        while (last > first && trimmed(m_text[last - 1]))
            --last;
    m_text = m_text.substr(first, last - first);
    return *this;
}

CString& CString::Trim() { return TrimWhere(trimBoth, nullptr); }
CString& CString::Trim(char chTarget) { return Trim(CString(chTarget).GetString()); }
CString& CString::Trim(const char* pszTargets) { return TrimWhere(trimBoth, OrEmpty(pszTargets)); }
CString& CString::TrimLeft() { return TrimWhere(trimLeft, nullptr); }
CString& CString::TrimLeft(char chTarget) { return TrimLeft(CString(chTarget).GetString()); }
CString& CString::TrimLeft(const char* pszTargets) { return TrimWhere(trimLeft, OrEmpty(pszTargets)); }
CString& CString::TrimRight() { return TrimWhere(trimRight, nullptr); }
CString& CString::TrimRight(char chTarget) { return TrimRight(CString(chTarget).GetString()); }
CString& CString::TrimRight(const char* pszTargets) { return TrimWhere(trimRight, OrEmpty(pszTargets)); }

int CString::Replace(char chOld, char chNew)
{
    int count = static_cast<int>(std::count(m_text.begin(), m_text.end(), chOld));
    std::replace(m_text.begin(), m_text.end(), chOld, chNew);
    return count;
}

int CString::Replace(const char* pszOld, const char* pszNew)
{
    std::string from = OrEmpty(pszOld);
    std::string to = OrEmpty(pszNew);
    // An empty search string would match at every position, so nothing is replaced and 0 is
    // returned.
    if (from.empty())
        return 0;
    int count = 0;
    std::string result;
    std::size_t at = 0;
    // Matches are taken left to right without overlap, and inserted text is never searched again:
    // replacing "aa" with "b" in "aaa" gives "ba" and returns 1.
    for (std::size_t hit; (hit = m_text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        result.append(m_text, at, hit - at);
        result += to;
        ++count;
    }
    result.append(m_text, at, std::string::npos);
    m_text.swap(result);
    return count;
}

int CString::Insert(int nIndex, char ch) { return Insert(nIndex, CString(ch).GetString()); }

int CString::Insert(int nIndex, const char* psz)
{
    // The index is clamped, so "abc".Insert(10, "x") appends and returns 4, and a negative index
    // inserts at the start.
    m_text.insert(static_cast<std::size_t>(Clamp(nIndex, GetLength())), OrEmpty(psz));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    // "hello".Delete(3, 10) clamps the count to 2, leaving "hel" and returning 3.
    nIndex = Clamp(nIndex, GetLength());
    nCount = Clamp(nCount, GetLength() - nIndex);
    m_text.erase(static_cast<std::size_t>(nIndex), static_cast<std::size_t>(nCount));
    return GetLength();
}

BOOL CString::LoadString(UINT nID)
{
    const char* text = AfxLookupString(nID);
    if (!text)
        return FALSE;
    m_text = text;
    return TRUE;
}

// A char left operand becomes a one-character string and a null pointer an empty one.
CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, const char* b) { return CString(a) += b; }
CString operator+(const char* a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, char b) { return CString(a) += b; }
CString operator+(char a, const CString& b) { return CString(a) += b; }
