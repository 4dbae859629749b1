/*
 * Plays the PC side of a firmware upload against a simulated box loader over a pseudo-terminal and
 * checks both ends of the exchange. The box first sends a three-byte hello. The PC sends a
 * request, and the box answers with a header and then 'E'. The box then streams the flash region
 * in blocks, and the PC answers each block with 'K' or 'N'. In the newer loaders each 2048-byte
 * block carries a four-byte big-endian sum. In the old loader the size and each block length go
 * out little-endian, and the box judges the PC's sums. After the exchange, SimBox::WaitDone
 * reports what the box saw: region, baud index, image, answers and received bytes.
 */
#include "boxsim/pc_side.h"
#include "support/pty.h"

namespace {

using namespace boxtest;
using support::BoxConfig;
using support::BoxLoader;
using support::SimBox;

// Each case checks that the header and the 'E' arrive as separate reads, that each block carries
// its sum, and that an 'N' ends the upload early.
TEST(BoxUpload, NewLoadersSendHeaderGoAndSummedBlocks)
{
    // The header carries the flash size big-endian: 0x13 0x88 is 5000 and 0x0B 0xB8 is 3000;
    // wrongSums holds block indices (offset / 2048) whose sums the box corrupts.
    struct Case {
        const char* name;
        BoxLoader loader;
        Bytes request;
        std::uint32_t region;
        std::size_t flashSize;
        Bytes header;
        std::set<int> wrongSums;
        std::size_t randomChunks;
    };
    const Case cases[] = {
        // Data Only at 9600; 5000 bytes: blocks of 2048, 2048 and 904
        {"v3", BoxLoader::V3, B({0x43, 0x55, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), 0x2FFFFFFF,
         5000, B({0x43, 0x55, 0x2F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x13, 0x88, 0x00, 0x00}), {}, 0},
        // Boot Only at 115200; the second block's sum is wrong, sent in random small chunks
        {"v4", BoxLoader::V4, B({0x43, 0x55, 0x00, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04}),
         0x1FFFFFFF, 3000, B({0x43, 0x55, 0x00, 0x1F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00}), {1}, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PtyPair pty;
        PcSide pc(pty.SlavePath());
        BoxConfig config;
        config.loader = c.loader;
        config.helloRepeatMs = 0;
        config.wrongSums = c.wrongSums;
        config.gapMs = 2;
        config.randomChunks = c.randomChunks;
        const Bytes flash = support::RandomBytes(c.flashSize, 7);
        config.flash[c.region] = flash;
        SimBox box(pty, config);
        box.Start();

        // The hello comes first and must be drained before the request is sent.
        EXPECT_EQ(pc.Read(3).size(), 3u);
        pc.Send(c.request);
        // With randomChunks set, the header and the 'E' may merge or split across reads, so they
        // are read by byte count instead of one chunk each.
        if (c.randomChunks == 0) {
            EXPECT_EQ(pc.Chunk(), c.header) << "the header alone";
            EXPECT_EQ(pc.Chunk(), B({'E'})) << "the go alone";
        } else {
            EXPECT_EQ(pc.Read(c.header.size() + 1), Cat(c.header, B({'E'})));
        }
        Bytes answers;
        // Each block is at most 2048 bytes; 5000 bytes give 2048, 2048 and 904, and each arrives
        // as data followed by a four-byte sum.
        for (std::size_t at = 0; at < flash.size(); at += 2048) {
            Bytes data(flash.begin() + at, flash.begin() + std::min(at + 2048, flash.size()));
            Bytes wire = pc.Read(data.size() + 4);
            ASSERT_EQ(wire.size(), data.size() + 4);
            bool good = wire == Cat(data, BigEndianSum(data));
            EXPECT_EQ(good, !c.wrongSums.count(int(at / 2048)));
            answers.push_back(good ? 'K' : 'N');
            pc.Send(B({answers.back()}));
            // After an 'N' the box sends no more blocks; in the v4 case block 0 gets 'K' and block
            // 1 gets 'N', so answers is "KN".
            if (!good)
                break;
        }
        auto r = box.WaitDone();
        EXPECT_EQ(r.ok, c.wrongSums.empty());
        EXPECT_EQ(r.region, c.region);
        // The baud index is the request's last byte: 0x00 for v3, 0x04 for v4.
        EXPECT_EQ(r.baudIndex, c.request.back());
        EXPECT_EQ(r.size, flash.size());
        EXPECT_EQ(r.answers, answers);
        // The image holds r.blocks whole blocks, capped at the flash size so that a short last
        // block is counted only as far as it goes.
        EXPECT_EQ(r.image, Bytes(flash.begin(), flash.begin() + std::min<std::size_t>(std::size_t(r.blocks) * 2048, flash.size())));
        EXPECT_EQ(box.Received(), Cat(c.request, answers));
    }
}

// A configured split cuts one message into separate reads at the given offsets.
TEST(BoxUpload, ChunksOfAMessageArriveAsSeparateReads)
{
    support::PtyPair pty;
    PcSide pc(pty.SlavePath());
    BoxConfig config;
    config.loader = BoxLoader::V4;
    config.helloRepeatMs = 0;
    // Offsets 2 and 7 cut the 13-byte header into 2, 5 and 6 bytes; the 'E' still comes alone,
    // then 10 bytes of flash plus the 4-byte sum make 14.
    config.splits = {{{support::BoxPart::Header, 0}, {2, 7}}};
    config.flashSize = 10;
    SimBox box(pty, config);
    box.Start();
    pc.Read(3);
    pc.Send(B({0x43, 0x55, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    EXPECT_EQ(pc.Chunk(), B({0x43, 0x55}));
    EXPECT_EQ(pc.Chunk(), B({0x00, 0x20, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(pc.Chunk(), B({0x00, 0x00, 0x00, 0x0A, 0x00, 0x00}));
    EXPECT_EQ(pc.Chunk(), B({'E'}));
    EXPECT_EQ(pc.Read(14).size(), 14u);
    pc.Send(B({'K'}));
    EXPECT_TRUE(box.WaitDone().ok);
}

TEST(BoxUpload, OldLoaderSendsSizeAndBlocksAndJudgesThePcsSums)
{
    struct Case {
        const char* name;
        std::set<int> rejects;
        int pcWrongAt; // block whose sum the PC gets wrong, -1 none
        Bytes verdicts;
    };
    const Case cases[] = {
        {"all good", {}, -1, B({'K', 'K', 'K'})},
        {"box rejects", {1}, -1, B({'K', 'N'})},
        {"PC sum wrong", {}, 0, B({'N'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PtyPair pty;
        PcSide pc(pty.SlavePath());
        BoxConfig config;
        config.loader = BoxLoader::V4;
        config.announce = 0x42; // a KeyData upload takes it as the old loader
        config.helloRepeatMs = 0;
        config.rejects = c.rejects;
        config.oldBlockSize = 1000;
        const Bytes flash = support::RandomBytes(3000, 3);
        config.flash[support::kOldLoaderRegion] = flash;
        SimBox box(pty, config);
        box.Start();

        // The hello's third byte is the configured announce value.
        EXPECT_EQ(pc.Read(3), B({0x03, 0x04, 0x42}));
        pc.Send(B({0x43, 0x5A, 0x02}));
        // The old loader sends the size in three little-endian bytes (3000 is 0xB8 0x0B 0x00) and
        // waits for the PC's 'E'.
        EXPECT_EQ(pc.Chunk(), B({0xB8, 0x0B, 0x00}));
        pc.Send(B({'E'}));
        Bytes verdicts;
        Bytes sent = B({0x43, 0x5A, 0x02, 'E'});
        for (std::size_t block = 0; block < 3; ++block) {
            Bytes data(flash.begin() + block * 1000, flash.begin() + (block + 1) * 1000);
            // Each block is prefixed with its length in the same form (1000 is 0xE8 0x03 0x00);
            // here the PC returns a little-endian sum.
            EXPECT_EQ(pc.Read(1003), Cat(B({0xE8, 0x03, 0x00}), data));
            Bytes sum = LittleEndianSum(data);
            // Flipping the lowest bit of the first sum byte makes the box answer 'N' for that
            // block.
            if (int(block) == c.pcWrongAt)
                sum[0] ^= 1;
            pc.Send(sum);
            Bytes verdict = pc.Chunk();
            ASSERT_EQ(verdict.size(), 1u) << "a verdict comes alone";
            verdicts.push_back(verdict[0]);
            sent = Cat(sent, sum);
            // After a non-'K' verdict no 'F' follows, so sent ends with the rejected sum.
            if (verdict[0] != 'K')
                break;
            pc.Send(B({'F'}));
            sent.push_back('F');
        }
        EXPECT_EQ(verdicts, c.verdicts);
        auto r = box.WaitDone();
        bool allGood = c.rejects.empty() && c.pcWrongAt < 0;
        EXPECT_EQ(r.ok, allGood);
        EXPECT_EQ(r.sumsOk, c.pcWrongAt < 0);
        EXPECT_EQ(r.region, support::kOldLoaderRegion);
        EXPECT_EQ(r.pcSums.size(), verdicts.size());
        // Only blocks before the last verdict count: "box rejects" keeps 1000 bytes, "PC sum
        // wrong" keeps none.
        EXPECT_EQ(r.image, allGood ? flash : Bytes(flash.begin(), flash.begin() + 1000 * (verdicts.size() - 1)));
        EXPECT_EQ(box.Received(), sent);
    }
}

} // namespace
