/*
 * Tests the shaper that turns frames into timed writes with junk, cuts and flipped bytes, and the
 * reader that pairs incoming bytes into commands. The shaper tests join the pieces back into one
 * byte stream, then compare it with the frame or pass it to the receiver. Shapers are built with
 * fixed seeds, so their faults repeat from run to run. The reader gets its times as arguments, so
 * its timeout is tested without waiting.
 */
#include "link/FrameReceiver.h"
#include "sim/LineFaults.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The casts keep the low eight bits: i = 300 gives 44, and 300 * 7 = 2100 gives 52. Frames
// therefore repeat after 256.
Frame statusFrame(int i)
{
    // Message bytes that look like sync and start bytes, to catch a receiver thrown off by junk.
    return encodeFrame({StatusReport, std::uint8_t(i), FrameSync, FrameStart, std::uint8_t(i * 7)});
}

std::vector<std::uint8_t> lineBytes(const std::vector<Piece>& pieces)
{
    std::vector<std::uint8_t> bytes;
    for (const Piece& piece : pieces)
        bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
    return bytes;
}

TEST(LineShaper, withoutFaultsWritesEachFrameAsItIs)
{
    LineShaper shaper({}, 1);
    const Frame frame = statusFrame(1);
    const auto pieces = shaper.shape(frame);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(lineBytes(pieces), std::vector<std::uint8_t>(frame.begin(), frame.end()));
    EXPECT_EQ(pieces[0].delay, 0ms);
}

TEST(LineShaper, garbageAndSplitFramesStillReachTheReceiverWhole)
{
    // Corruption stays at 0, since a flipped byte could cost a frame and the count of 1000 below
    // would not hold.
    LineShaper shaper({0, true, true}, 7);
    // One state serves all frames, so whatever junk leaves behind in it meets the next frame.
    ReceiveState state;
    state.restartHunt();
    std::vector<std::vector<std::uint8_t>> received;
    std::size_t sent = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto pieces = shaper.shape(statusFrame(i));
        const auto laterParts = std::count_if(pieces.begin(), pieces.end(),
                                              [](const Piece& p) { return p.delay == SplitGap; });
        EXPECT_GE(laterParts, 1) << "frame " << i << " went out in one write";
        const auto bytes = lineBytes(pieces);
        sent += bytes.size();
        receiveBytes(state, bytes, [&](std::span<const std::uint8_t> frame) {
            received.emplace_back(frame.begin(), frame.end());
        });
    }
    ASSERT_EQ(received.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        const Frame f = statusFrame(i);
        // The receiver hands a frame over without its first two bytes, so the expected bytes skip
        // them too.
        EXPECT_EQ(received[std::size_t(i)], std::vector<std::uint8_t>(f.begin() + 2, f.end()));
    }
    EXPECT_GT(sent, 1000u * Frame().size()) << "no junk was sent";
}

TEST(LineShaper, corruptionFlipsBytesWithTheGivenProbability)
{
    // At probability 1 each byte must differ, so a flip may not leave a value as it was.
    LineShaper always({1.0, false, false}, 3);
    const Frame frame = statusFrame(5);
    const auto flipped = lineBytes(always.shape(frame));
    ASSERT_EQ(flipped.size(), frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i)
        EXPECT_NE(flipped[i], frame[i]) << "byte " << i;

    LineShaper sometimes({0.1, false, false}, 3);
    int changed = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto bytes = lineBytes(sometimes.shape(frame));
        for (std::size_t b = 0; b < frame.size(); ++b)
            changed += bytes[b] != frame[b];
    }
    // 1000 frames of 8 bytes at 0.1 give 800. With independent flips the standard deviation is
    // about 27, so both limits lie some seven deviations away.
    EXPECT_GT(changed, 600); // 800 expected
    EXPECT_LT(changed, 1000);
}

TEST(LineShaper, theSameSeedGivesTheSameFaults)
{
    const LineFaults faults{0.2, true, true};
    LineShaper first(faults, 42);
    LineShaper second(faults, 42);
    LineShaper other(faults, 43);
    std::vector<std::uint8_t> a, b, c;
    for (int i = 0; i < 50; ++i) {
        for (const Piece& piece : first.shape(statusFrame(i)))
            a.insert(a.end(), piece.bytes.begin(), piece.bytes.end());
        for (const Piece& piece : second.shape(statusFrame(i)))
            b.insert(b.end(), piece.bytes.begin(), piece.bytes.end());
        for (const Piece& piece : other.shape(statusFrame(i)))
            c.insert(c.end(), piece.bytes.begin(), piece.bytes.end());
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(CommandReader, pairsBytesAcrossReads)
{
    CommandReader reader;
    const std::uint8_t first[] = {CmdMonitor, 0, CmdStep};
    EXPECT_EQ(reader.feed(first, 3, 0ms), (std::vector<Command>{{CmdMonitor, 0}}));
    const std::uint8_t second[] = {1, CmdMonitor, 1};
    // The CmdStep left over from the first read takes this read's first byte as its value.
    EXPECT_EQ(reader.feed(second, 3, 10ms), (std::vector<Command>{{CmdStep, 1}, {CmdMonitor, 1}}));
    EXPECT_FALSE(reader.strayDeadline());
}

TEST(CommandReader, dropsALoneByteThatWaitedTooLong)
{
    CommandReader reader;
    const std::uint8_t stray[] = {0x42};
    reader.feed(stray, 1, 100ms);
    EXPECT_EQ(reader.strayDeadline(), 100ms + StrayByteTimeout);
    EXPECT_FALSE(reader.expire(100ms + StrayByteTimeout - 1ms));
    // The deadline itself counts as expired, and the dropped byte is returned. If it stayed, it
    // would pair with the next command's code and shift the pairs after it.
    EXPECT_EQ(reader.expire(100ms + StrayByteTimeout), 0x42);
    const std::uint8_t command[] = {CmdRequestSerial, 0};
    EXPECT_EQ(reader.feed(command, 2, 200ms), (std::vector<Command>{{CmdRequestSerial, 0}}));
}

} // namespace
