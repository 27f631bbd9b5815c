#pragma once

#include "sim/ControllerModel.h"

#include <cstdint>
#include <random>
#include <vector>

struct LineFaults {
    double corruptProbability = 0; // of each frame byte being flipped
    bool garbage = false;          // junk between frames
    bool split = false;            // each frame in several writes
};

// One write to the line, due the given time after the piece before it.
struct Piece {
    std::vector<std::uint8_t> bytes;
    Millis delay{0};
};

// The gap between the writes of a split frame: long enough for the monitor to read the first
// part on its own, short enough that a frame is complete before the next one at 120 per second.
inline constexpr Millis SplitGap{2};

// Turns each frame into the writes that carry it, with the faults asked for. The junk never holds
// a 0x80 followed by 0x7F, so it starts no frame: every frame that is not corrupted still arrives
// whole. A seed gives the same faults on every run.
class LineShaper {
public:
    LineShaper(LineFaults faults, std::uint32_t seed);

    std::vector<Piece> shape(const Frame& frame);

private:
    bool chance(double probability);
    std::vector<std::uint8_t> junk();

    LineFaults faults_;
    std::mt19937 random_;
};

// Pairs the bytes from the line into commands. The monitor writes both bytes of a command at
// once, so a lone byte that has waited longer than StrayByteTimeout is a stray and is dropped,
// which keeps the pairs in step after line noise.
inline constexpr Millis StrayByteTimeout{50};

class CommandReader {
public:
    std::vector<Command> feed(const std::uint8_t* bytes, std::size_t size, Millis now);

    // Drops a lone byte that has waited too long and returns it.
    std::optional<std::uint8_t> expire(Millis now);
    std::optional<Millis> strayDeadline() const;

private:
    std::optional<std::uint8_t> pending_;
    Millis pendingSince_{0};
};
