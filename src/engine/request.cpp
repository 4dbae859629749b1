// The front part of a transfer request, sent byte by byte as each loader generation expects it.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/protocol.h"
#include "engine/seriallink.h"

namespace {

// The upload region code of a data kind; kinds without one of their own ask for 00 FF FF FF.
void RegionCode(BYTE byKind, BYTE* pRegion)
{
    static const BYTE s_firstByte[9] = {0x1F, 0x2F, 0x4F, 0x7F, 0x00, 0x00, 0x20, 0x00, 0x00};
    pRegion[0] = byKind < 9 ? s_firstByte[byKind] : 0x00;
    pRegion[1] = 0xFF;
    pRegion[2] = 0xFF;
    pRegion[3] = 0xFF;
}

DWORD WriteByte(CSerialLink* pLink, BYTE by) { return pLink->Write(&by, 1); }

} // namespace

DWORD SendRequest(BYTE byLoader, BYTE byDirection, BYTE byKind, const BYTE* pHeader, CSerialLink* pLink, BYTE byBaud)
{
    ASSERT(pLink != NULL);
    if (byDirection == DIRECTION_UPLOAD && byLoader == LOADER_OLD) {
        WriteByte(pLink, 'C');
        WriteByte(pLink, 'Z');
        return WriteByte(pLink, byBaud);
    }
    if (byDirection == DIRECTION_DOWNLOAD) {
        if (byLoader != LOADER_OLD) {
            WriteByte(pLink, 'C');
            WriteByte(pLink, 'D');
        }
        return pLink->Write(pHeader, byLoader == LOADER_V4 ? 5 : 4);
    }
    WriteByte(pLink, 'C');
    WriteByte(pLink, 'U');
    BYTE region[5] = {0};
    if (byLoader == LOADER_V4) {
        RegionCode(byKind, region + 1);
        return pLink->Write(region, 5);
    }
    RegionCode(byKind, region);
    return pLink->Write(region, 4);
}
