#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// Where a window opens: at its designed place when the whole window, frame included, fits the
// available area (the screen less its panels and task bars); otherwise moved the least distance
// that makes it fit. Along a side where the window is larger than the area it goes against the
// area's left or top edge, so that its title bar can always be reached.
//
// designed: the window's designed outer top-left corner, with the size of its client area;
// frame: what the frame adds around the client area. Returns the outer top-left corner.
QPoint placeInArea(const QRect& designed, const QMargins& frame, const QRect& available);

// Where a box opens: the whole window, frame included, centred on the available area, and placed
// in it by placeInArea. client: the size of its client area. Returns the outer top-left corner.
QPoint centreInArea(const QSize& client, const QMargins& frame, const QRect& available);

// Places a top-level window, not shown yet, by placeInArea on the available area of the screen it
// opens on, designed at this outer top-left corner: at once, as if it had no frame, and once more
// when its frame is first known. After that, wherever the operator moves it, it stays.
void openOnScreen(QWidget& window, QPoint designedPosition);

// Centres a top-level window at its final size, about to be shown, by centreInArea on the
// available area of its screen: at once with the frame known so far, and once more when its frame
// is first known.
void centreOnScreen(QWidget& window);
