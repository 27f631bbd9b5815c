#include "platform/TEdit.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text; // what the platform sends along, which differs between platforms
    std::optional<char16_t> code;
};

TEST(WindowsCharacterCode, comesFromTheKeyAndModifiersWhateverTextThePlatformSends)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const KeyCase cases[] = {
        {"Ctrl+K as X11 sends it", Qt::Key_K, ctrl, QStringLiteral("\x0b"), 11},
        {"Ctrl+K as Qt Test sends it", Qt::Key_K, ctrl, QStringLiteral("k"), 11},
        {"Ctrl+K with no text", Qt::Key_K, ctrl, QString(), 11},
        {"Ctrl+Shift+K", Qt::Key_K, ctrl | Qt::ShiftModifier, QStringLiteral("K"), 11},
        {"Ctrl+A", Qt::Key_A, ctrl, QStringLiteral("a"), 1},
        {"Ctrl+Z", Qt::Key_Z, ctrl, QString(), 26},
        {"Ctrl+Enter as X11 sends it", Qt::Key_Return, ctrl, QStringLiteral("\r"), 10},
        {"Ctrl+Enter with no text", Qt::Key_Return, ctrl, QString(), 10},
        {"Ctrl+keypad Enter", Qt::Key_Enter, ctrl | Qt::KeypadModifier, QStringLiteral("\r"), 10},
        {"Enter", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 13},
        {"Enter with no text", Qt::Key_Return, Qt::NoModifier, QString(), 13},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"), 13},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), 8},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), 27},
        {"a", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), u'a'},
        {"Shift+a", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), u'A'},
        {"$", Qt::Key_Dollar, Qt::ShiftModifier, QStringLiteral("$"), u'$'},
        {"AltGr+E on a German keyboard", Qt::Key_E, ctrl | Qt::AltModifier,
         QStringLiteral("\u20ac"), u'\u20ac'},
        {"Ctrl+1", Qt::Key_1, ctrl, QStringLiteral("1"), std::nullopt},
        {"Left arrow", Qt::Key_Left, Qt::NoModifier, QString(), std::nullopt},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, QString(), std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(windowsCharacterCode(event), c.code);
    }
}

} // namespace
