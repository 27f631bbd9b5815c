#include "CountRepaint.h"

#include <QApplication>
#include <QPaintEvent>

CountingDisplay::CountingDisplay()
{
    Form1 = &window_;
    window_.show();
    QApplication::processEvents();
    for (int warmUp = 0; warmUp < 3000; ++warmUp)
        showNextCount();
}

CountingDisplay::~CountingDisplay()
{
    Form1 = nullptr;
}

void CountingDisplay::showNextCount()
{
    count_ = count_ + 37 > 99999 ? 10000 : count_ + 37;
    display().setText(QString::number(count_));
    QApplication::processEvents(); // a repaint that the new text may have posted
}

bool PaintTally::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        for (const QRect& part : static_cast<QPaintEvent*>(event)->region()) {
            rectangles += 1;
            pixels += double(part.width()) * part.height();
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
    return {painted.rectangles / counts, painted.pixels / counts};
}
