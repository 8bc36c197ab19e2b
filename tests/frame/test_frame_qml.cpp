// Qt Quick tests of the design system and the app root, run against the built module in
// the "data" folder.

#include <QQmlEngine>
#include <QtQuickTest>

class FrameQmlSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral(KESTALUNID_DATA_DIR)); }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTEST_SET_MAIN_SOURCE_PATH
    FrameQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "frame_qml", KESTALUNID_QML_TESTS, &setup);
}

#include "test_frame_qml.moc"
