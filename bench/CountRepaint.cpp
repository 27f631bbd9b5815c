#include "CountRepaint.h"

#include "StatusFrames.h"
#include "platform/Ticks.h"

#include <QApplication>
#include <QPaintEvent>
#include <cmath>

CountingDisplay::CountingDisplay()
{
    setTickSource([this] {
        return std::uint32_t(std::lround(double(counts_) * 1000 / lineFramesPerSecond));
    });
    Form1 = &window_;
    window_.show();
    QApplication::processEvents();
    for (int warmUp = 0; warmUp < 3000; ++warmUp)
        showNextCount();
}

CountingDisplay::~CountingDisplay()
{
    Form1 = nullptr;
    setTickSource({});
}

void CountingDisplay::showNextCount()
{
    ++counts_;
    count_ = count_ + 37 > 99999 ? 10000 : count_ + 37;
    display().setText(QString::number(count_));
    QApplication::processEvents(); // a repaint that the new text may have posted
}

bool PaintTally::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        paints += 1;
        for (const QRect& part : static_cast<QPaintEvent*>(event)->region()) {
            rectangles += 1;
            pixels += double(part.width()) * part.height();
        }
    }
    return false;
}

CountRepaint measureCountRepaint(int counts)
{
    CountingDisplay counting;
    PaintTally painted;
    counting.display().installEventFilter(&painted);
    for (int shown = 0; shown < counts; ++shown)
        counting.showNextCount();
    counting.display().removeEventFilter(&painted);
    return {painted.paints / counts, painted.rectangles / painted.paints,
            painted.pixels / painted.paints, counting.display().refreshRate()};
}
