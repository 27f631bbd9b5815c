#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QVector>

// The main window's pictures, drawn at start.
namespace Pictures {

// The receive lamp: a circular lamp in a dark metallic ring.
inline constexpr QSize lampSize{25, 25};
inline const QColor lampBackground{236, 233, 216};

// Index 0 off (grey), 1 lit (bright red), 2 dim (dark red), each on the lamp background.
QVector<QPixmap> lamps();

// The receive lamp's designed picture: the lit lamp on white.
QPixmap designedLamp();

// The selector arrows: a smoothed black triangle on white, white being the transparent colour.
inline constexpr QSize arrowSize{55, 25};
QPixmap upArrow();
QPixmap downArrow();

// The maker's logo, square, on a transparent ground: a component tape reel.
QPixmap logo(int side);

} // namespace Pictures
