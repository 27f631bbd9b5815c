#include "platform/TEdit.h"

#include "platform/Dispatch.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <utility>

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setCursor(Qt::IBeamCursor);
    connect(this, &QLineEdit::cursorPositionChanged, this, &TEdit::restartReadOnlyCursor);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<char16_t> code = windowsCharacterCode(*event); code && OnKeyPress) {
        char16_t key = *code;
        dispatch([&] { OnKeyPress(this, key); });
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (readOnlyCursorShown_)
        paintReadOnlyCursor();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    restartReadOnlyCursor();
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    restartReadOnlyCursor();
}

void TEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange) {
        // The edit's own choice is the arrow while read-only.
        setCursor(Qt::IBeamCursor);
        restartReadOnlyCursor();
    }
}

void TEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != readOnlyBlink_.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    readOnlyCursorShown_ = !readOnlyCursorShown_;
    update(cursorRect());
}

// Windows' own styles draw a read-only field's frame in a state of its own, which shows no focus;
// the field is framed as an editable one, focus and all.
void TEdit::initStyleOption(QStyleOptionFrame* option) const
{
    QLineEdit::initStyleOption(option);
    option->state &= ~QStyle::State_ReadOnly;
}

// Shown at once and blinking from there, as the edit's own cursor does when it gains the focus.
void TEdit::restartReadOnlyCursor()
{
    readOnlyBlink_.stop();
    const bool wasShown = std::exchange(readOnlyCursorShown_, isReadOnly() && hasFocus());
    if (readOnlyCursorShown_) {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        if (flashTime >= 2)
            readOnlyBlink_.start(flashTime / 2, this);
    }
    if (readOnlyCursorShown_ || wasShown)
        update();
}

// Drawn by the text layout as the edit draws its own: the same width, height and inversion of
// what lies beneath, at the place the edit reports for its cursor.
void TEdit::paintReadOnlyCursor()
{
    QTextLayout layout(text(), font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // The edit's cursor area reaches 5 pixels left of the cursor itself.
    constexpr int cursorAreaLead = 5;
    const QRect area = cursorRect();
    const int position = cursorPosition();
    QPainter painter(this);
    painter.setPen(palette().text().color());
    layout.drawCursor(&painter,
                      QPointF(area.x() + cursorAreaLead - line.cursorToX(position), area.y()),
                      position, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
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
