#include "platform/WindowPlacement.h"

#include "platform/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The start of a window of this length along one side of the area: as designed where it fits,
// else moved back just far enough, and never before the area's start.
int placeAlong(int designed, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(designed, areaStart + areaLength - length));
}

// The available area of the screen at this point, or of the primary screen when none is there.
QRect availableAreaAt(QPoint point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
}

// A window's outer top-left corner for its size and the frame it now has.
using Placement = std::function<QPoint()>;

// Places a window once more when its frame is first known, now with that frame: at its first show
// on Windows; on X11 once the window manager has framed it, just after it is mapped, which the
// window learns at its next move, or, when the window manager left it where it was put, at its
// next paint. After that the window stays wherever the operator moves it.
class PlacementOnceFramed : public QObject {
public:
    PlacementOnceFramed(QWidget& window, Placement placement, QPoint placedAt)
        : QObject(&window)
        , window_(window)
        , placement_(std::move(placement))
        , placedAt_(placedAt)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Move &&
            event->type() != QEvent::Paint)
            return false;
        QWindow* handle = window_.windowHandle();
        if (!handle || handle->frameMargins().isNull())
            return false;
        // Once only; moving the window sends it a move event at once.
        window_.removeEventFilter(this);
        deleteLater();
        const QPoint place = placement_();
        if (place == placedAt_)
            return false;
        // Not on the screen yet, the window takes its widget's place when it is shown. On the
        // screen already (X11), it is moved the way the window manager was told to place it, by
        // its frame's corner: told the client area's place instead, a window manager that has not
        // yet taken in that change of rule puts the frame there.
        if (handle->isVisible())
            handle->setFramePosition(place);
        else
            window_.move(place);
        return false;
    }

private:
    QWidget& window_;
    const Placement placement_;
    const QPoint placedAt_;
};

} // namespace

QPoint placeInArea(const QRect& designed, const QMargins& frame, const QRect& available)
{
    const QSize outer = designed.size().grownBy(frame);
    return {placeAlong(designed.x(), outer.width(), available.x(), available.width()),
            placeAlong(designed.y(), outer.height(), available.y(), available.height())};
}

QPoint centreInArea(const QSize& client, const QMargins& frame, const QRect& available)
{
    const QSize outer = client.grownBy(frame);
    const QPoint centred(available.x() + (available.width() - outer.width()) / 2,
                         available.y() + (available.height() - outer.height()) / 2);
    return placeInArea(QRect(centred, client), frame, available);
}

void openOnScreen(QWidget& window, QPoint designedPosition)
{
    // Until the window is shown its frame is not known. Placed as if it had none, it opens at its
    // place or a frame's width from it: moved before it is first shown, a window's frame goes
    // where it is moved, the client area inside it.
    const QPoint placeWithoutFrame =
        placeInArea(QRect(designedPosition, window.size()), {}, availableAreaAt(designedPosition));
    window.move(placeWithoutFrame);
    const auto placement = [&window, designedPosition] {
        return placeInArea(QRect(designedPosition, window.size()),
                           window.windowHandle()->frameMargins(),
                           window.screen()->availableGeometry());
    };
    new PlacementOnceFramed(window, placement, placeWithoutFrame);
}

void centreOnScreen(QWidget& window)
{
    const auto placement = [&window] {
        return centreInArea(window.size(), windowFrame(window),
                            window.screen()->availableGeometry());
    };
    const QPoint place = placement();
    // By its client area: a move would place the frame by Qt's account of it.
    const QMargins frame = windowFrame(window);
    window.setGeometry(QRect(place + QPoint(frame.left(), frame.top()), window.size()));
    new PlacementOnceFramed(window, placement, place);
}
