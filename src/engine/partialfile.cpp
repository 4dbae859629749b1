// Partial files and their final names.
#include "engine/partialfile.h"

namespace {

// Where the last component of a name begins.
int NameStart(const CString& strName) { return strName.ReverseFind('/') + 1; }

} // namespace

// Puts a dot before the last component and ".part" after it: "up/a.dat" gives "up/.a.dat.part",
// and "a.dat" (no '/', so nStart is 0) gives ".a.dat.part".
CString PartialFileName(LPCTSTR lpszName)
{
    CString strName(lpszName);
    int nStart = NameStart(strName);
    return strName.Left(nStart) + "." + strName.Mid(nStart) + ".part";
}

CString FinalNameOfPath(const CString& strPath, LPCTSTR lpszPartial, LPCTSTR lpszName)
{
    CString strPartial(lpszPartial);
    // The path must end in the partial text: "C:/up/.a.dat.part" with ".a.dat.part" gives nFolder
    // 6 and "C:/up/a.dat".
    int nFolder = strPath.GetLength() - strPartial.GetLength();
    if (strPartial.IsEmpty() || nFolder < 0 || strPath.Mid(nFolder) != strPartial)
        return strPath;
    return strPath.Left(nFolder) + lpszName;
}

CString WithExtension(LPCTSTR lpszName, LPCTSTR lpszExt)
{
    CString strName(lpszName);
    int nDot = strName.ReverseFind('.');
    // A dot inside a folder name, or no dot at all, means the extension is added: "v1.2/img" gives
    // "v1.2/img.hex".
    if (nDot < NameStart(strName))
        nDot = strName.GetLength();
    return strName.Left(nDot) + "." + lpszExt;
}

BOOL OpenPartialFile(CFile& file, LPCTSTR lpszPartial)
{
    // Exclusive: a second program writing the same file at the same time fails instead.
    return file.Open(lpszPartial, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
}

BOOL CommitPartialFile(CFile& file, LPCTSTR lpszPartial, LPCTSTR lpszName)
{
    file.Flush();
    file.Close();
    if (MoveFileEx(lpszPartial, lpszName, MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    // The partial file is deleted so no hidden copy stays behind when the rename fails.
    DeleteFile(lpszPartial);
    return FALSE;
}

void DiscardPartialFile(CFile& file, LPCTSTR lpszPartial)
{
    // Abort only on an open file, since it may already be closed.
    if (file.m_hFile != CFile::hFileNull)
        file.Abort();
    DeleteFile(lpszPartial);
}
