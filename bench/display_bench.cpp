// A new count on the main window's count display, as while the machine counts (+37 a count,
// several new digits): what it repaints (rectangles and pixels, each rectangle a request of its
// own to the X server) and how long painting takes, on the offscreen platform.

#include "app/Unit1.h"

#include <QApplication>
#include <QPaintEvent>
#include <benchmark/benchmark.h>

namespace {

struct PaintCounter : QObject {
    double rectangles = 0;
    double pixels = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& part : static_cast<QPaintEvent*>(event)->region()) {
                rectangles += 1;
                pixels += double(part.width()) * part.height();
            }
        return false;
    }
};

void newCount(benchmark::State& state)
{
    TForm1 window;
    Form1 = &window;
    window.show();
    QApplication::processEvents();
    TStaticText& display = *window.StaticText1;
    // Five digits, the display's designed width; every pair of digits seen once before timing.
    std::uint32_t count = 10000;
    const auto next = [&count] {
        count = count + 37 > 99999 ? 10000 : count + 37;
        return QString::number(count);
    };
    const auto show = [&] {
        display.setText(next());
        QApplication::processEvents(); // a repaint that the new text may have posted
    };
    for (int warmUp = 0; warmUp < 3000; ++warmUp)
        show();
    PaintCounter painted;
    display.installEventFilter(&painted);
    for (auto _ : state)
        show();
    display.removeEventFilter(&painted);
    const auto perCount = benchmark::Counter::kAvgIterations;
    state.counters["rectangles"] = benchmark::Counter(painted.rectangles, perCount);
    state.counters["pixels"] = benchmark::Counter(painted.pixels, perCount);
    Form1 = nullptr;
}
BENCHMARK(newCount)->Unit(benchmark::kMicrosecond);

} // namespace
