#include "app/Fonts.h"
#include "platform/TStaticText.h"
#include "platform/Ticks.h"
#include "support/WindowPixels.h"

#include <QFrame>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <cmath>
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
        setTickSource([this] { return ticks; });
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
    ~Display() override { setTickSource({}); }

    // A refresh of the screen in milliseconds: the offscreen screen reports 60 Hz.
    double refresh() const { return 1000 / text.screen()->refreshRate(); }

    // As a slow stream brings a text: long after the last one, so that it is painted at once.
    void showSlowly(const QString& to)
    {
        ticks += 1000;
        text.setText(to);
    }

    QImage onTheScreen() const { return shownOnTheScreen(text); }

    // What the screen shows of the text, against what painting it whole gives.
    bool screenShowsTheWholeText()
    {
        QCoreApplication::processEvents();
        return onTheScreen() == paintedAnew(text);
    }

    // The same once a text that waits for its paint has had the time it may wait.
    bool screenSoonShowsTheWholeText()
    {
        return QTest::qWaitFor([this] { return screenShowsTheWholeText(); }, 2000);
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

    std::uint32_t ticks = 0;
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
        showSlowly(c.to);
        QCoreApplication::processEvents();
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(paints.painted.contains(middleOfCharacter(index)), c.repainted[index])
                << "to " << c.to.toStdString() << ", character " << index;
        EXPECT_TRUE(screenShowsTheWholeText()) << c.to.toStdString();
    }
}

// Each change painted at once, as a slow stream brings them, and each coming sooner than a refresh
// after the last paint, painted when its wait is over.
TEST_F(Display, whatTheScreenShowsIsTheWholeTextThroughEveryKindOfChange)
{
    for (const bool slowly : {true, false}) {
        const auto show = [&](const QString& to) {
            if (slowly)
                showSlowly(to);
            else
                text.setText(to);
        };
        const auto shown = [&] {
            return slowly ? screenShowsTheWholeText() : screenSoonShowsTheWholeText();
        };
        const std::string how = slowly ? "slowly" : "quickly";
        for (const QString to : {"1", "12", "999", "1000", "", "88888", "8.8", "0"}) {
            show(to);
            EXPECT_TRUE(shown()) << how << ", text " << to.toStdString();
        }
        text.setFontColor(slowly ? QColor(255, 192, 203) : Qt::red);
        EXPECT_TRUE(shown()) << how << ", new colour";
        show("7");
        EXPECT_TRUE(shown()) << how << ", new colour, new text";
        text.setEnabled(!slowly);
        EXPECT_TRUE(shown()) << how << ", enabled " << text.isEnabled();
        QFont font = text.font();
        font.setPixelSize(slowly ? 40 : 100);
        text.setFont(font);
        EXPECT_TRUE(shown()) << how << ", new font";
    }
}

// A stream of texts at twice the refresh rate, as the line brings counts: the text is the newest
// at once; at most one paint a refresh, and never two texts in a row left waiting; each paint
// shows the newest text whole and the screen keeps it until the next; and the last text, left
// over when the stream stops, still reaches the screen.
TEST_F(Display, textsFasterThanTheScreenRefreshesArePaintedOnceARefreshAndTheLastStillShows)
{
    showSlowly("1000");
    QCoreApplication::processEvents();
    const std::uint32_t start = ticks;
    QImage lastPainted = onTheScreen();
    int paintCount = 0;
    int waitingInARow = 0;
    const int texts = 2 * 120;
    for (int index = 1; index <= texts; ++index) {
        const QString to = QString::number(1000 + index);
        paints.painted = QRegion();
        ticks = start + std::uint32_t(std::lround(index * refresh() / 2));
        text.setText(to);
        EXPECT_EQ(text.text(), to);
        if (!paints.painted.isEmpty()) {
            ++paintCount;
            waitingInARow = 0;
            EXPECT_EQ(onTheScreen(), paintedAnew(text)) << to.toStdString();
            lastPainted = onTheScreen();
        } else {
            EXPECT_LT(++waitingInARow, 2) << to.toStdString();
            EXPECT_EQ(onTheScreen(), lastPainted) << to.toStdString();
        }
    }
    EXPECT_LE(paintCount, texts / 2 + 1);
    EXPECT_TRUE(screenSoonShowsTheWholeText());
}

// The first paint comes a quarter into its refresh, and so do the paints of these texts, which come
// a whole second after it: the refresh of each ends three quarters of a refresh later.
TEST_F(Display, aTextIsPaintedAtOnceInALaterRefreshThanTheLastPaint)
{
    struct Case {
        std::uint32_t sinceLastPaint; // in milliseconds
        bool paintedAtOnce;
    };
    const auto withinTheRefresh = std::uint32_t(std::floor(0.75 * refresh()));
    const Case cases[] = {
        {withinTheRefresh, false}, {withinTheRefresh + 1, true}, {10 * withinTheRefresh, true}};
    int count = 2000;
    for (const Case& c : cases) {
        showSlowly(QString::number(++count));
        QCoreApplication::processEvents();
        paints.painted = QRegion();
        ticks += c.sinceLastPaint;
        text.setText(QString::number(++count));
        EXPECT_EQ(!paints.painted.isEmpty(), c.paintedAtOnce) << c.sinceLastPaint << " ms";
        EXPECT_TRUE(screenSoonShowsTheWholeText()) << c.sinceLastPaint << " ms";
    }
}

// Qt may repaint part of the control meanwhile (an uncovered part, say), with the text that
// waits. Where it did, the screen no longer shows the last painted text, and the next paint of
// the changes repaints it as well.
TEST_F(Display, aPartRepaintedWhileATextWaitsIsRepaintedWithTheNextText)
{
    showSlowly("1111");
    QCoreApplication::processEvents();
    ticks += 1;
    text.setText("2222");
    text.update(QRect(0, 0, text.width() / 2, text.height()));
    QCoreApplication::processEvents();
    ticks += std::uint32_t(std::ceil(refresh()));
    text.setText("1111");
    EXPECT_TRUE(screenShowsTheWholeText());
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
        showSlowly(QStringLiteral("1000"));
        QCoreApplication::processEvents();
        // An eight lights every segment.
        const int eightHeight = QFontMetrics(segments).boundingRect(QLatin1Char('8')).height();
        bool repaintedLessThanTheDigits = false;
        for (int count = 1037; count < 2000; count += 37) {
            const QString before = text.text();
            paints.painted = QRegion();
            showSlowly(QString::number(count));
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
