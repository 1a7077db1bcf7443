// talvane-cli prompts and import-recordings, run as real processes on real scripts and on WAV
// files made by sox.
#include "clirun.h"
#include "soxwav.h"

#include "voice/voiceimport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Four playback rows come out of this: F1 plays a.wav and b.wav, F2 plays a.wav again with no text
// of its own, and the prompt P1 plays c.wav. The texts carry what an export can trip on: quotes,
// an escaped line break and a comma. Backslashes are doubled because C++ takes one level away and
// JSON the next, so \\\" reaches the tool as \" and is read as a plain quote.
const char kScript[] = "{\"flow\":{"
                       "\"F1\":{\"action\":\"play\",\"playbacks\":[\"a.wav\",\"b.wav\"],"
                       "\"playbacks_text\":[\"您好，\\\"星河\\\"宽带\",\"第二行\\n续\"]},"
                       "\"F2\":{\"action\":\"play\",\"playbacks\":[\"a.wav\"]}},"
                       "\"prompt\":{\"P1\":{\"playbacks\":[\"c.wav\"],"
                       "\"playbacks_text\":[\"资费, 每月六十元\"]}}}";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Tests copy it into their own folder before an import, since recordings land beside the script by
// default and would otherwise end up in the source tree.
QString exampleScript()
{
    return QStringLiteral(TALVANE_SOURCE_DIR "/docs/examples/broadband-renewal.json");
}

} // namespace

// Qt Test calls init() before each test function and each data row, so every run starts with a new
// folder: flow.json, a usable a.wav, no b.wav, and a c.wav in the wrong format. The expected
// statuses and file counts below depend on that set.
class TestCliPrompts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void table();
    void csvReadsBackInPython();
    void recordingScript();
    void usage_data();
    void usage();
    void importBringsEveryFileIn();
    void importReportsWhatIsMissing();
    void importToAnotherFolderAndForce();
    void progressOnlyOnATerminal();

private:
    // Fills studio with the example's recordings, less those in leaveOut, which takes names
    // without their extension. An empty return means a tone could not be made.
    QString studioWithEveryRecording(QTemporaryDir &studio, const QStringList &leaveOut = {});
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_script;
};

void TestCliPrompts::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_script = m_dir->filePath("flow.json");
    QVERIFY(writeFile(m_script, kScript));
    // The first tone doubles as the test for sox: a failure here skips, while a failure for c.wav,
    // once sox has worked, is an error.
    if (!soxTone(m_dir->filePath("a.wav"), 8000, 1, 16, 0.5))
        QSKIP("sox is not installed");
    QVERIFY(soxTone(m_dir->filePath("c.wav"), 16000, 2, 16, 1.0));
}

void TestCliPrompts::table()
{
    const CliRun r = runTalvaneCli({"prompts", m_script});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    // Four rows end in four line breaks, and split() gives one more, empty piece after the last,
    // hence 5.
    QCOMPARE(lines.size(), 5); // one line per row, a text's line break shown as a space
    QCOMPARE(lines[0], QString("F1\tplaybacks 1\ta.wav\t正常\t0.50s\t您好，\"星河\"宽带"));
    QCOMPARE(lines[1], QString("F1\tplaybacks 2\tb.wav\t缺失\t\t第二行 续"));
    QCOMPARE(lines[3], QString("知识库问题 P1\tplaybacks 1\tc.wav\t不是8kHz单声道16位\t1.00s\t"
                               "资费, 每月六十元"));
}

void TestCliPrompts::csvReadsBackInPython()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const CliRun r = runTalvaneCli({"prompts", m_script, "--csv"});
    QCOMPARE(r.exitCode, 0);
    // The utf-8-sig codec below drops these three bytes; read as plain UTF-8 they would stick to
    // the first heading, and row 0 would not compare equal.
    QVERIFY(r.out.startsWith("\xEF\xBB\xBF"));
    const QString csvPath = m_dir->filePath("prompts.csv");
    QVERIFY(writeFile(csvPath, r.out));

    QProcess p;
    p.start(python, {"-c",
                     "import csv, json, sys\n"
                     "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                     "    print(json.dumps(list(csv.reader(f))))\n",
                     csvPath});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 5);
    auto row = [&](int i) {
        QStringList out;
        for (const QJsonValue &v : rows[i].toArray())
            out << v.toString();
        return out;
    };
    QCOMPARE(row(0), QStringList({"element", "kind", "list", "position", "file", "text", "status",
                                  "seconds"}));
    QCOMPARE(row(1), QStringList({"F1", "node", "playbacks", "1", "a.wav", "您好，\"星河\"宽带",
                                  "present", "0.50"}));
    // Unlike the table, the CSV keeps the text's line break, which a reader accepts because the
    // cell is quoted.
    QCOMPARE(row(2),
             QStringList({"F1", "node", "playbacks", "2", "b.wav", "第二行\n续", "missing", ""}));
    QCOMPARE(row(4), QStringList({"P1", "prompt", "playbacks", "1", "c.wav", "资费, 每月六十元",
                                  "wrong-format", "1.00"}));
}

void TestCliPrompts::recordingScript()
{
    const CliRun r = runTalvaneCli({"prompts", "--script", m_script});
    QCOMPARE(r.exitCode, 0);
    // The list is per file: the two uses of a.wav share entry 1, with the text from F1 because F2
    // gives none.
    QCOMPARE(QString::fromUtf8(r.out),
             QString("1. a.wav\t您好，\"星河\"宽带\t(F1 playbacks 1; F2 playbacks 1)\n"
                     "2. b.wav\t第二行 续\t(F1 playbacks 2)\n"
                     "3. c.wav\t资费, 每月六十元\t(知识库问题 P1 playbacks 1)\n"));
}

void TestCliPrompts::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Status 2 is for a faulty command line and 1 for a good one whose file or folder is not
    // there. The tests do not create a.json, so a 2 beside it also shows that the arguments are
    // judged before the script is opened.
    QTest::newRow("prompts without a script") << QStringList{"prompts"} << 2;
    QTest::newRow("prompts, two scripts") << QStringList{"prompts", "a.json", "b.json"} << 2;
    QTest::newRow("prompts, unknown option") << QStringList{"prompts", "a.json", "--tsv"} << 2;
    QTest::newRow("prompts, both exports")
        << QStringList{"prompts", "a.json", "--csv", "--script"} << 2;
    QTest::newRow("prompts, no such script") << QStringList{"prompts", "/no/such.json"} << 1;
    QTest::newRow("import without a folder") << QStringList{"import-recordings", "a.json"} << 2;
    QTest::newRow("import, --to without its folder")
        << QStringList{"import-recordings", "a.json", "dir", "--to"} << 2;
    QTest::newRow("import, unknown option")
        << QStringList{"import-recordings", "a.json", "dir", "--quiet"} << 2;
    QTest::newRow("import from no folder")
        << QStringList{"import-recordings", "SCRIPT", "/no/such/folder"} << 1;
}

void TestCliPrompts::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // The match is case-sensitive, so the --script option is left alone while the placeholder
    // becomes this run's path.
    args.replaceInStrings("SCRIPT", m_script);
    const CliRun r = runTalvaneCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(r.out.isEmpty());
}

QString TestCliPrompts::studioWithEveryRecording(QTemporaryDir &studio, const QStringList &leaveOut)
{
    // What a studio sends back: some at 16 kHz stereo, some already 8 kHz mono, the names in
    // capitals or mixed case.
    const QStringList names = {"kaichangbai",    "xunwen_xufei",    "zaiwen_xufei",
                               "meiyou_tingdao", "meiyou_tingqing", "zhuanjie_tishi",
                               "jieshuyu",       "zaiqueren",       "zifei",
                               "shenfen",        "wangsu"};
    for (int i = 0; i < names.size(); ++i) {
        // Skipping by name leaves the index running, so the remaining files keep the format and
        // spelling they have in a full set.
        if (leaveOut.contains(names[i]))
            continue;
        // Odd positions become capitals at 16 kHz stereo, even ones stay in lower case with .Wav
        // at 8 kHz mono: position 1 gives XUNWEN_XUFEI.WAV, position 10 wangsu.Wav.
        const QString name = i % 2 ? names[i].toUpper() + ".WAV" : names[i] + ".Wav";
        if (!soxTone(studio.filePath(name), i % 2 ? 16000 : 8000, i % 2 ? 2 : 1, 16, 0.4))
            return QString();
    }
    return studio.path();
}

void TestCliPrompts::importBringsEveryFileIn()
{
    const QString script = m_dir->filePath("renewal.json");
    QVERIFY(QFile::copy(exampleScript(), script));
    QTemporaryDir studio;
    QVERIFY(!studioWithEveryRecording(studio).isEmpty());

    CliRun r = runTalvaneCli({"import-recordings", script, studio.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("已导入"), 11);
    const QStringList names = QDir(m_dir->path()).entryList({"*.wav"});
    for (const QString &name : names) {
        // These two come from init(), and c.wav would fail the format checks on purpose.
        if (name == "a.wav" || name == "c.wav")
            continue;
        VoiceWaveInfo info;
        QCOMPARE(voiceProbeFile(m_dir->filePath(name).toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.sampleRate, 8000u);
        QCOMPARE(info.channels, 1u);
        QCOMPARE(info.bitsPerSample, 16u);
        QVERIFY(info.dataBytes > 0);
    }
    // Checked as well because the loop alone would pass on an empty list. Eleven imports join
    // a.wav and c.wav.
    QCOMPARE(names.size(), 11 + 2);

    const CliRun lint = runTalvaneCli({"lint", "--json", script});
    QVERIFY2(!lint.out.contains("voice-file-missing"), lint.out.constData());
    const CliRun table = runTalvaneCli({"prompts", "--csv", script});
    QCOMPARE(table.out.count(",present,"), 11);

    // A second run keeps what is there.
    r = runTalvaneCli({"import-recordings", script, studio.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("已存在，保留"), 11);
}

void TestCliPrompts::importReportsWhatIsMissing()
{
    const QString script = m_dir->filePath("renewal.json");
    QVERIFY(QFile::copy(exampleScript(), script));
    QTemporaryDir studio;
    QVERIFY(!studioWithEveryRecording(studio, {"zifei"}).isEmpty());
    // Names are matched without regard to case, so the good wangsu.Wav has to go or it would be a
    // second candidate for wangsu.wav.
    QVERIFY(QFile::remove(studio.filePath("wangsu.Wav")));
    QVERIFY(writeFile(studio.filePath("WANGSU.wav"), "a text file, not a recording"));

    const CliRun r = runTalvaneCli({"import-recordings", script, studio.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.contains("zifei.wav: 录音目录中没有\n"));
    QVERIFY(r.out.contains("wangsu.wav: 未导入：文件格式不支持"));
    QCOMPARE(r.out.count("已导入"), 9);
    QVERIFY(!QFile::exists(m_dir->filePath("zifei.wav")));
    QVERIFY(!QFile::exists(m_dir->filePath("wangsu.wav")));
    // Nothing of the refused import is left beside the script, not even a hidden temporary file:
    // the two scripts, a.wav and c.wav, and the nine imported.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4 + 9);
}

void TestCliPrompts::importToAnotherFolderAndForce()
{
    QTemporaryDir studio;
    QVERIFY(soxTone(studio.filePath("A.WAV"), 16000, 2, 16, 0.3));
    QVERIFY(soxTone(studio.filePath("b.wav"), 8000, 1, 16, 0.3));
    QVERIFY(soxTone(studio.filePath("C.wav"), 8000, 1, 16, 0.3));
    const QString folder = m_dir->filePath("voices");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = "an older take";
    // These bytes are no WAV file, so the probe after the --force run can succeed just because the
    // file was replaced. Before that, its mere presence is enough for it to be kept.
    QVERIFY(writeFile(folder + "/b.wav", old));

    CliRun r = runTalvaneCli({"import-recordings", m_script, studio.path(), "--to", folder});
    QCOMPARE(r.exitCode, 0);
    // a.wav and c.wav are imported although flow.json has both beside it: the folder given with
    // --to is the one looked at.
    QCOMPARE(QString::fromUtf8(r.out),
             QString("a.wav: 已导入\nb.wav: 已存在，保留\nc.wav: 已导入\n"));
    QFile kept(folder + "/b.wav");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    kept.close();

    r = runTalvaneCli({"import-recordings", "--force", m_script, studio.path(), "--to", folder});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count("已导入"), 3);
    VoiceWaveInfo info;
    QCOMPARE(voiceProbeFile((folder + "/b.wav").toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.sampleRate, 8000u);
    // The files beside the script are not where the import was sent.
    QVERIFY(!QFile::exists(m_dir->filePath("b.wav")));
}

void TestCliPrompts::progressOnlyOnATerminal()
{
    QTemporaryDir studio;
    QVERIFY(soxTone(studio.filePath("b.wav"), 8000, 1, 16, 0.2));
    // Into a pipe: the result lines and nothing else.
    CliRun piped = runTalvaneCli({"import-recordings", m_script, studio.path()});
    // The studio holds b.wav alone, yet the run succeeds because a.wav and c.wav are already
    // beside the script and so are not missing.
    QCOMPARE(piped.exitCode, 0);
    QVERIFY(piped.err.isEmpty());

    // On a terminal (script(1) gives the tool one): the count of files goes by on standard error.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    // The piped run has just imported it; left in place, it would be reported as kept and the last
    // check would fail.
    QVERIFY(QFile::remove(m_dir->filePath("b.wav")));
    const QString command = QStringLiteral("'%1' import-recordings '%2' '%3'")
                                .arg(TALVANE_CLI_PATH, m_script, studio.path());
    QProcess p;
    // With -e script hands on the tool's exit status, -q silences its own messages, and /dev/null
    // discards the session log. On the terminal, standard output and standard error are one
    // stream, so the count and the result lines both arrive on p's standard output.
    p.start(script, {"-qefc", command, "/dev/null"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray shown = p.readAllStandardOutput();
    QVERIFY2(shown.contains("[1/3] a.wav") && shown.contains("[3/3] c.wav"), shown.constData());
    QVERIFY(shown.contains("b.wav: 已导入"));
}

QTEST_GUILESS_MAIN(TestCliPrompts)
#include "tst_cli_prompts.moc"
