/*
 * POSIX implementations of Win32 C-runtime helpers: splitting and joining paths on '/', ASCII-only
 * case folding and comparison, bounded string copies, a truncating _snprintf, and an fopen with a
 * share flag. The path functions find each part as a pointer range into the input and copy it
 * through CopyPart, which clips the part to its buffer. _fsopen turns the mode letters into open
 * flags and a lock operation, opens the file through OpenFileDescriptor, and wraps the descriptor
 * in a stdio stream.
 */
#include "win32/crt.h"

#include "win32/file_open.h"
#include "win32/text_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies [begin, end) into `out` (if any), cut to `size` - 1 characters, and terminates it.
void CopyPart(char* out, std::size_t size, const char* begin, const char* end)
{
    if (!out)
        return;
    // size - 1 leaves room for the NUL: a size of 3 and a 5-character part keep 2 characters.
    std::size_t length = std::min(static_cast<std::size_t>(end - begin), size - 1);
    std::memcpy(out, begin, length);
    out[length] = '\0';
}

} // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    if (!path)
        path = "";
    const char* end = path + std::strlen(path);
    // Only '/' separates components; a backslash stays part of the name.
    const char* lastSlash = std::strrchr(path, '/');
    const char* name = lastSlash ? lastSlash + 1 : path;
    // The dot is searched in the last component only. So "a.b/c" has no extension, and "x.tar.gz"
    // splits into "x.tar" and ".gz".
    const char* dot = std::strrchr(name, '.');
    const char* extBegin = dot ? dot : end;

    // An empty range, so drive is always written as an empty string.
    CopyPart(drive, _MAX_DRIVE, path, path);
    CopyPart(dir, _MAX_DIR, path, name);
    CopyPart(fname, _MAX_FNAME, name, extBegin);
    CopyPart(ext, _MAX_EXT, extBegin, end);
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext)
{
    std::string result;
    if (dir && *dir) {
        result += dir;
        // dir was non-empty, so back() has a character to read.
        if (result.back() != '/')
            result += '/';
    }
    if (fname)
        result += fname;
    if (ext && *ext) {
        if (*ext != '.')
            result += '.';
        result += ext;
    }
    CopyPart(path, _MAX_PATH, result.data(), result.data() + result.size());
}

// A count of SIZE_MAX lets the comparison run until the strings differ or both end.
int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<std::size_t>(-1)); }

int _strnicmp(const char* a, const char* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        // Stops at the first difference or at a NUL that both strings share. The result is the
        // difference of the lowercased bytes as unsigned values: "Ab" against "ac" gives 'b' - 'c'
        // = -1.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

char* _strlwr(char* str)
{
    for (char* p = str; *p; ++p)
        *p = AsciiLower(*p);
    return str;
}

char* _strupr(char* str)
{
    for (char* p = str; *p; ++p)
        *p = AsciiUpper(*p);
    return str;
}

int lstrlen(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

LPSTR lstrcpy(LPSTR lpDest, LPCSTR lpSrc) { return std::strcpy(lpDest, lpSrc); }

LPSTR lstrcpyn(LPSTR lpDest, LPCSTR lpSrc, int iMaxLength)
{
    if (iMaxLength <= 0)
        return lpDest;
    // strnlen stops at iMaxLength - 1 so the terminator fits. memmove tolerates overlapping
    // buffers.
    std::size_t length = strnlen(lpSrc, static_cast<std::size_t>(iMaxLength - 1));
    std::memmove(lpDest, lpSrc, length);
    lpDest[length] = '\0';
    return lpDest;
}

int _snprintf(char* buffer, std::size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatText(format, args);
    va_end(args);

    // Text longer than count is cut to count bytes with no NUL and -1 is returned: count 4 and
    // "hello" store "hell". Text of exactly count bytes is stored without a NUL and returns count.
    std::size_t stored = std::min(text.size(), count);
    if (stored > 0)
        std::memcpy(buffer, text.data(), stored);
    if (text.size() < count)
        buffer[stored] = '\0';
    return text.size() <= count ? static_cast<int>(text.size()) : -1;
}

std::FILE* _fsopen(const char* filename, const char* mode, int shflag)
{
    // The mode must start with r, w or a; anything else fails with EINVAL.
    if (!filename || !mode || !std::strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    // A '+' anywhere opens read-write whatever the first letter; 'w' and 'a' create the file, and
    // 'a' appends.
    int oflags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] != 'r')
        oflags |= O_CREAT;
    if (mode[0] == 'a')
        oflags |= O_APPEND;
    // Deny-read and deny-both take an exclusive lock, while deny-write and deny-none take a shared
    // one.
    const int lockOp = (shflag == _SH_DENYRW || shflag == _SH_DENYRD) ? LOCK_EX : LOCK_SH;
    int fd = platform::OpenFileDescriptor(filename, oflags, lockOp, mode[0] == 'w', platform::OpenKinds::RegularOnly);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    // If fdopen fails, the descriptor is closed and errno is restored, so the caller sees fdopen's
    // error and not one from close.
    if (!stream) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

// fseeko and ftello take off_t, so offsets past the range of long work wherever off_t is 64 bits.
int _fseeki64(std::FILE* stream, long long offset, int origin) { return fseeko(stream, static_cast<off_t>(offset), origin); }

long long _ftelli64(std::FILE* stream) { return static_cast<long long>(ftello(stream)); }
