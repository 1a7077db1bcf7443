// talvane-cli import-voice, run as a real process on real files.
#include "clirun.h"
#include "wavfixture.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// init() fills a new folder with four known WAV files, runCli() runs the tool inside it, and the
// tests compare the messages and then the bytes of the files. Since the tool rewrites its input in
// place, checking the files it should have left alone matters as much as checking the converted
// ones.
class TestCliImportVoice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void run_data();
    void run();
    void failedRewriteIsReported();
    void unreadableFileIsReported();

private:
    struct Result
    {
        int exitCode = -1;
        QStringList out;
        QByteArray err;
    };
    // shellPrefix: shell commands run before the tool; wrapper: a command line the tool runs
    // under (as "setpriv ... talvane-cli").
    Result runCli(const QStringList &args, const QString &shellPrefix = QString(),
                  const QString &wrapper = QString());

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_voice;     // 8 kHz mono with silence around a tone
    QByteArray m_converted; // what m_voice becomes
    QByteArray m_cd;        // 44.1 kHz, refused
};

static QVector<qint16> zeros(int n)
{
    return QVector<qint16>(n, 0);
}

void TestCliImportVoice::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The voice file holds 800 + 1600 + 800 = 3200 samples. Trimming the silence leaves the 1600
    // of the tone, the number that the "samples kept" lines report.
    const QVector<qint16> tone = square500(1600, 4000);
    WavSpec s;
    s.data = pcm16(zeros(800) + tone + zeros(800));
    m_voice = buildWav(s);
    WavSpec out;
    out.data = pcm16(tone);
    m_converted = buildWav(out);
    // The samples stay the same and the rate alone changes, so the rate is what gets cd.wav
    // refused.
    s.rate = 44100;
    m_cd = buildWav(s);
    QVERIFY(writeBytes(m_dir->filePath("good.wav"), m_voice));
    QVERIFY(writeBytes(m_dir->filePath("other.wav"), m_voice));
    // A leading dash makes this name look like an option unless it comes after "--".
    QVERIFY(writeBytes(m_dir->filePath("-dash.wav"), m_voice));
    QVERIFY(writeBytes(m_dir->filePath("cd.wav"), m_cd));
}

TestCliImportVoice::Result TestCliImportVoice::runCli(const QStringList &args,
                                                      const QString &shellPrefix,
                                                      const QString &wrapper)
{
    CliOptions options;
    // Running inside the folder lets the data rows use bare file names, and the expected messages
    // repeat them unchanged.
    options.workingDirectory = m_dir->path();
    options.shellPrefix = shellPrefix;
    options.timeoutMs = 10000;
    QStringList line{QStringLiteral("import-voice")};
    // The wrapper's first word becomes the program and the tool moves into its arguments: "setpriv
    // --clear-groups" runs setpriv with --clear-groups, the tool's path, import-voice and the
    // files. The split is at single spaces, so no word of the wrapper may contain one.
    if (!wrapper.isEmpty()) {
        QStringList words = wrapper.split(' ');
        options.program = words.takeFirst();
        line = words + QStringList{QStringLiteral(TALVANE_CLI_PATH)} + line;
    }
    const CliRun run = runProgram(options, line + args);
    Result r;
    r.exitCode = run.exitCode;
    r.out = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    r.err = run.err;
    return r;
}

void TestCliImportVoice::run_data()
{
    // Exit code 0 means that all files were converted, 1 that at least one failed while the others
    // were still handled, and 2 that the command line was wrong and no file was touched.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");     // on standard output
    QTest::addColumn<QStringList>("errors");    // on standard error
    QTest::addColumn<QStringList>("converted"); // every other file must be untouched

    const QString kept = QStringLiteral(": 1600 samples kept");
    const QString refused = QStringLiteral(": 文件格式不支持！");
    const QStringList none;

    QTest::newRow("one file") << QStringList{"good.wav"} << 0 << QStringList{"good.wav" + kept}
                              << none << QStringList{"good.wav"};
    QTest::newRow("two files") << QStringList{"good.wav", "other.wav"} << 0
                               << QStringList{"good.wav" + kept, "other.wav" + kept} << none
                               << QStringList{"good.wav", "other.wav"};
    QTest::newRow("refused file between good ones")
        << QStringList{"good.wav", "cd.wav", "other.wav"} << 1
        << QStringList{"good.wav" + kept, "other.wav" + kept} << QStringList{"cd.wav" + refused}
        << QStringList{"good.wav", "other.wav"};
    QTest::newRow("missing file")
        << QStringList{"missing.wav"} << 1 << none
        << QStringList{"missing.wav: cannot open: No such file or directory"} << none;
    QTest::newRow("folder") << QStringList{"folder.wav", "good.wav"} << 1
                            << QStringList{"good.wav" + kept}
                            << QStringList{"folder.wav: cannot open: Is a directory"}
                            << QStringList{"good.wav"};
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // tool that tried it would hang until the time limit in runCli().
    QTest::newRow("fifo") << QStringList{"fifo.wav"} << 1 << none
                          << QStringList{"fifo.wav: cannot open: not a regular file"} << none;
    QTest::newRow("file name after --")
        << QStringList{"--", "-dash.wav"} << 0 << QStringList{"-dash.wav" + kept} << none
        << QStringList{"-dash.wav"};
    QTest::newRow("no file") << QStringList() << 2 << none << none << none;
    QTest::newRow("only --") << QStringList{"--"} << 2 << none << none << none;
    // The good file comes first and must still be unchanged, so the whole command line has to be
    // checked before the first rewrite.
    QTest::newRow("unknown option")
        << QStringList{"good.wav", "-dash.wav"} << 2 << none << none << none;
}

void TestCliImportVoice::run()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, converted);

    // The folder and the FIFO are made here and not in init(), because failedRewriteIsReported()
    // counts the directory's entries and a FIFO would be among them.
    QVERIFY(QDir(m_dir->path()).mkdir("folder.wav"));
    QVERIFY(::mkfifo(QFile::encodeName(m_dir->filePath("fifo.wav")).constData(), 0644) == 0);
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, lines);
    // The usage text is checked for its first line's wording, while file errors must match exactly
    // and in order.
    if (exitCode == 2)
        QVERIFY(r.err.contains("usage: talvane-cli import-voice FILE..."));
    else
        QCOMPARE(QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts), errors);
    for (const QString &name : QStringList{"good.wav", "other.wav", "-dash.wav"})
        QCOMPARE(readBytes(m_dir->filePath(name)),
                 converted.contains(name) ? m_converted : m_voice);
    QCOMPARE(readBytes(m_dir->filePath("cd.wav")), m_cd);
    // A failed open must not create the file.
    QVERIFY(!QFile::exists(m_dir->filePath("missing.wav")));
}

// A file-size limit cuts the rewrite short (root ignores permission bits, not RLIMIT_FSIZE); the
// signal it raises is ignored so the write fails with an error instead of killing the process.
void TestCliImportVoice::failedRewriteIsReported()
{
    // An ignored signal stays ignored across exec, so the trap reaches the tool. Shells count the
    // limit in blocks of 512 or 1024 bytes, giving 1024 or 2048 bytes. The converted file needs
    // 1600 × 2 = 3200 bytes for its samples alone, so the write fails either way.
    const Result r = runCli({"good.wav", "cd.wav"}, "trap '' XFSZ; ulimit -f 2;");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringList());
    QCOMPARE(QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts),
             QStringList({"good.wav: not rewritten: File too large",
                          QStringLiteral("cd.wav: 文件格式不支持！")}));
    // The failed rewrite must leave the original whole, not truncated at the limit.
    QCOMPARE(readBytes(m_dir->filePath("good.wav")), m_voice);
    QCOMPARE(readBytes(m_dir->filePath("cd.wav")), m_cd);
    // The four files from init() and nothing else: a partly written temporary file, hidden or not,
    // would raise the count.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
}

// A file the user may not read is named as such. Root reads anything, so as root the tool runs
// as the unprivileged user "nobody" (uid 65534) over a folder that user may enter.
void TestCliImportVoice::unreadableFileIsReported()
{
    QString wrapper;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: no way to be refused a read");
        // Clearing the supplementary groups keeps the process from gaining access through a group
        // of root's.
        wrapper = setpriv + " --reuid=65534 --regid=65534 --clear-groups";
        // Qt's permission flags use one hex digit each for owner, user, group and others, so
        // 0x7777 grants read, write and enter to all. A QTemporaryDir is otherwise open to its
        // owner alone, and the tool would fail on the folder before reaching the file.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
    }
    const QString path = m_dir->filePath("good.wav");
    // No flags at all means mode 000, which refuses even the file's owner.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    const Result r = runCli({"good.wav"}, QString(), wrapper);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringList());
    QCOMPARE(r.err, QByteArray("good.wav: cannot open: Permission denied\n"));
    // An ordinary user needs the read permission back before the contents can be compared.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readBytes(path), m_voice);
}

QTEST_GUILESS_MAIN(TestCliImportVoice)
#include "tst_cli_import_voice.moc"
