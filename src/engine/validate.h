// Validation of an image before a download: whether the file fits the selected kind and the box's loader.
#pragma once

#include "afx.h"

class CSerialLink;
class CVarnelDlg;

// 1 when the open image is valid for the selected kind and the loader generation; fills the zeroed
// 5-byte header and leaves the file at its start.
int ValidateImage(CSerialLink* pLink, CFile* pImage, CVarnelDlg* pDlg, BYTE* pProgramVersion);
// The same rule with the kind given.
int ValidateImageForKind(BYTE byLoader, int nKind, CFile* pImage, BYTE* pProgramVersion);
