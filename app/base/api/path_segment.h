#pragma once

#include <QString>
#include <QUrl>

namespace kestalunid {

// An id put into a REST path, encoded: ids come from the server and other users, and none
// may reach another path.
inline QString pathSegment(const QString &id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

} // namespace kestalunid
