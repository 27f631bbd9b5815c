#include "platform/TEdit.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A device field: a bold fixed-width edit in a window of its own.
class FocusedEdit : public ::testing::Test {
protected:
    FocusedEdit()
    {
        window.resize(200, 60);
        edit.setGeometry(20, 19, 113, 26);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(16);
        font.setBold(true);
        edit.setFont(font);
        // Windows' style fades the frame into its focused look over a quarter of a second; these
        // cases compare the looks at once.
        edit.setProperty("_q_no_animation", true);
        // Away from the mouse pointer, which would light the frame as the pointer's (on Windows).
        window.move(100, 100);
        QCursor::setPos(0, 0);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Rendered at once, before any blink of the cursor could have run.
    QImage focusedLook(bool readOnly, const QString& text, int cursorAt)
    {
        edit.clearFocus();
        edit.setReadOnly(readOnly);
        edit.setText(text);
        edit.setCursorPosition(cursorAt);
        edit.setFocus();
        return edit.grab().toImage();
    }

    QWidget window;
    TEdit edit{&window};
};

TEST_F(FocusedEdit, showsTheSameTextCursorReadOnlyAsEditable)
{
    struct Case {
        QString text;
        int cursorAt;
    };
    const Case cases[] = {{"", 0}, {"1193046", 7}, {"1193046", 2}, {"2020/05/07", 0}};
    for (const Case& c : cases) {
        const QImage editable = focusedLook(false, c.text, c.cursorAt);
        const QImage readOnly = focusedLook(true, c.text, c.cursorAt);
        EXPECT_TRUE(readOnly == editable) << c.text.toStdString() << " at " << c.cursorAt;
        edit.clearFocus();
        EXPECT_TRUE(edit.grab().toImage() != readOnly) << "no cursor without the focus";
    }
    for (const bool readOnly : {true, false}) {
        edit.setReadOnly(readOnly);
        EXPECT_EQ(edit.cursor().shape(), Qt::IBeamCursor) << "read-only " << readOnly;
    }
}

TEST_F(FocusedEdit, blinksItsCursorWhileReadOnly)
{
    const QImage cursorShown = focusedLook(true, QStringLiteral("1193046"), 7);
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    QImage last = cursorShown;
    while (changes < 2 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QImage now = edit.grab().toImage();
        changes += now != last;
        last = now;
    }
    EXPECT_EQ(changes, 2) << "the cursor went and came back";
    EXPECT_TRUE(last == cursorShown);
}

} // namespace
