// Qt Quick tests of the sign-in screen and the media source sheet with a scripted stand-in
// for the client's operations, run against the built module in the "data" folder.

#include <QQmlEngine>
#include <QtQuickTest>

class OnboardingQmlSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral(KESTALUNID_DATA_DIR)); }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTEST_SET_MAIN_SOURCE_PATH
    OnboardingQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "onboarding_qml", KESTALUNID_QML_TESTS, &setup);
}

#include "test_onboarding_qml.moc"
