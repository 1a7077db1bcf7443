// Composing a node's "argument" string from its fields, and reading it back.

#include "diagram/argumentstring.h"

#include <QtTest>

class TestArgumentString : public QObject
{
    Q_OBJECT

private slots:
    // Pairs with roundTrip by name: QtTest runs roundTrip once per row added here.
    void roundTrip_data();
    void roundTrip();
    void compose();
};

void TestArgumentString::roundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::newRow("fourteen empty fields") << QStringList(QVector<QString>(14).toList());
    QTest::newRow("mixed values with blanks")
        << QStringList{"1", "", "abc def", "0.8", "", "", "", "", "", "", "", "2", "/r/x", "wav"};
    QTest::newRow("queue arguments") << QStringList{"sales", "nowait", "2"};
    QTest::newRow("one Chinese value") << QStringList{QString::fromUtf8("正常 挂机")};
    // The last field is a lone quote, so splitting must tell an escaped quote from one that ends a
    // field.
    QTest::newRow("quote and backslash") << QStringList{"it's", "a\\b", "'"};
}

void TestArgumentString::roundTrip()
{
    QFETCH(QStringList, values);
    const QString composed = composeArguments(values);
    // The field count goes in with the string. QString compares null and empty as equal, so either
    // may come back for a blank field.
    QCOMPARE(splitArguments(composed, values.size()), values);
}

void TestArgumentString::compose()
{
    QCOMPARE(composeArguments({}), QString());
    QCOMPARE(composeArguments({"a", "", " b "}), QString("'a' '' ' b '"));
    // Without the C++ escaping the text is 'it\'s' 'a\\b': a backslash precedes each quote and
    // backslash inside a field.
    QCOMPARE(composeArguments({"it's", "a\\b"}), QString("'it\\'s' 'a\\\\b'"));
    QStringList empty;
    for (int i = 0; i < 14; ++i)
        empty.append(QString());
    QCOMPARE(composeArguments(empty), QString("'' '' '' '' '' '' '' '' '' '' '' '' '' ''"));
}

QTEST_APPLESS_MAIN(TestArgumentString)
#include "tst_argumentstring.moc"
