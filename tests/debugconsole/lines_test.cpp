// Lines from the simulated box reach the line list, the text view and the capture file.
#include "console_fixture.h"
#include "engine/messages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace debugtest {
namespace {

using namespace std::string_literals;

TEST_F(ConsoleTest, LinesReachListViewAndCaptureAsReceived)
{
    Connect();
    OpenConsole();
    std::string path = app.dir.Path() + "/box1.cap";
    StartCapture(path);
    EXPECT_EQ(Robot().Text(Console()), "DEBUG box1.cap");
    EXPECT_FALSE(Robot().Enabled(CaptureOn()));
    EXPECT_TRUE(Robot().Enabled(CaptureOff()));

    const std::string hundred(100, 'x');
    const std::string sent = "abc\r\n"s          // a plain line
                             + hundred          // cut at 100 bytes, no line break
                             + "yz\r\n"         // continues the same row of the view
                             + "\r\n" + "after empty\r\n" // CR LF alone opens the next line
                             + "nu\0l\r\n"s;    // NUL inside
    BoxPrints(sent);
    ASSERT_TRUE(WaitListCount(5));

    EXPECT_EQ(Robot().Items(List()), (std::vector<std::string>{"abc", hundred, "yz", "\r\nafter empty", "nu"}));
    EXPECT_EQ(Robot().Text(View()), "abc\r\n" + hundred + "yz\r\n\r\nafter empty\r\nnu");

    Robot().Click(CaptureOff());
    EXPECT_EQ(ReadFile(path), sent);
    EXPECT_TRUE(Robot().Enabled(CaptureOn()));
    EXPECT_FALSE(Robot().Enabled(CaptureOff()));
    EXPECT_EQ(Robot().Text(Console()), "DEBUG box1.cap") << "the title keeps the last capture file";
}

TEST_F(ConsoleTest, ListKeepsNewest500AndViewKeepsAllUntilCtrlSpace)
{
    Connect();
    OpenConsole();
    std::string path = app.dir.Path() + "/long.cap";
    StartCapture(path);

    std::string sent;
    for (int i = 1; i <= 501; ++i) {
        char line[32];
        std::snprintf(line, sizeof(line), "line %03d\r\n", i);
        sent += line;
    }
    BoxPrints(sent);
    ASSERT_TRUE(WaitListEndsWith("line 501"));
    auto items = Robot().Items(List());
    ASSERT_EQ(items.size(), 500u);
    EXPECT_EQ(items.front(), "line 002");
    EXPECT_EQ(Robot().Text(View()), sent);

    // A selection in the view does not move where the next line goes.
    HWND view = View();
    Robot().OnUi([&] { ::SendMessage(view, EM_SETSEL, 0, 4); });
    BoxPrints("selected\r\n");
    ASSERT_TRUE(WaitListEndsWith("selected"));
    EXPECT_EQ(Robot().Text(View()), sent + "selected\r\n");

    // Ctrl+Space empties the view only; the list and the capture go on.
    Robot().Key(View(), VK_SPACE, false, true);
    EXPECT_EQ(Robot().Text(View()), "");
    BoxPrints("next\r\n");
    ASSERT_TRUE(WaitListEndsWith("next"));
    EXPECT_EQ(Robot().Text(View()), "next\r\n");
    EXPECT_EQ(Robot().Items(List()).size(), 500u);

    Robot().Click(CaptureOff());
    EXPECT_EQ(ReadFile(path), sent + "selected\r\nnext\r\n");
}

// Random console bytes with CR LF, NUL and high bytes, in lines of 0 to 150 bytes. No loader hello can
// form: the bytes that would be its second (0x04, 0x10) are moved up.
std::string RandomConsole(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 150);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    while (out.size() < size) {
        for (int n = length(random); n > 0; --n) {
            int b = byte(random);
            out += static_cast<char>(b == 0x04 || b == 0x10 ? b | 0x80 : b);
        }
        out += "\r\n";
    }
    return out;
}

TEST_F(ConsoleTest, CaptureOfMegabytesEqualsWhatTheBoxSentMeanwhile)
{
    Connect();
    OpenConsole();
    BoxPrints("before capture\r\n");
    ASSERT_TRUE(WaitListEndsWith("before capture"));

    std::string path = app.dir.Path() + "/random.cap";
    StartCapture(path);
    const std::string sent = RandomConsole(2u << 20, 7);
    BoxPrints(sent);
    // Everything but a line still being assembled reaches the file.
    ASSERT_TRUE(Robot().WaitUntil([&] { return std::filesystem::file_size(path) + 100 > sent.size(); }, 60000))
        << std::filesystem::file_size(path) << " of " << sent.size() << " bytes captured";
    Robot().Click(CaptureOff());

    BoxPrints("after capture\r\n");
    ASSERT_TRUE(WaitListEndsWith("after capture", 60000));
    std::string captured = ReadFile(path);
    ASSERT_LE(captured.size(), sent.size());
    EXPECT_TRUE(captured == sent.substr(0, captured.size())) << "the capture differs from the bytes sent";
}

// ReadTask's side of WM_SERIAL_LINE, played by the test: fill the line, send, wait.
void DeliverLine(CDebugDlg* pDlg, const std::string& line)
{
    std::memcpy(pDlg->m_szLine, line.data(), line.size());
    pDlg->m_nLineLength = static_cast<int>(line.size());
    ::SendMessage(pDlg->m_hWnd, WM_SERIAL_LINE, 0, 0);
}

TEST_F(ConsoleTest, ViewKeepsAtLeastTheNewestMebibyte)
{
    OpenConsole();
    CDebugDlg* pDlg = ConsoleObject();
    ASSERT_NE(pDlg, nullptr);
    const std::size_t total = 3u << 20; // past twice the kept size once
    std::string last;
    for (std::size_t sent = 0, i = 0; sent < total; ++i) {
        char line[101];
        int n = std::snprintf(line, sizeof(line), "%08zu %s\r\n", i, std::string(86, 'v').c_str());
        last = std::string(line, static_cast<std::size_t>(n));
        DeliverLine(pDlg, last);
        sent += last.size();
    }
    std::string view = Robot().Text(View());
    EXPECT_GE(view.size(), std::size_t(1) << 20);
    EXPECT_LE(view.size(), std::size_t(2) << 20);
    EXPECT_EQ(view.size() % last.size(), 0u) << "the oldest text goes by whole lines";
    EXPECT_EQ(view.substr(view.size() - last.size()), last);
    EXPECT_EQ(Robot().Items(List()).size(), 500u);
}

TEST_F(ConsoleTest, FailedCaptureWriteIsReportedAndTheLineSkipped)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Connect();
    OpenConsole();
    StartCapture("/dev/full");
    ASSERT_EQ(Robot().Text(Console()), "DEBUG full");

    support::SimBox box(pty);
    box.StartPrinting("lost\r\n");
    auto shown = Robot().WaitMessageBox(10000);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NE(shown->text.find("/dev/full"), std::string::npos) << shown->text;
    Robot().AnswerMessageBox(IDOK);
    EXPECT_TRUE(box.WaitDone().ok);
    EXPECT_EQ(Robot().Items(List()).size(), 0u) << "the line is neither listed nor shown";
    EXPECT_EQ(Robot().Text(View()), "");
    EXPECT_FALSE(Robot().Enabled(CaptureOn())) << "the capture stays on";
}

// Consoles opened and closed while the box prints numbered lines: each console's list holds lines in
// their order, every one once; none gets a line that was made for another.
TEST_F(ConsoleTest, EachLineGoesToTheConsoleItWasMadeFor)
{
    Connect();
    std::string text;
    for (int i = 0; i < 200000; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "n %06d\r\n", i);
        text += line;
    }
    support::SimBox box(pty);
    box.StartPrinting(text);
    std::vector<HWND> lists;
    for (int i = 0; i < 20 && box.Stage() != support::BoxStage::Done; i++) {
        ASSERT_NE(OpenConsole(), nullptr);
        lists.push_back(List());
        HWND list = List();
        Robot().WaitUntil([&] { return ::SendMessage(list, LB_GETCOUNT, 0, 0) >= 4; }, 10000);
        Robot().Close(Console());
        app.Settle();
    }
    EXPECT_TRUE(box.WaitDone(120000).ok);
    for (HWND list : lists) {
        // The first line may begin with what the console before left unfinished.
        std::vector<std::string> items = Robot().Items(list);
        for (std::size_t i = 2; i < items.size(); i++) {
            int previous = std::atoi(items[i - 1].c_str() + 2), current = std::atoi(items[i].c_str() + 2);
            ASSERT_EQ(current, previous + 1) << "line " << i << " of a console";
        }
    }
}

} // namespace
} // namespace debugtest
