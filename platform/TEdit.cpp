#include "platform/TEdit.h"

#include "platform/Dispatch.h"

#include <QKeyEvent>

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<char16_t> code = windowsCharacterCode(*event); code && OnKeyPress) {
        char16_t key = *code;
        dispatch([&] { OnKeyPress(this, key); });
    }
    QLineEdit::keyPressEvent(event);
}

std::optional<char16_t> windowsCharacterCode(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl with Alt is AltGr on Windows keyboards: it types the layout's character.
    const bool control =
        modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return control ? u'\n' : u'\r';
    if (key == Qt::Key_Backspace)
        return u'\b';
    if (key == Qt::Key_Escape)
        return char16_t(27);
    if (control)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? std::optional(char16_t(key - Qt::Key_A + 1))
                                                    : std::nullopt;
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return std::nullopt;
    return text.at(0).unicode();
}
