#pragma once

#include <QMargins>

class QWidget;

// What the frame adds around a window's client area, in the window's device-independent pixels,
// as the window system counts it; nothing while the frame is not known yet. On Windows the whole
// window rectangle around the client area, by which Windows centres its own boxes: under Wine,
// Qt's own account is 4 pixels short of it on the left, right and bottom (it seems to take off
// the borders that Windows 10 draws invisible, which Wine has not). Elsewhere Qt's account, which
// on X11 is the window manager's.
QMargins windowFrame(const QWidget& window);
