#pragma once

// The end of a network reply, also when it never finishes: when its manager goes (with the
// manager's owner), Qt deletes the reply without "finished", and a plain `co_await reply` would
// then never resume, leaving the waiting coroutine and every one above it allocated for good.
// This wait ends either way. A reply goes only with its manager, which its owner holds, so the
// owner's lifetime checkpoint right after the wait stops the work before it touches the reply.

#include "base/async/wake.h"

#include <QNetworkReply>

namespace kestalunid {

inline Wake replyEnded(QNetworkReply *reply)
{
    Wake ended;
    if (reply->isFinished()) {
        ended.fire();
        return ended;
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [ended] { ended.fire(); });
    QObject::connect(reply, &QObject::destroyed, [ended] { ended.fire(); });
    return ended;
}

} // namespace kestalunid
