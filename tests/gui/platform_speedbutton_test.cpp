#include "platform/TSpeedButton.h"
#include "support/ProcessFigures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A glyph as the program's arrows have: a black shape on a ground the bottom-left pixel gives.
// Made anew for each button, as each main window makes its own.
QPixmap arrowGlyph()
{
    QImage image(15, 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({{0, 7}, {7, 0}, {14, 7}}));
    return QPixmap::fromImage(image);
}

// A window with one control, shown, painted enabled and disabled, and closed.
void showEnabledThenDisabled(QWidget* control)
{
    QWidget window;
    control->setParent(&window);
    control->resize(30, 30);
    window.show();
    control->grab();
    control->setEnabled(false);
    control->grab();
}

QWidget* speedButton()
{
    auto* button = new TSpeedButton;
    button->setGlyph(arrowGlyph());
    return button;
}

QWidget* plainWidget()
{
    return new QWidget;
}

// What the heap in use grows by over a hundred windows, after ten first.
long heapGrowthOverWindowsWith(QWidget* (*control)())
{
    for (int window = 0; window < 10; ++window)
        showEnabledThenDisabled(control());
    const long before = heapInUseKilobytes();
    for (int window = 0; window < 100; ++window)
        showEnabledThenDisabled(control());
    return heapInUseKilobytes() - before;
}

// The main window's arrows are built again with every main window, in the tests and in the
// random campaign's restarts. A glyph greyed through an icon at each paint left the icon's copies
// behind in Qt's pixmap cache, under the keys of a glyph no window showed any more; under Wine the
// C runtime's heap then split up around them, and resident memory rose with each main window.
// Qt itself keeps a little of every window it has shown on some platforms (offscreen, half a
// kilobyte): a button may keep no more than a plain widget does.
TEST(SpeedButton, buttonsBuiltAnewAndShownDisabledLeaveNoMoreInTheHeapThanPlainWidgets)
{
    const long plain = heapGrowthOverWindowsWith(plainWidget);
    const long buttons = heapGrowthOverWindowsWith(speedButton);
    EXPECT_LE(buttons - plain, 8) << "kB: a hundred windows with a button left " << buttons
                                  << " kB more in the heap, with a plain widget " << plain;
}

} // namespace
