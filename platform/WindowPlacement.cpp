#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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

// Places a window once more when its frame is first known, now with that frame: at its first show
// on Windows; on X11 once the window manager has framed it, just after it is mapped. After that
// the window stays wherever the operator moves it.
class PlacementOnceFramed : public QObject {
public:
    PlacementOnceFramed(QWidget& window, QPoint designedPosition, QPoint placeWithoutFrame)
        : QObject(&window)
        , window_(window)
        , designedPosition_(designedPosition)
        , placeWithoutFrame_(placeWithoutFrame)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Move)
            return false;
        QWindow* handle = window_.windowHandle();
        if (!handle || handle->frameMargins().isNull())
            return false;
        // Once only; moving the window sends it a move event at once.
        window_.removeEventFilter(this);
        deleteLater();
        const QPoint place =
            placeInArea(QRect(designedPosition_, window_.size()), handle->frameMargins(),
                        window_.screen()->availableGeometry());
        if (place == placeWithoutFrame_)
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
    const QPoint designedPosition_;
    const QPoint placeWithoutFrame_;
};

} // namespace

QPoint placeInArea(const QRect& designed, const QMargins& frame, const QRect& available)
{
    const QSize outer = designed.size().grownBy(frame);
    return {placeAlong(designed.x(), outer.width(), available.x(), available.width()),
            placeAlong(designed.y(), outer.height(), available.y(), available.height())};
}

void openOnScreen(QWidget& window, QPoint designedPosition)
{
    // Until the window is shown its frame is not known. Placed as if it had none, it opens at its
    // place or a frame's width from it: moved before it is first shown, a window's frame goes
    // where it is moved, the client area inside it.
    const QPoint placeWithoutFrame =
        placeInArea(QRect(designedPosition, window.size()), {}, availableAreaAt(designedPosition));
    window.move(placeWithoutFrame);
    new PlacementOnceFramed(window, designedPosition, placeWithoutFrame);
}
