// The device control block in termios terms, and the modem lines it controls.
#pragma once

#include "win32/comm.h"

#include <termios.h>

namespace platform {

// Sets `tio` from `dcb`: raw mode, CLOCAL|CREAD, the rate, character format and flow control the block asks for.
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a rate, size, parity or stop bits the port cannot do.
DWORD TermiosFromDcb(const DCB& dcb, termios& tio);

// Sets the members termios holds: BaudRate, ByteSize, Parity, StopBits, fParity, fOutxCtsFlow, fOutX, fInX,
// XonChar, XoffChar (and fRtsControl when hardware flow control is on).
void DcbFromTermios(const termios& tio, DCB& dcb);

// Raises or drops DTR and RTS as fDtrControl and fRtsControl ask; a port without modem lines is no failure.
DWORD ApplyModemLines(int fd, const DCB& dcb);

// The block's other members for a port just opened: binary, DTR and RTS as the lines stand.
DCB InitialDcb(int fd);

} // namespace platform
