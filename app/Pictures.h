#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QVector>

// The receive lamp's pictures, drawn at start: a circular lamp in a dark metallic ring.
namespace LampPictures {

inline constexpr QSize size{25, 25};
inline const QColor background{236, 233, 216};

// Index 0 off (grey), 1 lit (bright red), 2 dim (dark red), each on the background colour.
QVector<QPixmap> draw();

// The receive lamp's designed picture: the lit lamp on white.
QPixmap designed();

} // namespace LampPictures
