/*
 * Each test hands the program lines of caller input, or a command line it must refuse, and
 * compares what it prints. The first checks the full trace with the reason for each branch; the
 * path tests use --path, which prints just the names of the nodes entered. run() adds nothing to
 * the arguments, so each list starts with the command name. In the runs that succeed, standard
 * error must stay empty too.
 */
#include "clirun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real talvane-cli simulate with the inputs on standard input, over the fixture with
// text, key and completion branches (tests/lint/simulate/branches.json).
class TestCliSimulate : public QObject
{
    Q_OBJECT

private slots:
    void trace();
    void path_data();
    void path();
    void invalidInputGoesOn();
    void usage_data();
    void usage();

private:
    using Result = CliRun;
    static Result run(const QStringList &args, const QByteArray &input);
};

static const QString kScript = QStringLiteral(TALVANE_SIMULATE_FIXTURES "/branches.json");

TestCliSimulate::Result TestCliSimulate::run(const QStringList &args, const QByteArray &input)
{
    return runTalvaneCli(args, input);
}

void TestCliSimulate::trace()
{
    // The letter F marks text and is not part of what ^好 is tried on, since that anchored pattern
    // matches F好. Branches are tried in the order of the bracketed number and the first match
    // wins: both [1] branches fail, [2] is taken and marked with an asterisk, and [3] to [10] are
    // listed as not compared.
    const Result r = run({"simulate", kScript}, "F好\nDONE(answered)\n");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("进入 Start（开始）\n"
                            "进入 F1（放音）：welcome.wav\n"
                            "输入 F好（文本）\n"
                            "    F1 -> F2 [1]：文本条件\"^F(是|对)\"都不匹配\"F好\"\n"
                            "    F1 -> F8 [1]：文本条件\"是\"都不匹配\"F好\"\n"
                            "  * F1 -> F3 [2]：匹配文本条件\"^好\"\n"
                            "    F1 -> F4 [3]：未比较：前面的分支已匹配\n"
                            "    F1 -> F9 [4]：未比较：前面的分支已匹配\n"
                            "    F1 -> F5 [5]：未比较：前面的分支已匹配\n"
                            "    F1 -> F6 [10]：未比较：前面的分支已匹配\n"
                            "进入 F3（排队）\n"
                            "输入 DONE(answered)（完成）\n"
                            "  * F3 -> F4：匹配完成条件\"DONE(answered)\"\n"
                            "    F3 -> F6：未比较：前面的分支已匹配\n"
                            "进入 F4（转移）\n"
                            "结束：转移到1001\n"));
}

void TestCliSimulate::path_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("keys to a transfer") << QByteArray("D1\n") << QByteArray("Start\nF1\nF4\n");
    QTest::newRow("comments, blank lines and CRLF skipped")
        << QByteArray("# caller says yes\r\n\r\nF是\r\n") << QByteArray("Start\nF1\nF2\n");
    // One input gives two entries: F转人工 leads to F10 and the flow returns to F1 by itself, where
    // the time-out then takes the branch to F5.
    QTest::newRow("a global flow and back, then timeout")
        << QByteArray("F转人工\nTIMEOUT()\n") << QByteArray("Start\nF1\nF10\nF1\nF5\n");
    // Text that no branch takes leaves the call at F1, and F1 is not printed a second time.
    QTest::newRow("input ends before the call")
        << QByteArray("F别的\n") << QByteArray("Start\nF1\n");
    QTest::newRow("no input") << QByteArray() << QByteArray("Start\nF1\n");
    // The second line would be an error if it were read; path() expects status 0 and no message,
    // because the transfer at F4 has ended the call.
    QTest::newRow("lines after the end are not read")
        << QByteArray("D1\nnot an input\n") << QByteArray("Start\nF1\nF4\n");
}

void TestCliSimulate::path()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, out);
    const Result r = run({"simulate", "--path", kScript}, input);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, out);
}

void TestCliSimulate::invalidInputGoesOn()
{
    const Result r = run({"simulate", kScript, "--path"}, "F别的\n好的\nD1\n");
    // The bad line is reported by its number, counted from 1, and skipped; D1 after it still leads
    // to F4, but the status keeps the error.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray("Start\nF1\nF4\n"));
    QVERIFY2(r.err.startsWith("talvane-cli simulate: line 2: 好的 is no input"), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
}

void TestCliSimulate::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no file") << QStringList{"simulate"} << 2
                             << QByteArray("usage: talvane-cli simulate");
    QTest::newRow("two files") << QStringList{"simulate", "a.json", "b.json"} << 2
                               << QByteArray("usage: talvane-cli simulate");
    QTest::newRow("unknown option")
        << QStringList{"simulate", "-x", "a.json"} << 2 << QByteArray("unknown option -x");
    // A script that cannot be read gives 1 here, while mistakes on the command line give 2.
    QTest::newRow("missing file") << QStringList{"simulate", "/nonexistent/flow.json"} << 1
                                  << QByteArray("/nonexistent/flow.json");
}

void TestCliSimulate::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Result r = run(args, QByteArray());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(message), r.err.constData());
}

QTEST_APPLESS_MAIN(TestCliSimulate)
#include "tst_cli_simulate.moc"
