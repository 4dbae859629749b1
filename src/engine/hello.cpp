// The loader's hello: recognition of its three bytes and the acceptance rule by data kind and direction.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/protocol.h"

namespace {

BOOL IsHelloFirst(BYTE by) { return by == 0x03 || by == 0x20; }
BOOL IsHelloSecond(BYTE by) { return by == 0x04 || by == 0x10; }

BOOL IsHelloAnnounce(BYTE by)
{
    switch (by) {
    case 0x30: case 0x20: case 0xF2: case 0x31: case 0x32: case 0x40: case 0x41: case 0x42:
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

BOOL BeginsHello(const BYTE* pBytes, int nCount)
{
    return nCount >= 1 && nCount <= 3 && IsHelloFirst(pBytes[0]) && (nCount < 2 || IsHelloSecond(pBytes[1])) &&
           (nCount < 3 || IsHelloAnnounce(pBytes[2]));
}

int ParseHello(int nCount, const BYTE* pBytes, BYTE* pOut)
{
    if (nCount < 3)
        return 0;
    const BYTE* pHello = pBytes + nCount - 3;
    if (!BeginsHello(pHello, 3))
        return 0;
    *pOut = pHello[2];
    return 1;
}

BYTE AcceptHello(BYTE announced, int nKind, int nDirection)
{
    BYTE ver = announced;
    if (nKind == KIND_SATCODX || nKind == KIND_KEYDATA) {
        // 0x31 and 0x41 lose their low nibble; 0x20 and 0xF2 pass; any other byte only in an upload.
        if (ver == 0x31 || ver == 0x41)
            ver &= 0xF0;
        else if (ver != 0x20 && ver != 0xF2 && nDirection != DIRECTION_UPLOAD)
            return 0;
    } else if (nKind == KIND_STILL_IMAGE) {
        if (ver != 0x32 && ver != 0x42)
            return 0;
        ver &= 0xF0;
    } else if (ver == 0x31 || ver == 0x32 || ver == 0x41 || ver == 0x42) {
        return 0;
    }
    if (ver != LOADER_V3 && ver != LOADER_V4)
        ver = LOADER_OLD;
    return ver;
}
