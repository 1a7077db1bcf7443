// The server request forms: addresses, dial strings and the test-call URL with its refusals.

#include "base/serverops.h"

#include <QTest>

// Covers the plain string builders first and then callUrl, which uses their forms inside a
// complete request or refuses to build one.
class TestServerOps : public QObject
{
    Q_OBJECT

private slots:
    void baseAddress_data();
    void baseAddress();
    void dialString_data();
    void dialString();
    void callArgument_data();
    void callArgument();
    void unsafeCallFields_data();
    void unsafeCallFields();
};

void TestServerOps::baseAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("prefix-added") << "10.0.0.1:8080"
                                  << "http://10.0.0.1:8080";
    QTest::newRow("prefix-kept") << "http://host"
                                 << "http://host";
    QTest::newRow("prefix-case-sensitive") << "HTTP://host"
                                           << "http://HTTP://host";
    QTest::newRow("trailing-slash-stays") << "host/"
                                          << "http://host/";
}

void TestServerOps::baseAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(serverBaseAddress(address), expected);
}

// Extensions that begin like a sofia path or a line name pass through as typed, and others get
// user/ in front. The test for this is case-sensitive, so Sofia/x becomes user/Sofia/x.
void TestServerOps::dialString_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits") << "1001"
                            << "user/1001";
    QTest::newRow("sofia-as-typed") << "sofia/gateway/gw/13800000000"
                                    << "sofia/gateway/gw/13800000000";
    QTest::newRow("line-as-typed") << "line2"
                                   << "line2";
    QTest::newRow("prefix-case-sensitive") << "Sofia/x"
                                           << "user/Sofia/x";
}

void TestServerOps::dialString()
{
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // The :: is needed because the slot of the same name hides the free function inside this
    // class.
    QCOMPARE(::dialString(extension), expected);
}

void TestServerOps::callArgument_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray base = "http://h:1/cli?key=";
    // Unescaped, the argument reads: originate {park_timeout=60000000}user/1001
    // cti_robot:abc123,park inline. Spaces, braces, = and : are escaped, while slash and comma
    // stay as they are.
    QTest::newRow("extension-1001")
        << "1001"
        << "abc123"
        << "k1"
        << base
               + "k1&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D60000000%7Duser/1001%20"
                 "cti_robot%3Aabc123,park%20inline";
    // Each of the two characters is three bytes in UTF-8 and so becomes three escapes.
    QTest::newRow("non-latin1-flow-in-utf8")
        << "1001" << QString::fromUtf8("\xe6\xb5\x81\xe7\xa8\x8b") << "k"
        << base
               + "k&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D60000000%7Duser/1001%20"
                 "cti_robot%3A%E6%B5%81%E7%A8%8B,park%20inline";
    // An unescaped & would end the key parameter and # would end the query, so the key is escaped
    // too. The line1 extension also shows the dial string without user/.
    QTest::newRow("key-escaped")
        << "line1"
        << "f"
        << "a&b#c d"
        << base
               + "a%26b%23c%20d&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D60000000%7Dline1"
                 "%20cti_robot%3Af,park%20inline";
}

void TestServerOps::callArgument()
{
    QFETCH(QString, extension);
    QFETCH(QString, flow);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    // Starts with a text of its own, so the last comparison proves that a successful call leaves
    // the warning alone.
    QString why = "untouched";
    QCOMPARE(callUrl(extension, flow, "h:1", key, &why), expected);
    QCOMPARE(why, QStringLiteral("untouched"));
}

// Spaces, commas and braces structure the command that callUrl builds, so a field holding one
// would change its meaning. Such fields are refused, not escaped, with one warning that covers
// both fields.
void TestServerOps::unsafeCallFields_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("expectedWarning");
    const QString chars =
        QStringLiteral("分机号和流程名称不能包含空白、逗号、花括号、引号或换行，呼叫请求未发送。");
    QTest::newRow("space-in-extension") << "1001 x"
                                        << "f" << chars;
    QTest::newRow("comma-in-flow") << "1001"
                                   << "f,park" << chars;
    QTest::newRow("brace-in-extension") << "{a=b}1001"
                                        << "f" << chars;
    QTest::newRow("closing-brace-in-flow") << "1001"
                                           << "f}" << chars;
    QTest::newRow("double-quote") << "1001"
                                  << "f\"" << chars;
    QTest::newRow("single-quote") << "1001'"
                                  << "f" << chars;
    QTest::newRow("line-break") << "1001"
                                << "f\nbgapi x" << chars;
    QTest::newRow("tab") << "10\t01"
                         << "f" << chars;
    // The whitespace rule reaches beyond ASCII: U+3000 is refused like an ordinary space.
    QTest::newRow("ideographic-space") << "1001" << QString::fromUtf8("f\xe3\x80\x80g") << chars;
    QTest::newRow("command-too-long") << "1001" << QString(1000, QLatin1Char('f'))
                                      << QStringLiteral("分机号和流程名称过长，呼叫请求未发送。");
    // 400 characters of three UTF-8 bytes each grow to 400 × 9 = 3600 characters once escaped,
    // more than the 1000 plain letters of the row above.
    QTest::newRow("escaped-command-too-long")
        << "1001" << QString(400, QChar(0x6d41))
        << QStringLiteral("分机号和流程名称过长，呼叫请求未发送。");
}

void TestServerOps::unsafeCallFields()
{
    QFETCH(QString, extension);
    QFETCH(QString, flow);
    QFETCH(QString, expectedWarning);
    QString why;
    // An empty result is the sign of refusal, and the reason arrives through the pointer.
    QVERIFY(callUrl(extension, flow, "h", "k", &why).isEmpty());
    QCOMPARE(why, expectedWarning);
}

QTEST_APPLESS_MAIN(TestServerOps)
#include "tst_serverops.moc"
