/*
 * Checks the linter by loading flow scripts, linting them and comparing the findings with expected
 * ones or with those of a second run under other settings. The fixture tests go through
 * lintFile(), which loads a script, lints it and frees it, and through key(), which gives a
 * finding the text form of the .expect files. initTestCase() has to fill m_dir first, because runs
 * with voice folders look there. Other tests build a finding or a document in memory, or lint a
 * fixture twice, to check the text line, the JSON, the shortened summary and the stop flag.
 */
#include "lint/lint.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Each fixture script under fixtures/ comes with the findings it must give, one a line:
// "severity check place [field]", place being document, node:ID, link:SOURCE->TARGET,
// kbclass:ID, prompt:ID, synonym:NAME or global:KEY. The scripts are checked from a folder that
// also holds the voice files welcome.wav, sounds/bye.wav and sounds/price.wav.
class TestLint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtures_data();
    void fixtures();
    void everyFixtureHasExpectations();
    void noVoiceFoldersNoFileChecks();
    void nullRoot();
    void longPatternQuotedShort();
    void summaryKeepsTheFirst_data();
    void summaryKeepsTheFirst();
    void stopsWhenAsked();
    void lineForm_data();
    void lineForm();
    void jsonForm();

private:
    static QString key(const LintFinding &f);
    std::vector<LintFinding> lintFile(const QString &name, bool withFolders);
    QTemporaryDir m_dir;
};

// A link finding from F1 to F2 with the field condition.text ends in "link:F1->F2 condition.text".
// An empty field adds nothing, not even a trailing space, since expected lines are trimmed before
// the comparison.
QString TestLint::key(const LintFinding &f)
{
    QString place;
    switch (f.place) {
    case LintPlace::Document:
        place = QStringLiteral("document");
        break;
    case LintPlace::Node:
        place = QStringLiteral("node:%1").arg(QString::fromStdString(f.id));
        break;
    case LintPlace::Link:
        // Both ids go in through one arg() call. Replacing them one after the other would let a
        // "%2" inside the first id be taken for the second placeholder.
        place = QStringLiteral("link:%1->%2")
                    .arg(QString::fromStdString(f.id), QString::fromStdString(f.target));
        break;
    case LintPlace::KbClass:
        place = "kbclass:" + QString::fromStdString(f.id);
        break;
    case LintPlace::KbPrompt:
        place = "prompt:" + QString::fromStdString(f.id);
        break;
    case LintPlace::Synonym:
        place = "synonym:" + QString::fromStdString(f.id);
        break;
    case LintPlace::Global:
        place = "global:" + QString::fromStdString(f.id);
        break;
    }
    QString k = QStringLiteral("%1 %2 %3")
                    .arg(QLatin1String(lintSeverityName(f.severity)),
                         QString::fromStdString(f.check), place);
    if (!f.field.empty())
        k += " " + QString::fromStdString(f.field);
    return k;
}

void TestLint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("sounds"));
    // Opening a file for writing does not create its parent folder, so sounds has to exist before
    // this loop.
    for (const char *name : {"welcome.wav", "sounds/bye.wav", "sounds/price.wav"}) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
}

// Lints one fixture, with m_dir as the voice folder if asked. A file that cannot be opened or
// loaded gives an empty list, the same as a script without findings, so a caller that must tell
// them apart has to check the loading itself.
std::vector<LintFinding> TestLint::lintFile(const QString &name, bool withFolders)
{
    QFile f(QStringLiteral(TALVANE_LINT_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    if (!loaded.document)
        return {};
    LintOptions options;
    if (withFolders)
        options.voiceFolders.push_back(m_dir.path().toStdString());
    std::vector<LintFinding> out = lintDocument(jv_object(loaded.document), options);
    // Callers read the findings after the tree is gone, so a finding must not point into the JSON
    // document.
    jv_free(loaded.document);
    return out;
}

void TestLint::fixtures_data()
{
    QTest::addColumn<QString>("name");
    const QStringList scripts =
        QDir(QStringLiteral(TALVANE_LINT_FIXTURES)).entryList({"*.json"}, QDir::Files, QDir::Name);
    for (const QString &s : scripts)
        QTest::newRow(qPrintable(s)) << s;
}

void TestLint::fixtures()
{
    QFETCH(QString, name);
    QFile e(QStringLiteral(TALVANE_LINT_FIXTURES "/") + QFileInfo(name).completeBaseName()
            + ".expect");
    QVERIFY2(e.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(e.fileName()));
    QStringList expected;
    for (const QByteArray &line : e.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            expected << QString::fromUtf8(line.trimmed());
    }
    // Loads the script here only to prove that it loads. lintFile() returns an empty list on
    // failure, which would look like a pass for a fixture whose .expect file is empty.
    QFile script(QStringLiteral(TALVANE_LINT_FIXTURES "/") + name);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray bytes = script.readAll();
    FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    QVERIFY2(loaded.document, "the fixture must load");
    jv_free(loaded.document);

    QStringList actual;
    for (const LintFinding &f : lintFile(name, true)) {
        actual << key(f);
        QVERIFY2(!f.message.empty(), qPrintable(key(f)));
    }
    // Sorting takes the order of the findings out of the comparison, but not their number: a
    // finding reported twice and expected once still fails.
    expected.sort();
    actual.sort();
    // These two loops only name differences in the log. They test membership, so a key that merely
    // occurs too often or too rarely shows up in the final comparison alone.
    for (const QString &k : actual) {
        if (!expected.contains(k))
            qWarning("unexpected: %s", qPrintable(k));
    }
    for (const QString &k : expected) {
        if (!actual.contains(k))
            qWarning("missing: %s", qPrintable(k));
    }
    QCOMPARE(actual, expected);
}

void TestLint::everyFixtureHasExpectations()
{
    const QDir dir(QStringLiteral(TALVANE_LINT_FIXTURES));
    // An empty or wrong folder would leave fixtures() without rows and with nothing to fail on;
    // the lower bound catches that.
    QVERIFY(dir.entryList({"*.json"}).size() >= 2);
    for (const QString &s : dir.entryList({"*.json"}))
        QVERIFY2(dir.exists(QFileInfo(s).completeBaseName() + ".expect"), qPrintable(s));
}

void TestLint::noVoiceFoldersNoFileChecks()
{
    // Without a folder to look in (a script not yet saved), missing files cannot be told.
    for (const LintFinding &f : lintFile("voices.json", false))
        QVERIFY2(f.check != "voice-file-missing" && f.check != "voicedir-missing",
                 qPrintable(key(f)));
    // With the folder the same script does give findings, so the loop above did not pass merely
    // because the file failed to open or load.
    QVERIFY(!lintFile("voices.json", true).empty());
}

// A null root gives exactly one finding, and it counts as an error, so a caller that asks only
// lintHasErrors() still learns that there was nothing to check.
void TestLint::nullRoot()
{
    const std::vector<LintFinding> f = lintDocument(nullptr);
    QCOMPARE(f.size(), size_t(1));
    QVERIFY(lintHasErrors(f));
}

void TestLint::longPatternQuotedShort()
{
    // A finding quotes the first 200 characters of a huge invalid pattern, not all of it.
    const std::string pattern = "(" + std::string(100000, 'x');
    JsonValue *doc = jv_init_object();
    // The pattern becomes the condition on the link from F1 to F2. Its opening parenthesis is
    // never closed, which makes it an invalid regular expression.
    const std::string text =
        R"({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},"F1":{"action":")"
        R"(cti_play_and_detect_speech","subflow":{"F2":{"condition":{"text":[")"
        + pattern + R"("]}}}},"F2":{"action":"hangup"}}})";
    jv_free(doc);
    doc = jv_parse(text.c_str());
    QVERIFY(doc);
    bool found = false;
    for (const LintFinding &f : lintDocument(jv_object(doc))) {
        if (f.check != "regex-invalid")
            continue;
        found = true;
        // The quoted part is the parenthesis and 199 x's, so 600 bytes leave room for the words
        // around it but not for the whole pattern of 100001 characters.
        QVERIFY2(f.message.size() < 600, f.message.substr(0, 300).c_str());
        QVERIFY(f.message.find("\"" + pattern.substr(0, 200) + "…\"") != std::string::npos);
    }
    jv_free(doc);
    // Without this, a linter that reports no invalid pattern at all would pass, since the loop
    // would have checked nothing.
    QVERIFY(found);
}

void TestLint::lineForm_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("line");
    QTest::newRow("link with field") << int(LintPlace::Link) << "condition.text"
                                     << "error: F12 -> F13: condition.text: 消息";
    QTest::newRow("node") << int(LintPlace::Node) << ""
                          << "error: F12: 消息";
    QTest::newRow("document") << int(LintPlace::Document) << ""
                              << "error: 消息";
    QTest::newRow("class") << int(LintPlace::KbClass) << ""
                           << "error: 知识库分类 F12: 消息";
    QTest::newRow("global key") << int(LintPlace::Global) << ""
                                << "error: F12: 消息";
}

void TestLint::lineForm()
{
    QFETCH(int, place);
    QFETCH(QString, field);
    QFETCH(QString, line);
    // The severity keeps its default, which the expected lines require to be error. The target F13
    // is set for each row, but only the link row may show it.
    LintFinding f;
    f.place = LintPlace(place);
    f.id = "F12";
    f.target = "F13";
    f.field = field.toStdString();
    f.message = "消息";
    QCOMPARE(QString::fromStdString(lintFindingLine(f)), line);
}

void TestLint::jsonForm()
{
    LintFinding f;
    f.severity = LintSeverity::Warning;
    f.check = "c";
    f.place = LintPlace::Link;
    f.id = "F1";
    f.target = "F2";
    f.field = "condition.text";
    f.message = "带\"引号\"";
    // The same finding goes in twice and the second is read back, so the separator between array
    // elements is tested too.
    const std::string text = lintFindingsJson({f, f});
    JsonValue *v = jv_parse(text.c_str());
    QVERIFY(v);
    JsonArray *a = jv_array(v);
    QCOMPARE(ja_count(a), 2u);
    JsonObject *o = ja_get_object(a, 1);
    QCOMPARE(jo_get_string(o, "severity"), "warning");
    QCOMPARE(jo_get_string(o, "place"), "link");
    QCOMPARE(jo_get_string(o, "target"), "F2");
    QCOMPARE(QString::fromUtf8(jo_get_string(o, "message")), QStringLiteral("带\"引号\""));
    jv_free(v);
    QCOMPARE(QByteArray::fromStdString(lintFindingsJson({})), QByteArray("[]"));
}

void TestLint::summaryKeepsTheFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("keep");
    for (const char *name : {"nodes.json", "links.json", "globals.json"}) {
        for (int keep : {0, 1, 3, 1000}) {
            QTest::addRow("%s, keep %d", name, keep) << QString::fromLatin1(name) << keep;
        }
    }
}

// The summary's counts are those of the whole check, its findings the first of them.
void TestLint::summaryKeepsTheFirst()
{
    QFETCH(QString, name);
    QFETCH(int, keep);
    QFile f(QStringLiteral(TALVANE_LINT_FIXTURES "/") + name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    QVERIFY(loaded.document != nullptr);
    LintOptions options;
    options.voiceFolders.push_back(m_dir.path().toStdString());
    const std::vector<LintFinding> all = lintDocument(jv_object(loaded.document), options);
    const LintSummary summary =
        lintDocumentSummary(jv_object(loaded.document), options, size_t(keep));
    jv_free(loaded.document);
    // More than three findings are needed so that the limits 0, 1 and 3 really cut the list.
    QVERIFY(all.size() > 3);
    const size_t errors = size_t(std::count_if(all.begin(), all.end(), [](const LintFinding &x) {
        return x.severity == LintSeverity::Error;
    }));
    QCOMPARE(summary.errors, errors);
    // Errors and warnings together make up the full list, cut findings included: with 10 findings,
    // 4 of them errors, and keep 3, the summary counts 4 and 6 but holds 3.
    QCOMPARE(summary.warnings, all.size() - errors);
    QCOMPARE(summary.findings.size(), std::min(all.size(), size_t(keep)));
    for (size_t i = 0; i < summary.findings.size(); ++i)
        QCOMPARE(lintFindingLine(summary.findings[i]), lintFindingLine(all[i]));
}

void TestLint::stopsWhenAsked()
{
    QFile f(QStringLiteral(TALVANE_LINT_FIXTURES "/nodes.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    QVERIFY(loaded.document != nullptr);
    std::atomic<bool> stop{false};
    LintOptions options;
    // The options hold a pointer, so setting the flag later reaches the second run through the
    // same options. The flag has to outlive both runs.
    options.stop = &stop;
    const LintSummary whole = lintDocumentSummary(jv_object(loaded.document), options, 1000);
    QVERIFY(!whole.stopped);
    // Needed for the last check: a stopped run can have fewer findings only if the whole run has
    // some.
    QVERIFY(!whole.findings.empty());
    stop = true;
    const LintSummary stopped = lintDocumentSummary(jv_object(loaded.document), options, 1000);
    jv_free(loaded.document);
    QVERIFY(stopped.stopped);
    QVERIFY(stopped.findings.size() < whole.findings.size());
}

QTEST_APPLESS_MAIN(TestLint)
#include "tst_lint.moc"
