/*
 * Works on the bytes of the line in both directions: outgoing frames are corrupted, split and
 * preceded by junk, and incoming bytes are paired into commands. The random choices draw from one
 * generator in a fixed order, corruption first, then junk, then cuts, so changing that order
 * changes what a seed produces. The reader keeps at most one byte between calls; its caller must
 * expire it, as feed does not look at its age.
 */
#include "sim/LineFaults.h"

#include <algorithm>

LineShaper::LineShaper(LineFaults faults, std::uint32_t seed)
    : faults_(faults)
    , random_(seed)
{
}

bool LineShaper::chance(double probability)
{
    // At probability 0 no number is drawn, so corruption that is off does not shift the sequence
    // for the other faults.
    return probability > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < probability;
}

// Half the time a stray length byte alone (a frame's third byte without its header), otherwise
// up to four random bytes.
std::vector<std::uint8_t> LineShaper::junk()
{
    if (chance(0.5))
        return {std::uint8_t(MessageLength)};
    std::vector<std::uint8_t> bytes(std::uniform_int_distribution<std::size_t>(1, 4)(random_));
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = std::uint8_t(anyByte(random_));
        if (i > 0 && bytes[i - 1] == FrameSync && bytes[i] == FrameStart)
            bytes[i] = 0;
    }
    return bytes;
}

std::vector<Piece> LineShaper::shape(const Frame& frame)
{
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    // The mask runs from 1, since XOR with 0 would leave the byte as it was.
    for (std::uint8_t& byte : bytes)
        if (chance(faults_.corruptProbability))
            byte ^= std::uint8_t(std::uniform_int_distribution<int>(1, 255)(random_));

    std::vector<Piece> pieces;
    if (faults_.garbage && chance(0.5))
        pieces.push_back({junk(), Millis(0)});
    if (!faults_.split) {
        pieces.push_back({std::move(bytes), Millis(0)});
        return pieces;
    }
    // Two or three parts, each at least one byte long.
    const std::size_t parts = std::uniform_int_distribution<std::size_t>(2, 3)(random_);
    // Distinct cut positions from 1 to 7 in an eight-byte frame: cuts 5 and 2 are sorted to 2, 5,
    // and with the end 8 added give parts of 2, 3 and 3 bytes.
    std::vector<std::size_t> cuts;
    while (cuts.size() < parts - 1) {
        const std::size_t cut =
            std::uniform_int_distribution<std::size_t>(1, bytes.size() - 1)(random_);
        if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end())
            cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(bytes.size());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.push_back({std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(from),
                                                    bytes.begin() + std::ptrdiff_t(cut)),
                          from == 0 ? Millis(0) : SplitGap});
        from = cut;
    }
    return pieces;
}

std::vector<Command> CommandReader::feed(const std::uint8_t* bytes, std::size_t size, Millis now)
{
    std::vector<Command> commands;
    for (std::size_t i = 0; i < size; ++i) {
        if (pending_) {
            commands.push_back({*pending_, bytes[i]});
            pending_.reset();
        } else {
            pending_ = bytes[i];
            pendingSince_ = now;
        }
    }
    return commands;
}

std::optional<std::uint8_t> CommandReader::expire(Millis now)
{
    // A byte aged exactly 50 ms is already dropped, which matches strayDeadline(): a caller that
    // wakes at that time does not find it still waiting.
    if (!pending_ || now - pendingSince_ < StrayByteTimeout)
        return std::nullopt;
    const auto stray = pending_;
    pending_.reset();
    return stray;
}

std::optional<Millis> CommandReader::strayDeadline() const
{
    if (!pending_)
        return std::nullopt;
    return pendingSince_ + StrayByteTimeout;
}
