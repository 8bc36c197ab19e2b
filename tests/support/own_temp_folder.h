#pragma once

// A test process's own temporary folder. Tests that run side by side and list or clean up the
// files the program leaves in the temporary folder (recorded notes) would otherwise see and
// delete each other's. Declared before any member that makes temporary files.

#include <QByteArray>
#include <QTemporaryDir>

namespace kestalunid::testing {

class OwnTempFolder {
public:
    OwnTempFolder() { qputenv("TMPDIR", m_dir.path().toUtf8()); }
    ~OwnTempFolder() { qputenv("TMPDIR", m_previous); }
    OwnTempFolder(const OwnTempFolder &) = delete;
    OwnTempFolder &operator=(const OwnTempFolder &) = delete;

private:
    QByteArray m_previous = qgetenv("TMPDIR");
    QTemporaryDir m_dir;
};

} // namespace kestalunid::testing
