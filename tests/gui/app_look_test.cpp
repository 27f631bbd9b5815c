#include "app/Unit1.h"
#include "support/ProgramWindows.h"
#include "support/RecordingPresenter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor red(255, 0, 0);
const QColor black(0, 0, 0);

QImage rendered(QWidget& widget)
{
    return widget.grab().toImage();
}

// The colour at a point of a control, in the rendered window.
QColor pixelOf(const QImage& window, const QWidget& control, QPoint at)
{
    return window.pixelColor(control.mapTo(Form1, at));
}

int pixelsOfColour(const QImage& window, const QWidget& control, const QColor& colour)
{
    int count = 0;
    const QRect area(control.mapTo(Form1, QPoint(0, 0)), control.size());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += window.pixelColor(x, y) == colour;
    return count;
}

TEST(MainWindowLook, startsWithFullDisplaysTheBrightLampAndEveryButtonEnabled)
{
    ProgramWindows windows;
    EXPECT_EQ(Form1->StaticText1->text(), "88888");
    EXPECT_EQ(Form1->StaticText2->text(), "8.8");
    EXPECT_EQ(Form1->StaticText1->fontColor(), red);
    EXPECT_EQ(Form1->StaticText2->fontColor(), red);
    for (QWidget* button :
         {static_cast<QWidget*>(Form1->Button1), static_cast<QWidget*>(Form1->Button2),
          static_cast<QWidget*>(Form1->SpeedButton1), static_cast<QWidget*>(Form1->SpeedButton2)})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(Form1->Timer1->isEnabled());
    EXPECT_FALSE(Form1->ComPort1->Connected());

    const QImage window = rendered(*Form1);
    for (const QWidget* panel : {Form1->Panel1, Form1->Panel2}) {
        // Left of the right-justified value the panel's black shows.
        EXPECT_EQ(pixelOf(window, *panel, QPoint(3, panel->height() / 2)), black)
            << panel->objectName().toStdString();
        EXPECT_EQ(pixelOf(window, *panel, QPoint(3, 3)), black)
            << panel->objectName().toStdString();
    }
    // Every segment lit: a good part of each display is pure red.
    EXPECT_GT(pixelsOfColour(window, *Form1->StaticText1, red), 5000);
    EXPECT_GT(pixelsOfColour(window, *Form1->StaticText2, red), 2000);
    const QColor lamp = pixelOf(window, *Form1->Image1, QPoint(12, 12));
    EXPECT_GT(lamp.red(), 200);
    EXPECT_LT(lamp.green(), 110);
    EXPECT_LT(lamp.blue(), 110);
    // The designed lamp's white ground does not show.
    EXPECT_EQ(pixelOf(window, *Form1->Image1, QPoint(0, 24)),
              window.pixelColor(Form1->GroupBox1->mapTo(Form1, QPoint(40, 200))));
}

TEST(MainWindowLook, isAFixedWindowAtItsDesignedPlaceWithTitleMinimiseAndClose)
{
    ProgramWindows windows;
    EXPECT_EQ(Form1->windowTitle(), "REELTALLY");
    EXPECT_EQ(Form1->size(), QSize(681, 416));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
    EXPECT_EQ(Form1->pos(), QPoint(304, 65));
    const Qt::WindowFlags flags = Form1->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(Form1->windowIcon().isNull());
    EXPECT_TRUE(Form1->Label4->text().contains(REELTALLY_VERSION))
        << Form1->Label4->text().toStdString();
    EXPECT_EQ(Form1->Button1->palette().color(QPalette::Active, QPalette::ButtonText), red);
}

TEST(MainWindowLook, fontsResolveToTheDesignedPixelSizes)
{
    ProgramWindows windows;
    struct Case {
        const QWidget* control;
        int pixels;
        QSet<QString> families;
    };
    const QSet<QString> cambria{"Cambria", "Caladea"};
    const QSet<QString> display{"Digital-7 Mono", "DSEG7 Classic"};
    const Case cases[] = {
        {Form1, 11, {"MS Sans Serif", "DejaVu Sans"}},
        {Form1->StaticText1, 133, display},
        {Form1->StaticText2, 133, display},
        {Form1->StaticText3, 67, cambria},
        {Form1->Button1, 33, cambria},
        {Form1->Button2, 33, cambria},
        {Form1->Label1, 16, cambria},
        {Form1->Label3, 13, cambria},
        {Form1->Label4, 13, cambria},
    };
    for (const Case& c : cases) {
        const QFontInfo font(c.control->font());
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.control->objectName().toStdString();
        EXPECT_TRUE(c.families.contains(font.family()))
            << c.control->objectName().toStdString() << ": " << font.family().toStdString();
    }
    EXPECT_TRUE(QFontInfo(Form1->StaticText1->font()).italic());
    EXPECT_TRUE(QFontInfo(Form1->StaticText3->font()).bold());
}

// A count stands right-justified against the panel's inner right edge at the full inner height.
TEST(MainWindowLook, aCountOfUpToFiveCharactersStaysFullyVisibleASixthLosesThePartOfTheFirst)
{
    ProgramWindows windows;
    TStaticText& text = *Form1->StaticText1;
    const QRect inner = Form1->Panel1->contentsRect();
    ASSERT_EQ(inner, QRect(1, 1, 335, 135));
    for (const QString count : {"0", "42", "999", "1234", "16777", "88888", "888888", "16777215"}) {
        text.setText(count);
        const QRect area = text.geometry();
        const int width = QFontMetrics(text.font()).horizontalAdvance(count);
        EXPECT_EQ(area.width(), width + 4) << count.toStdString();
        EXPECT_EQ(area.right(), inner.right()) << count.toStdString();
        EXPECT_EQ(area.top(), inner.top()) << count.toStdString();
        EXPECT_EQ(area.height(), inner.height()) << count.toStdString();
        const bool fullyVisible = area.left() >= inner.left();
        EXPECT_EQ(fullyVisible, count.size() <= 5)
            << count.toStdString() << " left at " << area.left();
    }
    // Of six characters the first still shows its right part.
    text.setText("888888");
    const int characterWidth = QFontMetrics(text.font()).horizontalAdvance("8");
    EXPECT_GT(text.geometry().left() + 2 + characterWidth, inner.left());

    TStaticText& selector = *Form1->StaticText2;
    selector.setText("8.8");
    EXPECT_GE(selector.geometry().left(), Form1->Panel2->contentsRect().left());
    EXPECT_EQ(selector.geometry().right(), Form1->Panel2->contentsRect().right());
}

TEST(MainWindowFocus, onlyThePushButtonsTakeTheFocusAndTabMovesBetweenThem)
{
    ProgramWindows windows;
    QStringList focusable;
    for (const QWidget* control : Form1->findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus)
            focusable << control->objectName();
    focusable.sort();
    EXPECT_EQ(focusable, QStringList({"Button1", "Button2"}));

    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
}

TEST(MainWindowFocus, goesToSettingWhileResetIsDisabled)
{
    ProgramWindows windows;
    Form1->Button1->setEnabled(false);
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2);
}

} // namespace
