// The upgrade protocol with the box's boot loader: the hello that opens a transfer, the request that
// answers it, and the reasons the box gives for a refused download.
#pragma once

#include "afx.h"

class CSerialLink;

// Reasons of a refused download, by the digit the box sends.
extern const char* const g_mismatchReason[9];

// 1 when the last three of the nCount bytes are a hello; then *pOut is the announced byte.
int ParseHello(int nCount, const BYTE* pBytes, BYTE* pOut);
// TRUE when the nCount bytes (1 to 3) are the beginning of a hello.
BOOL BeginsHello(const BYTE* pBytes, int nCount);
// The loader generation that a hello's announced byte names for the kind and direction; 0 when the
// hello is ignored.
BYTE AcceptHello(BYTE announced, int nKind, int nDirection);
// Sends the front part of a request; the result of its last write.
DWORD SendRequest(BYTE byLoader, BYTE byDirection, BYTE byKind, const BYTE* pHeader, CSerialLink* pLink, BYTE byBaud);
