/*
 * Runs the JSON reader and writer over the files that expected.tsv lists. expectations() turns
 * that table into pairs of file name and verdict. everyFileListed() checks the table against the
 * folder, and answer_data() makes one test row of each pair for answer(). Where the suite folder
 * does not exist, both skip, so a checkout without it does not fail.
 */
#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

// The peer JSON parsing suite: every file must give the reader's answer listed beside it, and
// every file that reads must survive a write/read/write round trip byte for byte.
class TestJsonSuite : public QObject
{
    Q_OBJECT

private slots:
    void everyFileListed();
    void answer_data();
    void answer();

private:
    static QString suiteDir() { return QStringLiteral(TALVANE_TESTDATA_DIR "/json-test-suite"); }
};

static QList<QPair<QString, bool>> expectations()
{
    QList<QPair<QString, bool>> rows;
    QFile tsv(QStringLiteral(TALVANE_TESTDATA_DIR "/json-test-suite/expected.tsv"));
    if (!tsv.open(QIODevice::ReadOnly))
        return rows;
    tsv.readLine(); // header
    while (!tsv.atEnd()) {
        const QList<QByteArray> cols = tsv.readLine().trimmed().split('\t');
        // The first column is the file name and the third the verdict; anything but "accept" there
        // counts as a refusal. A blank line splits into one column and is dropped.
        if (cols.size() >= 3)
            rows.append({QString::fromUtf8(cols[0]), cols[2] == "accept"});
    }
    return rows;
}

void TestJsonSuite::everyFileListed()
{
    if (!QDir(suiteDir()).exists())
        QSKIP("the shared JSON test suite is not beside this checkout");
    const auto rows = expectations();
    QVERIFY2(!rows.isEmpty(), "expected.tsv missing or empty");
    QSet<QString> listed;
    for (const auto &r : rows)
        listed.insert(r.first);
    const QStringList files = QDir(suiteDir() + "/test_parsing").entryList(QDir::Files);
    // Compared as sets, so both an unlisted file and a listed file that is gone fail here.
    QCOMPARE(QSet<QString>(files.begin(), files.end()), listed);
}

void TestJsonSuite::answer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepts");
    if (!QDir(suiteDir()).exists())
        QSKIP("the shared JSON test suite is not beside this checkout");
    for (const auto &r : expectations())
        QTest::newRow(qPrintable(r.first)) << r.first << r.second;
}

static QByteArray writeText(const JsonValue *v, bool indented)
{
    char *t = indented ? jv_serialize_pretty(v) : jv_serialize(v);
    // QByteArray copies the text, so the writer's buffer can be freed next. A null result becomes
    // an empty array, which answer() rejects.
    QByteArray out = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    return out;
}

void TestJsonSuite::answer()
{
    QFETCH(QString, file);
    QFETCH(bool, accepts);
    QFile f(suiteDir() + "/test_parsing/" + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    JsonValue *v = jv_parse_n(bytes.constData(), uint64_t(bytes.size()));
    QCOMPARE(v != nullptr, accepts);
    // The zero-terminated entry point sees the same text.
    JsonValue *z = jv_parse(bytes.constData());
    QCOMPARE(z != nullptr, accepts);
    jv_free(z);
    if (!v)
        return;

    for (bool indented : {true, false}) {
        // The second text is compared with the first, not with the file, whose spacing need not be
        // the writer's.
        const QByteArray first = writeText(v, indented);
        QVERIFY(!first.isEmpty());
        JsonValue *again = jv_parse(first.constData());
        QVERIFY2(again, first.left(200).constData());
        const QByteArray second = writeText(again, indented);
        jv_free(again);
        QCOMPARE(second, first);
    }
    jv_free(v);
}

QTEST_APPLESS_MAIN(TestJsonSuite)
#include "tst_jsonsuite.moc"
