// Image file choice (Load, dropped files), file information and data-kind detection.
#include "app/varneldlg.h"
#include "engine/datakinds.h"

#include <cstdio>
#include <cstring>

BOOL CVarnelDlg::FileHeld() const { return m_serial.m_bConnected && m_serial.m_bTransferStarted; }

BOOL CVarnelDlg::TakeFileChoice(const char* szPath)
{
    BOOL bPictureFits;
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (FileHeld())
            return FALSE;
        lstrcpyn(m_szFilePath, szPath, sizeof(m_szFilePath));
        bPictureFits = ShowFileInfo();
    }
    // The box waits for the user without the file lock, which the reception task takes when a transfer begins.
    if (!bPictureFits)
        TellPictureTooLarge();
    return TRUE;
}

void CVarnelDlg::TellPictureTooLarge() { AfxMessageBox(" Image Size Over 720*576 ", MB_OK); }

void CVarnelDlg::OnLoad()
{
    // The dialog fills a copy: a transfer may begin while it is open.
    char szFile[sizeof(m_szFilePath)];
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        lstrcpyn(szFile, m_szFilePath, sizeof(szFile));
    }
    OPENFILENAME ofn;
    memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = "*.BIN;*.SDX;*.JPG;*.MEM;*.DAT\0*.bin;*.sdx;*.jpg;*.mem;*.dat\0*.*\0*.*\0";
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof(szFile);
    ofn.lpstrTitle = "File Open";
    if (GetOpenFileName(&ofn))
        TakeFileChoice(szFile);
}

void CVarnelDlg::OnDropFiles(HDROP hDropInfo)
{
    // The last name the drop reports; a drop without files shows the chosen file again.
    char szFile[sizeof(m_szFilePath)];
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        lstrcpyn(szFile, m_szFilePath, sizeof(szFile));
    }
    UINT nCount = DragQueryFile(hDropInfo, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < nCount; i++)
        DragQueryFile(hDropInfo, i, szFile, sizeof(szFile));
    DragFinish(hDropInfo);
    TakeFileChoice(szFile);
}

BOOL CVarnelDlg::ShowFileInfo()
{
    char drive[_MAX_DRIVE];
    char dir[_MAX_PATH + 1];
    char fname[_MAX_PATH + 1];
    char ext[_MAX_PATH + 1];
    char fname2[_MAX_PATH + 1];

    _splitpath(m_szFilePath, drive, dir, fname, ext);
    m_nFileSize = 0;
    // What is no regular file (a folder, a FIFO, a device) is refused like a file that cannot be read.
    FILE* fp = _fsopen(m_szFilePath, "rb", _SH_DENYNO);
    if (fp == NULL) {
        m_szFilePath[0] = 0;
        return TRUE;
    }
    _fseeki64(fp, 0, SEEK_END);
    m_nFileSize = _ftelli64(fp);
    fclose(fp);

    _makepath(fname2, NULL, NULL, fname, ext);
    m_strStatus.Format("%s  %lld Bytes", fname2, static_cast<long long>(m_nFileSize));
    BOOL bPictureFits = DetectFileKind(ext);
    UpdateData(FALSE);
    return bPictureFits;
}

BOOL CVarnelDlg::DetectFileKind(const char* ext)
{
    CFile file;
    if (!file.Open(m_szFilePath, CFile::modeRead))
        return TRUE;

    ULONGLONG fileSize = file.GetLength();
    if (fileSize == 0x2000 || fileSize == 0x10000) {
        BYTE data[2] = {0, 0};
        file.Read(data, 2);
        m_cbKind.SetCurSel(data[0] == 0x82 && data[1] == 0x02 ? KIND_KEYDATA : KIND_BOOT_ONLY);
        file.SeekToBegin();
    } else if (fileSize == 0x20000 || fileSize == 0x80000) {
        m_cbKind.SetCurSel(KIND_DATA_ONLY);
    } else if (fileSize == 0x100000 || fileSize == 0x200000 || fileSize == 0x400000) {
        m_cbKind.SetCurSel(KIND_PROGRAM_ALL);
    } else if (fileSize > 0x40000 && fileSize < 0x400000) {
        m_cbKind.SetCurSel(KIND_PROGRAM_ONLY);
    } else if (fileSize == 0x4000) {
        m_cbKind.SetCurSel(KIND_KEYDATA);
    } else {
        m_cbKind.SetCurSel(KIND_PROGRAM_ONLY);
    }

    if (strcmp(ext, ".mem") == 0)
        m_cbKind.SetCurSel(KIND_BRINDOCK);

    char magic[8];
    memset(magic, 0, sizeof(magic));
    file.Read(magic, 7);
    if (strcmp(magic, "SATCODX") == 0)
        m_cbKind.SetCurSel(KIND_SATCODX);

    CString strFileName = m_szFilePath;
    CString strComp = strFileName.Right(3);
    strComp.MakeLower();
    BOOL bPictureFits = TRUE;
    if (strComp == "jpg") {
        bPictureFits = CheckImageSize(&file);
        if (bPictureFits)
            m_cbKind.SetCurSel(KIND_STILL_IMAGE);
    }
    file.Close();
    return bPictureFits;
}
