#include "WindowPixels.h"

#include <QBackingStore>
#include <QWidget>

namespace {

// Partly covered device pixels at the edges belong to it too.
QRect deviceArea(const QWidget& control)
{
    const qreal ratio = control.devicePixelRatioF();
    const QPointF topLeft = QPointF(control.mapTo(control.window(), QPoint(0, 0))) * ratio;
    return QRectF(topLeft, QSizeF(control.size()) * ratio).toAlignedRect();
}

} // namespace

QImage shownOnTheScreen(const QWidget& control)
{
    QBackingStore* store = control.window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return {};
    return static_cast<QImage*>(device)
        ->copy(deviceArea(control))
        .convertToFormat(QImage::Format_RGB32);
}

QImage paintedAnew(const QWidget& control)
{
    QWidget& window = *control.window();
    const qreal ratio = control.devicePixelRatioF();
    QImage whole(window.size() * ratio, QImage::Format_RGB32);
    whole.setDevicePixelRatio(ratio);
    window.render(&whole);
    return whole.copy(deviceArea(control));
}
