/*
 * Plays the box's side of an upload. It picks the flash image for the requested region, sends a
 * header in the layout the request used, then hands the image to the PC block by block and stops
 * at the first refusal. The old layout sends a 3-byte little-endian size, waits for the PC's 'E',
 * then sends length-prefixed blocks; the PC returns a sum and the box judges it. The newer layouts
 * send their own 'E' and 2048-byte blocks carrying a 4-byte big-endian sum, which the PC answers
 * with K or N. Accepted bytes build up in m_result.image, and End closes the session with a
 * verdict.
 */
#include "support/boxsim_session.h"

#include <algorithm>

namespace support {

namespace {

// This is the block size of the newer layouts; the last block carries whatever remains.
constexpr std::size_t kBlock = 2048;

// The block count rounds up: 5000 bytes in 2048-byte blocks gives (5000 + 2047) / 2048 = 3. A
// block size of 0 is raised to 1 so the division stays defined.
std::string SendingText(std::size_t size, std::size_t block)
{
    block = std::max<std::size_t>(1, block);
    return "go: sending " + std::to_string(size) + " bytes in " + std::to_string((size + block - 1) / block) +
           " blocks";
}

} // namespace

Bytes BoxSession::FlashFor(std::uint32_t region) const
{
    // An image configured for the region comes first. Otherwise the bytes are seeded with seed
    // plus region, so regions differ from each other yet each one repeats across runs.
    auto it = m_config.flash.find(region);
    if (it != m_config.flash.end())
        return it->second;
    return RandomBytes(m_config.flashSize, m_config.seed + region);
}

void BoxSession::Upload()
{
    BoxResult& r = m_result;
    Bytes flash = FlashFor(r.region);
    r.size = static_cast<std::uint32_t>(flash.size());
    if (m_wire == BoxLoader::Old) {
        Send(BoxPart::Header, LittleEndian3(r.size));
        SwitchBaud();
        AwaitByte("E", "go after the upload header");
        SetStage(BoxStage::Transferring);
        Event(SendingText(r.size, m_config.oldBlockSize));
        UploadBlocksOld(flash);
        return;
    }
    // 'C' 'U', the region as asked (v4: after a 00), the size, two bytes the PC does not examine
    Bytes header{'C', 'U'};
    // The v3 header is 'C' 'U', the region, the size and two zero bytes, 12 bytes in all; v4
    // inserts a 0 after 'C' 'U', making 13.
    if (m_wire == BoxLoader::V4)
        header.push_back(0);
    for (Bytes field : {BigEndian4(r.region), BigEndian4(r.size), Bytes{0, 0}})
        header.insert(header.end(), field.begin(), field.end());
    Send(BoxPart::Header, header);
    SwitchBaud();
    m_line.Sleep(m_config.answerDelayMs);
    m_line.Separate(m_config.gapMs);
    Send(BoxPart::Go, {'E'});
    m_line.Separate(m_config.gapMs);
    SetStage(BoxStage::Transferring);
    Event(SendingText(r.size, kBlock));
    UploadBlocksNew(flash);
}

void BoxSession::UploadBlocksNew(const Bytes& flash)
{
    BoxResult& r = m_result;
    for (std::size_t at = 0, block = 0; at < flash.size(); ++block) {
        int index = static_cast<int>(block);
        std::size_t length = std::min(kBlock, flash.size() - at);
        Bytes bytes(flash.begin() + at, flash.begin() + at + length);
        bool wrong = Bad(m_config.wrongSums, index);
        // A block whose index is in wrongSums gets a sum one above its real byte sum. Clearing
        // sumsOk makes the session fail even when the PC accepts that block.
        Bytes sum = BigEndian4(ByteSum(bytes.data(), length) + (wrong ? 1 : 0));
        bytes.insert(bytes.end(), sum.begin(), sum.end());
        if (wrong)
            r.sumsOk = false;
        Send(BoxPart::Block, bytes);
        std::string name = "block " + std::to_string(block);
        std::uint8_t answer = AwaitByte("KN", "answer to " + name);
        r.answers.push_back(answer);
        // An 'N' stops the upload, and the summary gives how many bytes were accepted before it.
        if (answer == 'N') {
            End(false, std::string("the PC refused ") + (wrong ? "the wrong sum of " : "") + name + " after " +
                           std::to_string(r.image.size()) + " bytes");
            return;
        }
        r.image.insert(r.image.end(), flash.begin() + at, flash.begin() + at + length);
        ++r.blocks;
        at += length;
    }
    End(r.sumsOk, "sent " + std::to_string(r.size) + " bytes in " + std::to_string(r.blocks) + " blocks, " +
                      (r.sumsOk ? "every block accepted" : "the PC accepted a wrong sum"));
}

void BoxSession::UploadBlocksOld(const Bytes& flash)
{
    BoxResult& r = m_result;
    std::size_t blockSize = std::max<std::size_t>(1, m_config.oldBlockSize); // a block of 0 would never end
    for (std::size_t at = 0, block = 0; at < flash.size(); ++block) {
        std::size_t length = std::min(blockSize, flash.size() - at);
        Bytes bytes = LittleEndian3(static_cast<std::uint32_t>(length));
        bytes.insert(bytes.end(), flash.begin() + at, flash.begin() + at + length);
        Send(BoxPart::Block, bytes);
        std::string name = "block " + std::to_string(block);
        std::uint32_t pcSum = ReadLittleEndian3(m_line.Take(3, Limit(), "sum of " + name).data());
        r.pcSums.push_back(pcSum);
        // The PC's sum has only 3 bytes, so the box's sum is masked to 24 bits before comparing; a
        // sum of 0x1000005 compares as 0x000005.
        bool match = pcSum == (ByteSum(bytes.data() + 3, length) & 0xFFFFFF);
        if (!match)
            r.sumsOk = false;
        // A block with a right sum is still refused when its index is listed in rejects; a wrong
        // sum is refused in every case.
        bool accept = match && !Bad(m_config.rejects, static_cast<int>(block));
        Send(BoxPart::Verdict, {std::uint8_t(accept ? 'K' : 'N')});
        if (!accept) {
            End(false, "answered N to " + name + (match ? ", as asked" : ", whose sum from the PC is wrong"));
            return;
        }
        // After a K, the PC must send 'F' before the next block goes out.
        r.answers.push_back(AwaitByte("F", "F after " + name));
        r.image.insert(r.image.end(), flash.begin() + at, flash.begin() + at + length);
        ++r.blocks;
        at += length;
    }
    End(true, "sent " + std::to_string(r.size) + " bytes in " + std::to_string(r.blocks) +
                  " blocks, every sum from the PC right");
}

} // namespace support
