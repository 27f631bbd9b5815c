#include "platform/TEdit.h"

#include "platform/Dispatch.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (OnKeyPress && !text.isEmpty()) {
        char16_t key = text.at(0).unicode();
        dispatch([&] { OnKeyPress(this, key); });
    }
    QLineEdit::keyPressEvent(event);
}
