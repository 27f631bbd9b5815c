/*
 * Gives a window's frame and its screen's available area as two rectangles in device pixels, from
 * a source chosen at run time by the name of Qt's platform plugin. On Windows the answer comes
 * from Win32 calls, on X11 from the text that two command-line tools print, and on other platforms
 * from Qt's geometry scaled up. The first two return nothing when a query fails or its answer is
 * incomplete, so a caller can ask again; the Qt path always answers.
 */
#include "FrameOnScreen.h"

#include "QtPrinters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#else
#include <QProcess>
#include <QRegularExpression>
#endif

namespace {

#ifdef _WIN32
QRect fromCorners(const RECT& corners)
{
    // A RECT's right and bottom lie one past the last pixel, while QRect's corner points are both
    // inside it: left 0 and right 100 become 0 to 99, still 100 wide.
    return QRect(QPoint(corners.left, corners.top), QPoint(corners.right - 1, corners.bottom - 1));
}

std::optional<FrameOnScreen> reportedByWindows(const QWidget& window)
{
    const auto handle = reinterpret_cast<HWND>(window.winId());
    RECT frame;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(handle, &frame) ||
        !GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor))
        return std::nullopt;
    return FrameOnScreen{fromCorners(frame), fromCorners(monitor.rcWork)};
}
#else
QString reportOf(const QStringList& command)
{
    QProcess tool;
    tool.start(command.first(), command.mid(1));
    // Blocks until the tool ends or Qt's default limit passes. A tool that cannot start leaves the
    // output empty, which later yields no numbers.
    tool.waitForFinished();
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// The whole numbers on the line of a report that begins with this label.
QList<int> numbersAfter(const QString& report, const QString& label)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    QList<int> numbers;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (!text.startsWith(label))
            continue;
        // The label is cut off first so that only what follows it is searched. A further line with
        // the same label would add its numbers too, which the caller's size checks reject.
        for (const QRegularExpressionMatch& match : number.globalMatch(text.mid(label.size())))
            numbers.append(match.captured().toInt());
    }
    return numbers;
}

std::optional<FrameOnScreen> reportedByTheWindowManager(const QWidget& window)
{
    const QString id = QString::number(window.winId());
    const QString client = reportOf({QStringLiteral("xwininfo"), QStringLiteral("-id"), id});
    const QList<int> x = numbersAfter(client, QStringLiteral("Absolute upper-left X:"));
    const QList<int> y = numbersAfter(client, QStringLiteral("Absolute upper-left Y:"));
    const QList<int> width = numbersAfter(client, QStringLiteral("Width:"));
    const QList<int> height = numbersAfter(client, QStringLiteral("Height:"));
    // Left, right, top and bottom; none before the window manager has framed the window.
    const QList<int> frame = numbersAfter(reportOf({QStringLiteral("xprop"), QStringLiteral("-id"),
                                                    id, QStringLiteral("_NET_FRAME_EXTENTS")}),
                                          QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) ="));
    // One area for each desktop; the first is the one shown.
    const QList<int> area = numbersAfter(reportOf({QStringLiteral("xprop"), QStringLiteral("-root"),
                                                   QStringLiteral("_NET_WORKAREA")}),
                                         QStringLiteral("_NET_WORKAREA(CARDINAL) ="));
    if (x.size() != 1 || y.size() != 1 || width.size() != 1 || height.size() != 1 ||
        frame.size() != 4 || area.size() < 4)
        return std::nullopt;
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom. With extents 1, 1, 30, 4, a client of 800x600 at (100, 100) gives a frame of 802x634
    // at (99, 70).
    const QMargins margins(frame[0], frame[2], frame[1], frame[3]);
    return FrameOnScreen{QRect(x[0], y[0], width[0], height[0]).marginsAdded(margins),
                         QRect(area[0], area[1], area[2], area[3])};
}
#endif

FrameOnScreen accountOfQt(const QWidget& window)
{
    const qreal scale = window.devicePixelRatio();
    const auto inPixels = [scale](const QRect& area) {
        return QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale).toRect();
    };
    return {inPixels(window.frameGeometry()), inPixels(window.screen()->availableGeometry())};
}

} // namespace

std::optional<FrameOnScreen> frameOnScreen(const QWidget& window)
{
    const QString platform = QGuiApplication::platformName();
#ifdef _WIN32
    if (platform == QLatin1String("windows"))
        return reportedByWindows(window);
#else
    if (platform == QLatin1String("xcb"))
        return reportedByTheWindowManager(window);
#endif
    return accountOfQt(window);
}

std::ostream& operator<<(std::ostream& out, const FrameOnScreen& seen)
{
    out << "frame ";
    PrintTo(seen.frame, &out);
    out << " in the available area ";
    PrintTo(seen.available, &out);
    return out;
}
