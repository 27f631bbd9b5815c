#include "app/Fonts.h"
#include "platform/TextRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(DifferingGroups, areTheBoundsOfEachGroupOfTouchingDifferentPixels)
{
    struct Case {
        const char* name;
        std::vector<QPoint> changed;
        QList<QRect> groups;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one pixel", {{3, 4}}, {QRect(3, 4, 1, 1)}},
        {"side by side", {{1, 1}, {2, 1}}, {QRect(1, 1, 2, 1)}},
        {"corner to corner", {{1, 1}, {2, 2}, {3, 3}}, {QRect(1, 1, 3, 3)}},
        {"an L", {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}, {QRect(1, 1, 3, 3)}},
        {"a gap of one pixel", {{1, 1}, {3, 1}}, {QRect(1, 1, 1, 1), QRect(3, 1, 1, 1)}},
        {"at the edges", {{0, 0}, {7, 7}}, {QRect(0, 0, 1, 1), QRect(7, 7, 1, 1)}},
    };
    for (const Case& c : cases) {
        const QImage one = blank(8, 8);
        QImage other = one;
        for (const QPoint& pixel : c.changed)
            other.setPixel(pixel, qRgb(255, 0, 0));
        EXPECT_EQ(TextRenderer::differingGroups(one, other), c.groups) << c.name;
    }
}

// A count display's text: large, red on black, in the displays' own font; at a scale of its own
// when the suite runs on a scaled screen.
class Renderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installFontFallbacks(); }

    Renderer()
    {
        QFont font(QStringLiteral("DSEG7 Classic"));
        font.setPixelSize(100);
        font.setItalic(true);
        renderer.setFont(font);
    }

    void setLetterSpacing(int spacing)
    {
        QFont font = renderer.font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        renderer.setFont(font);
    }

    // Paints region with the renderer's text as a control filling its background would.
    void paint(QImage& image, const QRegion& region)
    {
        QPainter painter(&image);
        for (const QRect& part : region)
            painter.fillRect(part, Qt::black);
        renderer.paint(painter, region, start, style);
    }

    QImage paintedWhole()
    {
        QImage image = canvas();
        paint(image, QRect(QPoint(), image.deviceIndependentSize().toSize()));
        return image;
    }

    QImage canvas() const
    {
        const qreal ratio = style.ratio;
        QImage image = blank(int(700 * ratio), int(140 * ratio));
        image.setDevicePixelRatio(ratio);
        return image;
    }

    TextRenderer renderer;
    TextRenderer::Style style{Qt::red, Qt::black, qGuiApp->devicePixelRatio()};
    QPoint start{10, 110};
};

// What the screen shows, with the changes painted over it, is the new text painted whole; the
// changes leave the characters that stay as they were alone.
TEST_F(Renderer, theChangesTurnWhatTheScreenShowsIntoTheNewText)
{
    struct Case {
        const char* before;
        const char* after;
        bool firstCharacterRepainted;
    };
    const Case cases[] = {
        {"1000", "1037", false},  {"1037", "1074", false}, {"1074", "1111", false},
        {"99999", "10000", true}, {"8", "88888", true},    {"88888", "8", true},
        {"1.5", "2.0", true},     {"12", "", true},        {"", "12", true},
    };
    for (const int spacing : {0, -40}) {
        setLetterSpacing(spacing);
        for (const Case& c : cases) {
            const std::string name =
                std::string(c.before) + " to " + c.after + " at spacing " + std::to_string(spacing);
            renderer.setText(QString::fromLatin1(c.before));
            renderer.takeTextAsShown();
            QImage screen = paintedWhole();
            renderer.setText(QString::fromLatin1(c.after));
            const QRegion changes = renderer.showChanges(start, start, style);
            paint(screen, changes);
            EXPECT_EQ(screen, paintedWhole()) << name;
            const QRect firstCharacter =
                renderer.layout().characterAreas.value(0).translated(start);
            if (!c.firstCharacterRepainted && spacing == 0) {
                EXPECT_FALSE(changes.intersects(firstCharacter.adjusted(4, 4, -4, -4))) << name;
            }
        }
    }
}

TEST_F(Renderer, aTextThatIsShownAlreadyChangesNothingButWhatWasPaintedWithANewerText)
{
    renderer.setText(QStringLiteral("1234"));
    renderer.takeTextAsShown();
    EXPECT_TRUE(renderer.showChanges(start, start, style).isEmpty());

    // A paint in between draws a text that the screen does not show around it yet.
    renderer.setText(QStringLiteral("1235"));
    QImage screen = canvas();
    const QRect paintedBetween(0, 0, 40, 20);
    paint(screen, paintedBetween);
    renderer.setText(QStringLiteral("1234"));
    const QRegion changes = renderer.showChanges(start, start, style);
    EXPECT_EQ(changes, QRegion(paintedBetween));
    EXPECT_TRUE(renderer.showChanges(start, start, style).isEmpty());
}

// Where characters share pixels, each picture is drawn over what its neighbours drew, as if it had
// no background of its own; where they share none, it carries its background.
TEST_F(Renderer, charactersThatSharePixelsDoNotCoverTheirNeighbours)
{
    for (const int spacing : {0, -40}) {
        setLetterSpacing(spacing);
        renderer.setText(QStringLiteral("8888"));
        EXPECT_EQ(renderer.layout().overlapping, spacing < 0) << spacing;
        style.plainBackground = Qt::black;
        const QImage onItsBackground = paintedWhole();
        style.plainBackground = Qt::transparent;
        EXPECT_EQ(paintedWhole(), onItsBackground) << spacing;
    }
}

} // namespace
