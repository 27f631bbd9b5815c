// The second floor for the monitor's CPU time: a bare reader of the controller's status stream
// that also shows every new count, as bare as X allows. It reads the line as the bare reader
// does and paints a new count by the monitor's displays' rule: at once when it comes in another
// refresh of the screen than the last paint, else with the next new count, or when the refresh
// after the next begins when none follows. A paint sends the X server as many pixels as the
// monitor's count display repaints in a paint, in as many rectangles, each an image request of its
// own, then flushes. What it costs above the bare reader is what this machine charges any program
// for putting the counts on the screen. Usage: bench_floor_painter DEVICE SECONDS PIXELS RECTANGLES
// REFRESH_RATE (refreshes a second); prints its paints.

#include "StatusStream.h"
#include "platform/RefreshPace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int frameLength = 3 + MessageLength;
constexpr int rectangleWidth = 40;

// Milliseconds, as the monitor's tick count.
std::uint32_t now()
{
    using namespace std::chrono;
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class Painter {
public:
    Painter(xcb_connection_t* connection, int pixels, int rectangles)
        : connection_(connection)
        , rectangles_(std::max(rectangles, 1))
        , height_(std::max(int(std::lround(double(pixels) / rectangles_ / rectangleWidth)), 1))
        , image_(std::size_t(rectangleWidth) * std::size_t(height_))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        depth_ = screen->root_depth;
        window_ = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          std::uint16_t(rectangleWidth * rectangles_), std::uint16_t(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, window_);
        context_ = xcb_generate_id(connection);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection, context_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        xcb_flush(connection);
    }

    void show(std::uint32_t count)
    {
        std::fill(image_.begin(), image_.end(), 0xff000000u | (count & 0xffffffu));
        for (int index = 0; index < rectangles_; ++index)
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_, rectangleWidth,
                          std::uint16_t(height_), std::int16_t(index * rectangleWidth), 0, 0,
                          depth_, std::uint32_t(image_.size() * sizeof image_[0]),
                          reinterpret_cast<const std::uint8_t*>(image_.data()));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    int rectangles_;
    int height_;
    std::vector<std::uint32_t> image_;
    std::uint8_t depth_ = 24;
    xcb_window_t window_ = 0;
    xcb_gcontext_t context_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: bench_floor_painter DEVICE SECONDS PIXELS RECTANGLES REFRESH_RATE\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_floor_painter: no X display\n");
        return 1;
    }
    Painter painter(connection, std::atoi(argv[3]), std::atoi(argv[4]));
    const double refreshRate = std::atof(argv[5]);

    const int line = openStatusStream(argv[1]);
    if (line < 0)
        return 1;

    std::vector<std::uint8_t> pending;
    std::int64_t lastCount = -1;
    RefreshPace pace;
    long long painted = 0;
    QTimer leftOver;
    leftOver.setSingleShot(true);
    leftOver.setTimerType(Qt::PreciseTimer);
    const auto paint = [&] {
        leftOver.stop();
        pace.painted(now(), refreshRate);
        painter.show(std::uint32_t(lastCount));
        ++painted;
    };
    QObject::connect(&leftOver, &QTimer::timeout, &application, paint);
    QSocketNotifier readable(line, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &application, [&] {
        std::uint8_t buffer[4096];
        for (ssize_t n; (n = ::read(line, buffer, sizeof buffer)) > 0;)
            pending.insert(pending.end(), buffer, buffer + n);
        std::size_t at = 0;
        for (; at + frameLength <= pending.size(); ++at) {
            if (pending[at] != FrameSync || pending[at + 1] != FrameStart ||
                pending[at + 2] != MessageLength || pending[at + 3] != StatusReport)
                continue;
            const std::int64_t count =
                pending[at + 5] << 16 | pending[at + 6] << 8 | pending[at + 7];
            if (count != lastCount) {
                lastCount = count;
                if (pace.paintDue(now(), refreshRate))
                    paint();
                else if (!leftOver.isActive())
                    leftOver.start(pace.untilTheRefreshAfterNext(now(), refreshRate));
            }
            at += frameLength - 1;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
    });
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("%lld\n", painted);
    xcb_disconnect(connection);
    return 0;
}
