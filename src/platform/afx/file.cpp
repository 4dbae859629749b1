/*
 * Implements CFile on POSIX file descriptors and turns every failure into a CFileException. Open
 * converts the open flags into open() flags and a sharing lock through OpenDescriptor, keeps the
 * descriptor inside m_hFile and the absolute path in m_strFileName, and every later operation
 * reads the descriptor back out of m_hFile. An errno from any call goes through CauseFromErrno to
 * become a cause, and the exception is thrown as a pointer made with new, which the catcher frees
 * with Delete. GetErrorMessage fills the cause's text with the file name. Close and Abort reset
 * both the handle and the name, so the same object can be opened again.
 */
#include "afx/file.h"

#include "afx/app.h"
#include "win32/crt.h"
#include "win32/error.h"
#include "win32/file_open.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds errno values into the few CFileException causes. For example, ENOTDIR, ENAMETOOLONG and
// ELOOP all become badPath. Any errno not listed, including EINVAL, becomes genericException.
int CauseFromErrno(int err)
{
    switch (err) {
    case 0: return CFileException::none;
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return CFileException::badPath;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return CFileException::accessDenied;
    case EBADF: return CFileException::invalidFile;
    case ESPIPE: return CFileException::badSeek;
    case EIO: return CFileException::hardIO;
    case EWOULDBLOCK:
    case EBUSY: return CFileException::sharingViolation;
    case ENOLCK:
    case EDEADLK: return CFileException::lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return CFileException::diskFull;
    default: return CFileException::genericException;
    }
}

// The standard texts; "%1" stands for the file's name.
const char* CauseText(int cause)
{
    switch (cause) {
    case CFileException::none: return "No error occurred.";
    case CFileException::fileNotFound: return "%1 was not found.";
    case CFileException::badPath: return "%1 contains an invalid path.";
    case CFileException::tooManyOpenFiles: return "%1 could not be opened because there are too many open files.";
    case CFileException::accessDenied: return "Access to %1 was denied.";
    case CFileException::invalidFile: return "An invalid file handle was associated with %1.";
    case CFileException::removeCurrentDir: return "%1 could not be removed because it is the current directory.";
    case CFileException::directoryFull: return "%1 could not be created because the directory is full.";
    case CFileException::badSeek: return "Seek failed on %1.";
    case CFileException::hardIO: return "A hardware I/O error was reported while accessing %1.";
    case CFileException::sharingViolation: return "A sharing violation occurred while accessing %1.";
    case CFileException::lockViolation: return "A locking violation occurred while accessing %1.";
    case CFileException::diskFull: return "Disk full while accessing %1.";
    case CFileException::endOfFile: return "An attempt was made to access %1 past its end.";
    default: return "An unexpected error occurred while accessing %1.";
    }
}

// The descriptor is stored as an integer widened into the HANDLE; Descriptor() reverses this cast.
HANDLE HandleFromDescriptor(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

// The lock that stands for the open's sharing mode (see file.h).
int LockForShareMode(UINT flags)
{
    // Only bits 4 to 6 carry the sharing mode. shareDenyRead (0x30) and shareExclusive (0x10) map
    // to LOCK_EX. Any other value maps to LOCK_SH, including shareCompat (0), shareDenyWrite
    // (0x20) and shareDenyNone (0x40).
    UINT share = flags & 0x70;
    return (share == CFile::shareExclusive || share == CFile::shareDenyRead) ? LOCK_EX : LOCK_SH;
}

// The descriptor, or -1 with errno set.
int OpenDescriptor(const char* path, UINT flags)
{
    // The low two bits choose the access mode. 0 is read, 1 is write and 2 is read-write; 3
    // matches no mode and is refused with EINVAL.
    UINT access = flags & 0x3;
    if (access == 0x3) {
        errno = EINVAL;
        return -1;
    }
    int oflags = (access == CFile::modeWrite ? O_WRONLY : access == CFile::modeReadWrite ? O_RDWR : O_RDONLY);
    if (flags & CFile::modeCreate)
        oflags |= O_CREAT;
    // The file is truncated only when it is being created and modeNoTruncate is not set.
    // modeCreate on its own therefore empties an existing file.
    bool truncate = (flags & CFile::modeCreate) && !(flags & CFile::modeNoTruncate);
    return platform::OpenFileDescriptor(path, oflags, LockForShareMode(flags), truncate,
                                        platform::OpenKinds::RegularAndDevices);
}

// Falls back to the path exactly as given when it cannot be made absolute. Otherwise ".." and "."
// parts are folded lexically, without resolving links.
CString AbsolutePath(const char* path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    return absolute.lexically_normal().string().c_str();
}

} // namespace

// Only exceptions made with bAutoDelete TRUE free themselves. This matches AfxThrowFileException,
// which allocates with new.
void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError > 0)
        lpszError[0] = '\0';
    return FALSE;
}

int CException::ReportError(UINT nType)
{
    // A message longer than 511 characters is cut off by lstrcpyn in GetErrorMessage.
    char szMessage[512];
    if (!GetErrorMessage(szMessage, sizeof(szMessage)))
        lstrcpyn(szMessage, "No error message is available.", sizeof(szMessage));
    return AfxMessageBox(szMessage, nType);
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName)
{
}

// Only the first "%1" is replaced. The result is cut to fit nMaxError including the terminator.
BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    std::string text = CauseText(m_cause);
    std::size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString());
    lstrcpyn(lpszError, text.c_str(), static_cast<int>(nMaxError));
    return TRUE;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE) {}

// Open fills a local exception, and its fields are then copied into a new heap exception. Every
// throw in this file therefore produces a pointer the catcher must Delete.
CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(INVALID_HANDLE_VALUE)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Any file this object already holds is closed first, with errors ignored. A null name becomes
    // an empty path, and the open then fails.
    Abort();
    const char* path = lpszFileName ? lpszFileName : "";
    int fd = OpenDescriptor(path, nOpenFlags);
    if (fd < 0) {
        // errno is saved before SetLastError and the CString assignments run, since those calls
        // could overwrite it.
        int err = errno;
        SetLastError(Win32ErrorFromErrno(err));
        if (pError) {
            pError->m_cause = CauseFromErrno(err);
            pError->m_lOsError = err;
            pError->m_strFileName = path;
        }
        return FALSE;
    }
    m_hFile = HandleFromDescriptor(fd);
    m_strFileName = AbsolutePath(path);
    return TRUE;
}

int CFile::Descriptor() const { return static_cast<int>(reinterpret_cast<std::intptr_t>(m_hFile)); }

// A negative cause means "derive it from err". Seek passes its own cause to override this.
void CFile::ThrowErrno(int err, int cause) const
{
    // EBADF on an open file: the open's access mode does not allow the operation.
    if (cause < 0)
        cause = (err == EBADF && m_hFile != INVALID_HANDLE_VALUE) ? CFileException::accessDenied : CauseFromErrno(err);
    AfxThrowFileException(cause, err, m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    auto* bytes = static_cast<char*>(lpBuf);
    UINT done = 0;
    // Loops until nCount bytes arrive or read returns 0 at the end of the file. EINTR retries. For
    // example, with 10 bytes left, Read(buf, 100) returns 10 and the next call returns 0.
    while (done < nCount) {
        ssize_t got = read(Descriptor(), bytes + done, nCount - done);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    const auto* bytes = static_cast<const char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        ssize_t put = write(Descriptor(), bytes + done, nCount - done);
        // A write that stores nothing would loop forever, so it is reported as ENOSPC, which
        // becomes diskFull.
        if (put == 0)
            ThrowErrno(ENOSPC);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        done += static_cast<UINT>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    // Any nFrom other than begin, current or end is thrown as badSeek without touching the file.
    if (whence < 0)
        ThrowErrno(EINVAL, CFileException::badSeek);
    off_t position = lseek(Descriptor(), static_cast<off_t>(lOff), whence);
    if (position < 0)
        ThrowErrno(errno, errno == EBADF ? CFileException::invalidFile : CFileException::badSeek);
    return static_cast<ULONGLONG>(position);
}

void CFile::SeekToBegin() { Seek(0, begin); }

ULONGLONG CFile::SeekToEnd() { return Seek(0, end); }

ULONGLONG CFile::GetLength() const
{
    struct stat info;
    if (fstat(Descriptor(), &info) != 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(info.st_size);
}

ULONGLONG CFile::GetPosition() const
{
    off_t position = lseek(Descriptor(), 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(position);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    if (ftruncate(Descriptor(), static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno);
}

void CFile::Flush()
{
    // Devices and pipes cannot be synchronised, which is not an error.
    if (fsync(Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

void CFile::Close()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    int fd = Descriptor();
    // The handle is cleared before close, so even when close throws the object is already closed
    // and the destructor's Abort does not close the number twice.
    m_hFile = INVALID_HANDLE_VALUE;
    // Linux releases the descriptor whatever close reports; EINTR is no failure.
    if (close(fd) != 0 && errno != EINTR) {
        int err = errno;
        // The name is copied out before it is emptied so that the thrown exception still names the
        // file.
        CString name = m_strFileName;
        m_strFileName.Empty();
        AfxThrowFileException(CauseFromErrno(err), err, name);
    }
    m_strFileName.Empty();
}

void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        close(Descriptor());
    m_hFile = INVALID_HANDLE_VALUE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    // ReverseFind gives -1 when there is no '/', so Mid(0) returns the whole name.
    return m_strFileName.Mid(m_strFileName.ReverseFind('/') + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // The title drops the text from the last dot onwards, so "a.tar.gz" gives "a.tar". A dot at
    // index 0, as in ".profile", keeps the whole name.
    return dot > 0 ? name.Left(dot) : name;
}
