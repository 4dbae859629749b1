/*
 * Checks how the simulated box handles the line itself, using a PcSide on a pty pair: how console
 * text and the hello are split into reads and repeated, writing one byte at a time, going silent
 * while still recording the PC, and pacing both directions to config.rate.
 */
#include "boxsim/pc_side.h"
#include "support/elapsed.h"
#include "support/pty.h"

#include <chrono>

namespace {

using namespace boxtest;
using support::BoxConfig;
using support::BoxPart;
using support::BoxStage;
using support::SimBox;
using support::Clock;
using support::MsSince;

TEST(BoxLine, ConsoleAndHelloAreSplitAsAskedAndTheHelloRepeatsUntilAnswered)
{
    support::PtyPair pty;
    PcSide pc(pty.SlavePath());
    BoxConfig config;
    config.console = "boot\r\n";
    config.helloFirst = 0x20;
    config.helloSecond = 0x10;
    config.helloRepeatMs = 100;
    // Splits the first hello after its first byte, so the console text and 0x20 come in one read
    // and 0x10 0x30 in the next.
    config.splits = {{{BoxPart::Hello, 0}, {1}}};
    SimBox box(pty, config);
    box.Start();
    EXPECT_EQ(pc.Chunk(), Cat(Text("boot\r\n"), B({0x20})));
    EXPECT_EQ(pc.Chunk(), B({0x10, 0x30}));
    // Repeats are only checked once the box reports Announcing.
    EXPECT_TRUE(box.WaitStage(BoxStage::Announcing, 10000));
    EXPECT_EQ(pc.Chunk(), B({0x20, 0x10, 0x30})) << "a repeat: the whole hello, no console";
    EXPECT_EQ(pc.Chunk(), B({0x20, 0x10, 0x30}));
    box.Stop();
    EXPECT_EQ(box.Result().summary, "stopped");
    EXPECT_EQ(box.Stage(), BoxStage::Done);
}

TEST(BoxLine, EveryByteSplitGivesOneReadPerByte)
{
    support::PtyPair pty;
    PcSide pc(pty.SlavePath());
    BoxConfig config;
    config.helloRepeatMs = 0;
    config.refusal = "miss3";
    // Each byte goes out in its own write, gapMs apart, so every Chunk below sees exactly one
    // byte.
    config.splitEveryByte = true;
    config.gapMs = 2;
    SimBox box(pty, config);
    box.Start();
    for (int b : {0x03, 0x04, 0x30})
        EXPECT_EQ(pc.Chunk(), B({b}));
    pc.Send(B({0x43, 0x44, 0x1A, 0, 0, 0, 0x00, 0x00, 0x08, 0x00, 0x01, 0x04}));
    for (int b : {'e', 'm', 'i', 's', 's', '3', '\0'})
        EXPECT_EQ(pc.Chunk(), B({b}));
    EXPECT_TRUE(box.WaitDone().done);
}

TEST(BoxLine, SilenceStopsTheBoxButItKeepsRecordingThePc)
{
    support::PtyPair pty;
    PcSide pc(pty.SlavePath());
    BoxConfig config;
    config.helloRepeatMs = 0;
    // One extra 0x99 follows the header, and the box goes silent where the go would come.
    config.garbage = {{{BoxPart::Header, 0}, "\x99"}};
    config.silentAt = support::BoxPoint{BoxPart::Go};
    SimBox box(pty, config);
    box.Start();
    pc.Read(3);
    Bytes request = B({0x43, 0x55, 0x4F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03});
    pc.Send(request);
    EXPECT_EQ(pc.Chunk(), B({0x43, 0x55, 0x4F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x13, 0x88, 0x00, 0x00, 0x99}));
    auto r = box.WaitDone();
    EXPECT_TRUE(r.silent);
    EXPECT_FALSE(r.ok);
    // Silence means no 'E' after the header.
    EXPECT_EQ(pc.Read(1, 200), Bytes()) << "no go";
    pc.Send(B({'N'}));
    // The box has stopped answering but still records the 'N' the PC sends.
    EXPECT_TRUE(box.WaitReceived(request.size() + 1, 10000));
    EXPECT_EQ(box.Received(), Cat(request, B({'N'})));
}

TEST(BoxLine, PacingHoldsBothDirectionsToTheRate)
{
    support::PtyPair pty;
    PcSide pc(pty.SlavePath());
    BoxConfig config;
    config.rate = 4000;
    SimBox box(pty, config);

    const std::string text = support::ConsoleLines(12, 5);
    auto start = Clock::now();
    box.StartPrinting(text);
    EXPECT_EQ(pc.Read(text.size()), Text(text));
    // At 4000 bytes a second the text takes text.size() / 4 ms to arrive, allowing 20 ms of slack.
    EXPECT_GE(MsSince(start), long(text.size() * 1000 / 4000) - 20);
    EXPECT_TRUE(box.WaitDone().ok);

    config.helloRepeatMs = 0;
    // The same box runs again with hello repeats off.
    box.Config() = config;
    box.Start();
    pc.Read(3);
    Bytes block(1000, 0x02);
    pc.Send(B({0x43, 0x44, 0x1A, 0, 0, 0, 0x00, 0x00, 0x03, 0xE8, 0x01, 0x04}));
    EXPECT_EQ(pc.Read(1), B({'E'}));
    start = Clock::now();
    pc.Send(Cat(block, BigEndianSum(block)));
    EXPECT_EQ(pc.Read(1), B({0x06}));
    // 1000 data bytes plus a four-byte sum at 4000 bytes a second take 251 ms, so at least 231 ms
    // must pass before the 0x06.
    EXPECT_GE(MsSince(start), 1004 * 1000 / 4000 - 20) << "the box reads no faster than the rate";
    EXPECT_EQ(box.WaitDone().image, block);
}

} // namespace
