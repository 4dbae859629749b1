// The image file chosen as a user would (drop, Load button, File > Load): file information and the
// detected data kind.
#include "app_test.h"
#include "engine/datakinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// ClearChoice selects this index before each drop, so a kind left over from the previous case can
// never match the expected kind by chance.
constexpr int kSentinelKind = KIND_VODOV; // never detected
// The exact refusal text, including its leading and trailing blank, since the box text is compared
// with EXPECT_EQ.
constexpr const char* kRefusal = " Image Size Over 720*576 ";

// Returns size bytes of 0x5A with start written over the beginning and cut to size. For example,
// Sized(4, "SATCODX") gives "SATC", and Sized(8192, key) gives the two key bytes followed by 8190
// fill bytes.
std::string Sized(std::size_t size, const std::string& start = "")
{
    std::string bytes(size, '\x5A');
    // The std::min and substr keep a start longer than size from growing the string past size.
    bytes.replace(0, std::min(start.size(), size), start.substr(0, size));
    return bytes;
}

// Appends one marker segment: 0xFF, the marker, a big-endian 16-bit length, then the payload.
void Segment(std::string& out, unsigned char marker, const std::string& payload)
{
    // The length counts its own two bytes. For example, the 65-byte table payload gives 67,
    // written as 0x00 0x43.
    std::size_t length = payload.size() + 2;
    out += '\xFF';
    out += static_cast<char>(marker);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += payload;
}

// A picture as a camera writes it: JFIF header, tables, then the frame header with its size.
std::string Jpeg(int width, int height, unsigned char frame = 0xC0, bool exif = false)
{
    // Start-of-image marker; the end-of-image marker closes the string in the last append.
    std::string out = "\xFF\xD8";
    // The explicit length of 14 keeps the embedded zero bytes, where a plain char* constructor
    // would stop at the first one.
    Segment(out, 0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    if (exif)
        Segment(out, 0xE1, "Exif" + std::string(300, '\xC0')); // frame-marker bytes inside a segment
    Segment(out, 0xDB, std::string(65, '\x10'));
    Segment(out, 0xC4, std::string(30, '\x01')); // a table, not a frame
    // The frame payload: precision 8, height and then width as big-endian pairs, then one
    // component. For example, Jpeg(721, 576) writes height 0x02 0x40 and width 0x02 0xD1.
    std::string sof = {8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                       static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 1, 1, 0x11, 0};
    // Written after the JFIF, optional Exif, and table segments. photo.JPG passes 0xC2, so a
    // second frame marker value must also yield the size.
    Segment(out, frame, sof);
    // The scan header, followed by 200 bytes of scan data and the end marker.
    Segment(out, 0xDA, std::string("\x01\x01\0\0\x3F\0", 6));
    out += std::string(200, '\x33') + "\xFF\xD9";
    return out;
}

// One dropped file: its name, its bytes, and the kind index expected in the kind list.
struct KindCase {
    const char* file;
    std::string content;
    int kind;
    bool refused = false; // the picture check shows its message; the kind is the earlier rules'
};

// Cases differing only in name or size show which rule decides. The same 8192 bytes give
// KIND_BRINDOCK as "data.mem" but KIND_BOOT_ONLY as "data.MEM" or "data.mem ". A ".JPG" name and
// "xjpg" are still checked as pictures, while ".jpeg" is not. One byte past a listed size
// (4194305, 262145), and the empty file, fall to KIND_PROGRAM_ONLY. key.jpg and list.JPG show that
// earlier rules keep their kind even when the picture check refuses.
std::vector<KindCase> KindCases()
{
    // The leading bytes shared by the key cases, including key.jpg.
    const std::string key("\x82\x02", 2);
    return {
        {"key.bin", Sized(8192, key), KIND_KEYDATA},
        {"boot.bin", Sized(8192, "\x82\x03"), KIND_BOOT_ONLY},
        {"key64.bin", Sized(65536, key), KIND_KEYDATA},
        {"boot64.bin", Sized(65536), KIND_BOOT_ONLY},
        {"key16.bin", Sized(16384, "anything"), KIND_KEYDATA},
        {"data.bin", Sized(131072), KIND_DATA_ONLY},
        {"data512.bin", Sized(524288), KIND_DATA_ONLY},
        {"all1.bin", Sized(1048576), KIND_PROGRAM_ALL},
        {"all4.bin", Sized(4194304), KIND_PROGRAM_ALL},
        {"big.bin", Sized(4194305), KIND_PROGRAM_ONLY},
        {"mid.bin", Sized(262145), KIND_PROGRAM_ONLY},
        {"empty.bin", "", KIND_PROGRAM_ONLY},
        {"data.mem", Sized(8192), KIND_BRINDOCK},
        {"data.MEM", Sized(8192), KIND_BOOT_ONLY},
        {"data.mem ", Sized(8192), KIND_BOOT_ONLY},
        {"list.mem", Sized(16384, "SATCODX"), KIND_SATCODX},
        {"list.bin", Sized(300, "SATCODX"), KIND_SATCODX},
        {"six.sdx", Sized(300, "SATCOD"), KIND_PROGRAM_ONLY},
        {"short.sdx", "SATCOD", KIND_PROGRAM_ONLY},
        {"photo.jpg", Jpeg(720, 576), KIND_STILL_IMAGE},
        {"photo.JPG", Jpeg(1, 1, 0xC2, true), KIND_STILL_IMAGE},
        {"xjpg", Jpeg(640, 480), KIND_STILL_IMAGE},
        {"photo.jpeg", Jpeg(640, 480), KIND_PROGRAM_ONLY},
        {"wide.jpg", Jpeg(721, 576), KIND_PROGRAM_ONLY, true},
        {"high.jpg", Jpeg(720, 577), KIND_PROGRAM_ONLY, true},
        {"nosize.jpg", Jpeg(640, 0), KIND_PROGRAM_ONLY, true},
        {"cut.jpg", Jpeg(640, 480).substr(0, 40), KIND_PROGRAM_ONLY, true},
        {"key.jpg", Sized(8192, key), KIND_KEYDATA, true},
        {"list.JPG", Sized(300, "SATCODX"), KIND_SATCODX, true},
    };
}

// The status line as compared: name, two blanks, decimal size, " Bytes". For example,
// StatusOf("last.bin", 16384) is "last.bin  16384 Bytes".
std::string StatusOf(const std::string& name, std::size_t size) { return name + "  " + std::to_string(size) + " Bytes"; }

class FileChoice : public ::testing::Test {
protected:
    // ASSERT_NE in SetUp ends the test at once when the main window did not come up.
    void SetUp() override { ASSERT_NE(app.Start(), nullptr); }

    // The path is copied into a std::string inside the callback, so no pointer into the dialog's
    // buffer is kept afterwards.
    std::string Path() { return ReadDialog(app, [](CVarnelDlg& d) { return std::string(d.m_szFilePath); }); }
    std::string Status() { return app.robot.Text(app.Item(IDC_STATIC_STATUS)); }
    int Kind() { return app.robot.Selection(app.Item(IDC_COMBO_KIND)); }

    // An empty status line and a kind that no detection selects, so that each choice shows afresh.
    void ClearChoice()
    {
        // Runs on the user-interface thread. UpdateData(FALSE) pushes the emptied m_strStatus to
        // the control, so WaitStatus only succeeds once the next choice has written it.
        app.robot.OnUi([] {
            auto* dlg = static_cast<CVarnelDlg*>(AfxGetMainWnd());
            dlg->m_strStatus.Empty();
            dlg->UpdateData(FALSE);
            dlg->m_cbKind.SetCurSel(kSentinelKind);
        });
    }

    // Whether another thread could take the dialog's file lock now (the reception task does when a transfer
    // begins); tried from this thread, as the user-interface thread may be waiting in a box.
    bool FileLockFree()
    {
        CVarnelDlg* dlg = ReadDialog(app, [](CVarnelDlg& d) { return &d; });
        // try_lock instead of lock, so a lock still held reports false rather than blocking the
        // test.
        if (!dlg->m_fileLock.try_lock())
            return false;
        // Released at once so the application's own threads never wait on the test.
        dlg->m_fileLock.unlock();
        return true;
    }

    // Waits until the status line shows a file, that is until the choice has been handled.
    bool WaitStatus()
    {
        HWND status = app.Item(IDC_STATIC_STATUS);
        // Relies on the status line being empty beforehand, either from ClearChoice or from the
        // fresh start.
        return app.robot.WaitUntil([status] { return GetWindowTextLength(status) > 0; });
    }

    support::AppRun app;
};

TEST_F(FileChoice, DroppedFileShowsItsSizeAndDetectedKind)
{
    auto& r = app.robot;
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.file);
        std::string path = app.dir.WriteFile(c.file, c.content);
        ClearChoice();
        // The steps after the drop are ordered: first the refusal box, if any, then the status,
        // kind and path once it is answered.
        r.Drop(app.Main(), {path});
        if (c.refused) {
            auto box = r.WaitMessageBox();
            ASSERT_TRUE(box.has_value());
            EXPECT_EQ(box->text, kRefusal);
            EXPECT_EQ(box->caption, "varnel");
            EXPECT_EQ(box->type, static_cast<UINT>(MB_OK));
            // Checked while the box is still open, so the lock must already be released when the
            // box appears.
            EXPECT_TRUE(FileLockFree()) << "the box waits for the user with the file lock held";
            // The choice is only finished after IDOK, so WaitStatus follows the answer.
            r.AnswerMessageBox(IDOK);
        }
        // Even a refused picture ends with its name, size and path shown, and the kind taken from
        // the earlier rules.
        ASSERT_TRUE(WaitStatus());
        EXPECT_EQ(Status(), StatusOf(c.file, c.content.size()));
        EXPECT_EQ(Kind(), c.kind);
        EXPECT_EQ(Path(), path);
    }
    // Each refused case must have shown exactly one box and every other case none, so the total
    // equals the count of refused entries.
    std::size_t refusals = 0;
    for (const KindCase& c : KindCases())
        refusals += c.refused;
    EXPECT_EQ(r.ShownMessageBoxes().size(), refusals);
}

TEST_F(FileChoice, DropKeepsTheLastFileAndAnUnreadableOneEmptiesThePath)
{
    auto& r = app.robot;
    std::string first = app.dir.WriteFile("first.bin", Sized(131072));
    std::string second = app.dir.WriteFile("second.bin", Sized(8192, "\x82\x02"));
    std::string last = app.dir.WriteFile("last.bin", Sized(16384));
    // Of several dropped paths only the last is taken. It is 16384 bytes, which selects
    // KIND_KEYDATA whatever its start, as with key16.bin.
    r.Drop(app.Main(), {first, second, last});
    ASSERT_TRUE(WaitStatus());
    EXPECT_EQ(Path(), last);
    EXPECT_EQ(Status(), StatusOf("last.bin", 16384));
    EXPECT_EQ(Kind(), KIND_KEYDATA);

    // Neither a folder nor a FIFO (which nobody writes: it must not hold the drop) nor a device is a file.
    std::filesystem::create_directory(app.dir.Path() + "/folder.bin");
    ASSERT_EQ(mkfifo((app.dir.Path() + "/fifo.bin").c_str(), 0600), 0);
    // Each unreadable drop empties the path but leaves the status line and kind of last.bin.
    for (const std::string& unreadable : {app.dir.Path() + "/folder.bin", app.dir.Path() + "/missing.bin",
                                          app.dir.Path() + "/fifo.bin", std::string("/dev/zero")}) {
        SCOPED_TRACE(unreadable);
        r.Drop(app.Main(), {unreadable});
        // Settle rather than WaitStatus, since the status stays non-empty and WaitStatus would
        // return at once.
        app.Settle();
        EXPECT_EQ(Path(), "");
        EXPECT_EQ(Status(), StatusOf("last.bin", 16384)) << "the earlier file stays shown";
        EXPECT_EQ(Kind(), KIND_KEYDATA);
    }
}

TEST_F(FileChoice, FilesPastFourGibibytesShowTheirTrueSize)
{
    // Sparse files: no disk space is used. A size whose low 32 bits name a kind does not select it.
    struct Case {
        std::uint64_t size;
        std::string status;
    };
    // 4 GiB has zero low 32 bits. 4 GiB + 0x2000 has low 32 bits of 8192, the size that with the
    // key bytes gives KIND_KEYDATA in KindCases, yet each case must show KIND_PROGRAM_ONLY.
    const Case cases[] = {
        {3ull << 30, "big.bin  3221225472 Bytes"},
        {4ull << 30, "big.bin  4294967296 Bytes"},
        {(4ull << 30) + 0x2000, "big.bin  4294975488 Bytes"},
    };
    // The file starts with the key bytes; resize_file only appends, so these stay at its start in
    // every case.
    std::string path = app.dir.WriteFile("big.bin", "\x82\x02");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::filesystem::resize_file(path, c.size);
        ClearChoice();
        app.robot.Drop(app.Main(), {path});
        ASSERT_TRUE(WaitStatus());
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Kind(), KIND_PROGRAM_ONLY);
    }
}

TEST_F(FileChoice, LoadShowsTheFileDialogAndTakesTheChoice)
{
    auto& r = app.robot;
    std::string first = app.dir.WriteFile("first.dat", Sized(524288));
    std::string second = app.dir.WriteFile("second.sdx", Sized(1000, "SATCODX"));
    // The answer is queued before the click that opens the file dialog.
    r.QueueFileDialogAnswer(first);
    r.Click(app.Item(ID_LOAD));
    EXPECT_EQ(Path(), first);
    EXPECT_EQ(Status(), StatusOf("first.dat", 524288));
    EXPECT_EQ(Kind(), KIND_DATA_ONLY);

    // File > Load opens the dialog on the current choice.
    r.QueueFileDialogAnswer(second);
    // The menu item uses the same command as the Load button.
    r.Menu(app.Main(), ID_LOAD);
    app.Settle();
    EXPECT_EQ(Path(), second);
    EXPECT_EQ(Status(), StatusOf("second.sdx", 1000));
    EXPECT_EQ(Kind(), KIND_SATCODX);

    std::vector<platform::robot::FileDialogInfo> shown = r.ShownFileDialogs();
    ASSERT_EQ(shown.size(), 2u);
    // Each pair is a description and its patterns: the upper-case list and the lower-case
    // patterns, then all files.
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"*.BIN;*.SDX;*.JPG;*.MEM;*.DAT", "*.bin;*.sdx;*.jpg;*.mem;*.dat"}, {"*.*", "*.*"}};
    for (const auto& dialog : shown) {
        EXPECT_EQ(dialog.title, "File Open");
        EXPECT_EQ(dialog.filters, filters);
        EXPECT_EQ(dialog.owner, app.Main());
    }
    // The first dialog opens with no file; the second opens on the file chosen first.
    EXPECT_EQ(shown[0].initialFile, "");
    EXPECT_EQ(shown[1].initialFile, first);
}

TEST_F(FileChoice, CancelledOrUnreadableLoadChangesNothingShown)
{
    auto& r = app.robot;
    std::string image = app.dir.WriteFile("image.bin", Sized(131072));
    r.QueueFileDialogAnswer(image);
    r.Click(app.Item(ID_LOAD));
    ASSERT_EQ(Status(), StatusOf("image.bin", 131072));

    // std::nullopt answers the dialog as cancelled.
    r.QueueFileDialogAnswer(std::nullopt);
    r.Click(app.Item(ID_LOAD));
    EXPECT_EQ(r.ShownFileDialogs().size(), 2u);
    EXPECT_EQ(Path(), image);
    EXPECT_EQ(Status(), StatusOf("image.bin", 131072));
    EXPECT_EQ(Kind(), KIND_DATA_ONLY);

    std::filesystem::create_directory(app.dir.Path() + "/folder");
    // A folder chosen in the dialog empties the path but keeps status and kind, as a dropped
    // folder does.
    r.QueueFileDialogAnswer(app.dir.Path() + "/folder");
    r.Click(app.Item(ID_LOAD));
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(Status(), StatusOf("image.bin", 131072));
    EXPECT_EQ(Kind(), KIND_DATA_ONLY);
}

} // namespace
