/*
 * Plays the box's half of a download: after the request it answers with 'E' or a refusal, then
 * takes the image block by block in the wire format of the loader in use. The old loader reads a
 * three-byte length per block, answers with its own sum and waits for the PC's 'K' or 'N'. The
 * v3/v4 loaders take fixed 2048-byte blocks, each followed by the PC's four-byte sum, and then
 * send a final answer. Every path ends through End, which publishes the result.
 */
#include "support/boxsim_session.h"

#include <algorithm>

namespace support {

namespace {

constexpr std::uint32_t kBlock = 2048;

// Printable ASCII stays as it is and every other byte becomes <XX>; for example 'e', 'n', 'o',
// 0x00 prints as eno<00>.
std::string Printable(const Bytes& bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        out += b >= 0x20 && b < 0x7F ? std::string(1, char(b)) : "<" + Hex({b}) + ">";
    return out;
}

} // namespace

void BoxSession::Download()
{
    BoxResult& r = m_result;
    m_line.Sleep(m_config.answerDelayMs);
    // The baud callback runs after the pause and before any answer byte, so a test can change the
    // line rate before the answer goes out.
    SwitchBaud();
    if (m_config.refusal) {
        Bytes answer{'e'};
        answer.insert(answer.end(), m_config.refusal->begin(), m_config.refusal->end());
        if (m_config.refusalEnds)
            answer.push_back(0);
        Send(BoxPart::Answer, answer);
        End(false, "refused the download with " + Printable(answer));
        return;
    }
    Send(BoxPart::Answer, {'E'});
    SetStage(BoxStage::Transferring);
    // The block count rounds up: 5000 bytes give (5000 + 2047) / 2048 = 3 blocks, of 2048, 2048
    // and 904 bytes.
    Event("go: receiving " + std::to_string(r.size) + " bytes in " + std::to_string((r.size + kBlock - 1) / kBlock) +
          " blocks");
    if (m_wire == BoxLoader::Old)
        DownloadBlocksOld();
    else
        DownloadBlocksNew();
}

void BoxSession::DownloadBlocksOld()
{
    BoxResult& r = m_result;
    std::uint32_t left = r.size;
    for (int block = 0; left > 0; ++block) {
        std::string name = "block " + std::to_string(block);
        // The PC picks each block's length; zero or more than what remains halts the session as
        // Broken, so each pass shrinks left and the loop always ends.
        std::uint32_t length = ReadLittleEndian3(m_line.Take(3, Limit(), "length of " + name).data());
        if (length == 0 || length > left)
            throw BoxHalt{BoxHalt::Broken, name + " announces " + std::to_string(length) + " bytes where " +
                                               std::to_string(left) + " remain"};
        Bytes data = m_line.Take(length, Limit(), name);
        // The box's sum is the plain byte total cut to 24 bits; adding 1 for a block listed in
        // wrongSums makes the PC see a mismatch. Example: bytes 01 02 give 03 00 00, or 04 00 00
        // when faulted.
        std::uint32_t sum = ByteSum(data.data(), data.size()) + (Bad(m_config.wrongSums, block) ? 1 : 0);
        Send(BoxPart::Sum, LittleEndian3(sum & 0xFFFFFF));
        std::uint8_t answer = AwaitByte("KN", "answer to the sum of " + name);
        r.answers.push_back(answer);
        // Only an 'N' ends the session early; the refused block's data is not added to the image.
        if (answer == 'N') {
            r.sumsOk = false;
            End(false, "the PC refused the box's sum of " + name + " after " + std::to_string(r.image.size()) +
                           " bytes");
            return;
        }
        r.image.insert(r.image.end(), data.begin(), data.end());
        ++r.blocks;
        left -= length;
        Send(BoxPart::Ready, {'F'});
    }
    End(true, "received image of " + std::to_string(r.size) + " bytes in " + std::to_string(r.blocks) +
                  " blocks, every sum confirmed");
}

void BoxSession::DownloadBlocksNew()
{
    BoxResult& r = m_result;
    std::uint32_t left = r.size;
    std::string badBlocks;
    for (int block = 0; left > 0; ++block) {
        std::uint32_t length = std::min(left, kBlock);
        Bytes got = m_line.Take(length + 4, Limit(), "block " + std::to_string(block) + " and its sum");
        // The PC's sum is compared as a full 32-bit big-endian number; a mismatch is only
        // recorded, the block is still kept and the transfer goes on.
        if (ByteSum(got.data(), length) != ReadBigEndian4(got.data() + length)) {
            r.sumsOk = false;
            badBlocks += (badBlocks.empty() ? "" : ", ") + std::to_string(block);
        }
        r.image.insert(r.image.end(), got.begin(), got.begin() + length);
        ++r.blocks;
        left -= length;
        if (m_config.progressByte)
            Send(BoxPart::Progress, {*m_config.progressByte});
    }
    SetStage(BoxStage::Finishing);
    FinalAnswer();
    std::string answered;
    for (const auto& chunk : r.finalSent)
        answered += (answered.empty() ? "" : " then ") + Printable(Bytes(chunk.begin(), chunk.end()));
    End(r.sumsOk, "received image of " + std::to_string(r.size) + " bytes in " + std::to_string(r.blocks) +
                      " blocks, " + (r.sumsOk ? "sums ok" : "bad sums in blocks " + badBlocks) + "; answered " +
                      (answered.empty() ? "nothing" : answered));
}

void BoxSession::FinalAnswer()
{
    m_line.Sleep(m_config.flashWriteMs);
    // Without finalChunks the answer follows the sums: 'F' when every block matched, 'N'
    // otherwise.
    auto chunks = m_config.finalChunks.value_or(std::vector<std::string>{m_result.sumsOk ? "F" : "N"});
    for (const auto& chunk : chunks) {
        // Each chunk waits for the PC to read the previous bytes and for the gap, so the PC reads
        // it in a read of its own.
        m_line.Separate(m_config.gapMs);
        Send(BoxPart::Final, Bytes(chunk.begin(), chunk.end()));
        m_result.finalSent.push_back(chunk);
    }
}

} // namespace support
