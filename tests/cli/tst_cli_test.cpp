/*
 * Conversations written as JSON cases are replayed through a three-link flow, and the reports are
 * checked for their text, exit status, JUnit file and link coverage. initTestCase() writes the
 * script and the case files once into a folder that the later tests share, so those tests depend
 * on its file names. Status 0 means that every case took its path, 1 that one failed, and 2 that
 * the run could not start.
 */
#include "clirun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// Runs the real talvane-cli test over a small script and case files written for each run, and
// over the shipped example with its cases.
class TestCliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void junitAndCoverage();
    void example();

private:
    QString write(const QString &name, const QByteArray &text);
    QTemporaryDir m_dir;
    QString m_script;
};

namespace {

// Its links are Start -> F1, F1 -> F2 and F1 -> F3, the 3 in the coverage checks. 好 has the lower
// priority number and is tried first; ANY takes other text, so F好 ends at F2 and F嗯 at F3.
const char kScript[] = R"({"flow":{
  "Start":{"action":"start","subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","subflow":{
     "F2":{"priority":"1","condition":{"text":["好"]}},
     "F3":{"priority":"2","condition":{"text":["ANY"]}}}},
  "F2":{"action":"hangup"},
  "F3":{"action":"hangup"}
}})";

const char kPassing[] = R"({"cases":[
  {"name":"同意","inputs":["F好"],"path":["Start","F1","F2"]},
  {"name":"从询问开始","start":"F1","inputs":["F嗯"],"path":["F1","F3"]}]})";

// The second case is wrong on purpose: F嗯 goes to F3, so the third entry of its path differs.
const char kFailing[] = R"({"cases":[
  {"name":"同意","inputs":["F好"],"path":["Start","F1","F2"]},
  {"name":"以为会同意","inputs":["F嗯"],"path":["Start","F1","F2"]}]})";

} // namespace

// Returns the file's path, or an empty string when it could not be opened or took fewer bytes than
// given, so callers test the result.
QString TestCliTest::write(const QString &name, const QByteArray &text)
{
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return f.fileName();
}

void TestCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_script = write("flow.json", kScript);
    QVERIFY(!m_script.isEmpty());
    // With no case file on the command line the tool looks beside flow.json for this name, so the
    // first row of outcomes needs it.
    QVERIFY(!write("flow.cases.json", kPassing).isEmpty());
    QVERIFY(!write("failing.json", kFailing).isEmpty());
    // A name that is a number counts as no name.
    QVERIFY(!write("broken.json", "{\"cases\": [{\"name\": 1}]}").isEmpty());
}

void TestCliTest::outcomes_data()
{
    QTest::addColumn<QStringList>("args"); // after the script; "@" stands for the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output holds
    QTest::addColumn<QString>("err"); // what standard error holds

    QTest::newRow("the script's own cases, passing")
        << QStringList{} << 0 << "通过 同意\n通过 从询问开始\n2个用例，2个通过，0个失败\n"
        << "";
    QTest::newRow("a failing case names its step and why")
        << QStringList{"@/failing.json"} << 1 << "失败 以为会同意：第3步应进入F2，实际进入F3\n"
        << "";
    // This is the same run as in the row above; outcomes() looks for a fragment, so each row can
    // check one part of the report.
    QTest::newRow("the reason is the simulator's")
        << QStringList{"@/failing.json"} << 1 << "* F1 -> F3 [2]：匹配文本条件\"ANY\""
        << "";
    QTest::newRow("a missing case file") << QStringList{"@/none.json"} << 2 << ""
                                         << "cannot read";
    QTest::newRow("a malformed case file") << QStringList{"@/broken.json"} << 2 << ""
                                           << "第1个用例缺少名称\"name\"";
    QTest::newRow("an unknown option") << QStringList{"--fast"} << 2 << ""
                                       << "unknown option";
    QTest::newRow("--junit without its file") << QStringList{"--junit"} << 2 << ""
                                              << "usage";
}

void TestCliTest::outcomes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    for (QString &a : args)
        a.replace(QLatin1Char('@'), m_dir.path());
    const CliRun r = runTalvaneCli(QStringList{"test", m_script} + args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.out).contains(out), r.out.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
}

void TestCliTest::junitAndCoverage()
{
    const QString junit = m_dir.filePath("results.xml");
    const CliRun r = runTalvaneCli(
        {"test", m_script, m_dir.filePath("failing.json"), "--junit", junit, "--coverage"});
    QCOMPARE(r.exitCode, 1);
    // Both runs go Start -> F1, one on to F2 and one to F3: every link taken.
    QVERIFY2(r.out.endsWith("links covered 3/3\n"), r.out.constData());

    QFile f(junit);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    int testcases = 0;
    int failures = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            // The suite is named after the script, not after failing.json.
            QCOMPARE(xml.attributes().value("name").toString(), QStringLiteral("flow.json"));
            QCOMPARE(xml.attributes().value("tests").toString(), QStringLiteral("2"));
        }
        testcases += xml.name() == QLatin1String("testcase");
        failures += xml.name() == QLatin1String("failure");
    }
    // atEnd() is also true after a parse error, so without this check a report cut short after its
    // last counted element would pass.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(testcases, 2);
    QCOMPARE(failures, 1);

    // Only the passing case of the start node: Start -> F1 and F1 -> F2 not taken.
    QVERIFY(!write("one.json", R"({"cases":[{"name":"a","start":"F1","inputs":["F嗯"],)"
                               R"("path":["F1","F3"]}]})")
                 .isEmpty());
    // A case file named on the command line is used instead of flow.cases.json; run together, the
    // two would cover 3/3.
    const CliRun one = runTalvaneCli({"test", m_script, m_dir.filePath("one.json"), "--coverage"});
    QCOMPARE(one.exitCode, 0);
    QVERIFY2(one.out.endsWith("links covered 1/3\nStart -> F1\nF1 -> F2\n"), one.out.constData());
}

void TestCliTest::example()
{
    // The shipped example keeps its conversations beside it, and every one takes its path.
    const CliRun r = runTalvaneCli(
        {"test", QStringLiteral(TALVANE_SOURCE_DIR "/docs/examples/broadband-renewal.json")});
    // QVERIFY2 rather than QCOMPARE, so that a failure prints the tool's report and not just two
    // numbers.
    QVERIFY2(r.exitCode == 0, r.out.constData());
    QVERIFY2(r.out.contains("4个用例，4个通过，0个失败"), r.out.constData());
}

QTEST_GUILESS_MAIN(TestCliTest)
#include "tst_cli_test.moc"
