#include "app/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace {

const QColor offFace(117, 117, 117);
const QColor litFace(250, 68, 67);
const QColor dimFace(109, 41, 38);

// A bright metal edge at the top left shading to dark at the bottom right, or the reverse for a
// recessed edge.
QLinearGradient metal(const QRectF& box, bool raised)
{
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    const QColor light(185, 185, 190);
    const QColor dark(40, 40, 44);
    gradient.setColorAt(0, raised ? light : dark);
    gradient.setColorAt(1, raised ? dark : light);
    return gradient;
}

QPixmap lamp(const QColor& face, const QColor& ground)
{
    QPixmap picture(Pictures::lampSize);
    picture.fill(ground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF ring(0.5, 0.5, 24, 24);
    painter.setPen(QPen(QColor(30, 30, 32), 1));
    painter.setBrush(metal(ring, true));
    painter.drawEllipse(ring);

    const QRectF bezel(3, 3, 19, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(metal(bezel, false));
    painter.drawEllipse(bezel);

    const QRectF lens(4.5, 4.5, 16, 16);
    QRadialGradient glow(lens.center(), lens.width() / 2);
    glow.setColorAt(0, face);
    glow.setColorAt(0.6, face.darker(115));
    glow.setColorAt(1, face.darker(175));
    painter.setBrush(glow);
    painter.drawEllipse(lens);

    // The glass's reflection, clear of the lamp's centre.
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.drawEllipse(QRectF(7.5, 6.5, 6, 3.5));
    return picture;
}

QPixmap arrow(const QPolygonF& triangle)
{
    QPixmap glyph(Pictures::arrowSize);
    glyph.fill(Qt::white);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle);
    return glyph;
}

// The triangle covers 52 columns of the glyph's 55 and its top 24 rows; the bottom row stays
// white so that the glyph's transparent colour is white.
constexpr qreal arrowLeft = 1;
constexpr qreal arrowRight = 53;
constexpr qreal arrowTop = 0;
constexpr qreal arrowBottom = 24;
constexpr qreal arrowMiddle = (arrowLeft + arrowRight) / 2;

} // namespace

QVector<QPixmap> Pictures::lamps()
{
    return {lamp(offFace, lampBackground), lamp(litFace, lampBackground),
            lamp(dimFace, lampBackground)};
}

QPixmap Pictures::designedLamp()
{
    return lamp(litFace, Qt::white);
}

QPixmap Pictures::upArrow()
{
    return arrow({{arrowMiddle, arrowTop}, {arrowRight, arrowBottom}, {arrowLeft, arrowBottom}});
}

QPixmap Pictures::downArrow()
{
    return arrow({{arrowLeft, arrowTop}, {arrowRight, arrowTop}, {arrowMiddle, arrowBottom}});
}

QPixmap Pictures::logo(int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 100.0, side / 100.0);
    const QPointF centre(50, 50);

    // The reel's flange, red like the displays' digits.
    QRadialGradient flange(QPointF(38, 34), 70);
    flange.setColorAt(0, QColor(240, 70, 60));
    flange.setColorAt(1, QColor(150, 10, 10));
    painter.setPen(QPen(QColor(70, 0, 0), 3));
    painter.setBrush(flange);
    painter.drawEllipse(centre, 46, 46);

    // The wound tape seen through the flange: a dark band.
    painter.setPen(QPen(QColor(45, 45, 50), 7));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 37, 37);

    // Six round windows and the hub's hole go right through.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    constexpr int windows = 6;
    for (int i = 0; i < windows; ++i) {
        const qreal angle = qDegreesToRadians(90.0 + 360.0 * i / windows);
        painter.drawEllipse(centre + QPointF(std::cos(angle), -std::sin(angle)) * 23, 7.5, 7.5);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.setPen(QPen(QColor(20, 20, 22), 2));
    painter.setBrush(QColor(60, 60, 66));
    painter.drawEllipse(centre, 11, 11);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawEllipse(centre, 4.5, 4.5);
    return picture;
}
