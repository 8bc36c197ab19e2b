#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestalunid {

// The command line of the program: everything has a build-time default; the options exist
// for development (a private server, its CA, and side-by-side profiles).
struct ProgramOptions {
    QString apiBaseUrl;
    QString caFile;      // extra trusted CA (PEM), empty for none
    QString profileDir;  // every store of this run lives here
    bool traceUi = false; // --trace-ui: print start timings and screen changes on stdout
};

struct ProgramOptionsResult {
    std::optional<ProgramOptions> options;
    QString error; // one line for stderr when options is empty
};

// `defaults` carries the build settings and the default profile folder.
ProgramOptionsResult parseProgramOptions(const QStringList &arguments, const ProgramOptions &defaults);

} // namespace kestalunid
