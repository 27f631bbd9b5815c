#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstdint>
#include <span>

// The frame collected so far: the length byte, then the message bytes. A length byte of 255
// announces 255 message bytes, so a frame never holds more than 256 bytes.
struct FrameBytes {
    static constexpr int capacity = 256;

    std::array<std::uint8_t, capacity> data{};
    int size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.data(), std::size_t(size)}; }
};

// The receiver's state survives from one read to the next, so a frame may be spread over any
// number of reads and one read may carry several frames.
struct ReceiveState {
    int SyncState = 0;    // 0 no hunt before the first connect; 1 waiting for 0x80; 2 0x80 seen
    bool InFrame = false; // collecting the length byte and the message
    FrameBytes FrameBuffer;
    int ExpectedLength = 0; // FrameBuffer size at which the frame is complete: length byte + 1

    // Every connect starts the hunt afresh; a half-collected frame is dropped.
    void restartHunt()
    {
        SyncState = 1;
        InFrame = false;
        FrameBuffer.size = 0;
    }
};

// Feeds bytes through the receiver. Each complete frame goes to deliver(std::span<const
// std::uint8_t>) at once, length byte first, before the next byte is examined. There is no
// resynchronisation inside a frame: after 0x80 0x7F the next byte is the length and exactly that
// many bytes follow, whatever they are.
template <typename Deliver>
void receiveBytes(ReceiveState& state, std::span<const std::uint8_t> bytes, Deliver&& deliver)
{
    for (const std::uint8_t byte : bytes) {
        if (state.InFrame) {
            FrameBytes& frame = state.FrameBuffer;
            frame.data[std::size_t(frame.size++)] = byte;
            if (frame.size == 1)
                state.ExpectedLength = byte + 1;
            if (frame.size == state.ExpectedLength) {
                state.InFrame = false;
                deliver(frame.bytes());
                frame.size = 0;
            }
            continue;
        }
        switch (state.SyncState) {
        case 1:
            if (byte == FrameSync)
                state.SyncState = 2;
            break;
        case 2:
            if (byte == FrameStart) {
                state.InFrame = true;
                state.FrameBuffer.size = 0;
                state.SyncState = 1;
            } else if (byte != FrameSync) {
                state.SyncState = 1;
            }
            break;
        default:
            break;
        }
    }
}
