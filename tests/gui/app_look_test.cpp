#include "app/Unit1.h"
#include "support/ProgramWindows.h"
#include "support/RecordingPresenter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QColor red(255, 0, 0);
const QColor black(0, 0, 0);

QImage rendered(QWidget& widget)
{
    return widget.grab().toImage();
}

// The colour at a point of a control, in the rendered window at the screen's scale.
QColor pixelOf(const QImage& window, const QWidget& control, QPoint at)
{
    return window.pixelColor(
        (QPointF(control.mapTo(Form1, at)) * window.devicePixelRatio()).toPoint());
}

int pixelsOfColour(const QImage& window, const QWidget& control, const QColor& colour)
{
    int count = 0;
    const qreal scale = window.devicePixelRatio();
    const QRect area(control.mapTo(Form1, QPoint(0, 0)) * scale, control.size() * scale);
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
              pixelOf(window, *Form1->GroupBox1, QPoint(40, 200)));
}

TEST(MainWindowLook, isAFixedWindowWithTitleMinimiseAndClose)
{
    ProgramWindows windows;
    EXPECT_EQ(Form1->windowTitle(), "REELTALLY");
    EXPECT_EQ(Form1->size(), QSize(681, 416));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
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

// The program's windows are built again in one process by every test, and by the random
// campaign's restarts. An icon of its own for each main window left Qt's copies of it, scaled to
// the title bar's sizes, behind in Qt's pixmap cache: under Wine the C runtime's heap then split up
// around them, and resident memory rose with each main window built.
TEST(MainWindowLook, everyMainWindowBuiltShowsTheOneLogoIcon)
{
    qint64 first = 0;
    {
        ProgramWindows windows;
        first = Form1->windowIcon().cacheKey();
    }
    ProgramWindows again;
    EXPECT_EQ(Form1->windowIcon().cacheKey(), first);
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

// The window as a screen at this scale shows it.
QImage renderedAt(QWidget& window, qreal scale)
{
    QImage image(window.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    window.render(&image);
    return image;
}

// One edge of a panel's bevel in device pixels: the lines across the bevel's one logical pixel,
// each taken along the edge between the two bevels that meet it.
struct BevelEdge {
    const char* name;
    bool row;
    int firstLine, endLine; // device rows or columns across the bevel
    int from, to;           // along each line
    QColor colour;
};

// A fault found along the bevel: a line of it in the bevel's colour in part only (a control
// painted over the rest), or no whole line in the bevel's colour at all. A line that the bevel
// shares with the area inside shows that area.
QString bevelFault(const QImage& image, const BevelEdge& edge)
{
    bool bevelShown = false;
    for (int line = edge.firstLine; line < edge.endLine; ++line) {
        int inBevelColour = 0;
        for (int along = edge.from; along < edge.to; ++along)
            inBevelColour += (edge.row ? image.pixel(along, line) : image.pixel(line, along)) ==
                             edge.colour.rgb();
        if (inBevelColour > 0 && inBevelColour < edge.to - edge.from)
            return QStringLiteral("%1 line %2 is in part the bevel, in part covered")
                .arg(edge.name)
                .arg(line);
        bevelShown = bevelShown || inBevelColour > 0;
    }
    return bevelShown ? QString() : QStringLiteral("%1 shows no bevel").arg(edge.name);
}

QString bevelFault(const QImage& image, const QWidget& panel, qreal scale)
{
    const QRect area(panel.mapTo(Form1, QPoint(0, 0)), panel.size());
    const auto down = [scale](int logical) { return int(std::floor(logical * scale)); };
    const auto up = [scale](int logical) { return int(std::ceil(logical * scale)); };
    const QColor light = panel.palette().color(QPalette::Light);
    const QColor dark = panel.palette().color(QPalette::Dark);
    const int left = area.left(), right = area.right(), top = area.top(), bottom = area.bottom();
    const BevelEdge edges[] = {
        {"top", true, down(top), up(top + 1), up(left + 1), down(right), light},
        {"bottom", true, down(bottom), up(bottom + 1), up(left + 1), down(right), dark},
        {"left", false, down(left), up(left + 1), up(top + 1), down(bottom), light},
        {"right", false, down(right), up(right + 1), up(top + 1), down(bottom), dark},
    };
    for (const BevelEdge& edge : edges)
        if (const QString fault = bevelFault(image, edge); !fault.isEmpty())
            return fault;
    return {};
}

// Whatever the screen's scale and however wide the text, each display stays inside its panel's
// bevel and the bevel shows whole on all four sides.
TEST(MainWindowLook, bothPanelsShowTheirWholeBevelAtEveryScaleAndTextWidth)
{
    ProgramWindows windows;
    struct Texts {
        const char* count;
        const char* selector;
    };
    const Texts texts[] = {{"88888", "8.8"}, {"0", "SN"}, {"16777215", "88888"}};
    for (const qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        for (const Texts& shown : texts) {
            Form1->StaticText1->setText(shown.count);
            Form1->StaticText2->setText(shown.selector);
            const QImage image = renderedAt(*Form1, scale);
            for (const QWidget* panel : {Form1->Panel1, Form1->Panel2})
                EXPECT_EQ(bevelFault(image, *panel, scale).toStdString(), "")
                    << panel->objectName().toStdString() << " at " << scale << " with "
                    << shown.count << ", " << shown.selector;
        }
    }
}

// The upright strokes that a row of the screen crosses in a display, at a share of its height: in
// the upper half of a seven-segment 8, its two upright segments.
int strokesAcross(const QImage& screen, const QWidget& display, qreal heightShare, qreal scale)
{
    const QRect area(display.mapTo(Form1, QPoint(0, 0)), display.size());
    const int y = int((area.top() + area.height() * heightShare) * scale);
    int strokes = 0;
    bool inStroke = false;
    for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x) {
        const QColor pixel = screen.pixelColor(x, y);
        const bool lit = pixel.red() > 160 && pixel.green() < 100 && pixel.blue() < 100;
        strokes += lit && !inStroke;
        inStroke = lit;
    }
    return strokes;
}

// The window as the screen shows it, at the screen's own scale: both displays' texts inside their
// panels and shown whole, both bevels whole, every control inside the window as it is on the
// screen, every label's and button's text within it. Under Wine it runs once more at Windows'
// display scales of 125, 150 and 200 % on the windows platform, each run naming its scale in
// REELTALLY_TEST_SCALE; on Linux at 100 % (the offscreen platform grabs no other scale; the scales
// are rendered above).
TEST(MainWindowOnTheScreen, isWholeAtTheScreensScale)
{
    ProgramWindows windows;
    Form1->StaticText1->setText(QStringLiteral("88888"));
    Form1->StaticText2->setText(QStringLiteral("8.8"));
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    QTest::qWait(100);

    const qreal scale = Form1->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("REELTALLY_TEST_SCALE")) {
        ASSERT_EQ(scale, qEnvironmentVariable("REELTALLY_TEST_SCALE").toDouble());
    }
    const QImage screen = Form1->screen()->grabWindow(Form1->winId()).toImage();
    ASSERT_EQ(screen.size(), Form1->size() * scale) << "at " << scale;

    using Display = std::pair<const QWidget*, const QWidget*>;
    for (const auto& [panel, text] :
         {Display(Form1->Panel1, Form1->StaticText1), Display(Form1->Panel2, Form1->StaticText2)}) {
        EXPECT_TRUE(panel->contentsRect().contains(text->geometry()))
            << panel->objectName().toStdString() << " at " << scale;
        EXPECT_EQ(bevelFault(screen, *panel, scale).toStdString(), "")
            << panel->objectName().toStdString() << " at " << scale;
    }
    // Every 8 whole and apart from its neighbours.
    EXPECT_EQ(strokesAcross(screen, *Form1->StaticText1, 0.3, scale), 10) << "at " << scale;
    EXPECT_EQ(strokesAcross(screen, *Form1->StaticText2, 0.3, scale), 4) << "at " << scale;
    const QRect window(QPoint(0, 0), screen.size());
    for (const QWidget* control : Form1->findChildren<QWidget*>()) {
        const QRect area(control->mapTo(Form1, QPoint(0, 0)), control->size());
        const QRect onScreen(
            QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
            QPoint(int(std::ceil((area.right() + 1) * scale)) - 1,
                   int(std::ceil((area.bottom() + 1) * scale)) - 1));
        EXPECT_TRUE(window.contains(onScreen))
            << control->objectName().toStdString() << " at " << scale;
    }
    for (const QLabel* label : Form1->findChildren<QLabel*>())
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString() << " at " << scale;
    for (const QPushButton* button : {Form1->Button1, Form1->Button2})
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()),
                  button->contentsRect().width())
            << button->objectName().toStdString() << " at " << scale;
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
