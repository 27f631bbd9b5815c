#pragma once

#include <QRect>
#include <optional>
#include <ostream>

class QWidget;

// A shown window's frame and the available area of its screen, in the screen's own pixels, as the
// window system reports them: Windows itself, or the window manager on X11 (xwininfo and xprop).
// The offscreen platform has no window system, and there Qt's own account is all there is.
struct FrameOnScreen {
    QRect frame;
    QRect available;
};

// Nothing before the window manager has framed the window.
std::optional<FrameOnScreen> frameOnScreen(const QWidget& window);

std::ostream& operator<<(std::ostream& out, const FrameOnScreen& seen);
