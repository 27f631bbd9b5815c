#include "platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>

QMargins windowFrame(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}
