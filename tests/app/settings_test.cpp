// The settings file "varnel.cfg": the reader over small files, and a complete file at start.
#include "app_test.h"
#include "engine/datakinds.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Only called inside OnUi callbacks in this file, on the user-interface thread that owns the main
// window.
CVarnelDlg& Dialog() { return *static_cast<CVarnelDlg*>(AfxGetMainWnd()); }

// The eleven value lines in order: port, baud index, keep word, direction, exit, show, left, top,
// path, and two further lines. Together they give kComplete.
const std::vector<std::string> kLines = {"COM3", "2", "KEEP", "UPLOAD", "EXIT", "YES", "100", "200", "image.bin",
                                         "ten", "eleven"};

// Appends eol after every line, the last one included; LastLineWithoutLineEnd removes it again.
std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

// The eleven lines with value line n (1..11) replaced.
std::string With(int n, const std::string& value)
{
    std::vector<std::string> lines = kLines;
    // n counts from 1, so With(1, "COM0") replaces the port line.
    lines[n - 1] = value;
    return Join(lines);
}

// What the reader applies, as the dialog shows it.
struct Applied {
    // The defaults equal what ResetDialog sets, so Applied{} is the state any failed read must
    // leave untouched.
    int port = 0;
    int baud = 4;
    int keep = 1;
    int upload = 0;
    int exit = 0;
    int show = 0;
    int x = 10;
    int y = 20;
    std::string path = "before.bin";
    // Defaulted, so all nine fields take part in EXPECT_EQ.
    bool operator==(const Applied&) const = default;
};

// Lets gtest print both sides of a failed Applied comparison.
std::ostream& operator<<(std::ostream& os, const Applied& a)
{
    return os << "port " << a.port << " baud " << a.baud << " keep " << a.keep << " upload " << a.upload << " exit "
              << a.exit << " show " << a.show << " at " << a.x << "," << a.y << " path \"" << a.path << "\"";
}

// The parameters are ordered differently from the fields; the three flags default to 1, as
// "UPLOAD", "EXIT" and "YES" set them.
Applied Values(int port, int baud, int keep, int x, int y, const std::string& path, int upload = 1, int exit = 1,
               int show = 1)
{
    return Applied{port, baud, keep, upload, exit, show, x, y, path};
}

// From kLines: "COM3" gives port index 2, "2" baud index 2, "KEEP" keep 1, and the window at
// 100,200.
const Applied kComplete = Values(2, 2, 1, 100, 200, "image.bin");

// kComplete with only the port changed; "COMn" gives index n-1, so "COM7" gives Port(6).
Applied Port(int index)
{
    Applied a = kComplete;
    a.port = index;
    return a;
}

struct SettingsCase {
    const char* name;
    std::optional<std::string> file; // none: no "varnel.cfg"
    // As the cases expect: 0 applied, 1 no file that can be opened, 2 fewer than eleven value
    // lines, 3 a value out of range.
    int result;
    Applied applied = {};            // with result 0
};

std::vector<SettingsCase> Cases()
{
    // Each value line is followed by a comment line, so comments must be skipped between all
    // values.
    std::string comments = "// unattended download\n";
    for (const std::string& line : kLines)
        comments += line + "\n//" + line + " above\n";
    // Reading stops after 255 characters, and the rest of the line is read as a new line. With
    // "rest" that line is a bad port (3), "COM7" gives port 6, and a comment two characters
    // shorter splits "C" from "OM7" (3).
    std::string longComment = "//" + std::string(253, 'x'); // exactly one read of 255 characters
    // Without the eleventh line the file has ten value lines and must return 2.
    std::vector<std::string> noEleventh(kLines.begin(), kLines.end() - 1);
    // Drops the port line, so the remainder of the long comment supplies the port.
    std::vector<std::string> notFirst(kLines.begin() + 1, kLines.end());
    std::string noLastEnd = Join(kLines);
    noLastEnd.pop_back();
    Applied clear = kComplete;
    clear.keep = 0;
    // Lower-case and shortened words match no keyword: upload, exit and show stay 0, while keep
    // stays 1 since only "CLEAR" clears it.
    Applied flagsOff = Values(2, 2, 1, 100, 200, "image.bin", 0, 0, 0);
    // The accepted edges: left 1024 and top -40, while 1025 in either fails with 3.
    Applied edges = Values(2, 2, 1, 1024, -40, "image.bin");

    // Port must be "COM" followed by a number from 1 to 50 with no blank or zero; only two digits
    // are read, so "COM123" gives index 11. Baud allows 0..4, and blanks with "+" are accepted;
    // "fast" reads as 0. The path is cut at the 0xE9 byte and at the tab, but keeps the blank.
    return {
        {"CommentsBetweenElevenValueLines", comments, 0, kComplete},
        {"CrLfLineEnds", Join(kLines, "\r\n"), 0, kComplete},
        {"LastLineWithoutLineEnd", noLastEnd, 0, kComplete},
        {"NoFile", std::nullopt, 1},
        {"NoEleventhLine", Join(noEleventh), 2},
        {"OnlyComments", "// one\n// two\n", 2},
        {"LongCommentRemainderIsAValueLine", longComment + "rest\n" + Join(kLines), 3},
        {"LongCommentRemainderIsPort", longComment + "COM7\n" + Join(notFirst), 0, Port(6)},
        {"LongCommentCutInsidePort", "//" + std::string(252, 'x') + "COM7\n" + Join(notFirst), 3},
        {"Com0", With(1, "COM0"), 3},
        {"Com51", With(1, "COM51"), 3},
        {"LowerCaseCom", With(1, "com1"), 3},
        {"ComBlankNumber", With(1, "COM 5"), 3},
        {"ComAlone", With(1, "COM"), 3},
        {"Com05", With(1, "COM05"), 0, Port(4)},
        {"Com50", With(1, "COM50"), 0, Port(49)},
        {"Com123TakesTwoDigits", With(1, "COM123"), 0, Port(11)},
        {"Baud6", With(2, "6"), 3},
        {"Baud5", With(2, "5"), 3},
        {"BaudNegative", With(2, "-1"), 3},
        {"BaudBlanksAndSign", With(2, "  +3"), 0, Values(2, 3, 1, 100, 200, "image.bin")},
        {"BaudNoNumber", With(2, "fast"), 0, Values(2, 0, 1, 100, 200, "image.bin")},
        {"ClearPrefix", With(3, "CLEAR the list"), 0, clear},
        {"LowerCaseWordsAreNoKeywords",
         Join({"COM3", "2", "clear", "upload", "exit", "yes", "100", "200", "image.bin", "", ""}), 0, flagsOff},
        {"ShortLinesAreNoKeywords", Join({"COM3", "2", "CLEA", "UPLOA", "EXI", "YE", "100", "200", "image.bin", "", ""}),
         0, flagsOff},
        {"EdgesOfThePosition", Join({"COM3", "2", "KEEP", "UPLOAD", "EXIT", "YES", "1024", "-40", "image.bin", "", ""}), 0,
         edges},
        {"Left1025", With(7, "1025"), 3},
        {"Top1025", With(8, "1025"), 3},
        {"EmptyPath", With(9, ""), 0, Values(2, 2, 1, 100, 200, "")},
        {"PathCutBeforeAccent", With(9, "fw/bild\xE9.bin"), 0, Values(2, 2, 1, 100, 200, "fw/bild")},
        {"PathCutBeforeTab", With(9, "fw/a b.bin\tnote"), 0, Values(2, 2, 1, 100, 200, "fw/a b.bin")},
    };
}

// The start state that every case begins from, different from each value a case applies.
void ResetDialog(HWND main)
{
    CVarnelDlg& dlg = Dialog();
    dlg.m_cbPort.SetCurSel(0);
    dlg.m_cbBaud.SetCurSel(4);
    dlg.m_cbDirection.SetCurSel(0);
    // Set through the command handler instead of the field. Read expects keep 1 and an unchecked
    // Clear item to go with it.
    dlg.OnKeepChannelList();
    dlg.m_serial.m_bExitWhenDone = 0;
    dlg.m_serial.m_bShowResult = 0;
    ::MoveWindow(main, 10, 20, 300, 100, TRUE);
    strcpy(dlg.m_szFilePath, "before.bin");
}

Applied Read(platform::robot::Robot& r, HWND main)
{
    Applied a;
    r.OnUi([&] {
        CVarnelDlg& dlg = Dialog();
        a.port = dlg.m_cbPort.GetCurSel();
        a.baud = dlg.m_cbBaud.GetCurSel();
        a.keep = dlg.m_serial.m_bKeepChannelList;
        a.upload = dlg.m_cbDirection.GetCurSel();
        a.exit = dlg.m_serial.m_bExitWhenDone;
        a.show = dlg.m_serial.m_bShowResult;
        a.path = dlg.m_szFilePath;
    });
    // The position is read from outside the callback, through the robot, after the fields.
    RECT rect = r.Rect(main);
    a.x = rect.left;
    a.y = rect.top;
    // Either size is accepted, because failed cases leave the window as ResetDialog put it.
    bool applied = rect.right - rect.left == 550 && rect.bottom - rect.top == 160;
    bool untouched = rect.right - rect.left == 300 && rect.bottom - rect.top == 100;
    EXPECT_TRUE(applied || untouched) << "outer size " << rect.right - rect.left << " x " << rect.bottom - rect.top;
    // The Clear item must be checked exactly when keep is 0.
    EXPECT_EQ(r.MenuState(main, ID_CLEAR_CHANNEL_LIST) & MF_CHECKED, a.keep ? 0u : UINT(MF_CHECKED));
    return a;
}

TEST(SettingsReader, SmallFiles)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    std::string cfg = app.dir.Path() + "/varnel.cfg";
    for (const SettingsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Removed before every case, so NoFile truly finds none and a written file never carries
        // over.
        std::filesystem::remove(cfg);
        if (c.file)
            app.dir.WriteFile("varnel.cfg", *c.file);
        int result = -1;
        // Reset and read in one callback, so nothing else runs on the dialog between them.
        app.robot.OnUi([&] {
            ResetDialog(main);
            result = Dialog().ReadSettingsFile();
        });
        EXPECT_EQ(result, c.result);
        // A failed read must change nothing: the expected values fall back to the reset state.
        Applied expected = c.result == 0 ? c.applied : Applied{};
        EXPECT_EQ(Read(app.robot, main), expected);
    }
}

// A "varnel.cfg" that is no regular file cannot be opened; a FIFO that nobody writes holds nothing up.
TEST(SettingsReader, AFolderOrAFifoIsNoFile)
{
    support::AppRun app;
    HWND main = app.Start();
    ASSERT_NE(main, nullptr);
    std::string cfg = app.dir.Path() + "/varnel.cfg";
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        std::filesystem::remove(cfg);
        if (fifo)
            ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(cfg);
        int result = -1;
        // Must return 1 for both. A FIFO with no writer must not block the call.
        app.robot.OnUi([&] { result = Dialog().ReadSettingsFile(); });
        EXPECT_EQ(result, 1);
    }
}

// A complete file at start: applied over the command line's path, and the program connects by itself.
TEST(SettingsAtStart, CompleteFileIsAppliedAndConnects)
{
    struct Start {
        std::string line9;
        std::string status;
        int kind;
    };
    for (const Start& s : {Start{"image.bin", "image.bin  131072 Bytes", KIND_DATA_ONLY}, Start{"", "", KIND_PROGRAM_ONLY}}) {
        SCOPED_TRACE("line 9: " + s.line9);
        support::PtyPair pty;
        // COM2 is linked to the pseudo-terminal, so the connection at start opens it.
        support::DeviceFolder::Link("com2", pty.SlavePath());
        support::AppRun app;
        app.dir.WriteFile("image.bin", std::string(131072, '\x11'));
        std::string other = app.dir.WriteFile("other.bin", std::string(8192, '\x22'));
        // "1" selects baud index 1, "CLEAR" checks the Clear item, "UPLOAD" selects direction 1,
        // and the window goes to 30,40.
        app.dir.WriteFile("varnel.cfg", Join({"COM2", "1", "CLEAR", "UPLOAD", "", "", "30", "40", s.line9, "", ""}));
        HWND main = app.Start(other);
        ASSERT_NE(main, nullptr);
        auto& r = app.robot;

        EXPECT_EQ(ReadDialog(app, [](CVarnelDlg& d) { return std::string(d.m_szFilePath); }), s.line9);
        EXPECT_EQ(r.Text(app.Item(IDC_STATIC_STATUS)), s.status);
        EXPECT_EQ(r.Selection(app.Item(IDC_COMBO_KIND)), s.kind);
        // "COM2" gives index 1.
        EXPECT_EQ(r.Selection(app.Item(IDC_COMBO_PORT)), 1);
        EXPECT_EQ(r.Selection(app.Item(IDC_COMBO_BAUD)), 1);
        EXPECT_EQ(r.Selection(app.Item(IDC_COMBO_DIRECTION)), 1);
        EXPECT_EQ(r.MenuState(main, ID_CLEAR_CHANNEL_LIST) & MF_CHECKED, UINT(MF_CHECKED));
        RECT rect = r.Rect(main);
        EXPECT_EQ(rect.left, 30);
        EXPECT_EQ(rect.top, 40);
        // Connected with no click, and the port is held, so Connect is disabled and Disconnect is
        // enabled.
        EXPECT_TRUE(ReadDialog(app, [](CVarnelDlg& d) { return d.m_serial.m_bConnected.load() != 0; }));
        EXPECT_FALSE(PortFree(pty.SlavePath()));
        EXPECT_FALSE(r.Enabled(app.Item(ID_CONNECT)));
        EXPECT_TRUE(r.Enabled(app.Item(ID_DISCONNECT)));
        // No message box may appear during this start.
        EXPECT_TRUE(r.ShownMessageBoxes().empty());
    }
}

} // namespace
