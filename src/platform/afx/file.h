// CFile: unbuffered binary file access; CException and CFileException, thrown as pointers:
//   catch (CFileException* e) { ...; e->Delete(); }
#pragma once

#include "afx/string.h"
#include "win32/types.h"

class CException {
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    virtual ~CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    // Frees an exception that was thrown with new (does nothing for one made with bAutoDelete FALSE).
    void Delete();
    // The message for a person; FALSE and an empty text when there is none.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    // Shows the message in a message box of the given type (MB_*); the box's result.
    virtual int ReportError(UINT nType = 0);

protected:
    BOOL m_bAutoDelete;
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);

    // The standard text of the cause, naming the file.
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;  // the system's error number (errno), -1 when none
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);

// Sharing modes are advisory flock() locks, honoured by every CFile of any process (and by programs
// that use flock): shareExclusive and shareDenyRead take LOCK_EX; shareDenyWrite, shareDenyNone and
// shareCompat take LOCK_SH. So an exclusive open fails while the file is open elsewhere, and any open
// fails while an exclusive one holds it; writers that deny nobody are not kept apart from deny-write
// readers (flock has only the two levels). A lock that the file system cannot take is skipped.
// An open never waits: regular files and devices open (a device without a lock), a folder, a FIFO or a
// socket is refused (accessDenied).
class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,  // files are never inherited here
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,  // no text translation on this system
        typeBinary = 0x8000
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile();
    // Throws CFileException* when the file cannot be opened.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    virtual ~CFile();  // closes without throwing
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the reason in *pError when given.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // The bytes read; fewer than asked at the end of the file, 0 there.
    UINT Read(void* lpBuf, UINT nCount);
    // Writes everything or throws (diskFull when the disk is full).
    void Write(const void* lpBuf, UINT nCount);
    // The new position.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin();
    ULONGLONG SeekToEnd();
    ULONGLONG GetLength() const;
    ULONGLONG GetPosition() const;
    void SetLength(ULONGLONG dwNewLen);
    void Flush();
    // The handle is released even when the system reports an error, which is then thrown.
    void Close();
    // Closes, ignoring errors.
    void Abort();

    // The absolute path given at Open; empty when closed.
    CString GetFilePath() const { return m_strFileName; }
    // The last path component, and the same without its extension.
    CString GetFileName() const;
    CString GetFileTitle() const;

    HANDLE m_hFile;  // holds the file descriptor; hFileNull when closed

private:
    int Descriptor() const;
    [[noreturn]] void ThrowErrno(int err, int cause = -1) const;

    CString m_strFileName;
};
