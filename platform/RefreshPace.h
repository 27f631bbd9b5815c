#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

// When something that changes faster than its screen refreshes is painted: at most once a refresh,
// since a second paint within one would never be seen. Times are tick counts in milliseconds,
// rates in refreshes a second.
//
// The true start of a refresh is unknown. The refreshes are counted so that the first paint comes
// a quarter into its refresh: a stream of two changes a refresh, such as the controller's line
// brings, then comes a quarter of a refresh away from the start of any refresh, and a change that
// comes a little early or late stays in its refresh.
class RefreshPace {
public:
    // Whether a paint now would be the first in its refresh.
    bool paintDue(std::uint32_t now, double rate) const
    {
        return !firstPaint_ || refreshAt(now, rate) != refreshPainted_;
    }

    void painted(std::uint32_t now, double rate)
    {
        if (!firstPaint_)
            firstPaint_ = now;
        refreshPainted_ = refreshAt(now, rate);
    }

    // Milliseconds from now (in the refresh of the last paint) until the refresh after the next
    // begins: changes that keep coming twice a refresh or more come before, in the next refresh.
    int untilTheRefreshAfterNext(std::uint32_t now, double rate) const
    {
        const double begins = (double(refreshPainted_ + 2) - quarter) * 1000 / rate;
        return int(std::ceil(begins - double(now - *firstPaint_)));
    }

private:
    static constexpr double quarter = 0.25;

    std::int64_t refreshAt(std::uint32_t now, double rate) const
    {
        return std::int64_t(std::floor(double(now - *firstPaint_) * rate / 1000 + quarter));
    }

    std::optional<std::uint32_t> firstPaint_;
    std::int64_t refreshPainted_ = 0;
};
