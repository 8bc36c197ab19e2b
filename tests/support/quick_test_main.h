#pragma once

// What the Qt Quick test programs share: the QML test files of a folder run against the
// built module of a data folder, offscreen unless a platform is chosen.

#include <QQmlEngine>
#include <QtQuickTest>

namespace kestalunid::testing {

class QuickTestSetup : public QObject {
    Q_OBJECT
public:
    explicit QuickTestSetup(QString dataDir) : m_dataDir(std::move(dataDir)) {}
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(m_dataDir); }

private:
    QString m_dataDir;
};

inline int runQuickTests(int argc, char **argv, const char *name, const char *dataDir, const char *testsDir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuickTestSetup setup{QString::fromUtf8(dataDir)};
    return quick_test_main_with_setup(argc, argv, name, testsDir, &setup);
}

} // namespace kestalunid::testing
