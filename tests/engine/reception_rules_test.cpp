// The reception task's rules that need no line: console line assembly and the refusal message.
#include "engine/reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the chunks one after the other into one assembler; the lines it delivers.
std::vector<std::string> Lines(const std::vector<std::string>& chunks, std::string* rest = nullptr)
{
    BYTE debugBuffer[1025] = {};
    WORD lineLength = 0;
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        AssembleConsoleLines(reinterpret_cast<const BYTE*>(chunk.data()), static_cast<int>(chunk.size()), debugBuffer,
                             lineLength, [&](const BYTE* pLine, int nLength) {
                                 lines.emplace_back(reinterpret_cast<const char*>(pLine), nLength);
                             });
    }
    if (rest)
        *rest = std::string(reinterpret_cast<const char*>(debugBuffer), lineLength);
    return lines;
}

TEST(ConsoleLines, CutAtLineEndsAndAtHundredBytes)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string rest;
    };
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

TEST(MismatchMessage, ComposedFromTheRefusal)
{
    struct Case {
        const char* name;
        std::string bytes;
        int kind;
        std::string message;
    };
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
        CString message = ComposeMismatchMessage(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                                 static_cast<int>(c.bytes.size()), c.kind);
        EXPECT_EQ(std::string(message.GetString()), c.message) << c.name;
    }
}

} // namespace
