#pragma once

#include <QBasicTimer>
#include <QLineEdit>
#include <functional>
#include <optional>

class QKeyEvent;
class QStyleOptionFrame;

// A single-line edit whose key-press handler sees each typed character as its Windows character
// code before the edit's own handling, also while the edit is read-only. Keys that type no
// character (arrows, function keys, a modifier alone) do not reach the handler. The handler may
// not change or swallow the key: the edit handles it as it came.
//
// Focused, it shows its blinking text cursor also while read-only, and the mouse pointer over it
// is the text pointer in both states: only what can be typed tells the two apart.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    std::function<void(QObject* Sender, char16_t& Key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void initStyleOption(QStyleOptionFrame* option) const override;

private:
    void restartReadOnlyCursor();
    void paintReadOnlyCursor();

    // The edit blinks its own cursor only while editable.
    QBasicTimer readOnlyBlink_;
    bool readOnlyCursorShown_ = false;
};

// The Windows character code of a key press: Ctrl+A to Ctrl+Z give 1 to 26 (Ctrl+K 11),
// Ctrl+Enter 10, Enter 13, Backspace 8, Esc 27, any other key the character it types. Taken from
// the key and its modifiers, because the text that comes with a control chord differs between
// X11, Wayland, the offscreen platform and Qt Test.
std::optional<char16_t> windowsCharacterCode(const QKeyEvent& event);
