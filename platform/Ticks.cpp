#include "platform/Ticks.h"

#include <chrono>
#include <thread>

namespace {

std::function<std::uint32_t()>& tickSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}

std::uint32_t systemTicks()
{
    using namespace std::chrono;
    const auto sinceBoot = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceBoot.count());
}

} // namespace

std::uint32_t GetTickCount()
{
    return tickSource() ? tickSource()() : systemTicks();
}

void setTickSource(std::function<std::uint32_t()> source)
{
    tickSource() = std::move(source);
}

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
