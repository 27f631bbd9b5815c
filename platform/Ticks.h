#pragma once

#include <cstdint>
#include <functional>

// The system's millisecond tick count: time since start-up, wrapping at 2^32.
std::uint32_t GetTickCount();

// Tests drive the tick count; an empty function restores the system's.
void setTickSource(std::function<std::uint32_t()> source);

// A blocking pause of the calling (main) thread. Nothing else is handled meanwhile.
void Sleep(int milliseconds);
