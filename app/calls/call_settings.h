#pragma once

// Settings of calls that the build fixes.

#include <QString>
#include <QStringList>

namespace kestalunid {

// The public STUN servers a call screen uses until the server names ICE servers of its own:
// the build setting KESTALUNID_STUN_URLS.
QStringList defaultStunUrls();

// The STUN URLs written in a setting's text: separated by spaces, commas or semicolons, in
// order, each once; anything that is not a "stun:" or "stuns:" URL with a host is left out.
QStringList parseStunUrls(const QString &text);

} // namespace kestalunid
