/*
 * Starts the command-line program as a child process and checks its diff and merge subcommands
 * from outside: exit code, both output streams and the files left on disk. The scripts come from
 * one base text with pieces swapped by replaced(), are written to a shared temporary folder by
 * fixture(), and go through cli(), which hands them to run(). The expected exit codes are 0 for
 * equal scripts or a clean merge, 1 for differences or conflicts, and 2 for bad arguments,
 * unreadable input or a failed write. The last test works in a git repository of its own, where
 * git itself starts the program as merge driver and textconv filter.
 */
#include "clirun.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

// Runs the real talvane-cli (and a real git) on script files in a temporary folder.
class TestCliDiff : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names have to change together.
    void diff_data();
    void diff();
    void diffJson();
    void textconv();
    void textconvEscapes();
    void usage_data();
    void usage();
    void mergeClean();
    void mergeConflict();
    void mergeCleanRemovesOldReport();
    void mergeErrors_data();
    void mergeErrors();
    void mergeOnFullDiskLeavesOutAlone();
    void mergeNamesUnfinishedEarlierWrite();
    void gitMergeDriver();

private:
    using Result = CliRun;
    Result run(const QString &program, const QStringList &args, const QString &dir = QString());
    // QStringLiteral needs a string literal, so the build has to define TALVANE_CLI_PATH with its
    // quotes.
    Result cli(const QStringList &args) { return run(QStringLiteral(TALVANE_CLI_PATH), args); }
    QString fixture(const QByteArray &content, const QString &name = QString());
    // Shared by all tests of the run and deleted with the test object. A test that picks its own
    // file name here must pick one no other test uses, or it finds that test's output or report.
    QTemporaryDir m_dir;
    // Counts the unnamed fixtures and is not reset between tests or rows, so two scripts compared
    // in one call never share a path.
    int m_files = 0;
};

namespace {

// The base script of the tests: Start -> F1 (play) -> F2 (hangup), written as the editor does.
const char kBase[] = "{\n"
                     "    \"flow\": {\n"
                     "        \"Start\": {\n"
                     "            \"action\": \"start\",\n"
                     "            \"subflow\": {\n"
                     "                \"F1\": {}\n"
                     "            }\n"
                     "        },\n"
                     "        \"F1\": {\n"
                     "            \"action\": \"cti_play_and_detect_speech\",\n"
                     "            \"description\": \"问候\",\n"
                     "            \"argument\": \"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''\",\n"
                     "            \"subflow\": {\n"
                     "                \"F2\": {\n"
                     "                    \"priority\": \"1\"\n"
                     "                }\n"
                     "            }\n"
                     "        },\n"
                     "        \"F2\": {\n"
                     "            \"action\": \"hangup\",\n"
                     "            \"description\": \"再见\"\n"
                     "        }\n"
                     "    },\n"
                     "    \"version\": 3,\n"
                     "    \"lock\": false\n"
                     "}";

// Gives a changed copy of the base script. Every occurrence of from is replaced, and a text that
// does not occur leaves the script as it was, so from has to match kBase exactly, including the
// indentation when it spans lines.
QByteArray replaced(const char *from, const char *to)
{
    QByteArray text(kBase);
    return text.replace(from, to);
}

// Tells whether the bytes load as a script. The length is passed along, and the document is
// released on success and failure alike; the error code lies in the local result, so it can still
// be read afterwards.
bool loadsAsScript(const QByteArray &bytes)
{
    const FlowLoad l = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    jv_free(l.document);
    return l.error == FlowLoadError::None;
}

} // namespace

TestCliDiff::Result TestCliDiff::run(const QString &program, const QStringList &args,
                                     const QString &dir)
{
    CliOptions options;
    options.program = program;
    options.workingDirectory = dir;
    // The same 30 seconds hold for git, whose merge and log commands start the command-line
    // program in turn.
    options.timeoutMs = 30000;
    return runProgram(options, args);
}

// Writes the content into the shared folder and returns the full path. Without a name the files
// become flow1.json, flow2.json and so on; a given name is used as it is and does not advance the
// counter.
QString TestCliDiff::fixture(const QByteArray &content, const QString &name)
{
    const QString path =
        m_dir.filePath(name.isEmpty() ? QStringLiteral("flow%1.json").arg(++m_files) : name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    // The file closes as f goes out of scope on return, which flushes its buffer, so a program
    // started with this path reads the whole content.
    return path;
}

// Column b is the second script, compared with kBase as the first. Exit code 0 goes with empty
// output, and 1 with one line for the single difference.
void TestCliDiff::diff_data()
{
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("the same script") << QByteArray(kBase) << QStringList() << 0 << QByteArray();
    // Besides order and white space, this script has lock true instead of false, no version, and
    // the argument "1" where the base pads it with empty quoted values. None of these may count as
    // a difference.
    QTest::newRow("the same meaning in another member order and form")
        << QByteArray("{\"lock\":true,\"flow\":{\"F2\":{\"description\":\"再见\",\"action\":"
                      "\"hangup\"},\"F1\":{\"action\":\"cti_play_and_detect_speech\","
                      "\"description\":\"问候\",\"argument\":\"1\",\"subflow\":{\"F2\":{"
                      "\"priority\":\"1\"}}},\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":"
                      "{}}}}}")
        << QStringList() << 0 << QByteArray();
    QTest::newRow("a changed description")
        << replaced("问候", "你好") << QStringList() << 1
        << QByteArray("~ node F1 description: \"问候\" -> \"你好\"\n");
    QTest::newRow("a changed link priority")
        << replaced("\"priority\": \"1\"", "\"priority\": \"2\"") << QStringList() << 1
        << QByteArray("~ link F1 -> F2 priority: \"1\" -> \"2\"\n");
    // The base has no position at all, so adding one to F2 is the move. The next row uses the same
    // script and shows the absent side as (none).
    QTest::newRow("a move is no change")
        << replaced("\"action\": \"hangup\",", "\"action\": \"hangup\", \"position\": {\"x\": 5},")
        << QStringList() << 0 << QByteArray();
    QTest::newRow("a move with --positions")
        << replaced("\"action\": \"hangup\",", "\"action\": \"hangup\", \"position\": {\"x\": 5},")
        << QStringList{QStringLiteral("--positions")} << 1
        << QByteArray("~ node F2 position: (none) -> {\"x\":5}\n");
}

void TestCliDiff::diff()
{
    QFETCH(QByteArray, b);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    const Result r = cli(QStringList{QStringLiteral("diff"), fixture(kBase), fixture(b)} + options);
    // Standard error comes first, so that when the program refuses its input the failure shows its
    // message and not just an unexpected exit code.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
}

void TestCliDiff::diffJson()
{
    const Result r = cli({QStringLiteral("diff"), fixture(kBase), fixture(replaced("再见", "拜拜")),
                          QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 1);
    JsonValue *v = jv_parse(r.out.constData());
    // Output that does not parse ends the test here with the raw text shown, before anything is
    // looked up in it.
    QVERIFY2(v, r.out.constData());
    JsonObject *change = ja_get_object(jo_get_array(jv_object(v), "changes"), 0);
    QCOMPARE(jo_get_string(change, "id"), "F2");
    QCOMPARE(jo_get_string(change, "field"), "description");
    QCOMPARE(jo_get_string(change, "old"), "再见");
    QCOMPARE(jo_get_string(change, "new"), "拜拜");
    // Released only after the last look at change, which was reached through v.
    jv_free(v);
}

// The text form has one line per fact, each repeating its node or link, so a line diff can be read
// without context. A node's links follow its own members.
void TestCliDiff::textconv()
{
    const Result r = cli({QStringLiteral("diff"), QStringLiteral("--textconv"), fixture(kBase)});
    QCOMPARE(r.exitCode, 0);
    // The argument gives a single line: its first value "1" under the name 模式, while the empty
    // values after it are left out. The version and the lock do not appear either.
    QCOMPARE(r.out,
             QByteArray("node Start\nnode Start action \"start\"\nlink Start -> F1\n"
                        "node F1\nnode F1 action \"cti_play_and_detect_speech\"\n"
                        "node F1 description \"问候\"\nnode F1 argument 模式 \"1\"\n"
                        "link F1 -> F2\nlink F1 -> F2 priority \"1\"\n"
                        "node F2\nnode F2 action \"hangup\"\nnode F2 description \"再见\"\n"));
}

void TestCliDiff::textconvEscapes()
{
    // Line feeds, tabs and controls in ids and member names stay inside their line.
    const Result r = cli({QStringLiteral("diff"), QStringLiteral("--textconv"),
                          fixture("{\"flow\":{\"F9\\nnode F1\":{\"action\":\"hangup\","
                                  "\"a\\tb\\u0007\":\"v\",\"subflow\":{\"F\\r2\":{}}}}}")});
    QCOMPARE(r.exitCode, 0);
    // The id holds a line feed followed by "node F1"; written raw, it would read as the line of
    // another node. In the output it is a backslash and an n, the carriage return becomes \r, and
    // the control character 7 becomes \x07.
    QCOMPARE(r.out, QByteArray("node F9\\nnode F1\nnode F9\\nnode F1 action \"hangup\"\n"
                               "node F9\\nnode F1 a\\tb\\x07 \"v\"\n"
                               "link F9\\nnode F1 -> F\\r2\n"));
}

void TestCliDiff::usage_data()
{
    // The messages are compared as prefixes, so text after them, such as further usage lines, is
    // free to change.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("one file") << QStringList{QStringLiteral("a.json")} << 2
                              << QByteArray("usage: talvane-cli diff A B");
    // These files do not exist, yet the usage text is expected and not a read error: the arguments
    // are judged before any file is opened.
    QTest::newRow("three files") << QStringList{"a", "b", "c"} << 2
                                 << QByteArray("usage: talvane-cli diff A B");
    QTest::newRow("unknown option") << QStringList{"--fast", "a", "b"} << 2
                                    << QByteArray("talvane-cli diff: unknown option --fast");
    QTest::newRow("textconv with two files")
        << QStringList{"--textconv", "a", "b"} << 2 << QByteArray("usage: talvane-cli diff A B");
    // Both files are missing, and the message has to name the first.
    QTest::newRow("missing file") << QStringList{"/nonexistent/a.json", "/nonexistent/b.json"} << 2
                                  << QByteArray(
                                         "talvane-cli diff: cannot read /nonexistent/a.json");
}

void TestCliDiff::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Result r = cli(QStringList{QStringLiteral("diff")} + args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith(message), r.err.constData());
    // Errors go to standard error alone, so whoever reads the output as a diff gets nothing.
    QCOMPARE(r.out, QByteArray());
}

// Each side changes the description of a different node, F1 in ours and F2 in theirs, so both
// changes can be taken without a conflict.
void TestCliDiff::mergeClean()
{
    const QString base = fixture(kBase);
    const QString ours = fixture(replaced("问候", "你好"));
    const QString theirs = fixture(replaced("再见", "拜拜"));
    const QString out = m_dir.filePath(QStringLiteral("clean-out.json"));
    const Result r = cli({QStringLiteral("merge"), base, ours, theirs, QStringLiteral("-o"), out});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray merged = f.readAll();
    // The editor's bytes: the same as format gives for the expected script.
    const Result formatted =
        cli({QStringLiteral("format"), fixture(replaced("问候", "你好").replace("再见", "拜拜"))});
    QCOMPARE(formatted.exitCode, 0);
    QCOMPARE(merged, formatted.out);
    // A clean merge leaves no report, so the presence of one means conflicts.
    QVERIFY(!QFile::exists(out + QStringLiteral(".conflicts")));
}

// Both sides change the description of F2 to different texts, which cannot be settled
// automatically. Our text is kept, the exit code is 1, and the conflict is told on standard error
// and in a report beside OUT.
void TestCliDiff::mergeConflict()
{
    const QString base = fixture(kBase);
    const QString ours = fixture(replaced("再见", "拜拜"));
    const QString theirs = fixture(replaced("再见", "回见"));
    const QString out = m_dir.filePath(QStringLiteral("conflict-out.json"));
    const Result r = cli({QStringLiteral("merge"), base, ours, theirs, QStringLiteral("-o"), out});
    QCOMPARE(r.exitCode, 1);
    // The line gives our value, then theirs, then the base value, and ends with the choice made.
    const QByteArray line = "冲突：节点 F2 description：本方 \"拜拜\"，对方 \"回见\"，原来 "
                            "\"再见\"；保留本方\n";
    QVERIFY2(r.err.contains("talvane-cli merge: " + line), r.err.constData());
    QVERIFY2(r.err.endsWith("talvane-cli merge: 1 处冲突，列在 " + QFile::encodeName(out)
                            + ".conflicts\n"),
             r.err.constData());
    QFile report(out + QStringLiteral(".conflicts"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The report holds the bare line, without the program name put before it on standard error.
    QCOMPARE(report.readAll(), line);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray merged = f.readAll();
    // Even with a conflict OUT must be a script that loads, so no conflict markers may be written
    // into it.
    QVERIFY(loadsAsScript(merged));
    QVERIFY(!merged.contains("回见"));
    QVERIFY(merged.contains("拜拜"));

    // The report can go elsewhere, for a merge driver whose OUT is a temporary file.
    const QString elsewhere = m_dir.filePath(QStringLiteral("report.txt"));
    const Result again = cli({QStringLiteral("merge"), base, ours, theirs, QStringLiteral("-o"),
                              out, QStringLiteral("--report"), elsewhere});
    // Moving the report does not change the outcome: the conflict still gives 1.
    QCOMPARE(again.exitCode, 1);
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), line);
}

// OUT hard-linked (so written in place) on a disk without room for the merged script: the merge
// fails and both names keep their old bytes.
void TestCliDiff::mergeOnFullDiskLeavesOutAlone()
{
    const QString disk = m_dir.filePath(QStringLiteral("small-disk"));
    // The folder has to exist before it can serve as a mount point.
    QVERIFY(QDir().mkpath(disk));
    const QByteArray where = QFile::encodeName(disk);
    // Mounting takes privileges an ordinary user lacks, so the test is skipped there. The size of
    // 256 KiB keeps the filling below short.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("cannot mount a small file system here");
    const QByteArray longText(64 * 1024, 'x');
    // All three inputs carry the long text and lie outside the small disk, so they are complete.
    // Only ours differs from the base, which makes the merge itself clean; the failure can then
    // come only from writing more than 64 KiB to a full disk.
    const QString base = fixture(replaced("问候", longText.constData()));
    const QString ours = fixture(replaced("问候", longText.constData()).replace("再见", "回见"));
    const QString theirs = fixture(replaced("问候", longText.constData()));
    const QString out = disk + QStringLiteral("/out.json");
    const QString other = disk + QStringLiteral("/other-name.json");
    const QByteArray old = "{\"old\": true}\n";
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), qint64(old.size()));
    }
    QVERIFY(::link(QFile::encodeName(out).constData(), QFile::encodeName(other).constData()) == 0);
    {
        // Fill the disk to the last byte.
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // The flush is part of the condition because write alone may only fill the buffer of
        // QFile; the lack of space shows when the bytes reach the disk. At 4 KiB a block, at most
        // 64 blocks fit into 256 KiB.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const Result r = cli({QStringLiteral("merge"), base, ours, theirs, QStringLiteral("-o"), out});
    // A file that cannot be opened gives a marker text, which keeps it apart from a file cut down
    // to nothing.
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };
    // Everything on the disk is read before it is unmounted, and checked only afterwards: a
    // failing check returns from the test at once and would leave the disk mounted inside the
    // temporary folder.
    const QByteArray atOut = contents(out);
    const QByteArray atOther = contents(other);
    // Hidden entries are listed too, since a leftover working copy may have a name starting with a
    // dot. Sorting by name gives the order expected below.
    const QStringList left =
        QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    ::umount(where.constData());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("cannot write " + QFile::encodeName(out)), r.err.constData());
    QCOMPARE(atOut, old);
    QCOMPARE(atOther, old);
    // No partial file, saved copy or report stays behind. The extra parentheses keep the commas in
    // the braces from being taken as macro arguments.
    QCOMPARE(left, (QStringList{"filler", "other-name.json", "out.json"}));
}

// The old bytes an unfinished in-place write of OUT left beside it are named, not removed.
void TestCliDiff::mergeNamesUnfinishedEarlierWrite()
{
    const QString out = m_dir.filePath(QStringLiteral("unfinished-out.json"));
    // The saved copy is recognised by its name: a dot, the name of OUT, ".talvane-old-" and a
    // varying ending, in the same folder as OUT.
    const QString kept = m_dir.filePath(QStringLiteral(".unfinished-out.json.talvane-old-Ab12Cd"));
    fixture("{\"earlier\": 1}", QFileInfo(kept).fileName());
    // Three scripts of the same content merge cleanly, so the message about the old copy is all
    // there is to tell, and it must not change the exit code from 0.
    const Result r = cli({QStringLiteral("merge"), fixture(kBase), fixture(kBase), fixture(kBase),
                          QStringLiteral("-o"), out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("an earlier write of " + QFile::encodeName(out)
                            + " did not finish; its earlier contents are kept in "
                            + QFile::encodeName(kept)),
             r.err.constData());
    QVERIFY(QFile::exists(kept));
}

// Once the conflict is settled, a clean merge takes away the report an earlier merge left, in
// either place, so no report tells of conflicts that are gone.
void TestCliDiff::mergeCleanRemovesOldReport()
{
    const QString base = fixture(kBase);
    const QString ours = fixture(replaced("再见", "拜拜"));
    const QString theirs = fixture(replaced("再见", "回见"));
    // The same text as ours: when both sides make the same change, from 再见 to 拜拜, there is no
    // conflict left.
    const QString settled = fixture(replaced("再见", "拜拜"));
    const QString out = m_dir.filePath(QStringLiteral("settled-out.json"));
    const QString elsewhere = m_dir.filePath(QStringLiteral("settled-report.txt"));
    // The first round uses the default place beside OUT, the second the one given with --report.
    for (const QStringList &extra : {QStringList(), QStringList{"--report", elsewhere}}) {
        const QString report = extra.isEmpty() ? out + QStringLiteral(".conflicts") : elsewhere;
        // This merge has to conflict and leave a report first; otherwise its absence at the end
        // would prove nothing.
        QCOMPARE(cli(QStringList{"merge", base, ours, theirs, "-o", out} + extra).exitCode, 1);
        QVERIFY(QFile::exists(report));
        const Result clean = cli(QStringList{"merge", base, ours, settled, "-o", out} + extra);
        QCOMPARE(clean.err, QByteArray());
        QCOMPARE(clean.exitCode, 0);
        QVERIFY(!QFile::exists(report));
    }
}

void TestCliDiff::mergeErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no output") << QStringList{"a", "b", "c"}
                               << QByteArray("usage: talvane-cli merge BASE OURS THEIRS -o OUT");
    QTest::newRow("two inputs") << QStringList{"a", "b", "-o", "x"}
                                << QByteArray("usage: talvane-cli merge BASE OURS THEIRS -o OUT");
    // Neither b nor c is a file made by this test, but the base is the one to be named.
    QTest::newRow("unreadable base")
        << QStringList{"/nonexistent/base.json", "b", "c", "-o", "x"}
        << QByteArray("talvane-cli merge: cannot read /nonexistent/base.json");
}

void TestCliDiff::mergeErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const Result r = cli(QStringList{QStringLiteral("merge")} + args);
    // 2 sets a merge that could not be done apart from one that ended with conflicts, which gives
    // 1.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(message), r.err.constData());
}

void TestCliDiff::gitMergeDriver()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    QTemporaryDir repo;
    const QString dir = repo.path();
    const QString cliPath = QStringLiteral(TALVANE_CLI_PATH);
    // The -c settings stand before the subcommand and hold for that call only. They supply the
    // identity commits need, fix the branch name the checkouts below rely on, and keep a user's
    // signing setup out of the test.
    auto g = [&](const QStringList &args) {
        return run(git,
                   QStringList{"-c", "user.name=Test", "-c", "user.email=test@example.invalid",
                               "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false"}
                       + args,
                   dir);
    };
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QCOMPARE(g({"init", "-q"}).exitCode, 0);
    // Git fills in %O with the base, %A with ours, %B with theirs and %P with the path in the
    // repository. It takes the result from the %A file, a temporary one, so OUT is %A and the
    // report is sent to the script's real path instead.
    QCOMPARE(g({"config", "merge.talvane.driver",
                cliPath + " merge %O %A %B -o %A --report %P.conflicts"})
                 .exitCode,
             0);
    QCOMPARE(g({"config", "diff.talvane.textconv", cliPath + " diff --textconv"}).exitCode, 0);
    // The attributes tie the two settings above to the JSON files; without them git would use its
    // own text merge and plain diff.
    QVERIFY(write(QStringLiteral(".gitattributes"), "*.json merge=talvane diff=talvane\n"));
    QVERIFY(write(QStringLiteral("script.json"), kBase));
    QCOMPARE(g({"add", "."}).exitCode, 0);
    QCOMPARE(g({"commit", "-q", "-m", "base"}).exitCode, 0);

    // Two designers change neighbouring lines: a text merge would conflict.
    QCOMPARE(g({"checkout", "-q", "-b", "other"}).exitCode, 0);
    QVERIFY(write(QStringLiteral("script.json"),
                  replaced("\"action\": \"hangup\",\n            \"description\": \"再见\"",
                           "\"action\": \"hangup\",\n            \"description\": \"拜拜\"")));
    QCOMPARE(g({"commit", "-q", "-am", "theirs"}).exitCode, 0);
    QCOMPARE(g({"checkout", "-q", "main"}).exitCode, 0);
    // The added member needs a comma after the description, so this side alters the very line the
    // other branch changed, though the two changes concern different members.
    QVERIFY(write(QStringLiteral("script.json"),
                  replaced("\"action\": \"hangup\",\n            \"description\": \"再见\"",
                           "\"action\": \"hangup\",\n            \"description\": \"再见\",\n"
                           "            \"potential\": \"5\"")));
    QCOMPARE(g({"commit", "-q", "-am", "ours"}).exitCode, 0);

    // Without --no-edit git could open an editor for the message of the merge commit.
    const Result merged = g({"merge", "-q", "--no-edit", "other"});
    QVERIFY2(merged.exitCode == 0, (merged.out + merged.err).constData());
    QFile f(dir + QStringLiteral("/script.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(loadsAsScript(bytes));
    QVERIFY(bytes.contains("\"description\": \"拜拜\""));
    QVERIFY(bytes.contains("\"potential\": \"5\""));

    // The history shows node-level lines through the textconv form.
    const Result log = g({"log", "-p", "-1", "other", "--", "script.json"});
    QCOMPARE(log.exitCode, 0);
    // Git compares the textconv output of both versions, so the change shows as one removed and
    // one added line naming the node.
    QVERIFY2(log.out.contains("-node F2 description \"再见\"\n+node F2 description \"拜拜\"\n"),
             log.out.constData());

    // A real conflict: the driver fails the merge and leaves a valid script with our side.
    QCOMPARE(g({"checkout", "-q", "-b", "third", "HEAD~1"}).exitCode, 0);
    // HEAD~1 is the first parent of the merge commit, the one named "ours", where F1 still says
    // 问候. It becomes the common base of the next merge.
    QVERIFY(write(QStringLiteral("script.json"), replaced("问候", "您好")));
    QCOMPARE(g({"commit", "-q", "-am", "third"}).exitCode, 0);
    QCOMPARE(g({"checkout", "-q", "main"}).exitCode, 0);
    // Both branches now hold kBase with only the greeting changed, 您好 there and 你好 here, so the
    // description of F1 is the one value they disagree on.
    QVERIFY(write(QStringLiteral("script.json"), replaced("问候", "你好")));
    QCOMPARE(g({"commit", "-q", "-am", "ours again"}).exitCode, 0);
    const Result conflicted = g({"merge", "-q", "--no-edit", "third"});
    QVERIFY(conflicted.exitCode != 0);
    // What the driver writes to standard error comes through in git's own, so the user sees the
    // conflict while merging.
    QVERIFY2(conflicted.err.contains("冲突：节点 F1 description"), conflicted.err.constData());
    QFile c(dir + QStringLiteral("/script.json"));
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QByteArray kept = c.readAll();
    QVERIFY(loadsAsScript(kept));
    QVERIFY(kept.contains("你好"));
    // %P.conflicts is a relative path and git starts the driver at the top of the working tree, so
    // the report lies beside the script.
    QFile report(dir + QStringLiteral("/script.json.conflicts"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(report.readAll().startsWith("冲突：节点 F1 description"));
}

// The tests need no window, only a core application, so they also run without a display.
QTEST_GUILESS_MAIN(TestCliDiff)
#include "tst_cli_diff.moc"
