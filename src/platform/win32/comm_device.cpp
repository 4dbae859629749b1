/*
 * Each call on a comm handle is a CommOperation that registers with its CommDevice for as long as
 * it lives. The device keeps that list under m_mu. Abort and OnClose mark matching operations
 * aborted and write a byte to each one's wake pipe, which breaks its poll in Wait. OnClose then
 * blocks until every operation has left, and only then closes the descriptor, so no registered
 * call has the fd closed under it.
 */
#include "win32/comm_device.h"

#include "win32/error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// Closes whichever ends are open and sets both to -1, so a second call closes nothing.
void ClosePipe(int (&fds)[2])
{
    for (int& fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Milliseconds for poll until `deadline`, rounded up; -1 without one.
int PollTimeout(CommClock::time_point deadline)
{
    if (deadline == kNoDeadline)
        return -1;
    // Rounded up so a wait never ends before the deadline: 0.2 ms left gives 1, not 0. A passed
    // deadline gives 0, and very long spans are capped at INT_MAX.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CommClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

} // namespace

CommOperation::CommOperation(CommDevice& device, unsigned direction) : m_device(device), m_direction(direction)
{
    // When Enter refuses, nothing is registered, and the destructor skips Leave.
    m_started = m_device.Enter(*this);
}

CommOperation::~CommOperation()
{
    if (m_started)
        m_device.Leave(*this);
    ClosePipe(m_wake);
}

int CommOperation::Fd() const { return m_device.m_fd; }

bool CommOperation::IsAborted() const
{
    std::lock_guard<std::mutex> lock(m_device.m_mu);
    return m_aborted;
}

CommOperation::Wake CommOperation::Wait(short events, CommClock::time_point deadline)
{
    // The pipe is made on the first wait, so operations that never block create none.
    if (m_wake[0] < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return Wake::Failed;
        }
        // The ends are stored under the device lock because SignalLocked reads m_wake[1] under
        // that same lock. An abort that came earlier is caught by IsAborted at the top of the
        // loop.
        std::lock_guard<std::mutex> lock(m_device.m_mu);
        m_wake[0] = fds[0];
        m_wake[1] = fds[1];
    }
    for (;;) {
        if (IsAborted())
            return Wake::Aborted;
        const int timeout = PollTimeout(deadline);
        // An expired deadline returns TimedOut without a poll call.
        if (timeout == 0)
            return Wake::TimedOut;
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {Fd(), events, 0}};
        // With events 0 only the wake pipe is polled, which makes this a sleep that an abort can
        // still cut short.
        int n = ::poll(fds, events ? 2 : 1, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(Win32ErrorFromErrno(errno));
            return Wake::Failed;
        }
        // The wake byte is never read, so every later wait of this operation also returns Aborted
        // at once.
        if (fds[0].revents != 0)
            return Wake::Aborted;
        if (fds[1].revents & events)
            return Wake::Ready;
        // An error or hang-up without the wanted event fails the wait. With neither, the loop
        // polls again.
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            SetLastError(ERROR_GEN_FAILURE);
            return Wake::Failed;
        }
    }
}

CommDevice::CommDevice(int fd, const CommSettings& settings) : m_fd(fd), m_settings(settings) {}

CommDevice::~CommDevice() { CloseDescriptor(); }

bool CommDevice::Enter(CommOperation& operation)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_closing) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    m_operations.push_back(&operation);
    return true;
}

void CommDevice::Leave(CommOperation& operation)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_operations.erase(std::find(m_operations.begin(), m_operations.end(), &operation));
    // Notifies only on empty, which matches the predicate OnClose waits for.
    if (m_operations.empty())
        m_idle.notify_all();
}

void CommDevice::SignalLocked(CommOperation& operation)
{
    operation.m_aborted = true;
    if (operation.m_wake[1] >= 0) {
        char byte = 1;
        // The pipe is non-blocking, so a full pipe drops the byte instead of blocking while the
        // lock is held. m_aborted is already set either way.
        [[maybe_unused]] ssize_t n = ::write(operation.m_wake[1], &byte, 1);
    }
}

void CommDevice::Abort(unsigned directions)
{
    std::lock_guard<std::mutex> lock(m_mu);
    for (CommOperation* operation : m_operations) {
        if (operation->m_direction & directions)
            SignalLocked(*operation);
    }
}

void CommDevice::OnClose()
{
    {
        std::unique_lock<std::mutex> lock(m_mu);
        // Setting m_closing makes Enter refuse, so new operations cannot prolong the wait below.
        m_closing = true;
        for (CommOperation* operation : m_operations)
            SignalLocked(*operation);
        m_idle.wait(lock, [this] { return m_operations.empty(); });
    }
    // Runs after the wait, once no registered operation can still be using the fd.
    CloseDescriptor();
}

void CommDevice::CloseDescriptor()
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_fd < 0)
        return;
    // The exclusive mode outlives this descriptor when someone else holds the terminal open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    // -1 marks the descriptor closed, so the destructor after OnClose does nothing.
    m_fd = -1;
}

CommSettings CommDevice::Settings() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_settings;
}

std::shared_ptr<CommDevice> CommDeviceFor(HANDLE h)
{
    auto device = LookupHandleAs<CommDevice>(h);
    if (!device)
        SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

} // namespace platform
