// X25519 and HKDF-SHA-256 against the published test vectors, and the strict Base64 of the
// sealed formats.

#include "base/json/json.h"
#include "e2ee/e2ee_payload.h"
#include "platform/crypto/hkdf.h"
#include "platform/crypto/x25519.h"

#include <QTest>

using namespace kestalunid;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped vector comes out shorter instead
// of raising an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Both ends are included: range(0xb0, 0xff) gives 80 bytes. The counter is an int because an
// unsigned char could never exceed 0xff, and that loop would not end.
QByteArray range(int from, int to)
{
    QByteArray bytes;
    for (int value = from; value <= to; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only fills a table, and the
// slot of the same name then runs once per row, fetching columns by the names declared there.
class TestCryptoPrimitives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // RFC 7748, section 5.2: scalar multiplication of a u-coordinate.
    void x25519Vectors_data()
    {
        QTest::addColumn<QByteArray>("scalar");
        QTest::addColumn<QByteArray>("u");
        QTest::addColumn<QByteArray>("expected");
        // This scalar is not clamped: its first byte a5 has low bits set and its last byte c4 has
        // both top bits set. The expected result is reached only if the scalar is clamped before
        // or during the multiplication.
        QTest::newRow("rfc7748 5.2 #1") << hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4")
                                        << hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")
                                        << hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
        // The last byte of u is 0x93, so its top bit is set. X25519 ignores that bit, and the row
        // fails if it is taken into the calculation.
        QTest::newRow("rfc7748 5.2 #2") << hex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d")
                                        << hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")
                                        << hex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
    }
    void x25519Vectors()
    {
        QFETCH(QByteArray, scalar);
        QFETCH(QByteArray, u);
        QFETCH(QByteArray, expected);
        // Both sides are compared as hex so that a failure prints readable text.
        QCOMPARE(crypto::X25519KeyPair::fromPrivateKey(scalar).sharedSecret(u).toHex(), expected.toHex());
    }

    // RFC 7748, section 6.1: both public keys and the shared secret.
    void x25519DiffieHellman()
    {
        const auto alice = crypto::X25519KeyPair::fromPrivateKey(
            hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
        const auto bob = crypto::X25519KeyPair::fromPrivateKey(
            hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
        QCOMPARE(alice.publicKey().toHex(), QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(bob.publicKey().toHex(), QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const QByteArray shared("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QCOMPARE(alice.sharedSecret(bob.publicKey()).toHex(), shared);
        QCOMPARE(bob.sharedSecret(alice.publicKey()).toHex(), shared);
    }

    void x25519GeneratedPairs()
    {
        const auto first = crypto::X25519KeyPair::generate();
        const auto second = crypto::X25519KeyPair::generate();
        QVERIFY(first.publicKey() != second.publicKey());
        const QByteArray scalar = first.privateKey();
        QCOMPARE(scalar.size(), 32);
        // Generated keys are handed out already clamped: the low three bits of the first byte are
        // clear, and in the last byte the top bit is clear and the next one set.
        QCOMPARE(static_cast<unsigned char>(scalar[0]) & 7, 0);
        QCOMPARE(static_cast<unsigned char>(scalar[31]) & 0xC0, 0x40);
        QCOMPARE(crypto::X25519KeyPair::fromPrivateKey(scalar).publicKey(), first.publicKey());
        QCOMPARE(first.sharedSecret(second.publicKey()), second.sharedSecret(first.publicKey()));
    }

    void x25519RefusesBadPeers()
    {
        const auto pair = crypto::X25519KeyPair::generate();
        // This peer has the right length, so the refusal is a runtime_error. Wrong lengths, of a
        // peer or of a private key, raise invalid_argument, which is not derived from
        // runtime_error, so the two cases cannot pass for each other.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pair.sharedSecret(QByteArray(32, '\0')));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, pair.sharedSecret(QByteArray(31, '\x09')));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, crypto::X25519KeyPair::fromPrivateKey(QByteArray(33, 'k')));
    }

    // RFC 5869, appendix A, test cases 1 to 3 (SHA-256).
    void hkdfVectors_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        // The okm column stays hex text, unlike the other three, and the adjacent literals join
        // into one string.
        QTest::newRow("rfc5869 A.1") << QByteArray(22, '\x0b') << range(0x00, 0x0c) << range(0xf0, 0xf9)
                                     << QByteArray("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                                                   "34007208d5b887185865");
        QTest::newRow("rfc5869 A.2") << range(0x00, 0x4f) << range(0x60, 0xaf) << range(0xb0, 0xff)
                                     << QByteArray("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
                                                   "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
                                                   "cc30c58179ec3e87c14c01d5c1f3434f1d87");
        QTest::newRow("rfc5869 A.3") << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
                                     << QByteArray("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                                                   "9d201395faa4b61a96c8");
    }
    void hkdfVectors()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        // The output length is derived from the expected text: 84 hex digits ask for 42 bytes.
        // Each row needs more than one 32-byte SHA-256 block, so the chaining of blocks is tested
        // too.
        QCOMPARE(crypto::hkdfSha256(ikm, salt, info, static_cast<int>(okm.size() / 2)).toHex(), okm);
    }

    void strictBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << true << QByteArray();
        // The explicit length is needed because the data begins with a zero byte, which would
        // otherwise end the string.
        QTest::newRow("padded") << "AAE=" << true << QByteArray("\x00\x01", 2);
        QTest::newRow("plus and slash") << "+/+/" << true << QByteArray::fromBase64("+/+/");
        QTest::newRow("missing padding") << "AAE" << false << QByteArray();
        QTest::newRow("url-safe alphabet") << "-_-_" << false << QByteArray();
        QTest::newRow("inner padding") << "AA==AAAA" << false << QByteArray();
        // Four characters long, so a check of the length alone would let it through.
        QTest::newRow("space") << "AA E" << false << QByteArray();
        // F is 5, binary 000101, and its last two bits fall outside the two decoded bytes. They
        // must be zero, as in AAE=, where E is 000100; otherwise two texts would stand for the
        // same bytes.
        QTest::newRow("non-canonical last bits") << "AAF=" << false << QByteArray();
        QTest::newRow("cyrillic") << "АААА" << false << QByteArray();
    }
    void strictBase64()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        if (valid) {
            QCOMPARE(e2ee::fromBase64(text, "nonce"), bytes);
        } else {
            try {
                // QFAIL records the failure and leaves the slot, so reaching it means the text was
                // decoded. An exception of another type is not caught here and fails the test as
                // well.
                e2ee::fromBase64(text, "nonce");
                QFAIL("accepted");
            } catch (const FormatError &error) {
                // The error has to name the field passed as the second argument but must not quote
                // the refused text, which could carry sealed content into messages or logs.
                QVERIFY(error.text().contains(QStringLiteral("nonce")));
                // The check for empty text comes first because every string contains the empty
                // one, which would make the second condition meaningless.
                QVERIFY(!text.isEmpty() && !error.text().contains(text));
            }
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCryptoPrimitives)
#include "test_crypto_primitives.moc"
