// Latency: from the last byte of a status frame written on the controller's side of a
// pseudo-terminal to the count display showing its count or a later one, at the line's full rate,
// with a new count on every frame: several new digits (+37) and now and then a new selector, as
// while the machine counts, and a count one higher, the gentlest change, as a second row. The
// display paints at most once a refresh of the screen, so a frame's count may never be shown:
// its news is then on the screen with the next count shown. The monitor's real windows and serial
// port, shown on the X display, against a bare reader of the same kind of line in the same event
// loop. "Shown" is the first flush of the window to the X server after the count display painted;
// "painted" is its paint event starting. Writers run on a thread of their own; the two sides take
// turns in blocks, so that a change in the machine's load falls on both. Last, the stream stops
// right after a count that came too soon to be painted at once: how long that count waits.

#include "ProcessTools.h"
#include "StatusFrames.h"
#include "XcbFlushHook.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "sim/Line.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int blockFrames = 250; // about 2 s: the monitor's watchdog waits 4 s for a frame

// A count seen by a reader, and when.
struct Sighting {
    std::uint32_t count;
    Clock::time_point at;
};

constexpr std::uint32_t counterMask = 0xFFFFFF;

// The frames one side is sent: frame i carries start + i * step, wrapping at 24 bits like the
// controller's counter, and every selectorEvery frames the next selector code.
struct Stream {
    std::uint32_t start;
    std::uint32_t step;
    int selectorEvery;

    std::uint32_t count(int frame) const
    {
        return (start + step * std::uint32_t(frame)) & counterMask;
    }
    std::array<std::uint8_t, 3 + MessageLength> frame(int i) const
    {
        return statusFrame(count(i), std::uint8_t(1 + i / selectorEvery % 6));
    }
};

struct Latencies {
    std::vector<double> ms;
    int unseen = 0;
};

// Writes a stream's frames first, first + 1, ... at the line's rate on a thread of its own
// while the event loop runs, and returns when each write returned.
std::vector<Clock::time_point> sendBlock(int line, const Stream& stream, int first, int frames)
{
    std::vector<Clock::time_point> written(static_cast<std::size_t>(frames));
    QEventLoop loop;
    std::thread writer([&] {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / lineFramesPerSecond));
        const auto start = Clock::now() + std::chrono::milliseconds(20);
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(start + i * period);
            const auto frame = stream.frame(first + i);
            writeAll(line, frame.data(), frame.size());
            written[std::size_t(i)] = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    writer.join();
    return written;
}

// Each frame's latency: until a reader first saw its count or a later one (a display that
// skips a count shows the frame's news with the next one).
void addLatencies(Latencies& into, const Stream& stream, int first,
                  const std::vector<Clock::time_point>& written, const std::vector<Sighting>& seen)
{
    // Counts are unique within a run, so a count names its frame.
    std::unordered_map<std::uint32_t, int> frameOf;
    for (int i = 0; i < int(written.size()); ++i)
        frameOf[stream.count(first + i)] = i;
    const auto frameSeen = [&](const Sighting& sighting) {
        const auto found = frameOf.find(sighting.count);
        return found == frameOf.end() ? -1 : found->second;
    };
    std::size_t j = 0;
    for (int i = 0; i < int(written.size()); ++i) {
        while (j < seen.size() && frameSeen(seen[j]) < i)
            ++j;
        if (j == seen.size()) {
            ++into.unseen;
            continue;
        }
        into.ms.push_back(
            std::chrono::duration<double, std::milli>(seen[j].at - written[std::size_t(i)])
                .count());
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p / 100.0 * double(values.size())))];
}

// The bare reader: whole frames straight from the line, each count noted on arrival.
class FloorReader {
public:
    explicit FloorReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
        , readable_(fd_, QSocketNotifier::Read)
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path);
        QObject::connect(&readable_, &QSocketNotifier::activated, &readable_, [this] { read(); });
    }
    ~FloorReader() { ::close(fd_); }

    std::vector<Sighting> seen;

private:
    void read()
    {
        std::uint8_t buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            const auto now = Clock::now();
            pending_.insert(pending_.end(), buffer, buffer + n);
            while (pending_.size() >= statusFrame(0).size()) {
                seen.push_back(
                    {std::uint32_t(pending_[5] << 16 | pending_[6] << 8 | pending_[7]), now});
                pending_.erase(pending_.begin(),
                               pending_.begin() + std::ptrdiff_t(statusFrame(0).size()));
            }
        }
    }

    int fd_;
    QSocketNotifier readable_;
    std::vector<std::uint8_t> pending_;
};

// Notes each new count that the count display paints, and the flush that sends it to the screen.
class DisplayWatch : public QObject {
public:
    explicit DisplayWatch(QWidget& display)
    {
        instance_ = this;
        display.installEventFilter(this);
        setFlushHook(&DisplayWatch::flushed);
    }
    ~DisplayWatch() override
    {
        setFlushHook(nullptr);
        instance_ = nullptr;
    }

    std::vector<Sighting> painted;
    std::vector<Sighting> shown;
    int flushes = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QString text = Form1->StaticText1->text();
        if (text == lastText_)
            return false;
        lastText_ = text;
        awaitingFlush_ = std::uint32_t(text.toUInt());
        painted.push_back({*awaitingFlush_, Clock::now()});
        return false;
    }

private:
    static void flushed()
    {
        ++instance_->flushes;
        if (const auto count = std::exchange(instance_->awaitingFlush_, std::nullopt))
            instance_->shown.push_back({*count, Clock::now()});
    }

    static inline DisplayWatch* instance_ = nullptr;
    QString lastText_;
    std::optional<std::uint32_t> awaitingFlush_;
};

void waitUntil(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the main window was never painted");
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void printLine(const char* name, const Latencies& latencies)
{
    std::printf("  %-28s p50 %7.3f ms   p99 %7.3f ms   (%zu frames", name,
                percentile(latencies.ms, 50), percentile(latencies.ms, 99), latencies.ms.size());
    if (latencies.unseen > 0)
        std::printf(", %d never seen", latencies.unseen);
    std::printf(")\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "latency bench: needs an X display (DISPLAY), such as Xvfb's\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    sendWindowContentsOverTheDisplayConnection();
    QApplication application(argc, argv);
    const int blocks = quickRun() ? 2 : 8;

    TForm1 mainWindow;
    Form1 = &mainWindow;
    TForm2 settingsWindow;
    DisplayWatch watch(*mainWindow.StaticText1);
    mainWindow.show();
    waitUntil([&] { return watch.flushes > 0; });

    Line monitorLine = Line::openPseudoTerminal();
    Line floorLine = Line::openPseudoTerminal();
    FloorReader floor(floorLine.path());
    settingsWindow.ComComboBox1->clear();
    settingsWindow.ComComboBox1->addItem(QString::fromStdString(monitorLine.path()));
    settingsWindow.ComComboBox1->setCurrentIndex(0);
    settingsWindow.Button1Click(&settingsWindow);

    // Counting: +37 from just below the wrap, so the run crosses it; a new selector every 5 s.
    const Stream counting{counterMask + 1 - 37 * 1000, 37, 600};
    const Stream slow{1, 1, 1 << 30};
    int nextFrame = 0;
    Latencies floorLatency, painted, shown, slowShown;
    const auto runBlock = [&](int frames, bool measured) {
        const int first = std::exchange(nextFrame, nextFrame + frames);
        floor.seen.clear();
        const auto floorWritten = sendBlock(floorLine.fd(), counting, first, frames);
        watch.painted.clear();
        watch.shown.clear();
        const auto monitorWritten = sendBlock(monitorLine.fd(), counting, first, frames);
        const std::vector<Sighting> countingPainted = watch.painted;
        const std::vector<Sighting> countingShown = watch.shown;
        watch.painted.clear();
        watch.shown.clear();
        const auto slowWritten = sendBlock(monitorLine.fd(), slow, first, frames);
        if (!measured)
            return;
        addLatencies(floorLatency, counting, first, floorWritten, floor.seen);
        addLatencies(painted, counting, first, monitorWritten, countingPainted);
        addLatencies(shown, counting, first, monitorWritten, countingShown);
        addLatencies(slowShown, slow, first, slowWritten, watch.shown);
    };
    const std::string loadBefore = loadAverage();
    runBlock(60, false);
    for (int block = 0; block < blocks; ++block)
        runBlock(blockFrames, true);

    // Two frames at the line's rate, then silence: the second comes too soon after the first's
    // paint and waits for the paint of what is left over.
    Latencies leftOver;
    for (int pair = 0; pair < (quickRun() ? 10 : 40); ++pair) {
        const int first = std::exchange(nextFrame, nextFrame + 2);
        watch.shown.clear();
        const auto written = sendBlock(monitorLine.fd(), counting, first, 2);
        Latencies both;
        addLatencies(both, counting, first, written, watch.shown);
        if (both.ms.size() == 2)
            leftOver.ms.push_back(both.ms[1]);
        else
            ++leftOver.unseen;
    }

    const double refreshMs = 1000 / mainWindow.StaticText1->refreshRate();
    const double floorP50 = percentile(floorLatency.ms, 50);
    const double floorP99 = percentile(floorLatency.ms, 99);
    const double shownP99 = percentile(shown.ms, 99);
    std::printf("latency, status frame written to the count shown, %d frames a side at %.0f/s, "
                "a new count on every frame (load %s, then %s):\n",
                blocks * blockFrames, lineFramesPerSecond, loadBefore.c_str(),
                loadAverage().c_str());
    printLine("bare reader (floor)", floorLatency);
    printLine("monitor, count +37, painted", painted);
    printLine("monitor, count +37, shown", shown);
    printLine("monitor, count +1, shown", slowShown);
    printLine("monitor, last count, then a stop", leftOver);
    const auto overTheFloor = [&](const char* name, const Latencies& latencies) {
        const double p50 = percentile(latencies.ms, 50);
        const double p99 = percentile(latencies.ms, 99);
        std::printf("  %s over the floor: p50 %+.3f ms, p99 %+.3f ms; ratio p50 %.1f, p99 %.1f\n",
                    name, p50 - floorP50, p99 - floorP99, p50 / floorP50, p99 / floorP99);
    };
    overTheFloor("count +37 shown", shown);
    overTheFloor("count +1 shown ", slowShown);
    std::printf("  target p99 within one refresh (%.1f ms) of the floor (count +37): %s\n",
                refreshMs, shownP99 - floorP99 <= refreshMs ? "met" : "MISSED");
    const double leftOverWorst = percentile(leftOver.ms, 100);
    std::printf("  a count left over when the stream stops: shown after at most %.3f ms "
                "(within two refreshes, %.1f ms: %s)\n",
                leftOverWorst, 2 * refreshMs,
                leftOverWorst <= 2 * refreshMs && leftOver.unseen == 0 ? "met" : "MISSED");
    Form1 = nullptr;
    return 0;
}
