#include "platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>
#include <windows.h>

QMargins windowFrame(const QWidget& window)
{
    QWindow* handle = window.windowHandle();
    if (!handle || !handle->handle())
        return {};
    const auto hwnd = reinterpret_cast<HWND>(handle->winId());
    RECT outer;
    RECT client;
    POINT clientOrigin{0, 0};
    if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) ||
        !ClientToScreen(hwnd, &clientOrigin))
        return {};
    const qreal scale = handle->devicePixelRatio();
    const auto inPoints = [scale](LONG pixels) { return qRound(pixels / scale); };
    return {inPoints(clientOrigin.x - outer.left), inPoints(clientOrigin.y - outer.top),
            inPoints(outer.right - clientOrigin.x - client.right),
            inPoints(outer.bottom - clientOrigin.y - client.bottom)};
}
