/*
 * Tests CFile and the CFileException objects it reports, each against files in a fresh temporary
 * folder that the fixture owns. The fixture builds paths in that folder and writes and reads whole
 * files through standard streams, so what CFile does is checked against what plain I/O sees on
 * disk. The cases cover open failures and their causes, truncation on create, reading, writing,
 * seeking and resizing, the parts of a path, sharing conflicts between two opens of one file, and
 * the exceptions that failed I/O throws.
 */
#include "afx/file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class CFileTest : public ::testing::Test {
protected:
    // Joins the name onto the fixture's folder, so every file a test names lives in that folder; a
    // name with a slash, as in "plain/below", makes a deeper path.
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    // Binary mode keeps line endings as they are. The unnamed ofstream is flushed and closed at
    // the end of this statement, so the file is complete before the next line of a test runs.
    void WriteText(const char* name, const std::string& text) const { std::ofstream(PathOf(name), std::ios::binary) << text; }

    std::string ReadText(const char* name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        // Reads the whole file byte for byte through stream iterators. A missing file gives an
        // empty string, because a stream that failed to open yields no characters.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // m_dir is initialised from m_folder, so m_folder must stay declared first; members are built
    // in declaration order.
    support::TempFolder m_folder{"afx-file"};
    fs::path m_dir{m_folder.Path()};
};

TEST_F(CFileTest, OpenFailuresGiveTheirCause)
{
    // A regular file named plain lets a later case ask for a path below it, which the system
    // refuses with ENOTDIR.
    WriteText("plain", "x");
    // A FIFO is refused, and one that nobody writes does not hold the open.
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    // Each case pairs a path and open flags with the cause and errno that the exception object
    // must record. Among them, the empty path must fail as not found with ENOENT, and the folder
    // itself must be refused with EISDIR whether it is opened to read or to write.
    struct Case {
        std::string path;
        UINT flags;
        int cause;
        int osError;
    } cases[] = {
        {PathOf("missing.bin"), CFile::modeRead, CFileException::fileNotFound, ENOENT},
        {PathOf("no/such/dir.bin"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, ENOENT},
        {PathOf("plain/below"), CFile::modeRead, CFileException::badPath, ENOTDIR},
        {m_dir.string(), CFile::modeRead, CFileException::accessDenied, EISDIR},
        {m_dir.string(), CFile::modeWrite, CFileException::accessDenied, EISDIR},
        {"", CFile::modeRead, CFileException::fileNotFound, ENOENT},
        {PathOf("fifo"), CFile::modeRead, CFileException::accessDenied, EACCES},
        {PathOf("fifo"), CFile::modeRead | CFile::shareDenyWrite, CFileException::accessDenied, EACCES},
    };
    // Every case is opened twice: once with an exception object, which is checked for cause, errno
    // and file name, and once without one, where Open must still just return false.
    for (const auto& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_lOsError, c.osError) << c.path;
        EXPECT_EQ(error.m_strFileName, c.path.c_str());
        // A failed open must leave the handle at hFileNull, so that later calls and the destructor
        // treat the object as closed.
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags)) << "no exception object is needed";
    }
}

TEST_F(CFileTest, ThrowingConstructorReportsTheMissingFile)
{
    std::string missing = PathOf("missing.dat");
    // The constructor that takes a path reports failure by throwing a CFileException pointer
    // rather than by returning a flag, so the catch takes a pointer and must call Delete on it.
    try {
        CFile file(missing.c_str(), CFile::modeRead | CFile::typeBinary);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_strFileName, missing.c_str());
        char text[512];
        // GetErrorMessage builds its text from the stored file name followed by " was not found.",
        // and returns true when the buffer is large enough.
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_EQ(std::string(text), missing + " was not found.");
        char shortText[8];
        // An 8-byte buffer holds 7 characters and the terminator, so only the first 7 bytes of the
        // message come back; GetErrorMessage still returns true when it cuts the text.
        EXPECT_TRUE(e->GetErrorMessage(shortText, sizeof shortText));
        EXPECT_EQ(std::string(shortText), (missing + " was").substr(0, 7)) << "cut to the buffer";
        e->Delete();
    }
}

// modeCreate on its own truncates an existing file. Adding modeNoTruncate opens an existing file
// as it is, and still creates the file when it is missing.
TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate)
{
    WriteText("a.dat", "0123456789");
    {
        CFile keep(PathOf("a.dat").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        // With modeNoTruncate all 10 bytes stay and the position starts at 0, so writing "AB"
        // overwrites the first two bytes: "0123456789" becomes "AB23456789".
        EXPECT_EQ(keep.GetLength(), 10u);
        EXPECT_EQ(keep.GetPosition(), 0u);
        keep.Write("AB", 2);
    }
    EXPECT_EQ(ReadText("a.dat"), "AB23456789");
    {
        CFile fresh(PathOf("a.dat").c_str(), CFile::modeCreate | CFile::modeWrite);
        // Without modeNoTruncate the same file is cut to 0 bytes, so after writing "new" only
        // those 3 bytes remain.
        EXPECT_EQ(fresh.GetLength(), 0u);
        fresh.Write("new", 3);
    }
    EXPECT_EQ(ReadText("a.dat"), "new");
    {
        CFile created(PathOf("b.dat").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // modeNoTruncate on a file that does not exist still creates it, empty; the file is still
        // there after the object goes out of scope.
        EXPECT_EQ(created.GetLength(), 0u);
    }
    EXPECT_TRUE(fs::exists(PathOf("b.dat")));
}

TEST_F(CFileTest, ReadWriteSeekRoundTrip)
{
    CFile file;
    ASSERT_TRUE(file.Open(PathOf("data.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    EXPECT_NE(file.m_hFile, CFile::hFileNull);
    std::string block(5000, '\0');
    // Byte i is i * 7 cut to a char. Since 7 and 256 share no factor, the pattern repeats only
    // every 256 bytes, so data read from the wrong offset shows up as a mismatch.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    file.Write(block.data(), static_cast<UINT>(block.size()));
    EXPECT_EQ(file.GetLength(), 5000u);
    EXPECT_EQ(file.GetPosition(), 5000u);

    char byte;
    // After the write, the position is at the end, so a 1-byte read returns 0 rather than
    // throwing.
    EXPECT_EQ(file.Read(&byte, 1), 0u) << "nothing at the end";
    file.SeekToBegin();
    std::string back(5000, '\0');
    EXPECT_EQ(file.Read(back.data(), 5000), 5000u);
    EXPECT_EQ(back, block);

    // Seek returns the new position counted from the start: 5000 - 10 = 4990. Asking for 64 bytes
    // from there returns only the 10 that are left.
    EXPECT_EQ(file.Seek(-10, CFile::end), 4990u);
    char tail[64];
    EXPECT_EQ(file.Read(tail, sizeof tail), 10u) << "a short read at the end";
    EXPECT_EQ(file.Seek(100, CFile::begin), 100u);
    // Moving to 100 from the start and then back 50 from the current position lands on byte 50,
    // which must hold block[50].
    EXPECT_EQ(file.Seek(-50, CFile::current), 50u);
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, block[50]);

    // SetLength first cuts the file to 3 bytes and then grows it to 6000. SeekToEnd in between
    // returns the shorter length, 3.
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.SeekToEnd(), 3u);
    file.SetLength(6000);
    EXPECT_EQ(file.GetLength(), 6000u);
    file.Flush();
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    // Close sets the handle back to hFileNull, and a second Close must not throw. The size on
    // disk, checked afterwards, shows that the growth to 6000 bytes reached the file.
    EXPECT_NO_THROW(file.Close()) << "closing twice is harmless";
    EXPECT_EQ(fs::file_size(PathOf("data.bin")), 6000u);
}

TEST_F(CFileTest, PathNameAndTitle)
{
    fs::create_directory(m_dir / "sub");
    WriteText("Flash(2024 03 05).dat", "x");
    fs::path before = fs::current_path();
    // The file is opened by a relative path from a subfolder. The working directory is put back
    // before ASSERT_TRUE, because a failing assertion returns at once and would otherwise leave
    // the process in the temporary folder.
    fs::current_path(m_dir / "sub");
    CFile file;
    bool opened = file.Open("../Flash(2024 03 05).dat", CFile::modeRead);
    fs::current_path(before);
    ASSERT_TRUE(opened);
    // GetFilePath gives the absolute path with ".." resolved, not the text that was passed to
    // Open.
    EXPECT_EQ(file.GetFilePath(), PathOf("Flash(2024 03 05).dat").c_str());
    EXPECT_EQ(file.GetFileName(), "Flash(2024 03 05).dat");
    // GetFileTitle drops only the extension after the last dot and keeps the brackets and spaces
    // in the name.
    EXPECT_EQ(file.GetFileTitle(), "Flash(2024 03 05)");
    file.Close();
    // Close also clears the stored path.
    EXPECT_TRUE(file.GetFilePath().IsEmpty());
}

TEST_F(CFileTest, SharingModesConflict)
{
    // Two read modes, one with no share flag and one denying writes, and two write modes, one
    // exclusive and one denying nothing, are combined in the cases below.
    const UINT readCompat = CFile::modeRead;
    const UINT readDenyWrite = CFile::modeRead | CFile::shareDenyWrite;
    const UINT writeExclusive = CFile::modeWrite | CFile::shareExclusive;
    const UINT writeDenyNone = CFile::modeWrite | CFile::shareDenyNone;
    struct Case {
        UINT first;
        UINT second;
        bool secondOpens;
    } cases[] = {
        {readDenyWrite, readDenyWrite, true},
        {readCompat, readDenyWrite, true},
        {readDenyWrite, writeExclusive, false},
        {readCompat, writeExclusive, false},
        {writeExclusive, readCompat, false},
        {writeExclusive, writeDenyNone, false},
        {writeExclusive, writeExclusive, false},
        {CFile::modeRead | CFile::shareDenyRead, readDenyWrite, false},
    };
    WriteText("shared.dat", "content");
    std::string path = PathOf("shared.dat");
    // Each case opens first and then tries second while first is still open; both objects close at
    // the end of the iteration, so the cases do not affect each other. For example, two readers
    // that both deny writes can coexist, but a reader that denies writes blocks an exclusive
    // writer, and that refusal must be reported as sharingViolation.
    for (size_t i = 0; i < std::size(cases); ++i) {
        CFile first;
        ASSERT_TRUE(first.Open(path.c_str(), cases[i].first)) << "case " << i;
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(path.c_str(), cases[i].second, &error), cases[i].secondOpens ? TRUE : FALSE) << "case " << i;
        if (!cases[i].secondOpens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation) << "case " << i;
        }
    }

    {
        CFile holder(path.c_str(), readDenyWrite);
        CFile refused;
        // The create is refused because of the holder's share mode, and the check after this block
        // shows the refusal did not truncate the file first.
        EXPECT_FALSE(refused.Open(path.c_str(), CFile::modeCreate | writeExclusive));
    }
    EXPECT_EQ(ReadText("shared.dat"), "content") << "a refused create leaves the file alone";
    CFile after;
    EXPECT_TRUE(after.Open(path.c_str(), writeExclusive)) << "the destructor released the holder";

    // A device is shared by the whole system: exclusive opens of it, here or in any other program, go on.
    CFile device, again;
    EXPECT_TRUE(device.Open("/dev/null", writeExclusive));
    EXPECT_TRUE(again.Open("/dev/null", writeExclusive));
}

TEST_F(CFileTest, IoFailuresThrow)
{
    // Runs one call and returns the cause of the CFileException pointer it throws, deleting that
    // exception; it returns none when nothing is thrown.
    auto causeOf = [](auto operation) {
        try {
            operation();
        } catch (CFileException* e) {
            int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return static_cast<int>(CFileException::none);
    };

    // Every write to /dev/full fails with ENOSPC, which must be reported as diskFull; the check is
    // skipped on systems where that device does not exist.
    if (fs::exists("/dev/full")) {
        CFile full("/dev/full", CFile::modeWrite);
        EXPECT_EQ(causeOf([&] { full.Write("data", 4); }), CFileException::diskFull);
    }
    WriteText("r.dat", "abc");
    CFile file(PathOf("r.dat").c_str(), CFile::modeRead);
    // A seek to a position before the start of the file is refused as badSeek.
    EXPECT_EQ(causeOf([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);
    EXPECT_EQ(causeOf([&] { file.Write("x", 1); }), CFileException::accessDenied) << "written through a read-only open";
    file.Close();
    char byte;
    // After Close the handle is hFileNull, so Read throws invalidFile instead of using a closed
    // descriptor.
    EXPECT_EQ(causeOf([&] { file.Read(&byte, 1); }), CFileException::invalidFile) << "read after close";
    // Abort on a file that is already closed must not throw; an exception here would end the test
    // as a failure.
    file.Abort();
}

} // namespace
