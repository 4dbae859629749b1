// The picture size check: width and height from the JPEG frame header, at most 720 by 576 pixels.
#include "app/varneldlg.h"

namespace {

// Start-of-frame markers: C0 to CF without DHT (C4), JPG (C8) and DAC (CC).
BOOL IsFrameMarker(BYTE byMarker)
{
    return byMarker >= 0xC0 && byMarker <= 0xCF && byMarker != 0xC4 && byMarker != 0xC8 && byMarker != 0xCC;
}

// Markers without a length field: TEM and the restart markers.
BOOL IsStandaloneMarker(BYTE byMarker) { return byMarker == 0x01 || (byMarker >= 0xD0 && byMarker <= 0xD7); }

// Walks the segments from the start of the image to its frame header; FALSE when there is none before
// the scan or the end of the file.
BOOL ReadJpegSize(CFile* pFile, WORD* pWidth, WORD* pHeight)
{
    BYTE soi[2];
    pFile->SeekToBegin();
    if (pFile->Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8)
        return FALSE;
    for (;;) {
        BYTE byMarker = 0;
        if (pFile->Read(&byMarker, 1) != 1 || byMarker != 0xFF)
            return FALSE;
        while (byMarker == 0xFF) { // fill bytes before the marker
            if (pFile->Read(&byMarker, 1) != 1)
                return FALSE;
        }
        if (byMarker == 0xD9 || byMarker == 0xDA || byMarker == 0xD8 || byMarker == 0x00)
            return FALSE;
        if (IsStandaloneMarker(byMarker))
            continue;

        BYTE length[2];
        if (pFile->Read(length, 2) != 2)
            return FALSE;
        WORD wLength = static_cast<WORD>((length[0] << 8) | length[1]);
        if (wLength < 2)
            return FALSE;
        if (IsFrameMarker(byMarker)) {
            BYTE frame[5]; // precision, height, width
            if (wLength < 7 || pFile->Read(frame, 5) != 5)
                return FALSE;
            *pHeight = static_cast<WORD>((frame[1] << 8) | frame[2]);
            *pWidth = static_cast<WORD>((frame[3] << 8) | frame[4]);
            return TRUE;
        }
        pFile->Seek(wLength - 2, CFile::current);
    }
}

} // namespace

BOOL CVarnelDlg::CheckImageSize(CFile* file)
{
    WORD width = 0;
    WORD height = 0;
    if (!ReadJpegSize(file, &width, &height))
        return FALSE;
    // A height of 0 leaves the size to a later marker: not readable here.
    return width > 0 && height > 0 && width <= 720 && height <= 576;
}
