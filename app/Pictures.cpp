#include "app/Pictures.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

QPixmap lamp(const QColor& face, const QColor& ground)
{
    QPixmap picture(LampPictures::size);
    picture.fill(ground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 70));
    painter.drawEllipse(QRectF(1, 1, 23, 23));
    QRadialGradient glow(QPointF(12.5, 12.5), 9);
    glow.setColorAt(0, face);
    glow.setColorAt(1, face.darker(140));
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(4, 4, 17, 17));
    return picture;
}

const QColor offFace(117, 117, 117);
const QColor litFace(250, 68, 67);
const QColor dimFace(109, 41, 38);

} // namespace

QVector<QPixmap> LampPictures::draw()
{
    return {lamp(offFace, background), lamp(litFace, background), lamp(dimFace, background)};
}

QPixmap LampPictures::designed() { return lamp(litFace, Qt::white); }
