/*
 * Checks the POSIX builds of the Windows C runtime helpers in win32/crt.h by running table-driven
 * cases through each function and comparing results byte for byte. The helpers covered are path
 * splitting and joining, case-insensitive comparison and case change, the lstr copies, _snprintf
 * and _fsopen. Where a result could be cut short, the test fills its buffer with 'z' beforehand
 * and reads the byte just past the limit, so a stray write shows up as a changed byte. The _fsopen
 * test builds real files and a FIFO in a temporary folder, checking which paths may be opened and
 * which errno each refusal sets.
 */
#include "win32/crt.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <string>

namespace {

// One _splitpath row: the input path and the directory, name and extension it should yield.
struct SplitCase {
    const char* path;
    const char* dir;
    const char* fname;
    const char* ext;
};

TEST(Crt, SplitPath)
{
    // The extension starts at the last dot after the last slash. So "/a/b.tar.gz" gives "b.tar"
    // and ".gz", the dot in "a.b/c" counts for nothing, ".hidden" is all extension, and a trailing
    // space stays in it.
    const SplitCase cases[] = {
        {"/home/u/Flash(2024 03 05).dat", "/home/u/", "Flash(2024 03 05)", ".dat"},
        {"photo", "", "photo", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"xjpg", "", "xjpg", ""},
        {".hidden", "", "", ".hidden"},
        {"/a/b.tar.gz", "/a/", "b.tar", ".gz"},
        {"file.", "", "file", "."},
        {"dir/", "dir/", "", ""},
        {"/", "/", "", ""},
        {"", "", "", ""},
        {"rel/data.mem ", "rel/", "data", ".mem "},
    };
    for (const auto& c : cases) {
        // The drive is seeded with "?" so the check proves _splitpath writes an empty drive rather
        // than leaving the buffer as it was.
        char drive[_MAX_DRIVE] = "?";
        char dir[_MAX_DIR];
        char fname[_MAX_FNAME];
        char ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(Crt, SplitPathTakesNullOutputsAndCutsLongParts)
{
    char ext[_MAX_EXT];
    // A null output pointer skips that part, and the other parts are still filled.
    _splitpath("/x/name.bin", nullptr, nullptr, nullptr, ext);
    EXPECT_STREQ(ext, ".bin");

    std::string longName(400, 'n');
    std::string path = "/d/" + longName + ".e";
    // The 8 spare bytes hold 'z'. A 400-character name must come back as _MAX_FNAME - 1 characters
    // plus the terminator, leaving fname[_MAX_FNAME] untouched, while the extension is still
    // found.
    char fname[_MAX_FNAME + 8];
    std::memset(fname, 'z', sizeof fname);
    _splitpath(path.c_str(), nullptr, nullptr, fname, ext);
    EXPECT_EQ(std::strlen(fname), static_cast<size_t>(_MAX_FNAME - 1));
    EXPECT_EQ(fname[_MAX_FNAME], 'z') << "nothing written past the _MAX_FNAME buffer";
    EXPECT_STREQ(ext, ".e");
}

TEST(Crt, MakePath)
{
    struct MakeCase {
        const char* dir;
        const char* fname;
        const char* ext;
        const char* path;
    } cases[] = {
        {"/home/u/", "Flash(2024 03 05)", "hex", "/home/u/Flash(2024 03 05).hex"},
        {"/home/u", "a", ".bin", "/home/u/a.bin"},
        {"", "a", "", "a"},
        {nullptr, "a", nullptr, "a"},
        {"d/", nullptr, "e", "d/.e"},
        {"", "", "", ""},
    };
    // _makepath adds a slash when the directory lacks one ("/home/u" + "a" gives "/home/u/a.bin")
    // and a dot when the extension lacks one. Null parts act like empty ones.
    for (const auto& c : cases) {
        char path[_MAX_PATH];
        _makepath(path, "", c.dir, c.fname, c.ext);
        EXPECT_STREQ(path, c.path);
    }

    std::string longDir(300, 'd');
    char path[_MAX_PATH + 8];
    std::memset(path, 'z', sizeof path);
    _makepath(path, nullptr, longDir.c_str(), "f", "e");
    // A 300-character directory is expected to be cut to _MAX_PATH - 1 characters, with nothing
    // written at index _MAX_PATH.
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(_MAX_PATH - 1));
    EXPECT_EQ(path[_MAX_PATH], 'z');
}

TEST(Crt, SplitThenMakeGivesTheSiblingPath)
{
    // Splitting and then joining with a new extension keeps the directory and name, which yields
    // the sibling file.
    char dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT], path[_MAX_PATH];
    _splitpath("/tmp/up/Flash(2024 03 05).dat", nullptr, dir, fname, ext);
    _makepath(path, "", dir, fname, "hex");
    EXPECT_STREQ(path, "/tmp/up/Flash(2024 03 05).hex");
}

TEST(Crt, CaseInsensitiveCompareAndCaseChange)
{
    struct CompareCase {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ABD", "abc", 1}, {"ab", "abc", -1}, {"", "", 0},
        {"_", "A", -1},  // letters compare lowered, so '_' sorts before 'a'
        {"\xC4", "\xE4", -1},  // bytes beyond ASCII are not letters
    };
    for (const auto& c : cases) {
        int r = _stricmp(c.a, c.b);
        // (r > 0) - (r < 0) maps any result to -1, 0 or 1, so only the sign is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // Only 3 characters are compared, so the differing 'x' and 'Y' in position 4 count only when
    // the limit is 4.
    EXPECT_EQ(_strnicmp("JPGx", "jpgY", 3), 0);
    EXPECT_NE(_strnicmp("JPGx", "jpgY", 4), 0);

    char text[] = "Mixed.Case 9\xC4";
    // Both functions change the buffer in place and return it, and the byte above ASCII passes
    // through unchanged.
    EXPECT_STREQ(_strlwr(text), "mixed.case 9\xC4");
    EXPECT_STREQ(_strupr(text), "MIXED.CASE 9\xC4");
}

TEST(Crt, LstrFunctions)
{
    EXPECT_EQ(lstrlen("abc"), 3);
    EXPECT_EQ(lstrlen(nullptr), 0);

    char buffer[16];
    EXPECT_EQ(lstrcpy(buffer, "hello"), buffer);
    EXPECT_STREQ(buffer, "hello");

    struct CopyCase {
        int max;
        const char* expected;
    } cases[] = {{1, ""}, {4, "abc"}, {7, "abcdef"}, {16, "abcdef"}};
    for (const auto& c : cases) {
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(lstrcpyn(buffer, "abcdef", c.max), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.max;
    }
    std::memset(buffer, 'z', sizeof buffer);
    lstrcpyn(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'z') << "a zero limit writes nothing";
}

TEST(Crt, SnprintfTerminatesOnlyWhenThereIsRoom)
{
    struct PrintCase {
        size_t count;
        int result;
        const char* stored;  // what the buffer holds up to `count` characters
        bool terminated;
    } cases[] = {
        {8, 5, "12345", true},
        {5, 5, "12345", false},
        {3, -1, "123", false},
    };
    for (const auto& c : cases) {
        char buffer[10];
        std::memset(buffer, 'z', sizeof buffer);
        // With count 8 the five digits and terminator fit. With count 5 the digits fill the
        // buffer, 5 is returned and no terminator is written. With count 3 the output is cut and
        // -1 is returned.
        EXPECT_EQ(_snprintf(buffer, c.count, "%d", 12345), c.result) << c.count;
        EXPECT_EQ(std::string(buffer, std::strlen(c.stored)), c.stored);
        EXPECT_EQ(buffer[std::strlen(c.stored)], c.terminated ? '\0' : 'z') << c.count;
    }
}

} // namespace

TEST(Crt, FsopenOpensRegularFilesOnlyAndNeverWaits)
{
    // Only regular files may open. A FIFO or character device is refused with EACCES rather than
    // leaving a read open blocked until a writer appears.
    support::TempFolder folder("varnel-crt");
    const std::string plain = folder.WriteFile("plain.txt", "line\n");
    const std::string fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* mode;
        int error; // 0: opens
    } cases[] = {
        {plain, "r", 0},
        {folder.Path() + "/new.txt", "w", 0},
        {fifo, "r", EACCES},
        {fifo, "rb", EACCES},
        {"/dev/null", "r", EACCES},
        {folder.Path(), "r", EISDIR},
        {folder.Path() + "/missing.txt", "r", ENOENT},
    };
    for (const Case& c : cases) {
        // errno is cleared so a value left by an earlier case cannot pass for this case's error.
        errno = 0;
        std::FILE* stream = _fsopen(c.path.c_str(), c.mode, _SH_DENYNO);
        EXPECT_EQ(stream != nullptr, c.error == 0) << c.path << " " << c.mode;
        if (stream)
            std::fclose(stream);
        else
            EXPECT_EQ(errno, c.error) << c.path;
    }
    std::FILE* stream = _fsopen(plain.c_str(), "rb", _SH_DENYNO);
    ASSERT_NE(stream, nullptr);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "line\n");
    EXPECT_EQ(_fseeki64(stream, 0, SEEK_END), 0);
    // The file holds the 5 bytes "line\n", so seeking to the end reports 5.
    EXPECT_EQ(_ftelli64(stream), 5);
    std::fclose(stream);
}
