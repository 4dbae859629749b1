/*
 * Implements the by-name file calls over stat, lstat, rename and unlink. Each failure sets the
 * thread's last error through Win32ErrorFromErrno and returns the Win32 failure value. A folder
 * given to MoveFileEx or DeleteFile fails with ERROR_ACCESS_DENIED before the C library is asked.
 */
#include "win32/files.h"

#include "win32/error.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the last error from `err` and returns FALSE, so each failing path ends in one statement.
BOOL FailWith(int err)
{
    SetLastError(Win32ErrorFromErrno(err));
    return FALSE;
}

} // namespace

DWORD GetFileAttributes(LPCSTR lpFileName)
{
    struct stat info;
    if (!lpFileName || stat(lpFileName, &info) != 0) {
        // A null name is reported as ENOENT, which gives ERROR_FILE_NOT_FOUND.
        SetLastError(Win32ErrorFromErrno(lpFileName ? errno : ENOENT));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName || !lpNewFileName)
        return FailWith(EINVAL);
    struct stat info;
    // lstat looks at the name itself, so a symbolic link at the new name counts as an existing
    // file even when it points to a folder.
    if (lstat(lpNewFileName, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return FailWith(EACCES);
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (std::rename(lpExistingFileName, lpNewFileName) != 0)
        return FailWith(errno == EISDIR ? EACCES : errno);
    return TRUE;
}

BOOL DeleteFile(LPCSTR lpFileName)
{
    if (!lpFileName)
        return FailWith(EINVAL);
    struct stat info;
    // With lstat, a link to a folder is unlinked as a link rather than refused.
    if (lstat(lpFileName, &info) == 0 && S_ISDIR(info.st_mode))
        return FailWith(EACCES);
    if (unlink(lpFileName) != 0)
        return FailWith(errno);
    return TRUE;
}
