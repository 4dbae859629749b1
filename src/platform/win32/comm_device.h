// The kernel object behind a comm handle: the descriptor, the recorded settings and the calls under way on it.
#pragma once

#include "win32/comm.h"
#include "win32/kernel_object.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

using CommClock = std::chrono::steady_clock;
inline constexpr CommClock::time_point kNoDeadline = CommClock::time_point::max();

// What PurgeComm's abort flags end.
enum CommDirection : unsigned { kCommControl = 0, kCommRead = 1, kCommWrite = 2 };

// The driver's error counters as ClearCommError last saw them.
struct CommErrorCounts {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufferOverrun = 0;
};

// What the port records beside termios.
struct CommSettings {
    DCB dcb{}; // the members termios does not hold
    COMMTIMEOUTS timeouts{};
    DWORD eventMask = 0;
    DWORD inQueue = 0;
    DWORD outQueue = 0;
    CommErrorCounts errorCounts;
};

class CommDevice;

// One call on the port: the descriptor stays open while it lasts, and PurgeComm or CloseHandle end its waits.
class CommOperation {
public:
    CommOperation(CommDevice& device, unsigned direction);
    ~CommOperation();
    CommOperation(const CommOperation&) = delete;
    CommOperation& operator=(const CommOperation&) = delete;

    // False when the handle is being closed; the last error is then ERROR_INVALID_HANDLE.
    bool Started() const { return m_started; }
    int Fd() const;
    bool IsAborted() const;

    enum class Wake { Ready, TimedOut, Aborted, Failed };
    // Waits until the port is ready for `events` (0: time only), the deadline passes or the call is aborted.
    // Failed: the port reports an error or hang-up, or no wake-up pipe could be made (last error set).
    Wake Wait(short events, CommClock::time_point deadline);

private:
    friend class CommDevice;
    CommDevice& m_device;
    unsigned m_direction;
    bool m_started = false;
    bool m_aborted = false; // guarded by the device's lock
    int m_wake[2] = {-1, -1}; // the write end is used under the device's lock
};

class CommDevice : public KernelObject {
public:
    explicit CommDevice(int fd, const CommSettings& settings);
    ~CommDevice() override;
    // Ends the calls under way, waits until they have returned, then releases and closes the descriptor.
    void OnClose() override;

    // Ends the waiting calls of the given directions (kCommRead | kCommWrite).
    void Abort(unsigned directions);

    // Held by GetCommState and SetCommState, so that the termios and the recorded block change together.
    std::mutex& ConfigureLock() { return m_configure; }

    CommSettings Settings() const;
    template <typename Change>
    void ChangeSettings(Change change)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        change(m_settings);
    }

private:
    friend class CommOperation;
    bool Enter(CommOperation& operation);
    void Leave(CommOperation& operation);
    void SignalLocked(CommOperation& operation);
    void CloseDescriptor();

    std::mutex m_configure;
    mutable std::mutex m_mu;
    std::condition_variable m_idle;
    int m_fd;
    bool m_closing = false;
    std::vector<CommOperation*> m_operations;
    CommSettings m_settings;
};

// The comm device behind a handle; null with ERROR_INVALID_HANDLE when it is none.
std::shared_ptr<CommDevice> CommDeviceFor(HANDLE h);

// Runs `body(device, operation)` as one call on the open port behind `h`; FALSE, with the last error, without one.
template <typename Body>
BOOL OnPort(HANDLE h, unsigned direction, Body body)
{
    auto device = CommDeviceFor(h);
    if (!device)
        return FALSE;
    CommOperation operation(*device, direction);
    if (!operation.Started())
        return FALSE;
    return body(*device, operation);
}

} // namespace platform
