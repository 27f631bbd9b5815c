#pragma once

#include <QString>
#include <QTimer>
#include <functional>

class QAccessibleEvent;
class QWidget;

// Tells Qt how assistive technology (screen readers, UI Automation and AT-SPI clients) reads the
// platform's own controls: a static text shows its text, an image may say what its picture
// means; each is read as the control's accessible value and as its text. A window is read as a
// window. Call it before the first window is made.
void installAccessibleControls();

// Where announcements go: to assistive technology through Qt, while it runs. Tests stand in for
// assistive technology with a listener of their own, since the offscreen platform has no way to
// it; an empty one gives Qt's back.
void setAssistiveTechnology(std::function<void(QAccessibleEvent&)> listener);

// Tells assistive technology that a control's value changed, without flooding it: at once when it
// was told nothing for a second, else at the end of that second, with the value the control has
// then. While the machine counts, the count display changes 120 times a second. A screen reader
// takes about a second to speak a five-digit count, and announcements coming faster would only
// cut each other off; once a second, each can be heard out, and the last is told within a second
// of the last change. The value itself is read from the control whenever it is asked for, so it
// is always the one on the screen. While no assistive technology runs, nothing is done.
class ValueAnnouncer {
public:
    explicit ValueAnnouncer(QWidget& control);

    void changed(const QString& before, const QString& after);

private:
    void announce(const QString& before, const QString& after);

    QWidget& control_;
    QTimer quiet_;
    bool pending_ = false;
    QString announced_;
};
