// Opening comm devices and the calls that set them up, purge them and report their state.
#include "win32/comm.h"

#include "win32/comm_dcb.h"
#include "win32/comm_device.h"
#include "win32/comm_open.h"
#include "win32/error.h"
#include "win32/seams.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

using platform::CommDevice;
using platform::CommOperation;
using platform::CommSettings;
using platform::kCommControl;
using platform::OnPort;

namespace {

// Sets the thread's last error and returns FALSE, so every failing path in these calls is a single
// return statement.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Translates the current errno, so it has to run straight after the failing system call, before
// anything else can change errno.
BOOL FailWithErrno() { return Fail(Win32ErrorFromErrno(errno)); }

// The CE_ bits for the driver's error counters that rose since `last`; 0 where the driver keeps none.
DWORD TakeLineErrors(int fd, platform::CommErrorCounts& last)
{
    serial_icounter_struct counts{};
    // When the driver keeps no counters the ioctl fails and `last` stays as it was, so no bits are
    // reported.
    if (::ioctl(fd, TIOCGICOUNT, &counts) != 0)
        return 0;
    DWORD errors = 0;
    // Any difference counts as new errors. For example, frame 3 last time and 5 now sets CE_FRAME
    // once, whatever the size of the step.
    if (counts.frame != last.frame)
        errors |= CE_FRAME;
    if (counts.overrun != last.overrun)
        errors |= CE_OVERRUN;
    if (counts.parity != last.parity)
        errors |= CE_RXPARITY;
    if (counts.brk != last.brk)
        errors |= CE_BREAK;
    if (counts.buf_overrun != last.bufferOverrun)
        errors |= CE_RXOVER;
    // Storing the new counts means each error is reported once: a second call with no new errors
    // returns 0.
    last = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
    return errors;
}

} // namespace

// Only opening an existing comm device is handled. Access, sharing, security, flags and template
// are ignored.
HANDLE CreateFile(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD, HANDLE)
{
    // When CallFails reports this failure point, the open fails as a missing path would, before
    // any argument is checked.
    if (platform::CallFails(platform::FailurePoint::CreateFile)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!lpFileName || dwCreationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    // OpenCommDevice fills `error` when it returns a negative descriptor, and that error is passed
    // on unchanged.
    int fd = platform::OpenCommDevice(lpFileName, error);
    if (fd < 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    CommSettings settings;
    // The recorded block starts from the port as opened: the modem line states and the current
    // termios settings.
    settings.dcb = platform::InitialDcb(fd);
    // Reading the counters now sets the baseline, so the first ClearCommError reports only errors
    // after the open, not those counted before it.
    TakeLineErrors(fd, settings.errorCounts);
    // The CommDevice now owns fd. Its OnClose or its destructor closes it.
    return platform::RegisterHandle(std::make_shared<CommDevice>(fd, settings));
}

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    if (!lpDCB)
        return Fail(ERROR_INVALID_PARAMETER);
    // GetCommState and SetCommState both hold ConfigureLock, so a reader never mixes the termios
    // of one SetCommState with the recorded block of another.
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation& operation) {
        std::lock_guard<std::mutex> lock(device.ConfigureLock());
        termios tio{};
        if (tcgetattr(operation.Fd(), &tio) != 0)
            return FailWithErrno();
        // Starting from the recorded block returns the members termios does not hold as they were
        // last set. DcbFromTermios then overwrites the rest.
        DCB dcb = device.Settings().dcb;
        platform::DcbFromTermios(tio, dcb);
        *lpDCB = dcb;
        return TRUE;
    });
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    if (!lpDCB)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation& operation) {
        std::lock_guard<std::mutex> lock(device.ConfigureLock());
        const int fd = operation.Fd();
        termios tio{};
        // Reads the current termios first, so that flags TermiosFromDcb does not touch keep their
        // values.
        if (tcgetattr(fd, &tio) != 0)
            return FailWithErrno();
        // A rejected rate or format returns before anything is applied, leaving both the port and
        // the recorded block unchanged.
        DWORD error = platform::TermiosFromDcb(*lpDCB, tio);
        if (error != ERROR_SUCCESS)
            return Fail(error);
        if (tcsetattr(fd, TCSANOW, &tio) != 0)
            return FailWithErrno();
        error = platform::ApplyModemLines(fd, *lpDCB);
        if (error != ERROR_SUCCESS)
            return Fail(error);
        // The recorded block is replaced only after both termios and the modem lines were applied
        // successfully.
        device.ChangeSettings([&](CommSettings& settings) {
            settings.dcb = *lpDCB;
            // DCBlength is stored as the real size, whatever the caller passed.
            settings.dcb.DCBlength = sizeof(DCB);
        });
        return TRUE;
    });
}

BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue)
{
    // The terminal driver's queues have a fixed size; the sizes are only recorded.
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation&) {
        device.ChangeSettings([&](CommSettings& settings) {
            settings.inQueue = dwInQueue;
            settings.outQueue = dwOutQueue;
        });
        return TRUE;
    });
}

BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask)
{
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation&) {
        // When this failure point is reported, the call fails with ERROR_GEN_FAILURE and the
        // stored mask stays unchanged.
        if (platform::CallFails(platform::FailurePoint::SetCommMask))
            return Fail(ERROR_GEN_FAILURE);
        device.ChangeSettings([&](CommSettings& settings) { settings.eventMask = dwEvtMask; });
        return TRUE;
    });
}

BOOL GetCommMask(HANDLE hFile, LPDWORD lpEvtMask)
{
    if (!lpEvtMask)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation&) {
        *lpEvtMask = device.Settings().eventMask;
        return TRUE;
    });
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    if (!lpCommTimeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation&) {
        // The time-outs are stored whole, without checks. ReadFile and WriteFile read them from
        // the settings at the start of each transfer.
        device.ChangeSettings([&](CommSettings& settings) { settings.timeouts = *lpCommTimeouts; });
        return TRUE;
    });
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    if (!lpCommTimeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation&) {
        *lpCommTimeouts = device.Settings().timeouts;
        return TRUE;
    });
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    // Any bit outside the four PURGE flags rejects the whole call before anything is aborted or
    // flushed. Flags of 0 pass and only check the handle.
    if (dwFlags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation& operation) {
        // End the pending transfers first, so that a write adds no bytes to the output queue once it is cleared.
        device.Abort(((dwFlags & PURGE_TXABORT) ? platform::kCommWrite : 0u) |
                     ((dwFlags & PURGE_RXABORT) ? platform::kCommRead : 0u));
        // The output queue is flushed only when the driver reports unsent bytes in it. Our writes complete
        // only once their bytes have left, so it is normally empty. A pseudo-terminal always reports it empty
        // and yet flushing it would drop bytes the other side has not read yet, which a real line, having
        // sent them, could not take back.
        int unsent = 0;
        // Example: with TXCLEAR, TIOCOUTQ reporting 12 bytes leads to a flush, and reporting 0
        // skips it. If the ioctl itself fails, the flush is done.
        const bool tx = (dwFlags & PURGE_TXCLEAR) != 0 && !(::ioctl(operation.Fd(), TIOCOUTQ, &unsent) == 0 && unsent == 0);
        const bool rx = (dwFlags & PURGE_RXCLEAR) != 0;
        // Picks one tcflush selector: both clears give TCIOFLUSH, only tx gives TCOFLUSH, only rx
        // gives TCIFLUSH.
        if ((tx || rx) && tcflush(operation.Fd(), tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH) != 0)
            return FailWithErrno();
        return TRUE;
    });
}

BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat)
{
    return OnPort(hFile, kCommControl, [&](CommDevice& device, CommOperation& operation) {
        const int fd = operation.Fd();
        int inQueue = 0, outQueue = 0;
        // A failing FIONREAD fails the whole call. An output count the driver cannot report reads
        // as 0 instead.
        if (::ioctl(fd, FIONREAD, &inQueue) != 0)
            return FailWithErrno();
        if (::ioctl(fd, TIOCOUTQ, &outQueue) != 0)
            outQueue = 0;
        DWORD errors = 0;
        // The counters are compared and replaced under the settings lock, so two concurrent
        // callers never both report the same error.
        device.ChangeSettings([&](CommSettings& settings) { errors = TakeLineErrors(fd, settings.errorCounts); });
        // Both out-pointers are optional. The error bits are taken, and the baseline moved, even
        // when lpErrors is null.
        if (lpErrors)
            *lpErrors = errors;
        if (lpStat) {
            *lpStat = COMSTAT{};
            lpStat->cbInQue = static_cast<DWORD>(inQueue);
            lpStat->cbOutQue = static_cast<DWORD>(outQueue);
        }
        return TRUE;
    });
}
