// Opening and closing the console, its layout, and the capture file's choice.
#include "console_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace debugtest {
namespace {

// Formats a rectangle as "left,top widthxheight" so that a failure shows the placement in one
// string.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

TEST_F(ConsoleTest, LayoutFollowsTheClientAreaAfterCreation)
{
    OpenConsole();
    // Creation lays nothing out: the template's places (System font: dialog units times 2).
    EXPECT_EQ(Show(Robot().Rect(View())), "14,52 480x202");
    // The list sits below the view in the template layout.
    EXPECT_EQ(Show(Robot().Rect(List())), "14,260 480x214");

    // The cases show the view is cx − 30 wide and (cy − 80) / 2 tall, rounded down, and the list
    // takes the rest. At 401 the odd pixel goes to the list, which is 171 tall against 170 at 400.
    struct {
        int cx, cy;
        const char* view;
        const char* list;
    } cases[] = {
        {500, 400, "14,52 470x160", "14,220 470x170"},
        {500, 401, "14,52 470x160", "14,220 470x171"},
        {640, 480, "14,52 610x200", "14,260 610x210"},
    };
    for (const auto& c : cases) {
        Robot().ResizeClient(Console(), c.cx, c.cy);
        EXPECT_EQ(Show(Robot().Rect(View())), c.view) << c.cx << " by " << c.cy;
        EXPECT_EQ(Show(Robot().Rect(List())), c.list) << c.cx << " by " << c.cy;
    }
}

// Connect opens the port at 9600; an open console uses the main dialog's rate, and closing the
// console returns the port to 9600.
TEST_F(ConsoleTest, OpeningAndClosingSwitchTheLinkRate)
{
    Connect();
    EXPECT_EQ(PortSpeed(), static_cast<speed_t>(B9600));
    OpenConsole();
    EXPECT_EQ(PortSpeed(), static_cast<speed_t>(B115200)) << "the rate selected in the main dialog";
    CDebugDlg* first = ConsoleObject();

    // A second Debug command while a console is open keeps the same object and adds no top-level
    // window.
    DebugCommand();
    EXPECT_EQ(ConsoleObject(), first) << "a second Debug command opens nothing";
    EXPECT_EQ(Robot().TopLevels().size(), 2u);

    HWND debugButton = app.Item(ID_DEBUG);
    // The button is disabled first, so the close that re-enables it can be seen.
    Robot().OnUi([&] { ::EnableWindow(debugButton, FALSE); });
    Robot().Close(Console());
    ASSERT_TRUE(Robot().WaitUntil([&] { return !::IsWindowVisible(Console()); }));
    EXPECT_EQ(PortSpeed(), static_cast<speed_t>(B9600));
    EXPECT_EQ(ConsoleObject(), nullptr);
    EXPECT_TRUE(Robot().Enabled(debugButton)) << "closed while the link is open";
    // The window is only hidden on close, yet the main dialog's reference is cleared, so the next
    // Debug command makes a new console.
    EXPECT_TRUE(Robot().Exists(Console())) << "a closed console is hidden, not destroyed";

    // The next console is a new one; closed with the link closed, it leaves the button alone.
    Disconnect();
    HWND second = OpenConsole();
    EXPECT_NE(second, nullptr);
    EXPECT_NE(ConsoleObject(), first);
    EXPECT_EQ(Robot().Items(List()).size(), 0u);
    // With the link closed, closing the console must leave the disabled button as it is.
    Robot().OnUi([&] { ::EnableWindow(debugButton, FALSE); });
    Robot().Close(second);
    ASSERT_TRUE(Robot().WaitUntil([&] { return !::IsWindowVisible(second); }));
    EXPECT_FALSE(Robot().Enabled(debugButton));
}

// The capture file is chosen with an open-file dialog showing the CAP and all-files filters.
TEST_F(ConsoleTest, CaptureFileChoice)
{
    OpenConsole();
    const std::string first = app.dir.WriteFile("first.cap", "old contents");

    // A cancelled dialog changes nothing.
    Robot().QueueFileDialogAnswer(std::nullopt);
    Robot().Click(CaptureOn());
    auto dialogs = Robot().ShownFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "File Open");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(dialogs[0].filters, (Filters{{"*.CAP", "*.cap"}, {"*.*", "*.*"}}));
    // The first dialog starts with no file name.
    EXPECT_EQ(dialogs[0].initialFile, "");
    EXPECT_EQ(Robot().Text(Console()), "DEBUG");
    EXPECT_TRUE(Robot().Enabled(CaptureOn()));
    EXPECT_FALSE(Robot().Enabled(CaptureOff()));

    // An existing file is cut to nothing; the next dialog starts from it.
    StartCapture(first);
    // Starting a capture on an existing file empties it.
    EXPECT_EQ(ReadFile(first), "");
    Robot().Click(CaptureOff());
    const std::string second = app.dir.Path() + "/second.cap";
    StartCapture(second);
    // Each later dialog starts from the file chosen last.
    EXPECT_EQ(Robot().ShownFileDialogs().back().initialFile, first);
    EXPECT_EQ(Robot().Text(Console()), "DEBUG second.cap");

    // A file that cannot be made: "File Open Error"; the running capture's state stays as it was.
    Robot().Click(CaptureOff());
    Robot().QueueFileDialogAnswer(app.dir.Path() + "/no such folder/x.cap");
    {
        // The click runs in the background because the error message box blocks it until answered.
        auto click = app.ClickInBackground(CaptureOn());
        auto box = Robot().WaitMessageBox();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, "File Open Error");
        EXPECT_TRUE(box->type & MB_ICONERROR);
        Robot().AnswerMessageBox(IDOK);
    }
    // After the failure, the title still names the last capture and only Capture ON is enabled.
    EXPECT_EQ(Robot().Text(Console()), "DEBUG second.cap");
    EXPECT_TRUE(Robot().Enabled(CaptureOn()));
    EXPECT_FALSE(Robot().Enabled(CaptureOff()));
}

// Closing the console must write out both lines and release the file.
TEST_F(ConsoleTest, ClosingEndsTheCaptureWithEveryLineInIt)
{
    Connect();
    OpenConsole();
    const std::string path = app.dir.Path() + "/closing.cap";
    StartCapture(path);
    BoxPrints("one\r\ntwo\r\n");
    ASSERT_TRUE(WaitListCount(2));
    Robot().Close(Console());
    ASSERT_TRUE(Robot().WaitUntil([&] { return !::IsWindowVisible(Console()); }));

    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // An exclusive non-blocking lock that succeeds is taken as the sign that the console no longer
    // holds the file.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the file is closed, nobody holds it";
    ::close(fd);
    EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
}

} // namespace
} // namespace debugtest
