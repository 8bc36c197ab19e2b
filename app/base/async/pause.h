#pragma once

// A pause of a coroutine that ends also when its owner goes: the timer is the owner's child,
// and a timer deleted before it fires ends the wait as well, so a coroutine pausing inside a
// dropped object is not left waiting for good. The owner's lifetime checkpoint right after the
// wait stops the work before it touches the owner.

#include "base/async/wake.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace kestalunid {

inline Wake pauseFor(QObject *owner, std::chrono::milliseconds delay)
{
    Wake ended;
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse one may end the pause 5 % early
    QObject::connect(timer, &QTimer::timeout, timer, [ended, timer] {
        timer->deleteLater(); // before the waiter resumes inside this call
        ended.fire();
    });
    QObject::connect(timer, &QObject::destroyed, [ended] { ended.fire(); });
    timer->start(delay);
    return ended;
}

} // namespace kestalunid
