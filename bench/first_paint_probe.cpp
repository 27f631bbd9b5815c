// Preloaded (LD_PRELOAD) into a Qt program under X11 to note when its first window contents
// reach the X server, so start-up can be timed without a hook in the program. The time
// (CLOCK_MONOTONIC, in nanoseconds) goes once, as a decimal line, to the descriptor that
// FIRST_PAINT_FD names.

#include "XcbFlushHook.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

std::atomic_flag reported = ATOMIC_FLAG_INIT;

void reportFirstPaint()
{
    if (reported.test_and_set())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int length =
        std::snprintf(line, sizeof line, "%lld\n",
                      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const char* descriptor = std::getenv("FIRST_PAINT_FD");
    if (descriptor != nullptr && write(std::atoi(descriptor), line, std::size_t(length)) < 0)
        return; // the bench has gone; nothing to tell
}

[[gnu::constructor]] void installProbe()
{
    setFlushHook(reportFirstPaint);
}

} // namespace
