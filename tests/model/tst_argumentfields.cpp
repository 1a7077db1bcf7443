// The field splitter of a node's "argument" string, on plain bytes.

#include "model/argumentfields.h"

#include <QtTest>

class TestArgumentFields : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void byteLevelBounds();
};

void TestArgumentFields::split_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("maxFields");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("quoted fields with an empty one and a blank inside")
        << "'1' '' 'abc def'" << 14 << QStringList{"1", "", "abc def"};
    QTest::newRow("bare words") << "1001 XML default" << 3 << QStringList{"1001", "XML", "default"};
    QTest::newRow("the last allowed field takes the rest")
        << "'a' 'b' 'c' 'd'" << 3 << QStringList{"a", "b", "c d"};
    QTest::newRow("a lone quote stays") << "it's ok" << 14 << QStringList{"it's ok"};
    QTest::newRow("one field joins quoted and bare text") << "'a b' c" << 1 << QStringList{"a b c"};
    QTest::newRow("empty string gives no fields") << "" << 14 << QStringList{};
    QTest::newRow("no fields allowed") << "'a'" << 0 << QStringList{};
    QTest::newRow("fewer fields than allowed") << "'1' '3'" << 14 << QStringList{"1", "3"};
    QTest::newRow("two fields into a one-field type")
        << "'NORMAL_CLEARING' 'x'" << 1 << QStringList{"NORMAL_CLEARING x"};
    QTest::newRow("leading and repeated blanks are skipped")
        << "   a    b  " << 14 << QStringList{"a", "b"};
    QTest::newRow("trailing blanks of the last field go") << "a b   " << 2 << QStringList{"a", "b"};
    QTest::newRow("blanks inside quotes stay, even at the end")
        << "'a '" << 14 << QStringList{"a "};
    QTest::newRow("escaped quote, double quote and backslash")
        << "'it\\'s' \\\"x\\\" a\\\\b" << 14 << QStringList{"it's", "\"x\"", "a\\b"};
    QTest::newRow("escaped control characters")
        << "a\\nb a\\rb a\\sb a\\tb" << 14 << QStringList{"a\nb", "a\rb", "a b", "a\tb"};
    QTest::newRow("an escaped blank does not end the field")
        << "a\\ b c" << 14 << QStringList{"a\\ b", "c"};
    QTest::newRow("unknown escape keeps its backslash") << "a\\qb" << 14 << QStringList{"a\\qb"};
    QTest::newRow("backslash as the last character") << "a b\\" << 14 << QStringList{"a", "b\\"};
    QTest::newRow("quoted blank keeps fields together")
        << "'x y' z" << 14 << QStringList{"x y", "z"};
    QTest::newRow("UTF-8 text passes through")
        << QString::fromUtf8("'你好' '世界 上'") << 14
        << QStringList{QString::fromUtf8("你好"), QString::fromUtf8("世界 上")};
}

void TestArgumentFields::split()
{
    QFETCH(QString, input);
    QFETCH(int, maxFields);
    QFETCH(QStringList, expected);
    const QByteArray utf8 = input.toUtf8();
    QStringList fields;
    for (const std::string &f :
         splitArgumentFields(utf8.constData(), size_t(utf8.size()), maxFields))
        fields.append(QString::fromStdString(f));
    QCOMPARE(fields, expected);
}

void TestArgumentFields::byteLevelBounds()
{
    // The splitter must stay inside the given length: the byte after it is not part of the text.
    const char text[] = "'a' 'b\\";
    const std::vector<std::string> fields = splitArgumentFields(text, sizeof(text) - 2, 14);
    QCOMPARE(int(fields.size()), 2);
    QCOMPARE(QString::fromStdString(fields[0]), QString("a"));
    QCOMPARE(QString::fromStdString(fields[1]), QString("'b"));
    QVERIFY(splitArgumentFields(nullptr, 5, 14).empty());
}

QTEST_APPLESS_MAIN(TestArgumentFields)
#include "tst_argumentfields.moc"
