// The command line as the chosen image path: quotes, blanks and the 260-character limit.
#include "app_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

struct CommandLineCase {
    const char* name;
    // Makes the files it needs in the folder; gives the command line and the expected path.
    std::pair<std::string, std::string> (*make)(const support::TempCurrentDir& dir);
};

std::string ImageWithBlanks(const support::TempCurrentDir& dir) { return dir.WriteFile("my image file.bin", "x"); }

// An existing file whose full path is exactly 260 characters.
std::string PathOf260(const support::TempCurrentDir& dir)
{
    std::size_t nameLength = 260 - dir.Path().size() - 1;
    return dir.WriteFile(std::string(nameLength - 4, 'n') + ".bin", "x");
}

const CommandLineCase kCases[] = {
    {"QuotedPathWithBlanksLosesItsQuotes",
     [](const support::TempCurrentDir& d) {
         std::string path = ImageWithBlanks(d);
         return std::make_pair("\"" + path + "\"", path);
     }},
    {"UnquotedPathIsTakenWholeWithItsBlanks",
     [](const support::TempCurrentDir& d) {
         std::string path = ImageWithBlanks(d);
         return std::make_pair(path, path);
     }},
    {"OpeningQuoteWithoutClosingOneLosesTheLastCharacter",
     [](const support::TempCurrentDir& d) {
         std::string path = ImageWithBlanks(d);
         return std::make_pair("\"" + path + "x", path);
     }},
    {"LoneQuoteGivesNoPath", [](const support::TempCurrentDir&) { return std::make_pair(std::string("\""), std::string()); }},
    {"LongerThan260CharactersIsCutTo260",
     [](const support::TempCurrentDir& d) {
         std::string path = PathOf260(d);
         return std::make_pair(path + ".more", path);
     }},
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesThePath)
{
    support::AppRun app;
    auto [cmdLine, expected] = GetParam().make(app.dir);
    ASSERT_LE(expected.size(), 260u);
    ASSERT_NE(app.Start(cmdLine), nullptr);
    std::string path = ReadDialog(app, [](CVarnelDlg& d) { return std::string(d.m_szFilePath); });
    EXPECT_EQ(path, expected);
}

// A FIFO named by the command line, or a FIFO "varnel.cfg", does not hold up the start: the window shows, and
// the FIFO is no chosen file.
TEST(Start, AFifoHoldsNothingUp)
{
    for (bool settings : {false, true}) {
        SCOPED_TRACE(settings ? "varnel.cfg" : "command line");
        support::AppRun app;
        std::string fifo = app.dir.Path() + (settings ? "/varnel.cfg" : "/image.bin");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_NE(app.Start(settings ? "" : fifo), nullptr);
        EXPECT_EQ(ReadDialog(app, [](CVarnelDlg& d) { return std::string(d.m_szFilePath); }), "");
        EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), "");
        EXPECT_TRUE(app.robot.Enabled(app.Item(ID_CONNECT))) << "no connection without a settings file";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

} // namespace
