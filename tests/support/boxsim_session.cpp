/*
 * Runs one session of the simulated boot loader on the box's thread: hello, the PC's 'C' command
 * and request, then a download or upload, and optionally endless hellos after a restart. Every
 * message goes through Send, which counts messages per part, applies the configured faults
 * (silence, hang-up, extra bytes, chunk splits) and writes through the BoxLine. Progress reaches
 * the owning SimBox through SetStage, which publishes a copy of the result, and End marks the
 * session done once the PC has read the last bytes. Failures travel as BoxHalt exceptions to
 * Halted, which turns each kind into a final result.
 */
#include "support/boxsim_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// Indexed by the request's baud byte, which CheckedBaud keeps within 0 to 4.
constexpr unsigned kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

std::uint8_t DefaultAnnounce(BoxLoader loader)
{
    switch (loader) {
    case BoxLoader::Old:
        return 0x20;
    case BoxLoader::V3:
        return 0x30;
    case BoxLoader::V4:
        return 0x40;
    }
    // Reached only for a value outside the enumerators; falls back to the v3 announce byte.
    return 0x30;
}

const char* RegionName(std::uint32_t region)
{
    // Only the region code's top byte picks the name; for example 0x4F000000 reads as Program
    // Only.
    switch (region >> 24) {
    case 0x1F:
        return "Boot Only";
    case 0x2F:
        return "Data Only";
    case 0x4F:
        return "Program Only";
    case 0x7F:
        return "Program All";
    case 0x20:
        return "KeyData";
    }
    return "no known kind";
}

} // namespace

std::uint32_t ByteSum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    // A plain 32-bit total with no carry folding; the old loader cuts it to 24 bits before
    // sending.
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    return sum;
}

Bytes LittleEndian3(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)};
}

Bytes BigEndian4(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// Three bytes, lowest first: 00 08 00 reads as 2048.
std::uint32_t ReadLittleEndian3(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

std::uint32_t ReadBigEndian4(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string Hex(const Bytes& bytes, std::size_t most)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (!out.empty())
            out += ' ';
        out += b;
    }
    // Bytes past `most` are dropped and marked by " ...": 03 04 30 with most 2 gives "03 04 ...".
    if (bytes.size() > most)
        out += " ...";
    return out;
}

// The line's two sinks copy every byte read or written into the owner's record, on this thread.
BoxSession::BoxSession(SimBox& owner, BoxConfig config, int fd, int slaveFd, const std::atomic<bool>& stop)
    : m_owner(owner), m_config(std::move(config)),
      m_line(
          fd, slaveFd, m_config.rate, m_config.readWaitMs, stop,
          [&owner](const std::uint8_t* p, std::size_t n) { owner.RecordReceived(p, n); },
          [&owner](const std::uint8_t* p, std::size_t n) { owner.RecordSent(p, n); }),
      m_wire(m_config.loader), m_random(m_config.seed)
{
}

void BoxSession::Run()
{
    ReadRequest(AwaitCommand());
    if (m_result.direction == BoxDirection::Download)
        Download();
    else
        Upload();
    // With restartHelloMs set, the session goes on saying hello once the transfer has ended, until
    // Stop throws out of the loop.
    if (m_config.restartHelloMs > 0)
        SayHelloUntilStopped();
}

void BoxSession::SayHelloUntilStopped()
{
    Event("restarted: hello every " + std::to_string(m_config.restartHelloMs) + " ms");
    for (;;) {
        Send(BoxPart::Hello, HelloBytes());
        auto until = Clock::now() + std::chrono::milliseconds(m_config.restartHelloMs);
        // Bytes from the PC are drained here so that the line's read sink records them while the
        // box waits.
        while (Clock::now() < until) { // what the PC sends meanwhile is recorded
            while (m_line.Fill(10))
                m_line.Pop();
        }
    }
}

void BoxSession::Print(const std::string& text)
{
    SetStage(BoxStage::Transferring);
    Send(BoxPart::Console, Bytes(text.begin(), text.end()));
    End(true, "printed " + std::to_string(text.size()) + " bytes of console text");
}

void BoxSession::Halted(const BoxHalt& halt)
{
    switch (halt.why) {
    case BoxHalt::Stopped:
        // A stop after End keeps the finished result; only an unfinished session is marked done
        // with "stopped".
        if (!m_result.done) {
            m_result.done = true;
            m_result.summary = "stopped";
            SetStage(BoxStage::Done);
        }
        return;
    case BoxHalt::Silent:
        m_result.silent = true;
        End(false, halt.text);
        // The loop ends only through the Stopped halt thrown once Stop is called; it is swallowed
        // so Halted returns normally.
        try {
            for (;;) { // keep recording what the PC sends until stopped
                while (m_line.Fill(10))
                    m_line.Pop();
            }
        } catch (const BoxHalt&) {
        }
        return;
    case BoxHalt::HungUp:
        m_result.hungUp = true;
        End(false, halt.text);
        return;
    case BoxHalt::PeerQuiet:
    case BoxHalt::Broken:
        End(false, halt.text);
        return;
    }
}

Bytes BoxSession::HelloBytes() const
{
    return {m_config.helloFirst, m_config.helloSecond, m_config.announce.value_or(DefaultAnnounce(m_config.loader))};
}

std::uint8_t BoxSession::AwaitCommand()
{
    Bytes hello = HelloBytes();
    std::vector<Part> first;
    // Console text and the first hello go out in a single call to Send.
    if (!m_config.console.empty())
        first.push_back({BoxPart::Console, Bytes(m_config.console.begin(), m_config.console.end())});
    first.push_back({BoxPart::Hello, hello});
    Send(std::move(first));
    SetStage(BoxStage::Announcing);
    int repeat = m_config.helloRepeatMs;
    Event("hello " + Hex(hello) +
          (repeat > 0 ? ", again every " + std::to_string(repeat) + " ms until the PC answers" : ""));

    // 'D' and 'Z' count on every loader, 'I' only on the old one and 'U' only on v3/v4.
    auto isCommand = [this](std::uint8_t b) {
        return b == 'D' || b == 'Z' || (b == 'I' && m_config.loader == BoxLoader::Old) ||
               (b == 'U' && m_config.loader != BoxLoader::Old);
    };
    auto last = Clock::now();
    bool sawC = false;
    // No exit but a command: a silent PC keeps the box here until Stop throws Stopped from Fill.
    for (;;) {
        if (m_line.Fill(10)) {
            last = Clock::now();
            while (m_line.Pending() > 0) {
                std::uint8_t b = m_line.Pop();
                // A command counts only right after a 'C': in "xCD" the 'D' is taken, and in "CCD"
                // the second 'C' keeps sawC set.
                if (sawC && isCommand(b))
                    return b;
                sawC = b == 'C';
            }
            continue;
        }
        // a hello that the PC has not taken yet (its port is closed) is not piled up
        if (!sawC && repeat > 0 && Clock::now() - last >= std::chrono::milliseconds(repeat) && m_line.Drained()) {
            Send(BoxPart::Hello, hello);
            last = Clock::now();
        }
    }
}

std::uint8_t BoxSession::CheckedBaud(std::uint8_t index)
{
    if (index > 4)
        throw BoxHalt{BoxHalt::Broken, "malformed request " + Hex(m_result.request, 16) + ": baud index " +
                                           std::to_string(index)};
    return index;
}

void BoxSession::ReadRequest(std::uint8_t command)
{
    BoxResult& r = m_result;
    r.request = {'C', command};
    std::size_t length = 0;
    if (command == 'Z') {
        // 'Z' is the old loader's whole-flash upload, so the old wire format applies whatever
        // loader was configured.
        m_wire = BoxLoader::Old;
        r.direction = BoxDirection::Upload;
        length = 3;
    } else {
        r.direction = command == 'U' ? BoxDirection::Upload : BoxDirection::Download;
        // Lengths match the layouts read below: an old download is 'C', command, 4 header bytes, 3
        // size bytes, keep, baud = 11; v3 has a 4-byte size (12); v4 adds a fifth header byte
        // (13); uploads are 'C' 'U', a 00 on v4, 4 region bytes, five FF and baud, giving 12 or
        // 13.
        length = m_wire == BoxLoader::Old ? 11 : m_wire == BoxLoader::V3 ? 12 : 13;
    }
    // the PC gives up 7 s after its hello anyway; then the box starts over sooner
    Bytes rest = m_line.Take(length - 2, std::min(Limit(), 7000), "rest of its request");
    r.request.insert(r.request.end(), rest.begin(), rest.end());
    const std::uint8_t* q = r.request.data();
    auto malformed = [&](const std::string& why) {
        return BoxHalt{BoxHalt::Broken, "malformed request " + Hex(r.request, 16) + ": " + why};
    };
    auto baudText = [&] {
        return "baud index " + std::to_string(r.baudIndex) + " (" + std::to_string(kBaudRates[r.baudIndex]) + ")";
    };

    if (r.direction == BoxDirection::Download) {
        // Offset where the size begins: the header fills bytes 2 to 5, or 2 to 6 on v4.
        std::size_t at = m_wire == BoxLoader::V4 ? 7 : 6;
        r.header.assign(q + 2, q + at);
        r.size = m_wire == BoxLoader::Old ? ReadLittleEndian3(q + at) : ReadBigEndian4(q + at);
        at += m_wire == BoxLoader::Old ? 3 : 4;
        r.keep = q[at];
        r.baudIndex = CheckedBaud(q[at + 1]);
        if (r.keep > 1)
            throw malformed("keep byte " + std::to_string(r.keep));
        // On the old loader 'I' must carry an image of exactly 16384 bytes and 'D' any other size.
        if (m_wire == BoxLoader::Old && (command == 'I') != (r.size == 16384))
            throw malformed(std::string(1, char(command)) + " with an image of " + std::to_string(r.size) + " bytes");
        SetStage(BoxStage::Requested);
        Event("download request " + Hex(r.request, 16) + ": image of " + std::to_string(r.size) + " bytes, header " +
              Hex(r.header) + ", keep " + std::to_string(r.keep) + ", " + baudText());
        return;
    }
    if (command == 'Z') {
        r.region = kOldLoaderRegion;
        r.baudIndex = CheckedBaud(q[2]);
        SetStage(BoxStage::Requested);
        Event("upload request " + Hex(r.request) + ": whole flash, " + baudText());
        return;
    }
    std::size_t at = m_wire == BoxLoader::V4 ? 3 : 2;
    if (m_wire == BoxLoader::V4 && q[2] != 0)
        throw malformed("byte 2 is not 00");
    r.region = ReadBigEndian4(q + at);
    // Bytes at+4 to at+8 are five FF filler bytes between the region and the baud byte.
    for (std::size_t i = at + 4; i < at + 9; ++i)
        if (q[i] != 0xFF)
            throw malformed("byte " + std::to_string(i) + " is not FF");
    r.baudIndex = CheckedBaud(q[at + 9]);
    SetStage(BoxStage::Requested);
    Event("upload request " + Hex(r.request) + ": region " + Hex(BigEndian4(r.region)) + " (" + RegionName(r.region) +
          "), " + baudText());
}

void BoxSession::Send(BoxPart part, Bytes bytes)
{
    std::vector<Part> parts;
    parts.push_back({part, std::move(bytes)});
    Send(std::move(parts));
}

void BoxSession::Send(std::vector<Part> parts)
{
    Bytes buffer;
    std::vector<std::pair<BoxPart, int>> ids;
    std::vector<std::size_t> starts;
    std::string silence;
    std::string hangUp;
    for (auto& [part, bytes] : parts) {
        // Counts are per part and start at 0, so index is the number of earlier messages of that
        // kind.
        int index = m_sentCount[part];
        // A silent or hang-up point stops the assembly before its message: that message and the
        // later ones in this call are neither counted nor sent, while the earlier ones still go
        // out.
        if (m_config.silentAt && m_config.silentAt->Matches(part, index)) {
            silence = std::string("fell silent before ") + BoxPartName(part) + " " + std::to_string(index);
            break;
        }
        if (m_config.hangUpAt && m_config.hangUpAt->Matches(part, index)) {
            hangUp = std::string("hung up before ") + BoxPartName(part) + " " + std::to_string(index);
            break;
        }
        ++m_sentCount[part];
        ids.push_back({part, index});
        // The start is taken before the `before` bytes, so split offsets count from them as the
        // message's first bytes.
        starts.push_back(buffer.size());
        for (const auto& [point, extra] : m_config.before)
            if (point.Matches(part, index))
                buffer.insert(buffer.end(), extra.begin(), extra.end());
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        for (const auto& [point, extra] : m_config.garbage)
            if (point.Matches(part, index))
                buffer.insert(buffer.end(), extra.begin(), extra.end());
    }
    std::size_t from = 0;
    for (std::size_t cut : CutPoints(ids, starts, buffer.size())) {
        m_line.Write(buffer.data() + from, cut - from);
        // After each chunk the box waits for the PC to read it and for the gap, so each chunk
        // arrives as a read of its own.
        m_line.Separate(m_config.gapMs);
        from = cut;
    }
    m_line.Write(buffer.data() + from, buffer.size() - from);
    if (!silence.empty())
        throw BoxHalt{BoxHalt::Silent, silence};
    if (!hangUp.empty()) {
        m_line.AwaitRead(); // what went before reaches the PC
        if (!m_owner.HangUp())
            throw BoxHalt{BoxHalt::Broken, "cannot hang up without the pseudo-terminal pair"};
        throw BoxHalt{BoxHalt::HungUp, hangUp};
    }
}

std::vector<std::size_t> BoxSession::CutPoints(const std::vector<std::pair<BoxPart, int>>& ids,
                                               const std::vector<std::size_t>& starts, std::size_t total)
{
    std::vector<std::size_t> cuts;
    if (m_config.splitEveryByte) {
        // Every byte is a chunk of its own: a total of 3 gives cuts at 1 and 2.
        for (std::size_t i = 1; i < total; ++i)
            cuts.push_back(i);
        return cuts;
    }
    if (m_config.randomChunks > 0) {
        std::uniform_int_distribution<std::size_t> step(1, m_config.randomChunks);
        // Chunk lengths come from the session's generator, seeded from the configuration's seed.
        for (std::size_t at = step(m_random); at < total; at += step(m_random))
            cuts.push_back(at);
        return cuts;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (const auto& [point, offsets] : m_config.splits)
            if (point.Matches(ids[i].first, ids[i].second))
                for (std::size_t offset : offsets)
                    if (starts[i] + offset > 0 && starts[i] + offset < total)
                        cuts.push_back(starts[i] + offset);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

void BoxSession::SwitchBaud()
{
    if (m_config.onBaudSwitch)
        m_config.onBaudSwitch(m_result.baudIndex);
}

std::uint8_t BoxSession::AwaitByte(const std::string& accepted, const std::string& what)
{
    for (;;) { // other bytes are strays; the raw log keeps them
        // Each Take gets the full limit again, so a stream of stray bytes keeps the wait going.
        std::uint8_t b = m_line.Take(Limit(), what);
        if (accepted.find(char(b)) != std::string::npos)
            return b;
    }
}

void BoxSession::Event(const std::string& line) const
{
    if (m_config.onEvent)
        m_config.onEvent(line);
}

// The live result is passed; Publish copies it under the owner's lock.
void BoxSession::SetStage(BoxStage stage) { m_owner.Publish(stage, &m_result); }

void BoxSession::End(bool ok, std::string summary)
{
    // AwaitRead can throw Stopped; it is swallowed here so that the result is still published as
    // Done.
    try {
        m_line.AwaitRead(); // done means the PC has taken the box's last bytes
    } catch (const BoxHalt&) {
    }
    m_result.done = true;
    m_result.ok = ok;
    m_result.summary = std::move(summary);
    Event(m_result.summary);
    SetStage(BoxStage::Done);
}

} // namespace support
