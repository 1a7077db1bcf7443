/*
 * Checks the handling of test cases for flow scripts: reading and rewriting case files, running a
 * case, counting the links that runs take and writing results as JUnit XML. The tests that run
 * cases share the small script in kScript, which each of them parses afresh through Doc, and build
 * their cases with makeCase(). A case gives inputs and the path of nodes expected, and runCase()
 * turns it into a CaseRun with the verdict, the step of the first difference and a reason.
 * linkCoverage() and casesJUnitXml() then work on such runs, the latter together with their cases
 * in the same order.
 */
#include "lint/scriptcases.h"
#include "model/json.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// Start -> F1, which asks; "好" goes to F2 (a hang-up), anything else to F3 (another question),
// whose completion goes to F2.
const char kScript[] = R"({"flow":{
  "Start":{"action":"start","subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","subflow":{
     "F2":{"priority":"1","condition":{"text":["好"]}},
     "F3":{"priority":"2","condition":{"text":["ANY"]}}}},
  "F2":{"action":"hangup"},
  "F3":{"action":"cti_play_and_detect_speech","subflow":{"F2":{"condition":{"complete":["ANY"]}}}}
}})";

// Owns the parsed script for one test and frees it at the end of the scope. Copying is deleted
// because two copies would free the same tree twice. The pointer from root() leads into that tree
// and must not be used after the Doc is gone.
struct Doc
{
    Doc() : value(jv_parse(kScript)) {}
    ~Doc() { jv_free(value); }
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    const JsonObject *root() const { return jv_object(value); }
    JsonValue *value;
};

// An empty start means the script's Start node, which is why the expected paths in runs_data()
// begin with it unless a start is given. The strings are copied into the case, so temporaries may
// be passed.
ScriptCase makeCase(const char *name, const QStringList &inputs, const QStringList &path,
                    const char *start = "")
{
    ScriptCase c;
    c.name = name;
    c.start = start;
    for (const QString &s : inputs)
        c.inputs.push_back(s.toStdString());
    for (const QString &s : path)
        c.path.push_back(s.toStdString());
    return c;
}

} // namespace

class TestScriptCases : public QObject
{
    Q_OBJECT

private slots:
    void refusesMalformedFiles_data();
    void refusesMalformedFiles();
    void rewriteKeepsUnknownMembers();
    void caseFileNextToScript_data();
    void caseFileNextToScript();
    void runs_data();
    void runs();
    void coverage();
    void junit();
};

// Messages number the cases from 1 and add the name in brackets once it is known. Where the second
// case is the faulty one, the first has to be accepted, which shows that inputs may be absent and
// a path may be empty.
void TestScriptCases::refusesMalformedFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("not JSON") << QByteArray("{\"cases\": [") << "用例文件不是有效的JSON";
    QTest::newRow("not an object") << QByteArray("[]") << "用例文件应为JSON对象";
    QTest::newRow("no cases") << QByteArray("{\"case\": []}") << "用例文件缺少数组\"cases\"";
    QTest::newRow("a case that is no object")
        << QByteArray("{\"cases\": [{\"name\":\"a\",\"path\":[]}, 3]}") << "第2个用例不是对象";
    QTest::newRow("no name") << QByteArray("{\"cases\": [{\"path\":[]}]}")
                             << "第1个用例缺少名称\"name\"";
    QTest::newRow("a name twice") << QByteArray(
        "{\"cases\": [{\"name\":\"a\",\"path\":[]},{\"name\":\"a\",\"path\":[]}]}")
                                  << "第2个用例的名称\"a\"重复";
    QTest::newRow("no path") << QByteArray("{\"cases\": [{\"name\":\"a\",\"inputs\":[]}]}")
                             << "第1个用例（a）的\"path\"应为字符串数组";
    QTest::newRow("inputs that are not texts")
        << QByteArray("{\"cases\": [{\"name\":\"a\",\"inputs\":[1],\"path\":[]}]}")
        << "第1个用例（a）的\"inputs\"应为字符串数组";
    QTest::newRow("a start that is no text")
        << QByteArray("{\"cases\": [{\"name\":\"a\",\"start\":2,\"path\":[]}]}")
        << "第1个用例（a）的\"start\"应为字符串";
}

void TestScriptCases::refusesMalformedFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    CaseFile file;
    // A file read before keeps nothing of it after a failed read.
    QVERIFY(file.read("{\"cases\":[{\"name\":\"x\",\"path\":[\"Start\"]}]}", nullptr));
    std::string why;
    QVERIFY(!file.read(text.toStdString(), &why));
    QVERIFY2(QString::fromStdString(why).startsWith(error), why.c_str());
    QVERIFY(file.cases().empty());
}

void TestScriptCases::rewriteKeepsUnknownMembers()
{
    CaseFile file;
    std::string why;
    QVERIFY(
        file.read(R"({"owner":"qa","cases":[{"name":"a","path":["Start"],"note":"n"}]})", &why));
    QCOMPARE(file.cases().size(), size_t(1));
    // Both must be refused. Names are unique within a file, and read() would reject the rewritten
    // text if "a" stood in it twice.
    QVERIFY(!file.add(makeCase("a", {}, {"Start"})));
    QVERIFY(!file.add(makeCase("", {}, {"Start"})));
    QVERIFY(file.add(makeCase("b", {"F好"}, {"F1", "F2"}, "F1")));
    QVERIFY(file.has("b"));

    CaseFile again;
    // The text goes through a second CaseFile, so the added case is checked as a later reader gets
    // it and not as it stands in memory.
    QVERIFY(again.read(file.text(), &why));
    QCOMPARE(again.cases().size(), size_t(2));
    const ScriptCase &b = again.cases()[1];
    QCOMPARE(QString::fromStdString(b.start), QStringLiteral("F1"));
    QCOMPARE(b.inputs, std::vector<std::string>{"F好"});
    QCOMPARE(b.path, (std::vector<std::string>{"F1", "F2"}));
    // Indented as the project writes JSON, with what this version does not know.
    const QString text = QString::fromStdString(file.text());
    QVERIFY(text.contains(QStringLiteral("\"owner\": \"qa\"")));
    QVERIFY(text.contains(QStringLiteral("\"note\": \"n\"")));
    QVERIFY(text.contains(QStringLiteral("\n    \"cases\": [")));
}

void TestScriptCases::caseFileNextToScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("cases");
    // A final .json is replaced, while another suffix is kept and added to, so flow.json and
    // flow.txt in one folder get different case files. A dot in a folder name does not count as a
    // suffix.
    QTest::newRow("a .json script") << "/w/flow.json"
                                    << "/w/flow.cases.json";
    QTest::newRow("another suffix") << "/w/flow.txt"
                                    << "/w/flow.txt.cases.json";
    QTest::newRow("a dot in the folder only") << "/w.json/flow"
                                              << "/w.json/flow.cases.json";
}

void TestScriptCases::caseFileNextToScript()
{
    QFETCH(QString, script);
    QFETCH(QString, cases);
    QCOMPARE(QString::fromStdString(caseFilePathFor(script.toStdString())), cases);
}

void TestScriptCases::runs_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("passed");
    // The index from 0 of the first entry where the expected and the real path differ, or -1 when
    // the case passes; the message counts from 1. With "F嗯" the run goes Start, F1, F3 against
    // Start, F1, F2, so the step is 2 and the message speaks of step 3.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // a text one of the reason's lines holds

    QTest::newRow("the path taken")
        << QStringList{"F好"} << QStringList{"Start", "F1", "F2"} << "" << true << -1 << ""
        << "";
    QTest::newRow("another branch taken") << QStringList{"F嗯"} << QStringList{"Start", "F1", "F2"}
                                          << "" << false << 2 << "第3步应进入F2，实际进入F3"
                                          << "* F1 -> F3";
    QTest::newRow("the run stops early") << QStringList{} << QStringList{"Start", "F1", "F2"} << ""
                                         << false << 2 << "第3步应进入F2，实际路径在此结束"
                                         << "";
    // DONE() completes the question in F3 and leads on to F2, a fourth node where the expected
    // path has only three, hence step 3.
    QTest::newRow("the run goes further")
        << QStringList{"F嗯", "DONE()"} << QStringList{"Start", "F1", "F3"} << "" << false << 3
        << "第4步路径应已结束，实际进入F2"
        << "F3 -> F2";
    QTest::newRow("from a start node")
        << QStringList{"F嗯", "DONE()"} << QStringList{"F1", "F3", "F2"} << "F1" << true << -1 << ""
        << "";
    // No node is entered, so the real path is empty and its first entry already differs.
    QTest::newRow("a start node that does not exist")
        << QStringList{"F好"} << QStringList{"F9"} << "F9" << false << 0
        << "第1步应进入F9，实际路径在此结束"
        << "节点F9不存在";
    // The word lacks the F that the other spoken inputs carry. The run has entered Start and F1
    // before the input is refused, so the step is 2.
    QTest::newRow("an input that is none") << QStringList{"好"} << QStringList{"Start", "F1", "F2"}
                                           << "" << false << 2 << "输入\"好\"无效"
                                           << "";
}

void TestScriptCases::runs()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, path);
    QFETCH(QString, start);
    QFETCH(bool, passed);
    QFETCH(int, step);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    Doc d;
    QVERIFY(d.root());
    const CaseRun r = runCase(d.root(), makeCase("c", inputs, path, start.toUtf8().constData()));
    QCOMPARE(r.passed, passed);
    QCOMPARE(r.step, step);
    // An empty expected text matches any message or reason, so a row that leaves one of these
    // columns empty checks nothing there.
    QVERIFY2(QString::fromStdString(r.message).startsWith(message), r.message.c_str());
    QString lines;
    for (const std::string &l : r.reason)
        lines += QString::fromStdString(l) + QLatin1Char('\n');
    QVERIFY2(lines.contains(reason), qPrintable(lines));
}

void TestScriptCases::coverage()
{
    Doc d;
    // Four links to existing nodes; the first run takes Start -> F1 -> F2, the second F1 -> F3.
    const std::vector<CaseRun> runs{runCase(d.root(), makeCase("a", {"F好"}, {})),
                                    runCase(d.root(), makeCase("b", {"F嗯"}, {}))};
    // Both runs take Start -> F1, which counts once, so with F1 -> F2 and F1 -> F3 three of the
    // four links are covered. The cases leave their expected paths empty, since coverage goes by
    // the links a run took.
    const LinkCoverage c = linkCoverage(d.root(), runs);
    QCOMPARE(c.links.size(), size_t(4));
    QCOMPARE(c.covered(), size_t(3));
    QCOMPARE(c.untaken.size(), size_t(1));
    QCOMPARE(QString::fromStdString(c.untaken[0].source + " -> " + c.untaken[0].target),
             QStringLiteral("F3 -> F2"));
    // No run: nothing covered.
    QCOMPARE(linkCoverage(d.root(), {}).covered(), size_t(0));
}

void TestScriptCases::junit()
{
    Doc d;
    // The second name holds characters that XML has to escape; the reader gives them back
    // unchanged only if the writer did so.
    const std::vector<ScriptCase> cases{makeCase("通过的", {"F好"}, {"Start", "F1", "F2"}),
                                        makeCase("失败的<&>", {"F嗯"}, {"Start", "F1", "F2"})};
    std::vector<CaseRun> runs;
    for (const ScriptCase &c : cases)
        runs.push_back(runCase(d.root(), c));
    // XML 1.0 does not allow the character \x01, even as a reference, so the writer has to leave
    // it out; the suite name is expected as flow.json.
    const QByteArray xml = QByteArray::fromStdString(casesJUnitXml("flow\x01.json", cases, runs));

    QXmlStreamReader reader(xml);
    // The attribute checks run only when an element turns up, so the counters are needed to prove
    // that each one did.
    int suites = 0;
    int testcases = 0;
    int failures = 0;
    QStringList names;
    QString failure;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("testsuite")) {
            ++suites;
            QCOMPARE(reader.attributes().value("tests").toString(), QStringLiteral("2"));
            QCOMPARE(reader.attributes().value("failures").toString(), QStringLiteral("1"));
            QCOMPARE(reader.attributes().value("name").toString(), QStringLiteral("flow.json"));
        } else if (reader.name() == QLatin1String("testcase")) {
            ++testcases;
            names << reader.attributes().value("name").toString();
        } else if (reader.name() == QLatin1String("failure")) {
            ++failures;
            failure = reader.attributes().value("message").toString();
        }
    }
    // atEnd() also becomes true on a parse error, so without this check a malformed document could
    // end the loop unnoticed.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(suites, 1);
    QCOMPARE(testcases, 2);
    QCOMPARE(failures, 1);
    QCOMPARE(names, (QStringList{"通过的", "失败的<&>"}));
    QCOMPARE(failure, QStringLiteral("第3步应进入F2，实际进入F3"));
}

QTEST_APPLESS_MAIN(TestScriptCases)
#include "tst_scriptcases.moc"
