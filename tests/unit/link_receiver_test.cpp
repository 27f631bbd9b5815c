#include "link/FrameReceiver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::vector<std::uint8_t>> framesOf(ReceiveState& state, std::vector<std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> frames;
    receiveBytes(state, bytes, [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    return frames;
}

TEST(FrameReceiver, deliversOneStatusFrame)
{
    ReceiveState state;
    state.restartHunt();
    const auto frames = framesOf(state, {0x80, 0x7F, 0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<std::uint8_t>{0x05, 0xA1, 0x01, 0x00, 0x00, 0x2A}));
}

} // namespace
