// ReadFile and WriteFile on comm devices; each completes before it returns (see comm.h).
#include "win32/comm.h"

#include "win32/comm_dcb.h"
#include "win32/comm_device.h"
#include "win32/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using platform::CommClock;
using platform::CommDevice;
using platform::CommOperation;
using platform::kNoDeadline;

namespace {

using Wake = CommOperation::Wake;
using std::chrono::milliseconds;

struct Transfer {
    DWORD count = 0;
    DWORD error = ERROR_SUCCESS;
};

CommClock::time_point After(std::uint64_t ms)
{
    return CommClock::now() + milliseconds(std::min<std::uint64_t>(ms, 1ull << 40));
}

// multiplier * count + constant milliseconds from now; none when both are 0.
CommClock::time_point TotalDeadline(DWORD multiplier, DWORD constant, DWORD count)
{
    if (multiplier == 0 && constant == 0)
        return kNoDeadline;
    return After(static_cast<std::uint64_t>(multiplier) * count + constant);
}

// The transfer's error for a wait that did not find the port ready.
DWORD WaitError(Wake wake)
{
    switch (wake) {
    case Wake::TimedOut: return ERROR_TIMEOUT;
    case Wake::Aborted: return ERROR_OPERATION_ABORTED;
    default: return GetLastError();
    }
}

Transfer ReadPort(CommOperation& operation, BYTE* buffer, DWORD count, const COMMTIMEOUTS& timeouts)
{
    Transfer done;
    // ReadIntervalTimeout MAXDWORD: whatever is there ends the read (after a wait for a first byte, if asked).
    const bool anyBytesEnd = timeouts.ReadIntervalTimeout == MAXDWORD;
    CommClock::time_point deadline;
    if (anyBytesEnd)
        deadline = After(timeouts.ReadTotalTimeoutMultiplier == MAXDWORD ? timeouts.ReadTotalTimeoutConstant : 0);
    else
        deadline = TotalDeadline(timeouts.ReadTotalTimeoutMultiplier, timeouts.ReadTotalTimeoutConstant, count);
    const bool intervalLimit = !anyBytesEnd && timeouts.ReadIntervalTimeout != 0;
    CommClock::time_point lastByte{};
    while (done.count < count) {
        if (operation.IsAborted()) {
            done.error = ERROR_OPERATION_ABORTED;
            return done;
        }
        ssize_t n = ::read(operation.Fd(), buffer + done.count, count - done.count);
        if (n > 0) {
            done.count += static_cast<DWORD>(n);
            if (anyBytesEnd)
                return done;
            lastByte = CommClock::now();
            continue;
        }
        if (n == 0) {
            // With VMIN 1 an empty terminal reads EAGAIN: 0 bytes means that the line has hung up (the
            // other end gone, the device unplugged), which fails the read as a device that has gone does.
            done.error = Win32ErrorFromErrno(EIO);
            return done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            done.error = Win32ErrorFromErrno(errno);
            return done;
        }
        CommClock::time_point until = deadline;
        if (intervalLimit && done.count > 0)
            until = std::min(until, lastByte + milliseconds(timeouts.ReadIntervalTimeout));
        if (until != kNoDeadline && CommClock::now() >= until)
            return done; // a read time-out is success with what came
        Wake wake = operation.Wait(POLLIN, until);
        if (wake == Wake::TimedOut)
            return done;
        if (wake != Wake::Ready) {
            done.error = WaitError(wake);
            return done;
        }
    }
    return done;
}

// Waits until the driver has sent what it queued.
DWORD Drain(CommOperation& operation, CommClock::time_point deadline)
{
    const int fd = operation.Fd();
    termios tio{};
    tcgetattr(fd, &tio);
    DCB dcb{};
    platform::DcbFromTermios(tio, dcb);
    const std::uint64_t rate = dcb.BaudRate ? dcb.BaudRate : 9600;
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        // Look again after about the time the queue takes on the line (10 bits a byte), 1 to 20 ms.
        auto step = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(queued) * 10000 / rate, 1, 20);
        Wake wake = operation.Wait(0, std::min(deadline, After(step)));
        if (wake == Wake::TimedOut && CommClock::now() < deadline)
            continue;
        return WaitError(wake);
    }
    // What the hardware still holds leaves within a few characters' time unless flow control stops it.
    if (!dcb.fOutxCtsFlow && !dcb.fOutX)
        tcdrain(fd);
    return ERROR_SUCCESS;
}

Transfer WritePort(CommOperation& operation, const BYTE* buffer, DWORD count, const COMMTIMEOUTS& timeouts)
{
    Transfer done;
    if (count == 0)
        return done;
    const auto deadline =
        TotalDeadline(timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant, count);
    while (done.count < count) {
        if (operation.IsAborted()) {
            done.error = ERROR_OPERATION_ABORTED;
            return done;
        }
        ssize_t n = ::write(operation.Fd(), buffer + done.count, count - done.count);
        if (n > 0) {
            done.count += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            done.error = Win32ErrorFromErrno(errno);
            return done;
        }
        Wake wake = operation.Wait(POLLOUT, deadline);
        if (wake != Wake::Ready) {
            done.error = WaitError(wake);
            return done;
        }
    }
    done.error = Drain(operation, deadline);
    return done;
}

// One read or write on the port behind `h`, recorded in the caller's count and OVERLAPPED as Win32 does.
template <typename Move>
BOOL RunTransfer(HANDLE h, unsigned direction, bool haveBuffer, LPDWORD lpCount, LPOVERLAPPED ov, Move move)
{
    if (lpCount)
        *lpCount = 0;
    if (!haveBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return platform::OnPort(h, direction, [&](CommDevice& device, CommOperation& operation) {
        if (ov) {
            std::atomic_ref<ULONG_PTR>(ov->Internal).store(STATUS_PENDING);
            std::atomic_ref<ULONG_PTR>(ov->InternalHigh).store(0);
            if (ov->hEvent)
                ResetEvent(ov->hEvent);
        }
        Transfer done = move(operation, device.Settings().timeouts);
        if (lpCount)
            *lpCount = done.count;
        if (ov) {
            std::atomic_ref<ULONG_PTR>(ov->InternalHigh).store(done.count);
            std::atomic_ref<ULONG_PTR>(ov->Internal).store(done.error);
            if (ov->hEvent)
                SetEvent(ov->hEvent);
        }
        SetLastError(done.error);
        return done.error == ERROR_SUCCESS ? TRUE : FALSE;
    });
}

} // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    return RunTransfer(hFile, platform::kCommRead, lpBuffer || nNumberOfBytesToRead == 0, lpNumberOfBytesRead,
                       lpOverlapped, [&](CommOperation& operation, const COMMTIMEOUTS& timeouts) {
                           return ReadPort(operation, static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, timeouts);
                       });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    return RunTransfer(hFile, platform::kCommWrite, lpBuffer || nNumberOfBytesToWrite == 0, lpNumberOfBytesWritten,
                       lpOverlapped, [&](CommOperation& operation, const COMMTIMEOUTS& timeouts) {
                           return WritePort(operation, static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite,
                                            timeouts);
                       });
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait)
{
    if (!lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platform::CommDeviceFor(hFile))
        return FALSE;
    std::atomic_ref<ULONG_PTR> status(lpOverlapped->Internal);
    // Only a call under way on another thread is still pending here.
    while (status.load() == STATUS_PENDING) {
        if (!bWait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (lpOverlapped->hEvent)
            WaitForSingleObject(lpOverlapped->hEvent, 10);
        else
            Sleep(1);
    }
    if (lpNumberOfBytesTransferred)
        *lpNumberOfBytesTransferred = static_cast<DWORD>(std::atomic_ref<ULONG_PTR>(lpOverlapped->InternalHigh).load());
    const DWORD error = static_cast<DWORD>(status.load());
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CancelIo(HANDLE hFile) { return platform::CommDeviceFor(hFile) ? TRUE : FALSE; }
