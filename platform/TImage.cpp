#include "platform/TImage.h"

#include <QBitmap>
#include <QImage>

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
