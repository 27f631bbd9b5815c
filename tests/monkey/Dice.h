#pragma once

#include <cstdint>
#include <limits>
#include <random>

// The campaign's random choices. The engine's output is fixed by the C++ standard; the mapping to
// a range is our own (the standard libraries' distributions may differ between versions), so a
// seed makes the same choices on every build.
class Dice {
public:
    explicit Dice(std::uint64_t seed)
        : engine_(seed)
    {
    }

    // 0 to n - 1, each as likely: draws above the last whole multiple of n are drawn again.
    std::uint64_t below(std::uint64_t n)
    {
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t left = (most % n + 1) % n; // 2^64 mod n
        std::uint64_t draw;
        do
            draw = engine_();
        while (draw > most - left);
        return draw % n;
    }

    int between(int lowest, int highest)
    {
        return lowest + int(below(std::uint64_t(highest - lowest) + 1));
    }

    bool chance(int percent) { return below(100) < std::uint64_t(percent); }

private:
    std::mt19937_64 engine_;
};
