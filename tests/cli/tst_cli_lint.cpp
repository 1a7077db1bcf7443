/*
 * Checks the lint command from the outside, by its exit code, standard output and standard error.
 * Scripts are written as numbered files in one temporary folder, the tool runs on them as a
 * separate process, and the findings are compared in full, as text lines or as parsed JSON.
 * Findings go to standard output, and an error among them gives exit code 1 while warnings alone
 * give 0. Failures to run at all go to standard error, with 2 for a wrong command line and 1 for a
 * file that cannot be read or parsed.
 */
#include "clirun.h"

#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real talvane-cli lint on scripts written to a temporary folder.
class TestCliLint : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void json();
    void voiceFilesBesideTheScript();
    void usage_data();
    void usage();

private:
    using Result = CliRun;
    Result run(const QStringList &args);
    QString fixture(const QByteArray &content);
    QTemporaryDir m_dir;
    // m_dir serves all tests of the run, so this counter keeps their scripts from overwriting one
    // another: flow1.json, flow2.json and so on.
    int m_files = 0;
};

TestCliLint::Result TestCliLint::run(const QStringList &args)
{
    return runTalvaneCli(args);
}

QString TestCliLint::fixture(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("flow%1.json").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// The smallest script here without findings: Start leads to F1, and F1 hangs up.
static const char kClean[] = "{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                             "\"F1\":{\"action\":\"hangup\"}}}";

void TestCliLint::lines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // after "FILE: "

    QTest::newRow("clean") << QByteArray(kClean) << 0 << QStringList();
    // F2 exists but no branch leads to it. That is worth a warning, yet the exit code stays 0.
    QTest::newRow("a warning only")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"hangup\"},\"F2\":{\"action\":\"hangup\"}}}")
        << 0 << QStringList{"warning: F2: 从开始节点出发没有分支能到达这个节点"};
    // The opening parenthesis in the pattern is never closed. The finding belongs to the branch
    // and not to a node, so its place is written as "F1 -> F13".
    QTest::newRow("an error on a link")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"cti_play_and_detect_speech\",\"subflow\":{"
                      "\"F13\":{\"condition\":{\"text\":[\"(好\"]}}}},"
                      "\"F13\":{\"action\":\"hangup\"}}}")
        << 1
        << QStringList{"error: F1 -> F13: condition.text: 正则表达式\"(好\"无效：missing closing "
                       "parenthesis (第2个字符处)"};
    // F13 is not defined, and F12 names no queue. The branch's finding is expected before that of
    // the node it starts from.
    QTest::newRow("errors and warnings in document order")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F12\":{}}},"
                      "\"F12\":{\"action\":\"cti_acd\",\"subflow\":{\"F13\":{}}}}}")
        << 1
        << QStringList{"error: F12 -> F13: 分支指向不存在的节点F13",
                       "error: F12: argument[0]: 排队节点没有填写排队名字"};
    // An id cannot make lines of its own, nor send a terminal its controls.
    QTest::newRow("an id holding a line feed and controls")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"hangup\"},"
                      "\"F9\\nfake.json: error: F9\\t\\u001b\":{\"action\":\"hangup\"}}}")
        << 0
        << QStringList{"warning: F9\\nfake.json: error: F9\\t\\x1b: ID: 节点ID应为F加数字（如F1）",
                       "warning: F9\\nfake.json: error: F9\\t\\x1b: "
                       "从开始节点出发没有分支能到达这个节点"};
}

void TestCliLint::lines()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const QString path = fixture(content);
    const Result r = run({"lint", path});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.err, QByteArray());
    QStringList expected;
    for (const QString &l : lines)
        expected << path + ": " + l;
    QStringList actual = QString::fromUtf8(r.out).split('\n');
    // After the final line feed the split leaves an empty last part. Taking it off here also
    // proves that the line feed was there, and for a clean script it leaves an empty list.
    QCOMPARE(actual.takeLast(), QString()); // every line ends with a line feed
    QCOMPARE(actual, expected);
}

void TestCliLint::json()
{
    const QString path =
        fixture("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                "\"F1\":{\"action\":\"cti_play_and_detect_speech\",\"kb\":\"C9\",\"subflow\":{"
                "\"F2\":{\"condition\":{\"dtmf\":[\"1\"]}}}},\"F2\":{\"action\":\"hangup\"}}}");
    const Result r = run({"lint", "--json", path});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QByteArray());
    QVERIFY(r.out.endsWith("]\n"));
    // v owns the parsed tree, and a and o point into it. The strings are copied into got before
    // jv_free(), so the comparison afterwards does not touch freed memory.
    JsonValue *v = jv_parse(r.out.constData());
    QVERIFY2(v, r.out.constData());
    JsonArray *a = jv_array(v);
    QStringList got;
    for (uint32_t i = 0; i < ja_count(a); ++i) {
        JsonObject *o = ja_get_object(a, i);
        got << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(jo_get_string(o, "severity"), jo_get_string(o, "check"),
                        jo_get_string(o, "place"), jo_get_string(o, "id"),
                        jo_get_string(o, "target"), jo_get_string(o, "field"));
        // The message is meant for people, so it just has to be present. The other fields are
        // compared exactly.
        QVERIFY(*jo_get_string(o, "message") != '\0');
    }
    jv_free(v);
    // A finding on a node has no target, which leaves two spaces between the id and the field. The
    // script earns three errors: its digit condition on the branch is malformed, the knowledge
    // base C9 is missing, and filter.dtmf is not set.
    QCOMPARE(got, QStringList({"error dtmf-form link F1 F2 condition.dtmf",
                               "error kb-missing node F1  kb",
                               "error dtmf-filter-unset node F1  filter.dtmf"}));

    // The option is accepted after the file name too. With no findings the output is still a
    // complete JSON array, so a reader needs no special case.
    const Result clean = run({"lint", fixture(kClean), "--json"});
    QCOMPARE(clean.exitCode, 0);
    QCOMPARE(clean.out, QByteArray("[]\n"));
}

void TestCliLint::voiceFilesBesideTheScript()
{
    // A folder of its own, so the bye.wav made later cannot affect the scripts in m_dir.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("script.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Of the two playbacks just bye.wav is reported when absent. The other entry is plain text and
    // not a file name.
    f.write("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
            "\"F1\":{\"action\":\"hangup\",\"playbacks\":[\"bye.wav\",\"再见\"]}}}");
    // Closing writes out the buffered text before the other process reads the file.
    f.close();
    // Run from another folder: the script's folder counts, not the working directory.
    Result r = run({"lint", path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(
        QString::fromUtf8(r.out),
        path + ": warning: F1: playbacks: 声音文件\"bye.wav\"不在脚本所在目录，也不在录音路径中\n");
    // An empty file is enough to silence the warning: the check is for its presence, not its
    // contents.
    QFile wav(dir.filePath("bye.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.close();
    r = run({"lint", path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray());
}

void TestCliLint::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no file") << QStringList{"lint"} << 2 << QByteArray("usage: talvane-cli lint");
    QTest::newRow("only the option")
        << QStringList{"lint", "--json"} << 2 << QByteArray("usage: talvane-cli lint");
    QTest::newRow("two files") << QStringList{"lint", "a.json", "b.json"} << 2
                               << QByteArray("usage: talvane-cli lint");
    QTest::newRow("unknown option")
        << QStringList{"lint", "--fix", "a.json"} << 2 << QByteArray("unknown option --fix");
    QTest::newRow("missing file") << QStringList{"lint", "/nonexistent/flow.json"} << 1
                                  << QByteArray("/nonexistent/flow.json");
    // NOTJSON is a marker, not a path. usage() replaces it with a real file, since the fixture's
    // path is not known when the rows are built.
    QTest::newRow("not a document")
        << QStringList{"lint", "NOTJSON"} << 1 << QByteArray("not valid JSON");
}

void TestCliLint::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // The replacement text stops after a colon, so the file can be read but not parsed, which
    // separates this row from the missing file.
    if (args.last() == "NOTJSON")
        args.last() = fixture("{\"a\":");
    const Result r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // Just a part of the message is compared, since the rest may hold the fixture's path or the
    // system's own wording.
    QVERIFY2(r.err.contains(message), r.err.constData());
}

QTEST_APPLESS_MAIN(TestCliLint)
#include "tst_cli_lint.moc"
