// Qt Quick tests of the media screens, run against the built module in the "data" folder
// with stand-in operations.

#include <QQmlEngine>
#include <QtQuickTest>

class MediaQmlSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral(KESTALUNID_DATA_DIR)); }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTEST_SET_MAIN_SOURCE_PATH
    MediaQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "media_qml", KESTALUNID_QML_TESTS, &setup);
}

#include "test_media_qml.moc"
