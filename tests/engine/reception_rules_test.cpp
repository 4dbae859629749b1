// The reception task's rules that need no line: console line assembly, the refusal message, the letter of
// the box's final answer and its report of a failed flash write.
#include "engine/datakinds.h"
#include "engine/finalanswer.h"
#include "engine/reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the chunks one after the other into one assembler; the lines it delivers.
std::vector<std::string> Lines(const std::vector<std::string>& chunks, std::string* rest = nullptr)
{
    // The buffer and lineLength outlive each call, so a line cut across chunks is resumed.
    // lineLength counts the unfinished bytes held in debugBuffer.
    BYTE debugBuffer[1025] = {};
    WORD lineLength = 0;
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        // Each delivered line is copied at once, because the callback's pointer refers to bytes
        // the assembler goes on using.
        AssembleConsoleLines(reinterpret_cast<const BYTE*>(chunk.data()), static_cast<int>(chunk.size()), debugBuffer,
                             lineLength, [&](const BYTE* pLine, int nLength) {
                                 lines.emplace_back(reinterpret_cast<const char*>(pLine), nLength);
                             });
    }
    // What stays in the buffer after the last chunk is a line not yet ended.
    if (rest)
        *rest = std::string(reinterpret_cast<const char*>(debugBuffer), lineLength);
    return lines;
}

// A line ends at LF, or once it reaches 100 bytes. A CR alone does not end it, and a CR LF with
// nothing before it is held and begins the next line. For example, 250 x's give two lines of 100
// and leave 50.
TEST(ConsoleLines, CutAtLineEndsAndAtHundredBytes)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string rest;
    };
    // At 250 bytes the 100-byte cut is reached twice.
    const std::string x250(250, 'x');
    const Case cases[] = {
        {"three letters", {"abc\r\n"}, {"abc\r\n"}, ""},
        {"CR LF alone waits", {"\r\n"}, {}, "\r\n"},
        {"CR LF alone opens the next line", {"\r\n", "ok\r\n"}, {"\r\nok\r\n"}, ""},
        {"250 bytes", {x250}, {std::string(100, 'x'), std::string(100, 'x')}, std::string(50, 'x')},
        {"split over chunks", {"hel", "lo\r", "\nnext"}, {"hello\r\n"}, "next"},
        {"NUL and high bytes kept", {std::string("a\0\xff\r\n", 5)}, {std::string("a\0\xff\r\n", 5)}, ""},
        {"CR without LF", {"a\rb\r\n"}, {"a\rb\r\n"}, ""},
    };
    for (const Case& c : cases) {
        std::string rest;
        EXPECT_EQ(Lines(c.chunks, &rest), c.lines) << c.name;
        EXPECT_EQ(rest, c.rest) << c.name;
    }
}

// The refusal starts with 'e'. If "miss" and a digit follow, the digit picks a reason line (3, 8
// and 0 have one, 9 has none), and the text after it runs to the first NUL. Without "miss", the
// whole text follows the heading. KIND_STILL_IMAGE gives "Image size over" whatever the bytes.
TEST(MismatchMessage, ComposedFromTheRefusal)
{
    struct Case {
        const char* name;
        std::string bytes;
        int kind;
        std::string message;
    };
    // This is 240 bytes with no NUL: the message takes the 239 bytes after the 'e'.
    const std::string long240 = "e" + std::string(239, 'q');
    const Case cases[] = {
        {"reason and text", std::string("emiss3 board\0", 13), KIND_PROGRAM_ONLY,
         "Version mismatch \nDifferent Chip Version\n board"},
        {"digit 9 has no reason", std::string("emiss9 board\0", 13), KIND_PROGRAM_ONLY, "Version mismatch \n board"},
        {"digit 8", std::string("emiss8\0", 7), KIND_BOOT_ONLY, "Version mismatch \nNO ACCESS"},
        {"digit 0", std::string("emiss0x\0", 8), KIND_BOOT_ONLY, "Version mismatch \nMATCH OK\nx"},
        {"no miss", std::string("eWrong model\0", 13), KIND_PROGRAM_ONLY, "Version mismatch \nWrong model"},
        {"miss and NUL alone", std::string("emiss\0", 6), KIND_PROGRAM_ONLY, "Version mismatch \n"},
        {"text stops at the first NUL", std::string("eab\0cd\0", 7), KIND_PROGRAM_ONLY, "Version mismatch \nab"},
        {"240 bytes without NUL", long240, KIND_PROGRAM_ONLY, "Version mismatch \n" + std::string(239, 'q')},
        {"still image", std::string("emiss3 board\0", 13), KIND_STILL_IMAGE, "Image size over"},
    };
    for (const Case& c : cases) {
        // The refusal is passed with its length, so NUL bytes inside it reach the composer.
        CString message = ComposeMismatchMessage(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                                 static_cast<int>(c.bytes.size()), c.kind);
        EXPECT_EQ(std::string(message.GetString()), c.message) << c.name;
    }
}

// The bytes after the answer position, one by one ('|' stands for the box's report of a failed flash write:
// an 'e' on its own); what stands at the end, and how often a letter that stood was withdrawn.
struct LetterRun {
    // The letter that stands at the end: FINISH_WRITTEN, FINISH_NOT_WRITTEN or FINISH_NONE.
    BYTE result;
    // Whether a byte after the letter has settled it; a letter with nothing after it yet stands
    // but is not decided.
    BOOL decided;
    // How many times Take returned TRUE while Result was FINISH_NONE.
    int withdrawn;
};

// A '|' is given to Take as 'e' and then followed by AfterReport, which is the order in which a
// report reaches the letter.
LetterRun RunLetters(const std::string& bytes)
{
    CAnswerLetter letter;
    int withdrawn = 0;
    for (char c : bytes) {
        const BOOL bReport = c == '|';
        // A TRUE return with no result left counts as a letter withdrawn. For "F " the space
        // withdraws the F, giving withdrawn 1.
        if (letter.Take(static_cast<BYTE>(bReport ? 'e' : c)) && letter.Result() == FINISH_NONE)
            withdrawn++;
        if (bReport)
            letter.AfterReport();
    }
    return {letter.Result(), letter.Decided(), withdrawn};
}

TEST(AnswerLetter, AnFOrNThatStandsAlone)
{
    struct Case {
        const char* name;
        std::string bytes;
        BYTE result;
        BOOL decided;
        int withdrawn;
    };
    // "F\x20\x10\x30" shows that a space withdraws the F once, yet the bytes that complete a hello
    // bring it back as decided. In "NF" the second letter turns both into a word.
    const Case cases[] = {
        {"F alone, nothing after it yet", "F", FINISH_WRITTEN, FALSE, 0},
        {"N alone", "N", FINISH_NOT_WRITTEN, FALSE, 0},
        {"F and its line end", "F\r\n", FINISH_WRITTEN, TRUE, 0},
        {"F and LF", "F\n", FINISH_WRITTEN, TRUE, 0},
        {"F before a hello", "F\x03\x04\x30", FINISH_WRITTEN, TRUE, 0},
        {"F before noise", std::string("F\0\xff", 3), FINISH_WRITTEN, TRUE, 0},
        {"F before DEL", "F\x7f", FINISH_WRITTEN, TRUE, 0},
        {"N on a line after text", "DONE\r\nN", FINISH_NOT_WRITTEN, FALSE, 0},
        {"N after CR alone", "Erasing 99%\rN\r\n", FINISH_NOT_WRITTEN, TRUE, 0},
        {"N after a tab", "\tN", FINISH_NOT_WRITTEN, FALSE, 0},
        {"N after a high byte", "\xb0N", FINISH_NOT_WRITTEN, FALSE, 0},
        {"capital F in a word", "Verify FAILED\r\nN", FINISH_NOT_WRITTEN, FALSE, 1},
        {"F that begins a line of text", "Flash write error\r\n", FINISH_NONE, FALSE, 1},
        {"F after dots", "..F", FINISH_WRITTEN, FALSE, 0},
        {"F after a space", " F\r\n", FINISH_WRITTEN, TRUE, 0},
        {"F after a colon", "Status:F\r\n", FINISH_WRITTEN, TRUE, 0},
        {"N after dots, then more", "..N.", FINISH_NONE, FALSE, 1},
        {"a word that ends in F", "Power OFF\r\n", FINISH_NONE, FALSE, 0},
        {"a number that ends in F", "98F\r\n", FINISH_NONE, FALSE, 0},
        {"a word that ends in N", "TURN\r\n", FINISH_NONE, FALSE, 0},
        {"F then a space", "F ", FINISH_NONE, FALSE, 1},
        {"F before a hello that begins with a space", "F\x20\x10\x30", FINISH_WRITTEN, TRUE, 1},
        {"N before a hello that begins with a space", "N\x20\x04\x42", FINISH_NOT_WRITTEN, TRUE, 1},
        {"F then a space and text", "F is\r\n", FINISH_NONE, FALSE, 1},
        {"F then a space and no whole hello", "F\x20\x10x\r\n", FINISH_NONE, FALSE, 1},
        {"a letter after a broken hello", "F\x20\x10N\r\n", FINISH_NOT_WRITTEN, TRUE, 1},
        {"two letters are a word", "NF", FINISH_NONE, FALSE, 1},
        {"the first that is decided counts", "N\r\nF\r\n", FINISH_NOT_WRITTEN, TRUE, 0},
        {"a withdrawn letter, then the answer", "F.\r\nN\r\n", FINISH_NOT_WRITTEN, TRUE, 1},
        {"nothing counts after the answer", "F\r\nNope", FINISH_WRITTEN, TRUE, 0},
        {"after a report the answer may follow at once", "|F", FINISH_WRITTEN, FALSE, 0},
        {"text after a report is text", "|xF", FINISH_NONE, FALSE, 0},
        {"a report ends a letter's line", "F|", FINISH_NONE, FALSE, 1},
        {"a report after the answer changes nothing", "F\r|N", FINISH_WRITTEN, TRUE, 0},
        {"nothing", "", FINISH_NONE, FALSE, 0},
    };
    for (const Case& c : cases) {
        LetterRun run = RunLetters(c.bytes);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.decided, c.decided) << c.name;
        EXPECT_EQ(run.withdrawn, c.withdrawn) << c.name;
    }
}

// The box's bytes, one by one, each a millisecond after the one before; then nothing more. Each report, as
// the index of the byte that showed it ('$' when it showed only once REPORT_WAIT_MS had passed).
std::string Reports(const std::string& bytes)
{
    // The bytes arrive 1 ms apart from 1000, and Due is asked before each one, so a '?' would mean
    // a 1 ms gap ended the wait.
    CFlashReport report;
    std::string shown;
    DWORD dwNow = 1000;
    for (std::size_t i = 0; i < bytes.size(); i++) {
        if (report.Due(dwNow))
            shown += "?"; // a wait of a millisecond never ends one
        if (report.Take(static_cast<BYTE>(bytes[i]), dwNow++))
            shown += std::to_string(i);
    }
    // After the loop dwNow is one past the last byte's time. This check falls REPORT_WAIT_MS - 1
    // after that byte and must not be due, while the next falls at REPORT_WAIT_MS + 1.
    if (report.Due(dwNow + REPORT_WAIT_MS - 2))
        shown += "?";
    if (report.Due(dwNow + REPORT_WAIT_MS))
        shown += "$";
    // A report is given once: asking again later must not repeat it.
    if (report.Due(dwNow + 2 * REPORT_WAIT_MS))
        shown += "!"; // once only
    return shown;
}

TEST(FlashReport, AnEOnItsOwn)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string reports;
    };
    // An 'e' shows as soon as a following byte settles it, as CR does in "e\r\n" (index 1). An 'e'
    // with nothing after it, or after punctuation, shows only when the wait ends ('$'). Letters or
    // digits on either side make it part of a word, so nothing shows.
    const Case cases[] = {
        {"e alone, at the start", "e", "$"},
        {"e and its line end", "e\r\n", "1"},
        {"e, then the answer", "eN\r\n", "1"},
        {"e on a line of its own", "ok\r\ne\r\n", "5"},
        {"e between spaces", "code e 5", "6"},
        {"e after punctuation", "...e", "$"},
        {"e inside a word", "Verify OK\r\n", ""},
        {"e that ends a word", "done\r\n", ""},
        {"e that begins a word", "\r\nerasing 50%", ""},
        {"e after a digit", "1e\r\n", ""},
        {"two e", "ee\r\n", ""},
        {"e before a capital", "eXIT", "1"},
        {"two reports", "e\r\ne", "1$"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reports(c.bytes), c.reports) << c.name;
}

} // namespace
