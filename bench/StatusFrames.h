#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstdint>

// One status frame as the controller sends it: the count given, selector code 1 unless given.
inline std::array<std::uint8_t, 3 + MessageLength> statusFrame(std::uint32_t count,
                                                               std::uint8_t selector = 1)
{
    return {FrameSync,
            FrameStart,
            MessageLength,
            StatusReport,
            selector,
            std::uint8_t(count >> 16),
            std::uint8_t(count >> 8),
            std::uint8_t(count)};
}

// The line's full rate: 9600 baud, 10 bits a byte, 8 bytes a frame.
inline constexpr double lineFramesPerSecond = 120.0;
