/*
 * Checks what talvane-cli format prints and returns, and how diff, simulate and upload take the
 * same kind of script argument. Most slots are tables: a _data function fills the rows, and the
 * slot writes a fixture or starts bash, runs the program and compares exit code, standard output
 * and standard error. The exit codes follow one scheme: 0 with the result on standard output, 1
 * when the script cannot be read or parsed, 2 when the command line itself is wrong. One slot also
 * calls the document library in this process and holds the program's output to the same bytes.
 */
#include "clirun.h"

#include "model/flowdoc.h"
#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Runs the real talvane-cli binary on fixture files in a temporary folder.
class TestCliFormat : public QObject
{
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void usage_data();
    void usage();
    void sameBytesAsLibrary();
    void refusesWhatIsNoScriptFile_data();
    void refusesWhatIsNoScriptFile();
    void readsPipes_data();
    void readsPipes();
    void pipeOverTheBound();
    void standardInputOnce_data();
    void standardInputOnce();

private:
    using Result = CliRun;
    Result run(const QStringList &args);
    // Writes the bytes unchanged to a new file and returns its path. A failed open is not reported
    // here; it shows when the program finds no file.
    QString fixture(const QByteArray &content);
    QTemporaryDir m_dir;
    // Counted up before use, so the first fixture is flow1.json and no later one overwrites an
    // earlier one within the run.
    int m_files = 0;
};

TestCliFormat::Result TestCliFormat::run(const QStringList &args)
{
    return runTalvaneCli(args);
}

QString TestCliFormat::fixture(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("flow%1.json").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TestCliFormat::format_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("message"); // on standard error after a failure
    // The reader's own line about an unclosed container, on standard error before the message.
    QTest::addColumn<QByteArray>("report");

    // The byte order mark goes and the comma after 2 is tolerated. Keys keep their order: version
    // is raised from 1 to 3 where it stands, while the absent lock is added at the end. The slash
    // is written as "\/".
    QTest::newRow("indented, updated, bom and trailing comma")
        << QByteArray("\xEF\xBB\xBF{\"b\":[1,2,],\"a\":\"x/y\",\"version\":1}") << false << 0
        << QByteArray("{\n    \"b\": [\n        1,\n        2\n    ],\n    \"a\": \"x\\/y\",\n"
                      "    \"version\": 3,\n    \"lock\": false\n}")
        << QByteArray() << QByteArray();
    // An existing lock is set to false in its place, and the L number comes out in decimal: 0x1F
    // is 31.
    QTest::newRow("compact") << QByteArray("{ \"lock\" : true, \"n\" : L0x1F }") << true << 0
                             << QByteArray("{\"lock\":false,\"n\":L31,\"version\":3}")
                             << QByteArray() << QByteArray();
    // The old form, an object keyed by name and then by id, becomes an array whose entries carry
    // both as fields. The rule had no value and gets 0.
    QTest::newRow("classify converted")
        << QByteArray("{\"classify\":{\"A\":{\"1\":[{\"variable\":\"v\",\"compare\":\"=\"}]}}}")
        << true << 0
        << QByteArray("{\"classify\":[{\"name\":\"A\",\"id\":\"1\",\"rule\":[{\"variable\":\"v\","
                      "\"compare\":\"=\",\"value\":0}]}],\"version\":3,\"lock\":false}")
        << QByteArray() << QByteArray();
    // The length is given because QByteArray would otherwise stop at the zero byte. The 14 bytes
    // are 11 of JSON, 中 taking three of them, then the zero and two braces.
    QTest::newRow("text after the first zero byte unseen")
        << QByteArray("{\"a\":\"中\"}\0{{{", 14) << true << 0
        << QByteArray("{\"a\":\"中\",\"version\":3,\"lock\":false}") << QByteArray()
        << QByteArray();
    // Far larger than the pieces the output is written in.
    QByteArray big = "{\"a\":[";
    QByteArray bigPretty = "{\n    \"a\": [";
    QByteArray bigCompact = "{\"a\":[";
    // The input and both expected outputs grow side by side, so the three must use the same
    // numbers. The indented form puts each number on a line of its own behind eight spaces.
    for (int i = 0; i < 40000; ++i) {
        const QByteArray n = QByteArray::number(i);
        big += (i ? "," : "") + n;
        bigPretty += (i ? ",\n        " : "\n        ") + n;
        bigCompact += (i ? "," : "") + n;
    }
    big += "]}";
    bigPretty += "\n    ],\n    \"version\": 3,\n    \"lock\": false\n}";
    bigCompact += "],\"version\":3,\"lock\":false}";
    QTest::newRow("large, indented")
        << big << false << 0 << bigPretty << QByteArray() << QByteArray();
    QTest::newRow("large, compact")
        << big << true << 0 << bigCompact << QByteArray() << QByteArray();
    // The file is read in pieces far smaller than these texts.
    QTest::newRow("large, then a zero byte and more text")
        << big + QByteArray(1, '\0') + QByteArray(200000, '{') << true << 0 << bigCompact
        << QByteArray() << QByteArray();
    // Dropping the last byte of big reopens the root object so that b can be added. The comma
    // missing after "c":1 breaks the inner object, and the report shows what it held by then.
    QTest::newRow("large, unclosed object far into the file reported once")
        << big.left(big.size() - 1) + ",\"b\":{\"c\":1 \"d\":2}}" << false << 1 << QByteArray()
        << QByteArray("not valid JSON") << QByteArray("parse error! last object:{\"c\":1}\n");
    // The text ends at the zero byte, so the parser is left with {"a": and no value, although the
    // bytes after it would complete the object.
    QTest::newRow("zero byte inside the value")
        << QByteArray("{\"a\":\0 1}", 9) << false << 1 << QByteArray()
        << QByteArray("not valid JSON") << QByteArray();
    QTest::newRow("not json") << QByteArray("{\"a\":01}") << false << 1 << QByteArray()
                              << QByteArray("not valid JSON") << QByteArray();
    QTest::newRow("empty file") << QByteArray() << false << 1 << QByteArray()
                                << QByteArray("not valid JSON") << QByteArray();
    // Where and why, as the editor says it: the line, the column and the text around the place.
    QTest::newRow("not json says where")
        << QByteArray("{\n  \"a\": 1,\n  \"b\" 2\n}") << false << 1 << QByteArray()
        << QByteArray("not valid JSON at line 3, column 7: \"b\" 【here】2") << QByteArray();
    QTest::newRow("a key given twice")
        << QByteArray("{\"flow\": {\"F1\": {},\n  \"F1\": {}}}") << false << 1 << QByteArray()
        << QByteArray("not valid JSON (duplicate key) at line 2, column 3: 【here】\"F1\": {}}}")
        << QByteArray();
    // big without its last brace fills size - 1 columns, the comma takes the next one and the
    // quote of the repeated key the one after, hence size - 1 + 2. The text is all ASCII, so bytes
    // and columns agree.
    QTest::newRow("a key given twice far into one long line")
        << big.left(big.size() - 1) + ",\"a\":4}" << false << 1 << QByteArray()
        << QByteArray("(duplicate key) at line 1, column ") + QByteArray::number(big.size() - 1 + 2)
               + ": "
        << QByteArray();
    // Valid JSON, so the failure has a message of its own and must not be called a parse error.
    QTest::newRow("root not an object") << QByteArray("[1,2]") << false << 1 << QByteArray()
                                        << QByteArray("not a JSON object") << QByteArray();
    QTest::newRow("missing closing brace reports the partial object on standard error")
        << QByteArray("{\"a\":1,\"b\":[\"x\"]") << false << 1 << QByteArray()
        << QByteArray("not valid JSON")
        << QByteArray("parse error! last object:{\"a\":1,\"b\":[\"x\"]}\n");
}

void TestCliFormat::format()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, compact);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, report);
    const QString path = fixture(content);
    QStringList args{"format", path};
    if (compact)
        args << "--compact";
    const Result r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    if (exitCode == 0) {
        QCOMPARE(r.err, QByteArray());
    } else {
        // The reader's report comes first and the program's message is what remains. An empty
        // report matches any beginning, but an unexpected report line would still fail the check
        // below, which allows exactly one line.
        QVERIFY2(r.err.startsWith(report), r.err.constData());
        const QByteArray last = r.err.mid(report.size());
        QVERIFY2(last.endsWith('\n') && last.count('\n') == 1, r.err.constData());
        QVERIFY2(last.contains(path.toLocal8Bit()), r.err.constData());
        QVERIFY2(last.contains(message), r.err.constData());
    }
}

// Besides pipes, only regular files within the size bound are read: a device or a folder is
// refused at once (/dev/zero would never end) and so is a huge file.
void TestCliFormat::refusesWhatIsNoScriptFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("zero device") << "/dev/zero" << QByteArray("not a regular file");
    QTest::newRow("folder") << "folder" << QByteArray("not a regular file");
    // The number comes from the library's constant, so the expected message follows when the bound
    // changes.
    QTest::newRow("over the bound")
        << "large"
        << QByteArray("larger than ") + QByteArray::number(kMaxScriptFileBytes) + " bytes";
    QTest::newRow("missing") << "missing" << QByteArray("No such file or directory");
}

void TestCliFormat::refusesWhatIsNoScriptFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // A kind that starts with a slash is used as the path itself; the others are names inside the
    // temporary folder. "missing" matches neither branch below and so is never created.
    QString path = kind.startsWith('/') ? kind : dir.filePath(kind);
    const QByteArray cpath = QFile::encodeName(path);
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == "large") {
        // A sparse file: its size is one byte over the bound without the disk space.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(kMaxScriptFileBytes) + 1));
    }
    // upload has to refuse the file in the same words as format. The single error line checked
    // below also rules out a further complaint about the connection.
    for (const QStringList &args :
         {QStringList{"format", path}, QStringList{"upload", "--addr", "127.0.0.1:9", path}}) {
        const Result r = run(args);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains("cannot read " + cpath + ": " + message), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
    }
}

// A script that comes through a pipe reads as the same script in a file: standard input as "-",
// the shell's "<(…)" (what "git show" piped in gives) and a named pipe whose writer comes later.
void TestCliFormat::readsPipes_data()
{
    // $2 is a fresh temporary folder, for the rows that need a file or a pipe on disk.
    QTest::addColumn<QString>("shell"); // run by bash with $0 talvane-cli, $1 the script's text
    QTest::newRow("standard input") << QStringLiteral(R"(printf %s "$1" | "$0" format -)");
    QTest::newRow("process substitution") << QStringLiteral(R"("$0" format <(printf %s "$1"))");
    // The writer sleeps in the background so that format normally opens the pipe first and has to
    // wait for it. A failed mkfifo ends the script at once, since the redirection would otherwise
    // create a plain file.
    QTest::newRow("named pipe") << QStringLiteral(
        R"(mkfifo "$2/pipe" || exit 1; { sleep 0.2; printf %s "$1" > "$2/pipe"; } & "$0" format "$2/pipe")");
    // The && needs diff to return 0 for equal scripts, and the output check needs it to print
    // nothing: only the text from format may reach standard output.
    QTest::newRow("diff of a pipe and a file")
        << QStringLiteral(R"(printf %s "$1" > "$2/f.json"; )"
                          R"("$0" diff <(printf %s "$1") "$2/f.json" && "$0" format "$2/f.json")");
}

void TestCliFormat::readsPipes()
{
    QFETCH(QString, shell);
    const QByteArray script = "{\"flow\":{\"Start\":{\"action\":\"start\"}},\"b\":[1,2,],\"a\":1}";
    // The reference is the output for the same script from a regular file; each shell line must
    // reproduce it byte for byte.
    const Result fromFile = run({"format", fixture(script)});
    QCOMPARE(fromFile.exitCode, 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess p;
    // bash is needed for "<(…)", which a plain sh may lack. After -c and the command, the next
    // argument becomes $0 and the following ones $1 and $2.
    p.start(QStringLiteral("bash"),
            {"-c", shell, QStringLiteral(TALVANE_CLI_PATH), QString::fromUtf8(script), dir.path()});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), fromFile.out);
}

// A pipe has no size to refuse beforehand: the bound holds as the bytes come.
void TestCliFormat::pipeOverTheBound()
{
    QProcess p;
    // head sends one byte more than the bound. The shell returns the exit code of the last command
    // in the pipeline, so head being cut off when the reader stops early does not count.
    p.start(QStringLiteral("bash"),
            {"-c", QStringLiteral(R"(head -c "$1" /dev/zero | "$0" format -)"),
             QStringLiteral(TALVANE_CLI_PATH), QString::number(kMaxScriptFileBytes + 1)});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    // The whole of standard error is compared: the zero bytes must lead to the size message alone,
    // with no parse error, and "-" stands where a file name would.
    QCOMPARE(p.readAllStandardError(), "talvane-cli format: cannot read -: larger than "
                                           + QByteArray::number(kMaxScriptFileBytes) + " bytes\n");
}

// Standard input ends after one script: a second "-" is refused rather than read as nothing, and
// simulate, which reads its inputs there, takes no script from it.
void TestCliFormat::standardInputOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("diff of standard input with itself")
        << QStringList{"diff", "-", "-"} << 2
        << QByteArray("talvane-cli diff: standard input can be read only once\n");
    QTest::newRow("simulate") << QStringList{"simulate", "-"} << 2
                              << QByteArray("talvane-cli simulate: the inputs come on standard "
                                            "input, so the script cannot\n");
}

void TestCliFormat::standardInputOnce()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // A script is really supplied on standard input, so the refusal cannot come from finding it
    // empty.
    const Result r = runTalvaneCli(args, "{\"flow\":{}}");
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // Only the beginning is compared, which leaves room for further text such as the usage.
    QVERIFY2(r.err.startsWith(message), r.err.constData());
}

void TestCliFormat::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no command") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("format without file") << QStringList{"format"} << 2;
    QTest::newRow("format with only the option") << QStringList{"format", "--compact"} << 2;
    // The names need not exist: the command line is refused with 2, not with the 1 of an
    // unreadable file.
    QTest::newRow("two files") << QStringList{"format", "a.json", "b.json"} << 2;
    QTest::newRow("unknown option") << QStringList{"format", "--pretty", "a.json"} << 2;
    // The one row with a well-formed command line. It fails on reading, hence exit code 1, and its
    // message must name the path.
    QTest::newRow("missing file") << QStringList{"format", "/nonexistent/flow.json"} << 1;
}

void TestCliFormat::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const Result r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!r.err.isEmpty());
    if (exitCode == 1)
        QVERIFY(r.err.contains("/nonexistent/flow.json"));
}

// The option may come first, and the output is exactly what the editor's save produces for a
// document that was only loaded.
void TestCliFormat::sameBytesAsLibrary()
{
    QByteArray content = "{\"flow\":{\"Start\":{\"action\":\"start\",\"position\":{\"x\":2500,"
                         "\"y\":50},\"subflow\":{\"F1\":{\"condition\":{\"text\":[\"是\"]}}}},";
    // Gives F1 to F399, with fractions in most x values: F3 gets 21.75 and F399 gets 2892.75. The
    // latter is just within the six significant digits that QByteArray::number writes by default,
    // so no value is rounded.
    for (int i = 1; i < 400; ++i)
        content += "\"F" + QByteArray::number(i) + "\":{\"action\":\"hangup\",\"position\":{\"x\":"
                   + QByteArray::number(i * 7.25) + ",\"y\":-3},\"argument\":\"'再见','1'\"},";
    content += "\"G1\":{\"action\":\"global\"}},\"version\":2}";
    JsonValue *doc = jv_parse(content.constData());
    QVERIFY(doc);
    // The update has to run between parsing and serializing, as the program's output includes its
    // changes; this document starts at version 2.
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    char *saved = jv_serialize_pretty(doc);
    // QByteArray copies the text, so the serialized buffer can be released on the next line. The
    // text and the document are freed separately, each with its own function.
    const QByteArray expected(saved);
    jv_free_text(saved);
    jv_free(doc);

    const Result r = run({"format", "--compact", fixture(content)});
    QCOMPARE(r.exitCode, 0);
    // Only the start is checked: no line break or space after the brace shows that the leading
    // --compact took effect.
    QVERIFY(r.out.startsWith("{\"flow\":"));
    const Result indented = run({"format", fixture(content)});
    QCOMPARE(indented.exitCode, 0);
    QCOMPARE(indented.out, expected);
    // Formatting its own output again changes nothing.
    const Result again = run({"format", fixture(indented.out)});
    QCOMPARE(again.out, expected);
}

// No application object is created. The QProcess calls in these slots block in waitForFinished and
// need no event loop.
QTEST_APPLESS_MAIN(TestCliFormat)
#include "tst_cli_format.moc"
