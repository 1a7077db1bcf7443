/*
 * Checks lineText() against a table of byte strings and their expected escaped forms: control
 * bytes and backslashes come out as visible escapes, and other UTF-8 text stays as it is.
 */
#include "model/linetext.h"

#include <QtTest>

class TestLineText : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
};

void TestLineText::escapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain text and CJK as they are")
        << QByteArray("F1 问候") << QByteArray("F1 问候");
    QTest::newRow("line feed cannot start a line")
        << QByteArray("F9\nfake.json: error: F9") << QByteArray("F9\\nfake.json: error: F9");
    QTest::newRow("tab and carriage return") << QByteArray("a\tb\rc") << QByteArray("a\\tb\\rc");
    QTest::newRow("backslash doubled, so an escape is not forged")
        << QByteArray("a\\nb") << QByteArray("a\\\\nb");
    QTest::newRow("terminal escape and DEL as hex")
        << QByteArray("\x1b[2J\x7f") << QByteArray("\\x1b[2J\\x7f");
    // The explicit length 3 keeps the bytes from the zero on; without it the array would end after
    // the first letter.
    QTest::newRow("NUL inside the text") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
    // C2 85 encodes U+0085, so both bytes are escaped. The next row has the same lead byte and
    // stays, so the second byte decides.
    QTest::newRow("C1 control next line in UTF-8")
        << QByteArray("a\xc2\x85z") << QByteArray("a\\xc2\\x85z");
    QTest::newRow("other two-byte UTF-8 kept") << QByteArray("\xc2\xa9") << QByteArray("\xc2\xa9");
    QTest::newRow("lone lead byte at the end kept") << QByteArray("a\xc2") << QByteArray("a\xc2");
}

void TestLineText::escapes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const std::string out = lineText(std::string_view(text.constData(), size_t(text.size())));
    QCOMPARE(QByteArray(out.data(), int(out.size())), expected);
}

QTEST_APPLESS_MAIN(TestLineText)
#include "tst_linetext.moc"
