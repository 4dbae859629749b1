/*
 * Tests CString, a counted string of bytes, and the string table that LoadString reads from. The
 * checks cover construction and bounds-checked element access, formatting with no length limit,
 * including formatting from the string's own text, and raw buffer access through GetBuffer and
 * ReleaseBuffer. They also cover substring and search calls whose indexes are clamped,
 * concatenation and ordering, in-place edits that return the new length, and string tables where a
 * later registration replaces earlier entries.
 */
#include "afx/resource_strings.h"
#include "afx/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(CString, ConstructionAndAccess)
{
    EXPECT_TRUE(CString().IsEmpty());
    // A null pointer builds an empty string rather than failing.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_EQ(CString('x', 0).GetLength(), 0);

    // The explicit length lets the string hold an embedded NUL, so its length is 3, not 1.
    CString binary("a\0b", 3);
    EXPECT_EQ(binary.GetLength(), 3);
    EXPECT_EQ(binary[2], 'b');

    CString s("abc");
    CString copy(s);
    copy.SetAt(0, 'X');
    EXPECT_EQ(s, "abc") << "copies are independent";
    EXPECT_EQ(copy, "Xbc");
    // GetAt may read index 3 of "abc", the terminator, but SetAt may not write there; indexes -1
    // and 4 throw out_of_range.
    EXPECT_EQ(s.GetAt(3), '\0') << "the terminator may be read";
    EXPECT_THROW(s.GetAt(4), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_THROW(s.SetAt(3, 'x'), std::out_of_range);
    EXPECT_EQ(s[std::size_t{1}], 'b') << "any index type";
    EXPECT_EQ(s[1L], 'b');
    // A size_t of -1 wraps to the largest value, which must be rejected as out of range rather
    // than read as index -1.
    EXPECT_THROW(s[static_cast<std::size_t>(-1)], std::out_of_range);

    // The conversion to LPCTSTR hands out the text itself, so strlen and EXPECT_STREQ can use the
    // string directly.
    LPCTSTR raw = s;
    EXPECT_STREQ(raw, "abc");
    EXPECT_EQ(std::strlen(s), 3u);
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetString(), "");
}

TEST(CString, FormatHasNoLengthLimit)
{
    std::string big(10000, 'q');
    CString s;
    s.Format("<%s> %d", big.c_str(), 42);
    // 10000 q's, the two angle brackets and " 42" (3 characters) give 10005 characters in all.
    EXPECT_EQ(s.GetLength(), 10000 + 2 + 3);
    EXPECT_EQ(s.Right(4), "> 42");

    s.Format("%s  %ld Bytes", "main.bin", 4194304L);
    EXPECT_EQ(s, "main.bin  4194304 Bytes");
    // The argument points into s itself, so the new text must be built before the old one is
    // replaced; the result is the old text twice, each copy closed by a bar.
    s.AppendFormat("|%s|", (LPCTSTR)s);
    EXPECT_EQ(s, "main.bin  4194304 Bytes|main.bin  4194304 Bytes|") << "own text as an argument";
    // Left(3) is a temporary holding "mai", and the second argument is the whole of s, so the
    // result starts "mai" followed by "main.bin", and its first 7 characters are "maimain".
    s.Format("%s%s", s.Left(3).GetString(), (LPCTSTR)s);
    EXPECT_EQ(s.Left(7), "maimain");

    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, GetBufferAndReleaseBuffer)
{
    CString s("abc");
    // GetBuffer(100) gives room for at least 100 characters and already holds the current text.
    // ReleaseBuffer with no length takes the new length from the first NUL, here 35.
    char* p = s.GetBuffer(100);
    EXPECT_STREQ(p, "abc") << "the buffer holds the current text";
    std::strcpy(p, "a longer text that the buffer holds");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "a longer text that the buffer holds");
    EXPECT_EQ(s.GetLength(), 35);

    // GetBuffer(0) does not shrink the buffer below the current text. ReleaseBuffer(4) then keeps
    // exactly 4 characters, so the edited text becomes "a!lo".
    p = s.GetBuffer(0);
    p[1] = '!';
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, "a!lo");

    // GetBufferSetLength changes the length at once, before ReleaseBuffer is called; the later
    // ReleaseBuffer keeps the length at 2.
    p = s.GetBufferSetLength(2);
    EXPECT_EQ(s.GetLength(), 2);
    p[0] = 'Z';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "Z!");
}

TEST(CString, LeftRightMidClampToTheString)
{
    // Negative counts give an empty string, counts past the end stop at the end, and a negative
    // start is taken as 0, so Mid(-1, 2) is the first two characters, "ab".
    const CString s("abcdef");
    struct Case {
        CString actual;
        const char* expected;
    } cases[] = {
        {s.Left(2), "ab"},     {s.Left(0), ""},         {s.Left(-1), ""},      {s.Left(99), "abcdef"},
        {s.Right(2), "ef"},    {s.Right(0), ""},        {s.Right(-3), ""},     {s.Right(99), "abcdef"},
        {s.Mid(2), "cdef"},    {s.Mid(6), ""},          {s.Mid(99), ""},       {s.Mid(-2), "abcdef"},
        {s.Mid(1, 3), "bcd"},  {s.Mid(4, 99), "ef"},    {s.Mid(2, 0), ""},     {s.Mid(2, -1), ""},
        {s.Mid(-1, 2), "ab"},  {s.Mid(7, 1), ""},       {CString().Left(3), ""}, {CString().Mid(1, 1), ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(CString, FindAndReverseFind)
{
    // Unlike Mid, Find with a start below 0 returns -1 rather than searching from 0. An empty
    // pattern matches at the start index as long as that index is no greater than the length (9
    // here), and past the length it returns -1.
    const CString s("a.b.c.bin");
    struct Case {
        int actual;
        int expected;
    } cases[] = {
        {s.Find('.'), 1},     {s.Find('.', 2), 3},  {s.Find('.', 6), -1}, {s.Find('z'), -1},
        {s.Find('a', -1), -1}, {s.Find('n', 99), -1}, {s.Find(".b"), 1},  {s.Find(".b", 2), 5},
        {s.Find("bin"), 6},   {s.Find("binx"), -1}, {s.Find(""), 0},     {s.Find("", 9), 9},
        {s.Find("", 10), -1}, {s.ReverseFind('.'), 5}, {s.ReverseFind('a'), 0}, {s.ReverseFind('z'), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(CString, ConcatenationAndComparison)
{
    CString a("ab");
    const char* c = "cd";
    EXPECT_EQ(a + CString("x"), "abx");
    EXPECT_EQ(a + c, "abcd");
    EXPECT_EQ(c + a, "cdab");
    EXPECT_EQ(a + 'z', "abz");
    EXPECT_EQ('z' + a, "zab");

    CString s;
    s += a;
    s += "-";
    s += '!';
    // Appending a string to itself must read the old text before growing, so "ab-!" doubles to 8
    // characters.
    s += s;
    EXPECT_EQ(s, "ab-!ab-!");

    EXPECT_TRUE(a == "ab");
    EXPECT_TRUE("ab" == a);
    EXPECT_TRUE(a != "abc");
    EXPECT_TRUE(a < "b");
    EXPECT_TRUE("aa" < a);
    EXPECT_TRUE(a < CString("abc"));
    EXPECT_FALSE(CString("b") < a);
    EXPECT_TRUE(CString("\x80") > CString("a")) << "bytes compare unsigned, as strcmp does";

    EXPECT_EQ(a.Compare("ab"), 0);
    EXPECT_LT(a.Compare("ac"), 0);
    EXPECT_GT(a.Compare("a"), 0);
    // CompareNoCase ignores case on both sides, and the ordering still applies: "abc" sorts before
    // "ABD".
    EXPECT_EQ(CString("ReadMe.TXT").CompareNoCase("readme.txt"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
}

TEST(CString, EditingOperations)
{
    // Trim with no argument strips spaces, tabs, CR and LF. With a character or a set it strips
    // only those, in any order, so "yx" removes both x and y from that end.
    struct Case {
        CString actual;
        const char* expected;
    } cases[] = {
        {CString("MiXed 1").MakeLower(), "mixed 1"},
        {CString("MiXed 1").MakeUpper(), "MIXED 1"},
        {CString(" \t x y \r\n").Trim(), "x y"},
        {CString(" \t x y \r\n").TrimLeft(), "x y \r\n"},
        {CString(" \t x y \r\n").TrimRight(), " \t x y"},
        {CString("xxaxx").Trim('x'), "a"},
        {CString("xyaxy").TrimLeft("yx"), "axy"},
        {CString("xyaxy").TrimRight("yx"), "xya"},
        {CString("   ").Trim(), ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;

    CString s("a-b-c");
    // Replace returns how many matches it replaced. An empty pattern replaces nothing and returns
    // 0, and matches are taken left to right without overlap, so "aaa" yields one match and
    // becomes "aa".
    EXPECT_EQ(s.Replace('-', '+'), 2);
    EXPECT_EQ(s, "a+b+c");
    EXPECT_EQ(s.Replace("+", "<>"), 2);
    EXPECT_EQ(s, "a<>b<>c");
    EXPECT_EQ(s.Replace("<>", ""), 2);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(CString("aaa").Replace("aa", "a"), 1) << "matches do not overlap";

    // Insert and Delete return the new length and clamp their indexes: 99 appends, -5 prepends,
    // Delete(3) removes one character, Delete(1, 99) stops at the end, and a start past the end
    // removes nothing.
    EXPECT_EQ(s.Insert(1, "XY"), 5);
    EXPECT_EQ(s, "aXYbc");
    EXPECT_EQ(s.Insert(99, '!'), 6);
    EXPECT_EQ(s, "aXYbc!");
    EXPECT_EQ(s.Insert(-5, '^'), 7);
    EXPECT_EQ(s, "^aXYbc!");
    EXPECT_EQ(s.Delete(1, 3), 4);
    EXPECT_EQ(s, "^bc!");
    EXPECT_EQ(s.Delete(3), 3);
    EXPECT_EQ(s, "^bc");
    EXPECT_EQ(s.Delete(1, 99), 1);
    EXPECT_EQ(s.Delete(5, 1), 1);
    EXPECT_EQ(s, "^");
}

TEST(CString, LoadStringReadsTheRegisteredTable)
{
    // The later table replaces id 61002 and leaves 61001 as it was. An id that is not in any table
    // makes LoadString return false and leaves the string unchanged.
    const std::pair<UINT, const char*> table[] = {{61001, "first"}, {61002, "second"}};
    AfxRegisterStringTable(table, std::size(table));
    const std::pair<UINT, const char*> replacement[] = {{61002, "replaced"}};
    AfxRegisterStringTable(replacement, 1);

    CString s("unchanged");
    EXPECT_FALSE(s.LoadString(61999));
    EXPECT_EQ(s, "unchanged");
    EXPECT_TRUE(s.LoadString(61001));
    EXPECT_EQ(s, "first");
    EXPECT_TRUE(s.LoadString(61002));
    EXPECT_EQ(s, "replaced");
}

} // namespace
