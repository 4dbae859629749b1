// The byte-swapped copy of an upload file, beside it with the extension "hex".
#include "engine/byteswap.h"
#include "engine/partialfile.h"

void ByteSwapToHex(LPCTSTR lpszUploadName)
{
    CFile orgFile;
    if (!orgFile.Open(lpszUploadName, CFile::modeRead)) {
        AfxMessageBox("File Open Error", MB_ICONERROR);
        return;
    }
    // The copy takes its name only once it is whole; its name is made from the upload's own (relative)
    // name, so that no folder is too deep for it.
    CString path_buffer = WithExtension(lpszUploadName, "hex");
    CString strPartial = PartialFileName(path_buffer);
    CFile swapFile;
    if (!OpenPartialFile(swapFile, strPartial)) {
        AfxMessageBox("File Open Error", MB_ICONERROR);
        return;
    }
    BOOL bDone = FALSE;
    try {
        // Pairs swapped piece by piece; a last odd byte is copied unchanged.
        BYTE buff[4096];
        UINT nRead;
        while ((nRead = orgFile.Read(buff, sizeof(buff))) > 0) {
            for (UINT i = 0; i + 1 < nRead; i += 2) {
                BYTE A = buff[i];
                buff[i] = buff[i + 1];
                buff[i + 1] = A;
            }
            swapFile.Write(buff, nRead);
        }
        bDone = CommitPartialFile(swapFile, strPartial, path_buffer);
    } catch (CFileException* e) {
        e->Delete();
        DiscardPartialFile(swapFile, strPartial);
    }
    if (!bDone)
        AfxMessageBox("File Open Error", MB_ICONERROR);
}
