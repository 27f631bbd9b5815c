#include "platform/TTimer.h"

#include "platform/Dispatch.h"

TTimer::TTimer(QObject* owner)
    : QObject(owner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            dispatch([this] { OnTimer(this); });
    });
}

void TTimer::setEnabled(bool enabled)
{
    if (!enabled)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}
