#include "link/FrameReceiver.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

Frames receive(ReceiveState& state, const Bytes& bytes)
{
    Frames frames;
    receiveBytes(state, bytes, [&](std::span<const std::uint8_t> frame) {
        frames.emplace_back(frame.begin(), frame.end());
    });
    return frames;
}

ReceiveState hunting()
{
    ReceiveState state;
    state.restartHunt();
    return state;
}

Bytes operator+(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const Bytes statusFrame{0x80, 0x7F, 0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A};
const Bytes statusDelivered{0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A};
const Bytes otherStatusFrame{0x80, 0x7F, 0x05, 0xA1, 0x02, 0x00, 0x00, 0x07};
const Bytes otherStatusDelivered{0x05, 0xA1, 0x02, 0x00, 0x00, 0x07};

struct ReceiverCase {
    const char* name;
    Bytes bytes;
    Frames frames;
};

const ReceiverCase receiverCases[] = {
    {"aStatusFrameIsDeliveredWithItsLengthByte", statusFrame, {statusDelivered}},
    {"anyNumberOfSyncBytesMayPrecedeTheStart", Bytes{0x80, 0x80} + statusFrame, {statusDelivered}},
    {"aStartWithoutSyncStartsNoFrame", Bytes{0x7F, 0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A}, {}},
    {"anotherByteBetweenSyncAndStartSendsTheHuntBack",
     Bytes{0x80, 0x41, 0x7F, 0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A},
     {}},
    {"theShortestFrameHasAnEmptyMessage", Bytes{0x80, 0x7F, 0x00}, {{0x00}}},
    {"syncAndStartInsideAFrameAreData",
     Bytes{0x80, 0x7F, 0x03, 0x80, 0x7F, 0x01},
     {{0x03, 0x80, 0x7F, 0x01}}},
    {"anIncompleteFrameWaitsForMoreBytes", Bytes{0x80, 0x7F, 0x05, 0xA1, 0x01}, {}},
    {"twoFramesInOneReadAreDeliveredInOrder",
     statusFrame + otherStatusFrame,
     {statusDelivered, otherStatusDelivered}},
    {"bytesBetweenFramesAreSkipped",
     Bytes{0x00, 0x41} + statusFrame + Bytes{0x7F, 0x13, 0x80} + otherStatusFrame,
     {statusDelivered, otherStatusDelivered}},
    // A garbled length makes the frame end at its counted end, inside the next frame; the hunt
    // resumes there and finds the frame after.
    {"aTooLongFrameSwallowsTheNextHeaderAndTheHuntFindsTheOneAfter",
     Bytes{0x80, 0x7F, 0x07, 0xA1, 0x01, 0x00, 0x00, 0x2A} + otherStatusFrame + statusFrame,
     {{0x07, 0xA1, 0x01, 0x00, 0x00, 0x2A, 0x80, 0x7F}, statusDelivered}},
};

TEST(FrameReceiver, handlesEachByteSequenceAsTheLinkDefines)
{
    for (const ReceiverCase& c : receiverCases) {
        SCOPED_TRACE(c.name);
        ReceiveState state = hunting();
        EXPECT_EQ(receive(state, c.bytes), c.frames);
    }
}

TEST(FrameReceiver, ignoresEveryByteBeforeTheFirstConnect)
{
    ReceiveState state;
    EXPECT_TRUE(receive(state, statusFrame + otherStatusFrame).empty());
}

TEST(FrameReceiver, aFrameSplitAtAnyBoundaryIsDeliveredOnce)
{
    for (std::size_t cut = 1; cut < statusFrame.size(); ++cut) {
        SCOPED_TRACE(cut);
        ReceiveState state = hunting();
        const Frames first =
            receive(state, Bytes(statusFrame.begin(), statusFrame.begin() + long(cut)));
        const Frames second =
            receive(state, Bytes(statusFrame.begin() + long(cut), statusFrame.end()));
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(second, Frames{statusDelivered});
    }
}

TEST(FrameReceiver, aFrameArrivingByteByByteIsDeliveredOnce)
{
    ReceiveState state = hunting();
    Frames frames;
    for (const std::uint8_t byte : statusFrame + otherStatusFrame) {
        const Frames delivered = receive(state, {byte});
        frames.insert(frames.end(), delivered.begin(), delivered.end());
    }
    EXPECT_EQ(frames, (Frames{statusDelivered, otherStatusDelivered}));
}

TEST(FrameReceiver, aConnectInTheMiddleOfAFrameDiscardsIt)
{
    ReceiveState state = hunting();
    EXPECT_TRUE(receive(state, {0x80, 0x7F, 0x05, 0xA1, 0x01}).empty());
    state.restartHunt();
    EXPECT_EQ(receive(state, otherStatusFrame), Frames{otherStatusDelivered});

    EXPECT_TRUE(receive(state, {0x80, 0x7F, 0x05, 0xA1, 0x01}).empty());
    state.restartHunt();
    // The rest of the old frame is hunted through, not collected.
    EXPECT_EQ(receive(state, Bytes{0x00, 0x00, 0x2A} + statusFrame), Frames{statusDelivered});
}

TEST(FrameReceiver, aFrameOfLength255IsDeliveredAndTheHuntResumes)
{
    Bytes message;
    for (int i = 0; i < 255; ++i)
        message.push_back(std::uint8_t(0x7F + i)); // holds 0x7F and 0x80 among other bytes
    ReceiveState state = hunting();

    const Frames frames = receive(state, Bytes{0x80, 0x7F, 0xFF} + message + statusFrame);

    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], Bytes{0xFF} + message);
    EXPECT_EQ(frames[1], statusDelivered);
}

} // namespace
