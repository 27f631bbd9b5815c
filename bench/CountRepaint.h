#pragma once

// The main window's count display while the machine counts: +37 a count, five digits, so that
// several digits change each time, a new count with every status message at the line's full rate.
// What its paints repaint, each changed group of pixels a rectangle (and an image request to the
// X server) of its own; a display paints at most once a refresh, so a paint shows the change of
// about two counts.

#include "app/Unit1.h"

#include <QObject>
#include <cstdint>

// A main window of the program's own, shown (it needs a QApplication), its count display warmed
// up: every pair of digits seen once. The tick count is the display's own, each new count a
// status message's time later than the last.
class CountingDisplay {
public:
    CountingDisplay();
    ~CountingDisplay();
    CountingDisplay(const CountingDisplay&) = delete;
    CountingDisplay& operator=(const CountingDisplay&) = delete;

    TStaticText& display() { return *window_.StaticText1; }
    void showNextCount();

private:
    TForm1 window_;
    std::uint32_t count_ = 10000;
    long long counts_ = 0;
};

// The paint events of the objects it filters, with their rectangles and pixels.
struct PaintTally : QObject {
    double paints = 0;
    double rectangles = 0;
    double pixels = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct CountRepaint {
    double paintsPerCount = 0;
    double rectangles = 0; // a paint's, on average
    double pixels = 0;
    double refreshRate = 0; // of the screen the display paints on
};

// Averaged over this many new counts on a counting display of its own.
CountRepaint measureCountRepaint(int counts);
