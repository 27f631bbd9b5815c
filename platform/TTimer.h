#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A timer whose OnTimer runs through the dispatch point. Enabling a timer that already runs
// does not restart its period.
class TTimer : public QObject {
    Q_OBJECT

public:
    explicit TTimer(QObject* owner = nullptr);

    bool isEnabled() const { return timer_.isActive(); }
    void setEnabled(bool enabled);

    int interval() const { return timer_.interval(); }
    void setInterval(int milliseconds) { timer_.setInterval(milliseconds); }

    std::function<void(QObject* Sender)> OnTimer;

private:
    QTimer timer_;
};
