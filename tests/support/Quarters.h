#pragma once

// How the long runs tell growth from a step: the samples after the warm-up in four quarters, each
// judged by its median.

#include <algorithm>
#include <cstddef>
#include <vector>

// The median of samples that are not empty (of an even number, the upper of the middle two).
inline long median(std::vector<long> samples)
{
    std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

// The median of each quarter of the samples, in order; none for fewer than four samples.
inline std::vector<long> quarterMedians(const std::vector<long>& samples)
{
    std::vector<long> medians;
    const std::size_t size = samples.size() / 4;
    for (std::size_t q = 0; q < 4 && size > 0; ++q)
        medians.push_back(median(std::vector<long>(samples.begin() + long(q * size),
                                                   samples.begin() + long((q + 1) * size))));
    return medians;
}

// Whether each quarter's median stands more than the given amount above the one before: what a
// leak with the run does, and a step once does not.
inline bool risesThroughout(const std::vector<long>& quarters, long byMoreThan)
{
    return std::adjacent_find(quarters.begin(), quarters.end(), [&](long before, long after) {
               return after - before <= byMoreThan;
           }) == quarters.end();
}
