/*
 * Translates between the Win32 device control block and termios. A table maps baud rates to speed
 * constants in both directions. Small helpers turn byte size, parity and stop bits into c_cflag
 * bits. TermiosFromDcb validates a block and writes a raw-mode termios from it, and DcbFromTermios
 * reads the members termios carries back into a block. ApplyModemLines and InitialDcb set or read
 * DTR and RTS through the modem-line ioctls. Nothing here keeps state between calls.
 */
#include "win32/comm_dcb.h"

#include "win32/error.h"

#include <cerrno>
#include <sys/ioctl.h>

namespace platform {
namespace {

struct Rate {
    DWORD rate;
    speed_t speed;
};

// Only these exact rates are accepted. A rate with no entry, such as 14400 from CBR_14400, is
// rejected rather than rounded.
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Linear search. It returns true with `speed` set only on an exact match; otherwise `speed` is
// left untouched.
bool SpeedForRate(DWORD rate, speed_t& speed)
{
    for (const Rate& r : kRates) {
        if (r.rate == rate) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

// Reverse lookup. A speed outside the table yields 0, so the block's BaudRate then reads as 0.
DWORD RateForSpeed(speed_t speed)
{
    for (const Rate& r : kRates) {
        if (r.speed == speed)
            return r.rate;
    }
    return 0;
}

bool SizeFlag(BYTE byteSize, tcflag_t& flag)
{
    switch (byteSize) {
    case 5: flag = CS5; return true;
    case 6: flag = CS6; return true;
    case 7: flag = CS7; return true;
    case 8: flag = CS8; return true;
    default: return false;
    }
}

// Mark and space use CMSPAR: with it set, PARODD selects mark, and its absence selects space.
bool ParityFlags(BYTE parity, tcflag_t& flags)
{
    switch (parity) {
    case NOPARITY: flags = 0; return true;
    case ODDPARITY: flags = PARENB | PARODD; return true;
    case EVENPARITY: flags = PARENB; return true;
    case MARKPARITY: flags = PARENB | PARODD | CMSPAR; return true;
    case SPACEPARITY: flags = PARENB | CMSPAR; return true;
    default: return false;
    }
}

bool StopFlag(BYTE stopBits, BYTE byteSize, tcflag_t& flag)
{
    switch (stopBits) {
    case ONESTOPBIT: flag = 0; return true;
    case ONE5STOPBITS: flag = CSTOPB; return byteSize == 5; // the driver gives 1.5 only with 5 data bits
    // Two stop bits need 6 to 8 data bits. With 5 data bits the same CSTOPB flag means 1.5, so
    // TWOSTOPBITS with ByteSize 5 is rejected.
    case TWOSTOPBITS: flag = CSTOPB; return byteSize != 5;
    default: return false;
    }
}

// TIOCMBIS or TIOCMBIC with `bits`; ENOTTY and EINVAL (no modem lines, as on a pseudo-terminal) count as done.
DWORD ChangeLines(int fd, unsigned long request, int bits)
{
    // Bits of 0 skip the ioctl entirely. Because of short-circuit evaluation, errno is examined
    // only after the ioctl has actually failed.
    if (bits == 0 || ::ioctl(fd, request, &bits) == 0 || errno == ENOTTY || errno == EINVAL)
        return ERROR_SUCCESS;
    return Win32ErrorFromErrno(errno);
}

} // namespace

DWORD TermiosFromDcb(const DCB& dcb, termios& tio)
{
    speed_t speed;
    tcflag_t size, parity, stop;
    // All four checks run before `tio` is modified, so an invalid block leaves it exactly as it
    // was.
    if (!SpeedForRate(dcb.BaudRate, speed) || !SizeFlag(dcb.ByteSize, size) || !ParityFlags(dcb.Parity, parity) ||
        !StopFlag(dcb.StopBits, dcb.ByteSize, stop))
        return ERROR_INVALID_PARAMETER;

    // Clears input processing, translations and software flow so bytes pass unchanged. The flags
    // the block asks for are added back below.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Every format and hardware-flow bit is cleared before the new ones are ORed in. Otherwise an
    // old CS7 ORed with a new CS8 would leave a wrong CSIZE.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | size | parity | stop;
    if (dcb.fParity)
        tio.c_iflag |= INPCK;
    // Either the CTS output flag or RTS handshake turns on CRTSCTS, which governs both directions.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        tio.c_cflag |= CRTSCTS;
    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // With VMIN 1 and VTIME 0 the driver applies no read time-out of its own; ReadFile's time-outs
    // come from its own waits.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return cfsetspeed(&tio, speed) == 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

void DcbFromTermios(const termios& tio, DCB& dcb)
{
    // Only the output speed is read back. TermiosFromDcb sets input and output alike with
    // cfsetspeed, so this is the rate that was set.
    dcb.BaudRate = RateForSpeed(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    const bool odd = (tio.c_cflag & PARODD) != 0;
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = odd ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = odd ? ODDPARITY : EVENPARITY;
    if (!(tio.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb.fBinary = 1;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    const bool hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = hardwareFlow ? 1 : 0;
    // Handshake follows CRTSCTS, and a handshake no longer in force becomes enable. Disable,
    // enable and toggle are kept from the caller's block.
    if (hardwareFlow)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
}

DWORD ApplyModemLines(int fd, const DCB& dcb)
{
    int raise = 0, drop = 0;
    (dcb.fDtrControl == DTR_CONTROL_DISABLE ? drop : raise) |= TIOCM_DTR;
    // Under handshake, RTS is left to the driver's hardware flow control.
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
        (dcb.fRtsControl == RTS_CONTROL_DISABLE ? drop : raise) |= TIOCM_RTS;
    // Drops first, then raises. The first failure is returned and the raise is then skipped.
    DWORD error = ChangeLines(fd, TIOCMBIC, drop);
    return error != ERROR_SUCCESS ? error : ChangeLines(fd, TIOCMBIS, raise);
}

DCB InitialDcb(int fd)
{
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    // If TIOCMGET fails, `lines` keeps this starting value, so both controls read as enable.
    int lines = TIOCM_DTR | TIOCM_RTS; // the driver raises both on open
    ::ioctl(fd, TIOCMGET, &lines);
    dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    termios tio{};
    // If tcgetattr fails, the format members stay zero from the value-initialised block.
    if (tcgetattr(fd, &tio) == 0)
        DcbFromTermios(tio, dcb);
    return dcb;
}

} // namespace platform
