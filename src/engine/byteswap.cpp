// The byte-swapped copy of an upload file, beside it with the extension "hex".
#include "engine/com.h"

void ByteSwapToHex(CFile* pFile)
{
    CString strPath = pFile->GetFilePath();
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(strPath, drive, dir, fname, ext);
    pFile->Close();

    CFile orgFile;
    if (!orgFile.Open(strPath, CFile::modeRead)) {
        AfxMessageBox("File Open Error", MB_ICONERROR);
        return;
    }
    char path_buffer[_MAX_PATH];
    _makepath(path_buffer, drive, dir, fname, "hex");
    CFile swapFile;
    if (!swapFile.Open(path_buffer, CFile::modeCreate | CFile::modeWrite)) {
        AfxMessageBox("File Open Error", MB_ICONERROR);
        return;
    }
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
    swapFile.Close();
    orgFile.Close();
}
