// The viewer's rules for names and links that come from other users.

#include "media/viewer/viewer_rules.h"

#include <QTest>

using namespace kestalunid::media;

// Two rules are checked through tables: safeFileName turns a name sent by another user into a
// plain file name, and canOpenExternally says whether a link is accepted. Qt Test runs a test slot
// once for each row of the slot with the same name plus _data, so a new case is just a new row
// there.
class TestMediaViewerRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void safeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "photo.png" << "photo.png";
        QTest::newRow("cyrillic") << "Фото с моря.jpg" << "Фото с моря.jpg";
        QTest::newRow("folders dropped") << "../../.config/autostart/x.desktop" << "x.desktop";
        QTest::newRow("windows folders dropped") << "C:\\Users\\a\\evil.png" << "evil.png";
        QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h.png" << "a_b_c_d_e_f_g_h.png";
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc.png") << "a_b_c.png";
        QTest::newRow("hidden file") << ".bashrc" << "bashrc";
        // Once the dots are stripped nothing is left, so the fallback name stands in, as it does
        // for an empty name.
        QTest::newRow("dots only") << ".." << "image";
        QTest::newRow("trailing dots and blanks") << "photo.png. . " << "photo.png";
        QTest::newRow("empty") << "" << "image";
        QTest::newRow("long") << QString(300, QLatin1Char('x')) << QString(120, QLatin1Char('x'));
    }
    void safeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeFileName(name), safe);
    }

    void openExternally_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://files.example.ru/a/photo.png" << true;
        QTest::newRow("http") << "http://files.example.ru/a/photo.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The third slash leaves the host empty, so an https scheme alone is not enough to be
        // accepted.
        QTest::newRow("no host") << "https:///photo.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openExternally()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(canOpenExternally(url), allowed);
    }
};

QTEST_APPLESS_MAIN(TestMediaViewerRules)
#include "test_media_viewer_rules.moc"
