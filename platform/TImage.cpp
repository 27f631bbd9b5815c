#include "platform/TImage.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <utility>

namespace {

QPixmap withoutItsTransparentColour(QPixmap picture)
{
    if (!picture.isNull()) {
        const QImage image = picture.toImage();
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        picture.setMask(picture.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    return picture;
}

} // namespace

TImage::TImage(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    if (!composed_.contains(picture_.cacheKey()))
        compose();
    update();
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (composing_) {
        QLabel::paintEvent(event);
        return;
    }
    const QPixmap* shown = composed_.object(picture_.cacheKey());
    // Made for a screen of another scale (the window has moved to one): it is made again after
    // this paint, since making it paints the parent, which cannot be done while painting.
    if (!shown || shown->devicePixelRatio() != devicePixelRatioF())
        QTimer::singleShot(0, this, &TImage::composeAnew);
    if (shown)
        QPainter(this).drawPixmap(0, 0, *shown);
}

void TImage::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        composeAnew();
        break;
    default:
        break;
    }
}

void TImage::moveEvent(QMoveEvent* event)
{
    QLabel::moveEvent(event);
    composeAnew();
}

void TImage::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    composeAnew();
}

// Rendering the parent first sends it and its children the moves, resizes and changes of look
// that a hidden window still has pending: what they change is part of this picture already.
void TImage::composeAnew()
{
    if (composing_)
        return;
    composed_.clear();
    compose();
    update();
}

// The picture as the label draws it, over what the parent paints beneath it.
void TImage::compose()
{
    composing_ = true;
    setPixmap(withoutItsTransparentColour(picture_));
    const qreal ratio = devicePixelRatioF();
    QPixmap shown(size() * ratio);
    shown.setDevicePixelRatio(ratio);
    if (QWidget* parent = parentWidget())
        parent->render(&shown, QPoint(), QRegion(geometry()), DrawWindowBackground);
    else
        shown.fill(palette().color(backgroundRole()));
    render(&shown, QPoint(), QRegion(), {});
    composing_ = false;
    composed_.insert(picture_.cacheKey(), new QPixmap(shown));
}

void TImage::setAccessibleValue(const QString& value)
{
    if (value == accessibleValue_)
        return;
    const QString before = std::exchange(accessibleValue_, value);
    announcer_.changed(before, accessibleValue_);
}
