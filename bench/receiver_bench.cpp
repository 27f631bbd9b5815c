// Throughput of the receive path for a stream of status frames: the pure frame receiver alone,
// and whole frames through DataReceived into the main window. The line carries at most 120
// status frames a second (9600 baud, 8 bytes a frame).

#include "app/Unit1.h"
#include "link/FrameReceiver.h"
#include "link/WireFormat.h"
#include "platform/Ticks.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int framesPerRead = 64;

// Status frames with changing counts and selector codes, as the controller sends them.
std::vector<std::uint8_t> statusStream(int frames)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t count = std::uint32_t(i) * 7919u & 0xFFFFFF;
        bytes.insert(bytes.end(),
                     {FrameSync, FrameStart, MessageLength, StatusReport, std::uint8_t(i % 9),
                      std::uint8_t(count >> 16), std::uint8_t(count >> 8), std::uint8_t(count)});
    }
    return bytes;
}

void reportRates(benchmark::State& state, std::size_t bytesPerIteration, int framesPerIteration)
{
    const double iterations = double(state.iterations());
    state.counters["MB"] = benchmark::Counter(iterations * double(bytesPerIteration) / 1e6,
                                              benchmark::Counter::kIsRate);
    state.counters["frames"] =
        benchmark::Counter(iterations * framesPerIteration, benchmark::Counter::kIsRate);
}

void pureReceiver(benchmark::State& state)
{
    const std::vector<std::uint8_t> stream = statusStream(1024);
    ReceiveState receiver;
    receiver.restartHunt();
    std::size_t delivered = 0;
    for (auto _ : state) {
        receiveBytes(receiver, stream, [&](std::span<const std::uint8_t>) { ++delivered; });
        benchmark::DoNotOptimize(delivered);
    }
    reportRates(state, stream.size(), 1024);
}
BENCHMARK(pureReceiver);

// The main window, shown on the offscreen platform, receives framesPerRead frames per read.
// Argument 0: the system's tick count, so the lamp toggles at most every 250 ms as on the line.
// Argument 1: a tick count that moves 251 ms per call, so every frame repaints the lamp.
void throughDataReceived(benchmark::State& state)
{
    const bool lampEveryFrame = state.range(0) == 1;
    std::uint32_t now = 0;
    if (lampEveryFrame)
        setTickSource([&now] { return now += 251; });
    TForm1 window;
    Form1 = &window;
    window.show();
    Receiver.restartHunt();
    const std::vector<std::uint8_t> stream = statusStream(framesPerRead);
    for (auto _ : state) {
        receiveBytes(Receiver, stream,
                     [&](std::span<const std::uint8_t> frame) { window.DataReceived(frame); });
        QApplication::processEvents(); // what the event loop does between reads
    }
    reportRates(state, stream.size(), framesPerRead);
    Form1 = nullptr;
    setTickSource({});
}
BENCHMARK(throughDataReceived)
    ->ArgName("lampEveryFrame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace
