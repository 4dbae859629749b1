/*
 * Drives simulated box sessions on a worker thread and shares their progress with the test thread.
 * Launch joins any earlier session, clears the shared record and runs a BoxSession on a copy of
 * the configuration. The session reports back through Publish, RecordReceived and RecordSent, all
 * under one mutex, and the first two of these wake waiters on one condition variable. The Wait
 * methods block on that variable with a time-out, while Result, Received and Sent return copies
 * taken under the lock.
 */
#include "support/boxsim.h"

#include "support/boxsim_session.h"
#include "support/pty.h"

#include <chrono>
#include <exception>

namespace support {

// Delegates to the descriptor constructor, then keeps the pair so that HangUp can close the master
// side.
SimBox::SimBox(PtyPair& pty, BoxConfig config) : SimBox(pty.MasterFd(), std::move(config), pty.SlaveFd())
{
    m_pty = &pty;
}

bool SimBox::HangUp()
{
    if (!m_pty)
        return false;
    m_pty->HangUp();
    return true;
}

SimBox::SimBox(int fd, BoxConfig config, int slaveFd) : m_fd(fd), m_slaveFd(slaveFd), m_config(std::move(config)) {}

SimBox::~SimBox() { Stop(); }

void SimBox::Start()
{
    Launch([](BoxSession& session) { session.Run(); });
}

void SimBox::StartPrinting(std::string bytes)
{
    Launch([bytes = std::move(bytes)](BoxSession& session) { session.Print(bytes); });
}

void SimBox::Launch(std::function<void(BoxSession&)> body)
{
    // A running session is stopped and joined first, so at most one thread uses the line; m_stop
    // is cleared only after that join.
    Stop();
    m_stop = false;
    {
        std::lock_guard lock(m_mutex);
        m_stage = BoxStage::Idle;
        m_result = {};
        m_received.clear();
        m_sent.clear();
    }
    // The configuration is copied here, so changes made through Config() take effect at the next
    // Start and not in a running session.
    m_thread = std::thread([this, body = std::move(body), config = m_config] {
        BoxSession session(*this, config, m_fd, m_slaveFd, m_stop);
        try {
            body(session);
        } catch (const BoxHalt& halt) {
            session.Halted(halt);
        } catch (const std::exception& e) {
            session.Halted(BoxHalt{BoxHalt::Broken, e.what()});
        }
    });
}

void SimBox::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SimBox::Publish(BoxStage stage, const BoxResult* result)
{
    {
        std::lock_guard lock(m_mutex);
        m_stage = stage;
        if (result)
            m_result = *result;
    }
    m_changed.notify_all();
}

void SimBox::RecordReceived(const std::uint8_t* data, std::size_t size)
{
    {
        std::lock_guard lock(m_mutex);
        m_received.insert(m_received.end(), data, data + size);
    }
    m_changed.notify_all();
}

void SimBox::RecordSent(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_sent.insert(m_sent.end(), data, data + size);
}

BoxStage SimBox::Stage() const
{
    std::lock_guard lock(m_mutex);
    return m_stage;
}

bool SimBox::WaitStage(BoxStage stage, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Stages are ordered, so waiting for Requested also returns once the session has gone on to
    // Transferring or Done.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_stage >= stage; });
}

BoxResult SimBox::WaitDone(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The time-out is not reported; a caller tells it by the result's done flag still being false.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_stage == BoxStage::Done; });
    return m_result;
}

BoxResult SimBox::Result() const
{
    std::lock_guard lock(m_mutex);
    return m_result;
}

Bytes SimBox::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool SimBox::WaitReceived(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_received.size() >= count; });
}

Bytes SimBox::Sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

} // namespace support
