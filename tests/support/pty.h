// A pseudo-terminal pair that stands in for a serial port, and the device folder that maps COMn to it.
#pragma once

#include <string>
#include <vector>

namespace support {

// The test side holds the master; the program opens the slave through the device folder.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int MasterFd() const { return m_master; }
    // The slave side kept open by the pair; its input count tells whether the program has read.
    int SlaveFd() const { return m_slaveKeep; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Writes all bytes to the master (they arrive at the program's port).
    void Write(const void* data, std::size_t size);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Reads what arrives within `timeoutMs` (stops early once `want` bytes came; want 0 = all in the time).
    std::vector<unsigned char> Read(std::size_t want, int timeoutMs);
    // Reads exactly `want` bytes or fails the test after `timeoutMs`.
    std::vector<unsigned char> ReadExactly(std::size_t want, int timeoutMs = 5000);
    // Drops whatever is queued at the master.
    void Drain();
    // Closes the master, as a cable pulled: the program's side of the line hangs up.
    void HangUp();

private:
    int m_master = -1;
    int m_slaveKeep = -1; // keeps the slave side alive between opens by the program
    std::string m_slavePath;
};

// The process's device folder (VARNEL_DOSDEVICES): a temporary folder made on first use, removed at exit.
class DeviceFolder {
public:
    static const std::string& Path();
    // comN (or "telnet") -> target; replaces an earlier entry.
    static void Link(const std::string& entry, const std::string& target);
    static void Unlink(const std::string& entry);
};

} // namespace support
