#include "model/flowdoc.h"
#include "model/textposition.h"

#include <QtTest>

class TestTextPosition : public QObject
{
    Q_OBJECT

private slots:
    void position_data();
    void position();
    void failedLoadSaysWhere_data();
    void failedLoadSaysWhere();
};

void TestTextPosition::position_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("excerpt");
    QTest::addColumn<int>("marker");

    QTest::newRow("start of text") << QByteArray("abc") << 0 << 1 << 1 << "abc" << 0;
    QTest::newRow("end of text") << QByteArray("abc") << 3 << 1 << 4 << "abc" << 3;
    QTest::newRow("offset past the end counts as the end")
        << QByteArray("abc") << 99 << 1 << 4 << "abc" << 3;
    QTest::newRow("third line, indentation left out")
        << QByteArray("{\n  \"a\": 1,\n    \"b\" 2\n}") << 20 << 3 << 9 << "\"b\" 2" << 4;
    QTest::newRow("CR LF lines: the CR is not shown")
        << QByteArray("{\r\n\"a\" 1\r\n}") << 7 << 2 << 5 << "\"a\" 1" << 4;
    QTest::newRow("columns count characters, not bytes")
        << QByteArray("\"名称\" x") << 9 << 1 << 6 << "\"名称\" x" << 5;
    QTest::newRow("offset inside a character belongs to it")
        << QByteArray("名称") << 4 << 1 << 2 << "名称" << 1;
    QTest::newRow("long line: thirty characters each side")
        << QByteArray(100, 'a') + "!" + QByteArray(100, 'b') << 100 << 1 << 101
        << QString(30, 'a') + "!" + QString(29, 'b') << 30;
    QTest::newRow("empty text") << QByteArray() << 0 << 1 << 1 << "" << 0;
}

void TestTextPosition::position()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, excerpt);
    QFETCH(int, marker);
    const TextPosition pos = textPosition(text.constData(), size_t(text.size()), size_t(offset));
    QCOMPARE(int(pos.line), line);
    QCOMPARE(int(pos.column), column);
    QCOMPARE(QString::fromStdString(pos.excerpt), excerpt);
    QCOMPARE(int(pos.marker), marker);
}

// The load reports where the reader stopped, so the user can find the fault.
void TestTextPosition::failedLoadSaysWhere_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("duplicate");

    QTest::newRow("missing colon")
        << QByteArray("{\n    \"a\": 1,\n    \"b\" 2\n}") << 3 << 9 << false;
    QTest::newRow("cut off") << QByteArray("{\"flow\": ") << 1 << 10 << false;
    QTest::newRow("misspelt literal") << QByteArray("{\n  \"a\": tru\n}") << 2 << 8 << false;
    QTest::newRow("value missing after a name") << QByteArray("{\"a\": }") << 1 << 7 << false;
    // A name given twice is placed at its second coming, however long the value after it.
    QTest::newRow("a name given twice") << QByteArray("{\"a\": 1,\n \"a\": 2}") << 2 << 2 << true;
    QTest::newRow("twice before a long value")
        << QByteArray("{\"o\":{\"k\":1,\"k\":[1,2,3,4]}}") << 1 << 13 << true;
    QTest::newRow("the same name inside is no repeat")
        << QByteArray("{\"a\":{\"a\":1},\"a\":2}") << 1 << 14 << true;
}

void TestTextPosition::failedLoadSaysWhere()
{
    QFETCH(bool, duplicate);
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    const FlowLoad load = loadFlowDocument(text.constData(), size_t(text.size()));
    QVERIFY(!load.document);
    QCOMPARE(load.error, FlowLoadError::NotJson);
    QCOMPARE(load.duplicateName, duplicate);
    const TextPosition pos = textPosition(text.constData(), size_t(text.size()), load.errorOffset);
    QCOMPARE(int(pos.line), line);
    QCOMPARE(int(pos.column), column);
}

QTEST_APPLESS_MAIN(TestTextPosition)
#include "tst_textposition.moc"
