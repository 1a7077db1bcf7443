// The digest helper against the test suite of RFC 1321: lower-case hexadecimal, 32 characters.

#include "base/digest.h"

#include <QTest>

class TestDigest : public QObject
{
    Q_OBJECT

private slots:
    void md5Hex_data();
    void md5Hex();
};

void TestDigest::md5Hex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("letters") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                             << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("eighty digits")
        << QByteArray("1234567890").repeated(8) << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    // A zero byte is data like any other, not the end of the text.
    QTest::newRow("zero byte") << QByteArray("a\0", 2)
                               << QByteArray("4144e195f46de78a3623da7364d04f11");
}

void TestDigest::md5Hex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    QCOMPARE(::md5Hex(bytes), hex);
}

QTEST_APPLESS_MAIN(TestDigest)
#include "tst_digest.moc"
