// talvane-cli import-voice, run as a real process on real files.
#include "wavfixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCliImportVoice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void run_data();
    void run();
    void failedRewriteIsReported();

private:
    struct Result
    {
        int exitCode = -1;
        QStringList out;
        QByteArray err;
    };
    Result runCli(const QStringList &args, const QString &shellPrefix = QString());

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
    const QVector<qint16> tone = square500(1600, 4000);
    WavSpec s;
    s.data = pcm16(zeros(800) + tone + zeros(800));
    m_voice = buildWav(s);
    WavSpec out;
    out.data = pcm16(tone);
    m_converted = buildWav(out);
    s.rate = 44100;
    m_cd = buildWav(s);
    QVERIFY(writeBytes(m_dir->filePath("good.wav"), m_voice));
    QVERIFY(writeBytes(m_dir->filePath("other.wav"), m_voice));
    QVERIFY(writeBytes(m_dir->filePath("-dash.wav"), m_voice));
    QVERIFY(writeBytes(m_dir->filePath("cd.wav"), m_cd));
}

TestCliImportVoice::Result TestCliImportVoice::runCli(const QStringList &args,
                                                      const QString &shellPrefix)
{
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    if (shellPrefix.isEmpty()) {
        p.start(TALVANE_CLI_PATH, QStringList{"import-voice"} + args);
    } else {
        QString command = shellPrefix + " exec \"$0\" import-voice";
        for (int i = 0; i < args.size(); ++i)
            command += QString(" \"$%1\"").arg(i + 1);
        p.start("bash", QStringList{"-c", command, TALVANE_CLI_PATH} + args);
    }
    Result r;
    if (!p.waitForFinished(10000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    r.out = out.split('\n', Qt::SkipEmptyParts);
    r.err = p.readAllStandardError();
    return r;
}

void TestCliImportVoice::run_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("converted"); // every other file must be untouched

    const QString kept = QStringLiteral(": 1600 samples kept");
    const QString refused = QStringLiteral(": 文件格式不支持！");

    QTest::newRow("one file") << QStringList{"good.wav"} << 0 << QStringList{"good.wav" + kept}
                              << QStringList{"good.wav"};
    QTest::newRow("two files") << QStringList{"good.wav", "other.wav"} << 0
                               << QStringList{"good.wav" + kept, "other.wav" + kept}
                               << QStringList{"good.wav", "other.wav"};
    QTest::newRow("refused file between good ones")
        << QStringList{"good.wav", "cd.wav", "other.wav"} << 1
        << QStringList{"good.wav" + kept, "cd.wav" + refused, "other.wav" + kept}
        << QStringList{"good.wav", "other.wav"};
    QTest::newRow("missing file") << QStringList{"missing.wav"} << 1
                                  << QStringList{"missing.wav" + refused} << QStringList();
    QTest::newRow("file name after --")
        << QStringList{"--", "-dash.wav"} << 0 << QStringList{"-dash.wav" + kept}
        << QStringList{"-dash.wav"};
    QTest::newRow("no file") << QStringList() << 2 << QStringList() << QStringList();
    QTest::newRow("only --") << QStringList{"--"} << 2 << QStringList() << QStringList();
    QTest::newRow("unknown option")
        << QStringList{"good.wav", "-dash.wav"} << 2 << QStringList() << QStringList();
}

void TestCliImportVoice::run()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, converted);

    const Result r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, lines);
    if (exitCode == 2)
        QVERIFY(r.err.contains("usage: talvane-cli import-voice FILE..."));
    for (const QString &name : QStringList{"good.wav", "other.wav", "-dash.wav"})
        QCOMPARE(readBytes(m_dir->filePath(name)),
                 converted.contains(name) ? m_converted : m_voice);
    QCOMPARE(readBytes(m_dir->filePath("cd.wav")), m_cd);
    QVERIFY(!QFile::exists(m_dir->filePath("missing.wav")));
}

// A file-size limit cuts the rewrite short (root ignores permission bits, not RLIMIT_FSIZE); the
// signal it raises is ignored so the write fails with an error instead of killing the process.
void TestCliImportVoice::failedRewriteIsReported()
{
    const Result r = runCli({"good.wav", "cd.wav"}, "trap '' XFSZ; ulimit -f 2;");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringList({"good.wav: not rewritten: File too large",
                                 QStringLiteral("cd.wav: 文件格式不支持！")}));
    QCOMPARE(readBytes(m_dir->filePath("good.wav")), m_voice);
    QCOMPARE(readBytes(m_dir->filePath("cd.wav")), m_cd);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
}

QTEST_GUILESS_MAIN(TestCliImportVoice)
#include "tst_cli_import_voice.moc"
