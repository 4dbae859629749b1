// The box's final answer and its report of a failed flash write among the text its loader prints around
// them: the same result wherever a read ends in that text. Each case goes out whole, and cut in two at every
// byte (each piece a chunk of its own).
#include "engine/datakinds.h"
#include "platform/testing.h"
#include "transfer_fixture.h"

namespace {

using support::BoxConfig;
using support::BoxLoader;
using support::Bytes;

struct AnswerText {
    const char* name;
    std::string text;   // what the box sends after the last block
    const char* result; // "Upgrade Complete", "Upgrade Error" or "Time Out Error"
    bool reports;       // the box reports a failed flash write: "Flash Write Error" shows first, once
    bool restarts = false; // the box says hello every 100 ms once it has answered
};

// Test names and messages show a case by its name.
void PrintTo(const AnswerText& c, std::ostream* os) { *os << c.name; }

const std::string kHello = "\x03\x04\x30";

const AnswerText kCases[] = {
    {"F_after_dots", "Writing.....F\r\n", "Upgrade Complete", false},
    {"F_after_a_space_and_nothing_more", "ok F", "Upgrade Complete", false},
    {"a_word_that_ends_in_F", "Power OFF\r\n", "Time Out Error", false},
    {"verify_failed", "Verify FAILED\r\nN", "Upgrade Error", false},
    {"flash_write_error", "Flash write error\r\n", "Time Out Error", false},
    {"F_and_a_line_end", "F\r\n", "Upgrade Complete", false},
    {"F_then_the_restart_text", "F\r\nboot loader\r\n" + kHello, "Upgrade Complete", false, true},
    {"a_line_then_N", "DONE\r\nN", "Upgrade Error", false},
    {"F_then_noise", std::string("F\xff\x00\xfc~\x80", 6) + kHello, "Upgrade Complete", false, true},
    {"F_then_a_hello_that_begins_with_a_space", "F\x20\x10\x30", "Upgrade Complete", false},
    {"an_e_inside_a_word", "Verify OK\r\nF\r\n", "Upgrade Complete", false},
    {"an_e_that_begins_a_word", "\r\nerasing 50%\r\nF\r\n", "Upgrade Complete", false},
    {"a_report_then_N", "eN\r\n", "Upgrade Error", true},
    {"a_report_then_F_on_its_line", "e\r\nF\r\n", "Upgrade Complete", true},
    {"a_report_alone", "e", "Time Out Error", true},
};

class AnswerTextTest : public TransferTest, public ::testing::WithParamInterface<AnswerText> {};

TEST_P(AnswerTextTest, TheSameResultWhereverTheReadsEnd)
{
    const AnswerText& c = GetParam();
    const bool timeOut = std::string(c.result) == "Time Out Error";
    for (std::size_t cut = 0; cut < c.text.size(); ++cut) {
        std::vector<std::string> pieces{c.text};
        if (cut > 0)
            pieces = {c.text.substr(0, cut), c.text.substr(cut)};
        SCOPED_TRACE(cut > 0 ? "cut at byte " + std::to_string(cut) : std::string("whole"));
        ChooseImage(Bytes(700, 0xFF));
        Select(KIND_BRINDOCK, DIRECTION_DOWNLOAD);
        BoxConfig config = Box(BoxLoader::V3);
        config.finalChunks = pieces;
        config.readWaitMs = 10000; // each piece is a chunk of its own, also on a busy machine
        config.restartHelloMs = c.restarts ? 100 : 0;
        StartBox(config);
        if (c.reports)
            ExpectMessage("Flash Write Error", MB_ICONERROR);
        ASSERT_TRUE(ResultPending());
        platform::testing::AdvanceTickCount(15001);
        if (timeOut) {
            // A letter that stood for a moment has been withdrawn: no result at 15 s.
            ExpectNoMessage(200);
            platform::testing::AdvanceTickCount(300000 - 15001 + 1);
        }
        ExpectMessage(c.result, std::string(c.result) == "Upgrade Complete" ? 0 : MB_ICONERROR);
        ExpectIdle();
        box->Stop();
        if (HasFatalFailure() || HasNonfatalFailure())
            return; // one failed cut tells enough
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, AnswerTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AnswerText>& info) { return std::string(info.param.name); });

} // namespace
