#include "app/Pictures.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& colour)
{
    return QStringLiteral("%1,%2,%3")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .toStdString();
}

TEST(LampPictures, showTheirFaceAtTheCentreOnTheListBackground)
{
    const QVector<QPixmap> lamps = Pictures::lamps();
    const QColor faces[] = {{117, 117, 117}, {250, 68, 67}, {109, 41, 38}};
    ASSERT_EQ(lamps.size(), 3);
    for (int index = 0; index < 3; ++index) {
        const QImage lamp = lamps[index].toImage();
        ASSERT_EQ(lamp.size(), QSize(25, 25));
        const QColor centre = lamp.pixelColor(12, 12);
        EXPECT_TRUE(near(centre, faces[index], 12)) << index << ": " << describe(centre);
        for (const QPoint corner : {QPoint(0, 0), QPoint(24, 0), QPoint(0, 24), QPoint(24, 24)})
            EXPECT_EQ(lamp.pixelColor(corner), QColor(236, 233, 216)) << index;
        // The ring is dark metal.
        EXPECT_LT(lamp.pixelColor(12, 1).value(), 200) << index;
    }
    const QImage designed = Pictures::designedLamp().toImage();
    EXPECT_EQ(designed.pixelColor(0, 24), QColor(Qt::white));
    EXPECT_TRUE(near(designed.pixelColor(12, 12), faces[1], 12));
}

// The rows and columns that hold any ink; a row's width counts its pixels darker than mid-grey.
struct Ink {
    int left = 1000, right = -1, top = 1000, bottom = -1;
    int widthOfRow(const QImage& glyph, int y) const
    {
        int width = 0;
        for (int x = 0; x < glyph.width(); ++x)
            width += qGray(glyph.pixel(x, y)) < 128;
        return width;
    }
};

Ink inkOf(const QImage& glyph)
{
    Ink ink;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixelColor(x, y) != QColor(Qt::white)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(ArrowGlyphs, areASmoothedTriangle52WideAnd24HighOnWhite)
{
    struct Case {
        const char* name;
        QPixmap glyph;
        bool pointsUp;
    };
    const Case cases[] = {{"up", Pictures::upArrow(), true},
                          {"down", Pictures::downArrow(), false}};
    for (const Case& c : cases) {
        const QImage glyph = c.glyph.toImage();
        ASSERT_EQ(glyph.size(), QSize(55, 25)) << c.name;
        EXPECT_EQ(glyph.pixelColor(0, 24), QColor(Qt::white)) << c.name;
        const Ink ink = inkOf(glyph);
        EXPECT_EQ(ink.right - ink.left + 1, 52) << c.name;
        EXPECT_EQ(ink.bottom - ink.top + 1, 24) << c.name;
        const int base = c.pointsUp ? ink.bottom : ink.top;
        const int apex = c.pointsUp ? ink.top : ink.bottom;
        EXPECT_GE(ink.widthOfRow(glyph, base), 50) << c.name;
        EXPECT_LE(ink.widthOfRow(glyph, apex), 4) << c.name;
        bool smoothed = false;
        for (int x = 0; x < glyph.width() && !smoothed; ++x) {
            const int grey = qGray(glyph.pixel(x, 12));
            smoothed = grey > 20 && grey < 235;
        }
        EXPECT_TRUE(smoothed) << c.name;
    }
}

TEST(Logo, isDrawnOnATransparentGround)
{
    const QImage logo = Pictures::logo(64).toImage();
    ASSERT_EQ(logo.size(), QSize(64, 64));
    EXPECT_EQ(logo.pixelColor(0, 63).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(32, 32).alpha(), 0); // the hub's hole
    EXPECT_EQ(logo.pixelColor(32, 4).alpha(), 255);
}

} // namespace
