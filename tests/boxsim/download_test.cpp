/*
 * Drives the simulated box through downloads from a PcSide on a pty pair, one scenario per table
 * row: the box's hello is read, the request is sent, and the test then plays the PC's half of the
 * block exchange. The newer loaders take 2048-byte blocks, each followed by a four-byte big-endian
 * sum, and give one verdict at the end. The old loader takes blocks with a three-byte length in
 * front, answers each with a three-byte little-endian sum and waits for the PC's 'K' or 'N'. Each
 * row ends by checking the box's recorded result against it.
 */
#include "boxsim/pc_side.h"
#include "support/pty.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace boxtest;
using support::BoxConfig;
using support::BoxLoader;
using support::BoxStage;
using support::SimBox;

// One row for the newer loaders: the expected hello, the request the PC sends, the image cut into
// blocks, the header the box should record and the byte it sends as its final verdict.
struct NewDownloadCase {
    const char* name;
    BoxLoader loader;
    std::optional<std::uint8_t> announce;
    Bytes hello;
    Bytes request;
    Bytes image;
    Bytes header;
    // An index here replaces that block's sum with the fixed bytes on the sum line below, whatever
    // the block holds.
    std::set<int> badSums; // blocks whose sum the PC gets wrong
    char final;
};

Bytes Fill(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

TEST(BoxDownload, NewLoadersTakeBlocksWithSumsAndAnswerAtTheEnd)
{
    // In the first row the loop cuts 4097 bytes at 0, 2048 and 4096, so the blocks are 2048, 2048
    // and 1 bytes long.
    const NewDownloadCase cases[] = {
        // 4097 bytes: blocks of 2048, 2048 and 1; keep 1, baud index 4
        {"v3", BoxLoader::V3, std::nullopt, B({0x03, 0x04, 0x30}),
         B({0x43, 0x44, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x01, 0x04}),
         Cat(Fill(4096, 0x11), B({0x7E})), B({0x1A, 0x00, 0x00, 0x00}), {}, 'F'},
        // announced 0x41; one block of 0xFF whose sum 00 07 F8 00 the PC sends as 00 07 F8 01
        {"v4 bad sum", BoxLoader::V4, 0x41, B({0x03, 0x04, 0x41}),
         B({0x43, 0x44, 0x00, 0x4F, 0x01, 0x02, 0x03, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02}), Fill(2048, 0xFF),
         B({0x00, 0x4F, 0x01, 0x02, 0x03}), {0}, 'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PtyPair pty;
        PcSide pc(pty.SlavePath());
        // Starts at -1, so a box that never calls onBaudSwitch fails the check against the
        // request's last byte.
        std::atomic<int> switchedTo{-1};
        BoxConfig config;
        config.loader = c.loader;
        config.announce = c.announce;
        // Zero, unlike the 100 ms used where repeats are wanted, so the first Chunk holds only the
        // hello checked against the row.
        config.helloRepeatMs = 0;
        config.onBaudSwitch = [&](std::uint8_t index) { switchedTo = index; };
        SimBox box(pty, config);
        box.Start();

        EXPECT_EQ(pc.Chunk(), c.hello);
        pc.Send(c.request);
        EXPECT_EQ(pc.Read(1), B({'E'}));
        EXPECT_TRUE(box.WaitStage(BoxStage::Transferring, 10000));
        Bytes sent = c.request;
        for (std::size_t at = 0, block = 0; at < c.image.size(); at += 2048, ++block) {
            Bytes data(c.image.begin() + at, c.image.begin() + std::min(at + 2048, c.image.size()));
            // Correct sums come from BigEndianSum; a 2048-byte block of 0xFF sums to 0x7F800,
            // which is 00 07 F8 00.
            Bytes sum = c.badSums.count(int(block)) ? B({0x00, 0x07, 0xF8, 0x01}) : BigEndianSum(data);
            Bytes wire = Cat(data, sum);
            pc.Send(wire);
            sent = Cat(sent, wire);
            // Every block gets 0x06, even one with a wrong sum; the sums only decide the verdict
            // at the end.
            EXPECT_EQ(pc.Read(1), B({0x06})) << "block " << block;
        }
        // The verdict arrives alone after the last acknowledgement: 'F' when all sums matched, 'N'
        // otherwise, as given by the row's final.
        EXPECT_EQ(pc.Chunk(), B({c.final}));

        auto r = box.WaitDone();
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.ok, c.badSums.empty());
        EXPECT_EQ(r.sumsOk, c.badSums.empty());
        EXPECT_EQ(r.direction, support::BoxDirection::Download);
        EXPECT_EQ(r.request, c.request);
        EXPECT_EQ(r.header, c.header);
        EXPECT_EQ(r.size, c.image.size());
        EXPECT_EQ(r.image, c.image);
        // The baud index is the request's last byte and keep the byte before it, so a changed
        // request needs these expectations to follow.
        EXPECT_EQ(r.baudIndex, c.request.back());
        EXPECT_EQ(r.keep, c.request[c.request.size() - 2]);
        EXPECT_EQ(switchedTo.load(), c.request.back());
        // The box records what came from the PC: the request, then every block with its sum, in
        // order.
        EXPECT_EQ(box.Received(), sent);
    }
}

TEST(BoxDownload, OldLoaderAnswersEachBlockWithItsSumAndWaitsForTheVerdict)
{
    struct Case {
        const char* name;
        std::uint8_t announce;
        Bytes request;
        Bytes image;
        std::set<int> wrongSums;
        // The first block of KeyData sums to 0xBA + 0xB0 + 2046 = 2408 = 0x968, sent as 68 09 00;
        // the second block of 2048 ones gives 00 08 00.
        Bytes sums;    // the box's first answers, in order
        Bytes answers; // the PC's
    };
    const Bytes keyData = Cat(B({0xBA, 0xB0}), Fill(16382, 0x01));
    const Case cases[] = {
        // 16384-byte KeyData image, keep 0, baud index 2: 'I' and the fixed tag
        {"KeyData", 0x20, B({0x43, 0x49, 0x37, 0x22, 0x72, 0x01, 0x00, 0x40, 0x00, 0x00, 0x02}), keyData, {},
         B({0x68, 0x09, 0x00, 0x00, 0x08, 0x00}), Bytes(8, 'K')},
        // 2048 x FF then one byte: sums 00 F8 07 and 05 00 00, the second answered wrong on purpose
        {"wrong sum", 0xF2, B({0x43, 0x44, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x08, 0x00, 0x01, 0x04}),
         Cat(Fill(2048, 0xFF), B({0x05})), {1}, B({0x00, 0xF8, 0x07, 0x06, 0x00, 0x00}), B({'K', 'N'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PtyPair pty;
        PcSide pc(pty.SlavePath());
        BoxConfig config;
        config.loader = BoxLoader::Old;
        config.announce = c.announce;
        config.helloRepeatMs = 0;
        // wrongSums makes the box send a sum that does not match: in the second row, block 1 holds
        // 0x05 but the box answers 06 00 00.
        config.wrongSums = c.wrongSums;
        SimBox box(pty, config);
        box.Start();

        EXPECT_EQ(pc.Chunk(), B({0x03, 0x04, c.announce}));
        pc.Send(c.request);
        EXPECT_EQ(pc.Read(1), B({'E'}));
        Bytes boxSums;
        std::size_t blocks = 0;
        for (std::size_t at = 0; at < c.image.size(); at += 2048, ++blocks) {
            Bytes data(c.image.begin() + at, c.image.begin() + std::min(at + 2048, c.image.size()));
            // The length goes out as three little-endian bytes: 00 08 00 for a full block, 01 00
            // 00 for the one-byte tail.
            Bytes length = B({int(data.size() & 0xFF), int(data.size() >> 8), 0});
            pc.Send(Cat(length, data));
            Bytes sum = pc.Read(3);
            boxSums = Cat(boxSums, sum);
            char answer = c.answers[blocks];
            // Each row's answers are chosen to agree with the sums: 'K' exactly where the box's
            // sum equals the one computed here.
            EXPECT_EQ(sum == LittleEndianSum(data), answer == 'K') << "block " << blocks;
            pc.Send(B({answer}));
            // After 'N' the box sends no 'F' and the session ends, so in the second row only the
            // first 2048 bytes are kept.
            if (answer == 'N')
                break;
            EXPECT_EQ(pc.Read(1), B({'F'}));
        }
        auto r = box.WaitDone();
        bool allGood = c.wrongSums.empty();
        EXPECT_EQ(r.ok, allGood);
        EXPECT_EQ(r.request, c.request);
        EXPECT_EQ(r.size, c.image.size());
        EXPECT_EQ(r.answers, c.answers);
        EXPECT_EQ(r.image.size(), allGood ? c.image.size() : 2048u);
        EXPECT_TRUE(std::equal(r.image.begin(), r.image.end(), c.image.begin()));
        // Only the first c.sums.size() bytes of the box's sums are compared, so KeyData checks
        // just its first two blocks.
        ASSERT_GE(boxSums.size(), c.sums.size());
        EXPECT_EQ(Bytes(boxSums.begin(), boxSums.begin() + c.sums.size()), c.sums);
    }
}

TEST(BoxDownload, RefusalsAndMalformedRequestsEndTheSession)
{
    struct Case {
        const char* name;
        std::optional<std::string> refusal;
        bool ends;
        Bytes request;
        Bytes answer;
        const char* summary;
    };
    const Bytes goodRequest = B({0x43, 0x44, 0x1A, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x01, 0x04});
    // A refusal comes back as the byte 'e', then the refusal text, then a zero byte only when
    // refusalEnds is set, as the "no end" row shows.
    const Case cases[] = {
        {"miss3", "miss3text", true, goodRequest,
         B({0x65, 0x6D, 0x69, 0x73, 0x73, 0x33, 0x74, 0x65, 0x78, 0x74, 0x00}), "refused"},
        {"no end", "miss", false, goodRequest, B({0x65, 0x6D, 0x69, 0x73, 0x73}), "refused"},
        {"keep 7", std::nullopt, true, B({0x43, 0x44, 0x1A, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x07, 0x04}), Bytes(),
         "keep byte 7"},
        {"baud 5", std::nullopt, true, B({0x43, 0x44, 0x1A, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x01, 0x05}), Bytes(),
         "baud index 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PtyPair pty;
        PcSide pc(pty.SlavePath());
        BoxConfig config;
        config.helloRepeatMs = 0;
        config.refusal = c.refusal;
        config.refusalEnds = c.ends;
        SimBox box(pty, config);
        box.Start();
        EXPECT_EQ(pc.Chunk(), B({0x03, 0x04, 0x30}));
        pc.Send(B({0x55, 0x43})); // strays before the request are skipped
        pc.Send(c.request);
        auto r = box.WaitDone();
        EXPECT_EQ(pc.Read(c.answer.size()), c.answer);
        // A 150 ms wait with nothing more shows that the answer was the last thing the box sent.
        EXPECT_TRUE(pc.Read(1, 150).empty()) << "more after the answer";
        EXPECT_TRUE(r.done);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.request, c.request);
        EXPECT_NE(r.summary.find(c.summary), std::string::npos) << r.summary;
    }
}

} // namespace
