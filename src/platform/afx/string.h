// CString: the framework's character string (ANSI), over std::string.
#pragma once

#include "win32/types.h"

#include <compare>
#include <concepts>
#include <cstdarg>
#include <string>
#include <utility>

// A CString passed through "..." (printf-style calls) is a compile-time error in every file that sees this
// class: callers pass (LPCTSTR)str or str.GetString(). The same diagnostic also rejects casts between
// function and object pointers; cast through an integer where such a cast is meant.
#pragma GCC diagnostic error "-Wconditionally-supported"

// The text of string resource `id`, or nullptr when no table holds it (see afx/resource_strings.h).
const char* AfxLookupString(UINT id);

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const char* psz);  // nullptr gives an empty string
    CString(char ch, int nRepeat = 1);
    CString(const char* pch, int nLength);
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Index 0..GetLength(); GetLength() reads the terminating NUL. Out of range throws std::out_of_range.
    char GetAt(int nIndex) const;
    // Any integer type, so that no index type is ambiguous with the built-in [] on LPCTSTR.
    template <std::integral Index>
    char operator[](Index nIndex) const
    {
        return GetAt(std::in_range<int>(nIndex) ? static_cast<int>(nIndex) : -1);
    }
    void SetAt(int nIndex, char ch);

    LPCTSTR GetString() const { return m_text.c_str(); }
    operator LPCTSTR() const { return m_text.c_str(); }

    // A writable buffer of at least nMinBufLength characters plus a NUL, holding the current text;
    // ReleaseBuffer sets the length (-1: up to the first NUL).
    LPTSTR GetBuffer(int nMinBufLength = 0);
    void ReleaseBuffer(int nNewLength = -1);
    LPTSTR GetBufferSetLength(int nNewLength);

    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));
    void AppendFormatV(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));

    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    // strcmp-style results: negative, zero or positive.
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    // The index of the first match at or after nStart, or -1.
    int Find(char ch, int nStart = 0) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;

    CString& MakeLower();
    CString& MakeUpper();

    // Without arguments these remove white space; otherwise the given character or any of the given ones.
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);

    // The number of replacements.
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    // The new length.
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, const char* psz);
    int Delete(int nIndex, int nCount = 1);

    // FALSE (and the string unchanged) when no string table holds `nID`.
    BOOL LoadString(UINT nID);

    friend bool operator==(const CString& a, const CString& b) { return a.Compare(b.GetString()) == 0; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.Compare(b.GetString()) <=> 0; }
    friend std::strong_ordering operator<=>(const CString& a, const char* b) { return a.Compare(b) <=> 0; }

private:
    enum TrimSide { trimLeft = 1, trimRight = 2, trimBoth = 3 };
    CString& TrimWhere(TrimSide side, const char* targets);

    std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
