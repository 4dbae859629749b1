// Image validation by data kind and loader generation, and the image's program-version header.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/seriallink.h"
#include "engine/task.h"
#include "engine/validate.h"

#include <cstring>

namespace {

// Reads exactly nCount bytes at nOffset into pBuffer; FALSE when the file is too short.
BOOL ReadAt(CFile* pImage, DWORD dwOffset, BYTE* pBuffer, UINT nCount)
{
    // Seek and Read throw CFileException on failure; ValidateImageForKind catches it.
    pImage->Seek(dwOffset, CFile::begin);
    return pImage->Read(pBuffer, nCount) == nCount;
}

// TRUE only when the image starts with one of two fixed two-byte markers; a file shorter than 2
// bytes fails.
BOOL IsKeyDataStart(CFile* pImage)
{
    BYTE start[2];
    if (!ReadAt(pImage, 0, start, 2))
        return FALSE;
    return (start[0] == 0xBA && start[1] == 0xB0) || (start[0] == 0x82 && start[1] == 0x02);
}

// The result is 1 or 0 from the boolean tests; the header takes 4 bytes, either from the image or
// from a fixed tag.
int ValidateOld(int nKind, DWORD fileSize, CFile* pImage, BYTE* ProgramVersion)
{
    static const BYTE s_keyDataTag[4] = {0x37, 0x22, 0x72, 0x01};
    switch (nKind) {
    case KIND_BOOT_ONLY:
        // A boot image is exactly 8192 bytes and its version sits at offset 0x1FD0.
        return fileSize == 8192 && ReadAt(pImage, 0x1FD0, ProgramVersion, 4);
    case KIND_PROGRAM_ONLY:
        // A program image takes its version from its last 4 bytes; the boot size of 8192 is
        // excluded, and fewer than 4 bytes cannot hold a version.
        return fileSize <= 0xF0000 && fileSize != 8192 && fileSize >= 4 && ReadAt(pImage, fileSize - 4, ProgramVersion, 4);
    case KIND_KEYDATA:
        if (!IsKeyDataStart(pImage) || fileSize != 16384)
            return 0;
        memcpy(ProgramVersion, s_keyDataTag, 4);
        return 1;
    default:
        return 0;
    }
}

int ValidateNew(BYTE byLoader, int nKind, DWORD fileSize, CFile* pImage, BYTE* ProgramVersion)
{
    // L bytes are read, R is the index of the byte whose high nibble names the image, E is the
    // boot version's distance from the end; the 4.0 header has one leading byte more.
    const UINT L = byLoader == LOADER_V4 ? 5 : 4;
    const UINT R = byLoader == LOADER_V4 ? 1 : 0;
    const DWORD E = byLoader == LOADER_V4 ? 12 : 11;
    if (byLoader == LOADER_V4)
        TRACE("version 4.0.");
    else
        TRACE("version 3.0.");

    switch (nKind) {
    case KIND_BOOT_ONLY:
        // Worked: 3.0 reads 4 bytes from 0x20000 - 11 = 0x1FFF5, 4.0 reads 5 bytes from 0x1FFF4;
        // both end at 0x1FFF8.
        return fileSize == 0x20000 && ReadAt(pImage, fileSize - E, ProgramVersion, L) && (ProgramVersion[R] >> 4) == 1;
    case KIND_DATA_ONLY:
        if (fileSize != 0x20000 && fileSize != 0x40000 && fileSize != 0x80000 && fileSize != 0xC0000)
            return 0;
        // Three fixed bytes, then the image's byte at offset 1 completes the header.
        ProgramVersion[R] = 0x2F;
        ProgramVersion[R + 1] = 0xFF;
        ProgramVersion[R + 2] = 0xF0;
        return ReadAt(pImage, 1, ProgramVersion + R + 3, 1);
    case KIND_PROGRAM_ONLY:
        return ReadAt(pImage, 0xA4, ProgramVersion, L) && (ProgramVersion[R] >> 4) == 4;
    case KIND_SATCODX: {
        BYTE start[7];
        if (!ReadAt(pImage, 0, start, 7) || memcmp(start, "SATCODX", 7) != 0)
            return 0;
        ProgramVersion[R] = 0x80;
        return 1;
    }
    case KIND_KEYDATA:
        if (!IsKeyDataStart(pImage) || (fileSize != 0x4000 && fileSize != 0x10000))
            return 0;
        ProgramVersion[R] = 0x20;
        return 1;
    // Any file is accepted for these two kinds; only the marker byte is set.
    case KIND_BRINDOCK:
        ProgramVersion[R] = 0xFE;
        return 1;
    case KIND_VODOV:
        ProgramVersion[R] = 0x80;
        return 1;
    default:
        // "Program All" and "Still Image" are not downloaded.
        return 0;
    }
}

} // namespace

int ValidateImageForKind(BYTE byLoader, int nKind, CFile* pImage, BYTE* pProgramVersion)
{
    int nResult = 0;
    try {
        // The request carries the size in 3 bytes to the old loader, in 4 to the newer ones: a longer file
        // would be announced by its low bits alone.
        const ULONGLONG length = pImage->GetLength();
        const DWORD fileSize = static_cast<DWORD>(length);
        // Example: a file of 0x1000000 bytes is refused for the old loader but passes this test
        // for the newer ones.
        if (length > (byLoader == LOADER_OLD ? 0xFFFFFFull : 0xFFFFFFFFull))
            nResult = 0;
        else if (byLoader == LOADER_OLD)
            nResult = ValidateOld(nKind, fileSize, pImage, pProgramVersion);
        else
            nResult = ValidateNew(byLoader, nKind, fileSize, pImage, pProgramVersion);
        // Rewinds so the caller's reads start at the first byte.
        pImage->Seek(0, CFile::begin);
    } catch (CFileException* e) {
        // An image that cannot be read is no valid image.
        e->Delete();
        nResult = 0;
        // Rewinding after a failure may throw too; that exception is swallowed so the function
        // still returns 0.
        try {
            pImage->Seek(0, CFile::begin);
        } catch (CFileException* e2) {
            e2->Delete();
        }
    }
    return nResult;
}

int ValidateImage(CSerialLink* pLink, CFile* pImage, CVarnelDlg* pDlg, BYTE* pProgramVersion)
{
    ASSERT(pLink != NULL);
    // SelectedKind gives CB_ERR without a dialog or selection, which falls to the default case and
    // yields 0.
    return ValidateImageForKind(pLink->m_byLoader, SelectedKind(pDlg), pImage, pProgramVersion);
}
