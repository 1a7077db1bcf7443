// tools/check-levels on small repositories that hold one include each, and on this checkout.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the script tools/check-levels through bash and compares its exit code and both output
// streams with what is expected. For the small repositories a test writes kGoodTree, adds the one
// file in question, runs git init and git add, and only then starts the check; the last test
// points the script at the project's own sources instead. Each program goes through runProgram(),
// which hands back a Run, so a program that hangs or cannot start shows up as exit code -1 and
// fails the comparison rather than blocking the test.
struct Run
{
    int exitCode = -1; // -1 when it did not start or did not finish
    QByteArray out;
    QByteArray err;
};

// Starts the program directly, without a shell, and waits for its end. An empty dir keeps the
// working directory of the test. If the start or the run takes too long, the result keeps its
// defaults: -1 and no output.
Run runProgram(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(20000))
        return r;
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed process end before p is destroyed, as QProcess must not
        // be destroyed while its process still runs.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1, which no test takes for a
    // result of the script.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run checkLevels(const QString &root)
{
    // The macro is joined to the path at compile time, so it has to be a string literal. The tree
    // to check is passed as an argument, which lets the script of this checkout examine any
    // folder.
    return runProgram(QStringLiteral("bash"),
                      {QStringLiteral(TALVANE_SOURCE_DIR "/tools/check-levels"), root});
}

// Creates the parent folders too, so the entries of a tree can be written in any order. An
// existing file is overwritten.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // write() returns the number of bytes taken or -1, so a partial write also counts as a
    // failure.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A tree that keeps the layout: a header in a few folders of each level, each including one
// below it.
const QList<QPair<const char *, const char *>> kGoodTree{
    {"src/model/json.h", "#pragma once\n"},
    {"src/model/json_read.cpp", "#include \"model/json.h\"\n#include \"json.h\"\n"},
    {"src/base/documentaccess.h", "#include \"model/json.h\"\n#include <QString>\n"},
    {"src/properties/flowactionitemmodel.h", "#include \"base/documentaccess.h\"\n"},
    {"src/diagram/arrow.h", "#include \"properties/flowactionitemmodel.h\"\n"},
    {"src/app/talvanewidget.h", "#include \"diagram/arrow.h\"\n"},
    {"src/cli/main.cpp", "#include \"base/documentaccess.h\"\n"},
    {"src/exporter/main.cpp", "#include \"diagram/arrow.h\"\n"},
    {"tests/common/testdocument.h", "#pragma once\n"},
    {"bench/bench_json.cpp", "#include \"model/json.h\"\n#include <benchmark/benchmark.h>\n"},
};

} // namespace

class TestCheckLevels : public QObject
{
    Q_OBJECT

private slots:
    void oneInclude_data();
    void oneInclude();
    void folderInNoLevel();
    void thisCheckoutHolds();
};

// Each row gives a file to add, the include it holds and a part of the expected message. The rows
// up to "fixtures serve every level" must pass, and the others must each draw one complaint. The
// file names differ from those in kGoodTree, as an equal name would overwrite a file there.
void TestCheckLevels::oneInclude_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("complaint"); // empty: the tree holds

    QTest::newRow("own folder named from src/")
        << "src/diagram/linkcache.cpp" << QByteArray("#include \"diagram/arrow.h\"") << "";
    QTest::newRow("own folder's header by its name")
        << "src/diagram/linkcache.cpp" << QByteArray("#include \"arrow.h\"") << "";
    QTest::newRow("lower level") << "src/diagram/linkcache.cpp"
                                 << QByteArray("#include \"model/json.h\"") << "";
    // Order counts inside a level as well: properties/ comes before diagram/ in level 2, so
    // diagram/ may use it. The row "later folder of the same level" tries the opposite direction.
    QTest::newRow("earlier folder of the same level")
        << "src/diagram/linkcache.cpp"
        << QByteArray("#include \"properties/flowactionitemmodel.h\"") << "";
    QTest::newRow("system header")
        << "src/model/json_write.cpp" << QByteArray("#include <cstdio>") << "";
    // A folder in angle brackets is not wrong in itself; rapidjson/ is simply not one of the
    // project's.
    QTest::newRow("another library's header with a folder")
        << "bench/bench_kb.cpp" << QByteArray("#include <rapidjson/document.h>") << "";
    // The same include is refused for a file in src/properties/. A test is held to the level of
    // its folder but not to the order inside that level.
    QTest::newRow("test of a folder uses a later folder of its level")
        << "tests/properties/tst_propertyelements.cpp" << QByteArray("#include \"diagram/arrow.h\"")
        << "";
    // tests/common/ is free of the level rule, so a fixture may include even the window from app/.
    QTest::newRow("fixtures serve every level")
        << "tests/common/canvasscreen.h" << QByteArray("#include \"app/talvanewidget.h\"") << "";

    QTest::newRow("parent folder")
        << "src/exporter/main2.cpp" << QByteArray("#include \"../cli/documentfile.h\"")
        << "includes \"../cli/documentfile.h\" through \"..\"";
    // The path leads back to the file's own folder, which would be allowed if written plainly; the
    // ".." alone is enough for a complaint.
    QTest::newRow("parent folder inside the path")
        << "src/diagram/linkcache.cpp" << QByteArray("#include \"model/../diagram/arrow.h\"")
        << "through \"..\"";
    QTest::newRow("parent folder in a benchmark")
        << "bench/bench_scene.cpp" << QByteArray("#include \"../src/model/json.h\"")
        << "through \"..\"";
    // This include also climbs from model/ to app/, yet the message is about the "..", and
    // oneInclude() accepts just one complaint per line.
    QTest::newRow("the window from the model, through the parent folder")
        << "src/model/flowdoc.cpp" << QByteArray("#include \"../app/talvanewidget.h\"")
        << "includes \"../app/talvanewidget.h\" through \"..\"";
    QTest::newRow("the window from the model, in angle brackets")
        << "src/model/flowdoc.cpp" << QByteArray("#include <app/talvanewidget.h>")
        << "includes the project's header <app/talvanewidget.h> in angle brackets";
    // Breaks two rules at once, and the angle brackets are what gets reported, not the "..".
    QTest::newRow("parent folder in angle brackets")
        << "src/model/flowdoc.cpp" << QByteArray("#include <../app/talvanewidget.h>")
        << "<../app/talvanewidget.h> in angle brackets";
    QTest::newRow("own folder in angle brackets through a dot")
        << "src/model/json_write.cpp" << QByteArray("#include <./json.h>")
        << "<./json.h> in angle brackets";
    // The preprocessor allows blanks before and after the '#', so the script has to recognise such
    // a directive as well.
    QTest::newRow("spaces in the directive")
        << "src/diagram/linkcache.cpp" << QByteArray("  #  include   \"../model/json.h\"")
        << "through \"..\"";
    QTest::newRow("project header in angle brackets, by folder")
        << "src/diagram/linkcache.cpp" << QByteArray("#include <model/json.h>")
        << "includes the project's header <model/json.h> in angle brackets";
    // Without a folder only the file name can give it away: json.h is a header of src/model/ in
    // the good tree.
    QTest::newRow("project header in angle brackets, by name")
        << "src/model/json_write.cpp" << QByteArray("#include <json.h>")
        << "<json.h> in angle brackets";
    // The good tree has no product/version.h, so the script must know this header as the project's
    // without finding the file.
    QTest::newRow("generated header in angle brackets")
        << "src/app/about.cpp" << QByteArray("#include <product/version.h>")
        << "<product/version.h> in angle brackets";
    // Fixture headers count as the project's own too; testdocument.h lies in tests/common/.
    QTest::newRow("fixture in angle brackets")
        << "tests/app/tst_recovery.cpp" << QByteArray("#include <testdocument.h>")
        << "<testdocument.h> in angle brackets";
    QTest::newRow("higher level") << "src/diagram/linkcache.cpp"
                                  << QByteArray("#include \"app/talvanewidget.h\"")
                                  << "includes app/, a higher level than diagram/";
    QTest::newRow("later folder of the same level")
        << "src/properties/flowactionitemmodel.cpp" << QByteArray("#include \"diagram/arrow.h\"")
        << "includes diagram/, which comes after properties/ in level 2";
    // Both folders are in level 3, where exporter/ stands before app/, so the message speaks of
    // the order and not of a higher level.
    QTest::newRow("talvane-export includes the window")
        << "src/exporter/main2.cpp" << QByteArray("#include \"app/talvanewidget.h\"")
        << "includes app/, which comes after exporter/ in level 3";
    QTest::newRow("command line tool includes the widgets")
        << "src/cli/cmd_export.cpp" << QByteArray("#include \"diagram/arrow.h\"")
        << "includes diagram/, a higher level than cli/";
    // Tests are free of the order inside a level, but not of the levels themselves.
    QTest::newRow("test includes a higher level")
        << "tests/diagram/tst_arrow.cpp" << QByteArray("#include \"app/talvanewidget.h\"")
        << "includes app/, a higher level than diagram/";
    // An unknown folder in quotes is refused instead of being taken for another library's.
    QTest::newRow("folder that is none of src/")
        << "src/diagram/linkcache.cpp" << QByteArray("#include \"widgets/view.h\"")
        << "includes widgets/, which is no folder of src/";
}

// The good tree plus one file holding the line: the check holds, or names the file, the line and
// what is wrong, and fails.
void TestCheckLevels::oneInclude()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, line);
    QFETCH(QString, complaint);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The rest of the tree keeps the rules, so any complaint can only come from the file added
    // after it.
    for (const auto &f : kGoodTree)
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(f.first)), f.second));
    // The line comes second, after one that keeps the layout.
    QVERIFY(writeFile(dir.filePath(file), "#include <vector>\n" + line + "\n"));
    QCOMPARE(runProgram(QStringLiteral("git"), {"init", "-q"}, dir.path()).exitCode, 0);
    // The files are only staged; no commit is made, so no git user name has to be configured.
    QCOMPARE(runProgram(QStringLiteral("git"), {"add", "-A"}, dir.path()).exitCode, 0);

    const Run r = checkLevels(dir.path());
    if (complaint.isEmpty()) {
        // Compared first, so that a complaint nobody expected is printed when the row fails.
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray("levels hold\n"));
        QCOMPARE(r.exitCode, 0);
    } else {
        const QString expected = file + QStringLiteral(":2: ");
        QVERIFY2(r.err.startsWith(expected.toUtf8()), r.err.constData());
        QVERIFY2(r.err.contains(complaint.toUtf8()), r.err.constData());
        // One newline means one complaint: the wrong include is reported once, and the good tree
        // adds nothing.
        QCOMPARE(r.err.count('\n'), 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.exitCode, 1);
    }
}

// A folder the levels do not name is refused, so a new folder gets its place.
void TestCheckLevels::folderInNoLevel()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &f : kGoodTree)
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(f.first)), f.second));
    // The header includes nothing, so the folder alone is the reason for the refusal.
    QVERIFY(writeFile(dir.filePath("src/widgets/view.h"), "#pragma once\n"));
    QCOMPARE(runProgram(QStringLiteral("git"), {"init", "-q"}, dir.path()).exitCode, 0);
    QCOMPARE(runProgram(QStringLiteral("git"), {"add", "-A"}, dir.path()).exitCode, 0);
    const Run r = checkLevels(dir.path());
    // The message names the folder with no file or line number, and the whole text is compared, so
    // it must also be the only complaint.
    QCOMPARE(r.err, QByteArray("src/widgets/: in no level of tools/check-levels\n"));
    QCOMPARE(r.exitCode, 1);
}

// Applies the rules to the real sources, so an include that breaks the layout fails the test run;
// the script's messages are printed in that case.
void TestCheckLevels::thisCheckoutHolds()
{
    const QString top = QStringLiteral(TALVANE_SOURCE_DIR);
    // The test is skipped outside a git checkout, for example in an unpacked source archive, and
    // also when git cannot be started, since runProgram() then gives -1.
    if (runProgram(QStringLiteral("git"), {"rev-parse", "--git-dir"}, top).exitCode != 0)
        QSKIP("the sources are not a git checkout");
    const Run r = checkLevels(top);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("levels hold\n"));
}

// Sets up a QCoreApplication without any GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestCheckLevels)
#include "tst_checklevels.moc"
