#include "app/Fonts.h"
#include "platform/TStaticText.h"

#include <QFrame>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A count display: a large right-aligned red text on a black panel.
class Display : public ::testing::Test {
protected:
    // The fonts come with the program on Windows, from the folder beside it.
    static void SetUpTestSuite() { installFontFallbacks(); }

    Display()
    {
        panel.setGeometry(0, 0, 337, 137);
        panel.setFrameShape(QFrame::Panel);
        panel.setAutoFillBackground(true);
        QPalette colours = panel.palette();
        colours.setColor(QPalette::Window, Qt::black);
        panel.setPalette(colours);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(100);
        font.setItalic(true);
        text.setFont(font);
        text.setFontColor(Qt::red);
        text.setAlignment(Qt::AlignCenter);
        text.setAutoSize(true);
        text.setAlignRight(true);
        text.setText(QStringLiteral("1234"));
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        text.installEventFilter(&paints);
    }

    // What the screen shows of the text, against what painting it whole gives.
    bool screenShowsTheWholeText()
    {
        QCoreApplication::processEvents();
        const QRect area(text.mapTo(&panel, QPoint(0, 0)), text.size());
        const QImage shown =
            panel.screen()
                ->grabWindow(panel.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        return shown == text.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Where the character at index stands: a point well inside its cell.
    QPoint middleOfCharacter(int index) const
    {
        const QFontMetrics metrics(text.font());
        const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
        return {2 + index * advance + advance / 2, text.height() / 2};
    }

    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    };

    QFrame panel;
    TStaticText text{&panel};
    PaintRecorder paints;
};

TEST_F(Display, aNewTextOfTheSameWidthRepaintsOnlyTheCharactersThatChanged)
{
    struct Case {
        QString to;
        std::vector<bool> repainted;
    };
    const Case cases[] = {
        {"1235", {false, false, false, true}},
        {"1240", {false, false, true, true}},
        {"1240", {false, false, false, false}},
        {"9240", {true, false, false, false}},
    };
    for (const Case& c : cases) {
        paints.painted = QRegion();
        text.setText(c.to);
        QCoreApplication::processEvents();
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(paints.painted.contains(middleOfCharacter(index)), c.repainted[index])
                << "to " << c.to.toStdString() << ", character " << index;
        EXPECT_TRUE(screenShowsTheWholeText()) << c.to.toStdString();
    }
}

TEST_F(Display, whatTheScreenShowsIsTheWholeTextThroughEveryKindOfChange)
{
    for (const QString to : {"1", "12", "999", "1000", "", "88888", "8.8", "0"}) {
        text.setText(to);
        EXPECT_TRUE(screenShowsTheWholeText()) << "text " << to.toStdString();
    }
    text.setFontColor(QColor(255, 192, 203));
    EXPECT_TRUE(screenShowsTheWholeText()) << "new colour";
    text.setText("7");
    EXPECT_TRUE(screenShowsTheWholeText()) << "new colour, new text";
    text.setEnabled(false);
    EXPECT_TRUE(screenShowsTheWholeText()) << "disabled";
    QFont smaller = text.font();
    smaller.setPixelSize(40);
    text.setFont(smaller);
    EXPECT_TRUE(screenShowsTheWholeText()) << "new font";
}

// A counting machine's display: most segments of a digit stay lit from one count to the next, and
// only the pixels that change are repainted. The screen must still show each count whole, on the
// display's own black and where the characters overlap and are blended.
TEST_F(Display, aCountingDisplayRepaintsOnlyWhatChangesAndShowsEveryCountWhole)
{
    QFont segments(QStringLiteral("DSEG7 Classic"));
    segments.setPixelSize(100);
    segments.setItalic(true);
    QPalette colours = text.palette();
    colours.setColor(QPalette::Window, Qt::black);
    text.setPalette(colours);
    text.setAutoFillBackground(true);
    for (const int spacing : {0, -40}) {
        segments.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        text.setFont(segments);
        text.setText(QStringLiteral("1000"));
        QCoreApplication::processEvents();
        // An eight lights every segment.
        const int eightHeight = QFontMetrics(segments).boundingRect(QLatin1Char('8')).height();
        bool repaintedLessThanTheDigits = false;
        for (int count = 1037; count < 2000; count += 37) {
            const QString before = text.text();
            paints.painted = QRegion();
            text.setText(QString::number(count));
            QCoreApplication::processEvents();
            repaintedLessThanTheDigits |= paints.painted.boundingRect().height() < eightHeight;
            ASSERT_TRUE(screenShowsTheWholeText())
                << before.toStdString() << " to " << count << " at letter spacing " << spacing;
        }
        EXPECT_TRUE(repaintedLessThanTheDigits) << "at letter spacing " << spacing;
    }
}

// The count displays fill their own black; what shows must be what the same text shows drawn
// over black, also where the characters overlap.
TEST_F(Display, aTextOnItsOwnBackgroundLooksAsOverTheSameColour)
{
    const auto blackBehind = [&](bool filled) {
        auto display = std::make_unique<TStaticText>();
        QPalette colours = display->palette();
        colours.setColor(QPalette::Window, Qt::black);
        display->setPalette(colours);
        display->setAutoFillBackground(filled);
        display->setFont(text.font());
        display->setFontColor(Qt::red);
        display->setAutoSize(true);
        return display;
    };
    const auto filled = blackBehind(true);
    const auto over = blackBehind(false);
    for (const int spacing : {0, -40}) {
        QFont font = text.font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        for (TStaticText* display : {filled.get(), over.get()})
            display->setFont(font);
        for (const QString to : {"1234", "8.8", "0"}) {
            filled->setText(to);
            over->setText(to);
            EXPECT_EQ(filled->grab().toImage().convertToFormat(QImage::Format_RGB32),
                      over->grab().toImage().convertToFormat(QImage::Format_RGB32))
                << to.toStdString() << " at letter spacing " << spacing;
        }
    }
}

} // namespace
