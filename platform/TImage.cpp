#include "platform/TImage.h"

#include <QBitmap>
#include <QImage>
#include <utility>

TImage::TImage(QWidget* parent)
    : QLabel(parent)
{
}

void TImage::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    QPixmap shown = picture;
    if (!shown.isNull()) {
        const QImage image = shown.toImage();
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        shown.setMask(shown.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    setPixmap(shown);
}

void TImage::setAccessibleValue(const QString& value)
{
    if (value == accessibleValue_)
        return;
    const QString before = std::exchange(accessibleValue_, value);
    announcer_.changed(before, accessibleValue_);
}
