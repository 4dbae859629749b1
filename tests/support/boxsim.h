// A simulated set-top box: the boot loader of all three generations on the master side of a pty.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace support {

class PtyPair;

using Bytes = std::vector<std::uint8_t>;

enum class BoxLoader { Old, V3, V4 };
enum class BoxDirection { None, Download, Upload };

// How far a session has come; each stage follows the one before.
enum class BoxStage { Idle, Announcing, Requested, Transferring, Finishing, Done };

// The kinds of messages the box sends; faults and chunk splits name one of them.
enum class BoxPart {
    Console,  // text before the first hello, or the text of a printing session
    Hello,    // the three hello bytes (index counts repeats)
    Answer,   // 'E' or the refusal to a download request
    Progress, // v3/v4 download: the byte after each received block
    Final,    // v3/v4 download: each chunk of the final answer
    Header,   // upload header
    Go,       // v3/v4 upload: 'E' before the blocks
    Block,    // upload block
    Sum,      // old download: the box's sum of a block
    Verdict,  // old upload: 'K' or 'N'
    Ready,    // old download: 'F' after the PC's 'K'
};

// One message, or every message of a kind (index -1). Blocks count from 0.
struct BoxPoint {
    BoxPart part;
    int index = -1;
    bool Matches(BoxPart p, int i) const { return part == p && (index < 0 || index == i); }
};

// Region key under which the flash of an old loader's upload ('C' 'Z') is looked up.
inline constexpr std::uint32_t kOldLoaderRegion = 0;

struct BoxConfig {
    BoxLoader loader = BoxLoader::V3;
    std::optional<std::uint8_t> announce; // default 0x20, 0x30 or 0x40
    std::uint8_t helloFirst = 0x03;
    std::uint8_t helloSecond = 0x04;
    std::string console;     // printed before the first hello, in the same write
    int helloRepeatMs = 1000; // hello again after this much silence from the PC; 0 = once

    // Download
    std::optional<std::string> refusal; // refuse with 'e' + this text (+ 0x00 when refusalEnds)
    bool refusalEnds = true;
    std::optional<std::vector<std::string>> finalChunks; // v3/v4; default "F", or "N" after a bad sum
    // v3/v4: sent after each block, keeps the PC's time-out off. Not printable text: one that reaches the PC
    // after its last block has gone out must not run into the line of the answer that follows.
    std::optional<std::uint8_t> progressByte = 0x06;
    int flashWriteMs = 50;                                // v3/v4: pause before the final answer

    // Upload: contents by region code (v3/v4 request bytes as a big-endian number; old loader kOldLoaderRegion)
    std::map<std::uint32_t, Bytes> flash;
    std::size_t flashSize = 5000; // random contents for a region not given
    unsigned seed = 1;
    std::size_t oldBlockSize = 2048;

    // Faults
    std::set<int> wrongSums;                                   // old download answers, upload block sums
    std::set<int> rejects;                                     // old upload: answer 'N' to these blocks
    std::optional<BoxPoint> silentAt;                          // send nothing from this message on
    std::optional<BoxPoint> hangUpAt; // the cable pulled before this message: the pty's master closed (needs the PtyPair)
    int restartHelloMs = 0; // > 0: once its transfer has ended the box restarts and says hello at this interval
    std::vector<std::pair<BoxPoint, std::string>> garbage;     // bytes appended to a message, same write
    std::vector<std::pair<BoxPoint, std::string>> before;      // bytes sent ahead of a message, as its first bytes
    std::vector<std::pair<BoxPoint, std::vector<std::size_t>>> splits; // offsets in a message where a chunk begins
    bool splitEveryByte = false;
    std::size_t randomChunks = 0; // > 0: every message in random chunks of 1..randomChunks bytes
    int gapMs = 20;               // chunks go at least this far apart, each once the PC has read the one before
    int readWaitMs = 1000;        // longest wait for the PC to read a chunk before the next one goes anyway

    // Line
    unsigned rate = 0;         // bytes per second in each direction; 0 = unpaced
    int answerDelayMs = 50;    // after a request before the answer, while the PC switches its rate
    int peerTimeoutMs = 10000; // longest wait for the PC within a transfer
    std::function<void(std::uint8_t baudIndex)> onBaudSwitch;  // on the box's thread
    std::function<void(const std::string& line)> onEvent;      // one-line reports, on the box's thread
};

struct BoxResult {
    bool done = false;  // the session has ended (WaitDone timed out when false)
    bool ok = false;    // the whole transfer went through, every sum matched and the PC accepted every block
    bool silent = false; // ended by silentAt; the box goes on recording what the PC sends
    bool hungUp = false; // ended by hangUpAt
    std::string summary; // one line
    BoxDirection direction = BoxDirection::None;
    Bytes request;       // the request as received, from its 'C'
    Bytes header;        // download: the image header (4 or 5 bytes)
    std::uint32_t size = 0; // download: announced image size; upload: flash bytes offered
    std::uint8_t keep = 0;
    std::uint8_t baudIndex = 0;
    std::uint32_t region = 0; // upload: region code (kOldLoaderRegion for 'C' 'Z')
    Bytes image;              // download: data received; upload: data sent
    int blocks = 0;           // whole blocks passed
    bool sumsOk = true;       // every block sum matched, as far as the box can tell
    Bytes answers;            // the PC's replies per block: 'K'/'N', and 'F' after an old upload's 'K'
    std::vector<std::uint32_t> pcSums; // old upload: the sums the PC sent
    std::vector<std::string> finalSent; // v3/v4 download: the final chunks sent
};

class BoxSession;

// Runs one session at a time on its own thread. Not copyable; stops and joins on destruction.
class SimBox {
public:
    explicit SimBox(PtyPair& pty, BoxConfig config = {});
    // fd: the master side; slaveFd (optional) lets the box see when the PC has read its bytes.
    explicit SimBox(int fd, BoxConfig config = {}, int slaveFd = -1);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    BoxConfig& Config() { return m_config; } // change between sessions only

    void Start();                             // console, hello, one transfer
    void StartPrinting(std::string bytes);    // console text only, then done
    void Stop();                              // ends the session and the thread

    BoxStage Stage() const;
    bool WaitStage(BoxStage stage, int timeoutMs) const;
    BoxResult WaitDone(int timeoutMs = 10000) const; // once done, the PC has read all the box sent
    BoxResult Result() const; // as far as the session has come
    Bytes Received() const;   // every byte read from the PC, in order
    bool WaitReceived(std::size_t count, int timeoutMs) const;
    Bytes Sent() const;       // every byte the box wrote

private:
    friend class BoxSession; // reports from the box's thread
    void Publish(BoxStage stage, const BoxResult* result);
    bool HangUp(); // closes the pty's master; false without a PtyPair
    void RecordReceived(const std::uint8_t* data, std::size_t size);
    void RecordSent(const std::uint8_t* data, std::size_t size);
    void Launch(std::function<void(BoxSession&)> body);

    PtyPair* m_pty = nullptr;
    int m_fd;
    int m_slaveFd;
    BoxConfig m_config;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    BoxStage m_stage = BoxStage::Idle;
    BoxResult m_result;
    Bytes m_received;
    Bytes m_sent;
};

// Test data: deterministic random bytes, and console lines ending in CR LF with NUL and high bytes among them.
Bytes RandomBytes(std::size_t size, unsigned seed);
std::string ConsoleLines(int count, unsigned seed);

const char* BoxLoaderName(BoxLoader loader);
const char* BoxPartName(BoxPart part);

} // namespace support
