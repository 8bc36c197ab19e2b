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
    // Where the update check reads the manifest; empty: the API's origin followed by
    // "/downloads/latest.json".
    QString updateManifestUrl;
    bool traceUi = false; // --trace-ui: print start timings and screen changes on stdout
    bool help = false;    // --help: print the options and end
    bool version = false; // --version: print the version and end
};

struct ProgramOptionsResult {
    std::optional<ProgramOptions> options;
    QString error; // one line for stderr when options is empty
    // Arguments the program does not know (a shortcut or a file association may pass some):
    // one line each for stderr; the start goes on.
    QStringList warnings;
};

// The text `--help` prints.
QString programOptionsHelp();

// `defaults` carries the build settings and the default profile folder.
ProgramOptionsResult parseProgramOptions(const QStringList &arguments, const ProgramOptions &defaults);

} // namespace kestalunid
