#pragma once

#include <QImage>

class QWidget;

// A control's pixels in device pixels, at its window's scale. The offscreen platform's screen grab
// cuts off what lies beyond the window's size in device-independent pixels, so what the screen
// shows is read from the window's backing store instead.

// What the window's backing store holds where the control stands: what the screen shows.
QImage shownOnTheScreen(const QWidget& control);

// The same area of the whole window painted anew, with every control as it now is.
QImage paintedAnew(const QWidget& control);
