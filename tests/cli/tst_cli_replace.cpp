/*
 * Each test works on a numbered copy of one fixture, whose bytes are loaded once and stay in
 * memory, so a run can be checked for leaving its input untouched. The listed changes and the
 * saved files are compared as bytes. Status 0 means that something matched, 1 that nothing did,
 * and 2 that the command could not be carried out, a missing file included.
 */
#include "clirun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real talvane-cli replace on a copy of the fixture script.
class TestCliReplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRunListsWhatTheRunChanges_data();
    void dryRunListsWhatTheRunChanges();
    void inPlace();
    void status_data();
    void status();

private:
    QString copy(); // a fresh copy of the fixture in the temporary folder
    static QByteArray read(const QString &path);
    QTemporaryDir m_dir;
    QByteArray m_fixture;
    int m_files = 0;
};

void TestCliReplace::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixture = read(QStringLiteral(TALVANE_SOURCE_DIR "/tests/base/data/script_zh.json"));
    // read() returns an empty array for a file it cannot open, so this stops a wrong path before
    // the tests compare empty copies with an empty fixture.
    QVERIFY(!m_fixture.isEmpty());
}

QByteArray TestCliReplace::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestCliReplace::copy()
{
    // The folder lasts for the whole class, so the counter gives each run a file that no earlier
    // run has changed.
    const QString path = m_dir.filePath(QStringLiteral("script%1.json").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(m_fixture);
    return path;
}

void TestCliReplace::dryRunListsWhatTheRunChanges_data()
{
    QTest::addColumn<QStringList>("args"); // after FILE
    QTest::addColumn<int>("changes");

    // A replacement must not match its own pattern, or the run over the output would find more: 银河
    // does not contain 星河, and .mp3 does not end in .WAV.
    QTest::newRow("default scopes") << QStringList{"星河", "银河"} << 18;
    QTest::newRow("files") << QStringList{"星河", "银河", "--scope", "files"} << 2;
    QTest::newRow("regex, ignoring case")
        << QStringList{"--regex", "-i", "\\.WAV$", ".mp3", "--scope", "all"} << 2;
}

// The dry run prints the lines the real run prints and leaves the file alone; the real run's
// output holds nothing more to replace, and it is what the editor saves (format leaves it as it
// is).
void TestCliReplace::dryRunListsWhatTheRunChanges()
{
    QFETCH(QStringList, args);
    QFETCH(int, changes);
    const QString file = copy();
    // copy() has already raised m_files, so the output carries the number of its input:
    // script3.json goes with out3.json.
    const QString out = m_dir.filePath(QStringLiteral("out%1.json").arg(m_files));

    const CliRun dry =
        runTalvaneCli(QStringList{"replace", file} + args + QStringList{"--dry-run"});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(read(file), m_fixture);
    // Each change takes one line, so counting line breaks counts the changes.
    QCOMPARE(dry.out.count('\n'), changes);

    const CliRun real = runTalvaneCli(QStringList{"replace", file} + args + QStringList{"-o", out});
    QCOMPARE(real.exitCode, 0);
    QCOMPARE(real.out, dry.out);
    QCOMPARE(read(file), m_fixture);

    const CliRun again =
        runTalvaneCli(QStringList{"replace", out} + args + QStringList{"--dry-run"});
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.out, QByteArray());
    // format prints the document on standard output here, so its result can be compared with the
    // file as saved.
    const CliRun format = runTalvaneCli({"format", out});
    QCOMPARE(format.exitCode, 0);
    QCOMPARE(format.out, read(out));
}

void TestCliReplace::inPlace()
{
    const QString file = copy();
    // Without -o or --dry-run the file itself is rewritten.
    const CliRun run = runTalvaneCli({"replace", file, "星河", "银河", "--scope", "synonym"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("同义词组 肯定 words[2]: 星河 -> 银河\n"
                                 "同义词组 星河 words[0]: 星河 -> 银河\n"
                                 "同义词组 星河 words[1]: 星河公司 -> 银河公司\n"));
    const QByteArray after = read(file);
    QVERIFY(after.contains("\"银河公司\""));
    // The scope covers the words of a group, not its name: the group 星河 keeps its key although its
    // first two words change.
    QVERIFY(after.contains("\"星河\": ["));
}

void TestCliReplace::status_data()
{
    QTest::addColumn<QStringList>("args"); // "FILE" stands for a copy of the fixture
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err"); // what standard error begins with

    QTest::newRow("nothing matched") << QStringList{"FILE", "不存在的词", "x"} << 1 << QByteArray();
    QTest::newRow("a reference is no text")
        << QStringList{"FILE", "W.肯定", "x"} << 1 << QByteArray();
    QTest::newRow("bad regex") << QStringList{"FILE", "(星河", "x", "--regex"} << 2
                               << QByteArray("talvane-cli replace: 正则表达式无效");
    QTest::newRow("empty pattern")
        << QStringList{"FILE", "", "x"} << 2 << QByteArray("talvane-cli replace: 查找内容为空");
    QTest::newRow("missing file") << QStringList{"/nonexistent/x.json", "a", "b"} << 2
                                  << QByteArray("talvane-cli replace: ");
    QTest::newRow("missing replacement")
        << QStringList{"FILE", "a"} << 2 << QByteArray("usage: talvane-cli replace");
    QTest::newRow("unknown scope") << QStringList{"FILE", "a", "b", "--scope", "texts"} << 2
                                   << QByteArray("talvane-cli replace: unknown scope in texts");
    QTest::newRow("unknown option") << QStringList{"FILE", "a", "b", "--all"} << 2
                                    << QByteArray("talvane-cli replace: unknown option --all");
    QTest::newRow("option value missing") << QStringList{"FILE", "a", "b", "-o"} << 2
                                          << QByteArray("talvane-cli replace: unknown option -o");
}

void TestCliReplace::status()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    const QString file = copy();
    // The pattern is anchored so that just an argument that is FILE as a whole becomes the path.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
    const CliRun run = runTalvaneCli(QStringList{"replace"} + args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.startsWith(err), run.err.constData());
    // No row here replaces anything, so the copy must still equal the fixture whether the status
    // is 1 or 2.
    QCOMPARE(read(file), m_fixture);
}

QTEST_GUILESS_MAIN(TestCliReplace)
#include "tst_cli_replace.moc"
