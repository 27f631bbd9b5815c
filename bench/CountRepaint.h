#pragma once

// The main window's count display while the machine counts: +37 a count, five digits, so that
// several digits change each time. What a new count repaints, each changed group of pixels a
// rectangle (and an image request to the X server) of its own.

#include "app/Unit1.h"

#include <QObject>
#include <cstdint>

// A main window of the program's own, shown (it needs a QApplication), its count display warmed
// up: every pair of digits seen once.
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
};

// The rectangles and pixels of the paint events of the objects it filters.
struct PaintTally : QObject {
    double rectangles = 0;
    double pixels = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct CountRepaint {
    double rectangles = 0; // a new count's, on average
    double pixels = 0;
};

// Averaged over this many new counts on a counting display of its own.
CountRepaint measureCountRepaint(int counts);
