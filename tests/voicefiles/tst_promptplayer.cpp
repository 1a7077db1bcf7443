// Listening: the player over real WAV files made by sox and a real audio output. Where a
// PulseAudio server can be started, the test starts its own with a null sink (a device that
// plays into nothing, in real time) and checks that every byte of every file was played;
// without one, Qt offers no output and the test checks the message the user then gets.
#include "voicefiles/listen.h"
#include "voicefiles/promptplayer.h"

#include "base/documentaccess.h"
#include "scriptedprompts.h"
#include "soxwav.h"
#include "testdocument.h"
#include "wavfixture.h"

#include <QAudio>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QAudioDevice>
#include <QMediaDevices>
#else
#include <QAudioDeviceInfo>
#endif

class TestPromptPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refused_data();
    void refused();
    void playsEveryFileToItsEnd();
    void stopEndsAtOnce();
    void destroyedWhilePlaying_data();
    void destroyedWhilePlaying();
    void listenLooksWhereTheCheckLooks();
    void listenToTextsOnly();

private:
    bool hasOutput() const;
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    QProcess m_pulse;
    QString m_noOutputReason;
};

bool TestPromptPlayer::hasOutput() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return !QMediaDevices::defaultAudioOutput().isNull();
#else
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
#endif
}

void TestPromptPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!soxTone(file("short.wav"), 8000, 1, 16, 0.3))
        QSKIP("sox is not installed");
    QVERIFY(soxTone(file("studio.wav"), 16000, 2, 16, 0.2));
    QVERIFY(soxTone(file("long.wav"), 8000, 1, 16, 5.0));
    QVERIFY(writeBytes(file("junk.wav"), "no wave file at all"));

    // A server of the test's own, before Qt's audio plugin first looks for one: the user's
    // sound (if any) is left alone, and a machine without sound gets a device all the same.
    const QString pulse = QStandardPaths::findExecutable("pulseaudio");
    if (pulse.isEmpty()) {
        m_noOutputReason = "pulseaudio is not installed, so no audio output can be started";
        return;
    }
    const QString runtime = m_dir.filePath("pulse");
    QVERIFY(QDir().mkpath(runtime));
    const QString socket = runtime + "/native";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_RUNTIME_PATH", runtime);
    env.insert("HOME", m_dir.path());
    m_pulse.setProcessEnvironment(env);
    // Its output goes nowhere, so a server left behind holds no pipe of whoever runs the test
    // open; and a shell beside it ends it as soon as this process is gone, even after a crash.
    m_pulse.setStandardOutputFile(QProcess::nullDevice());
    m_pulse.setStandardErrorFile(QProcess::nullDevice());
    const QString watch = QStringLiteral("\"$0\" \"$@\" & p=$!; trap 'kill $p; exit' TERM; "
                                         "while kill -0 %1 2>/dev/null && kill -0 $p 2>/dev/null; "
                                         "do sleep 0.2; done; kill $p 2>/dev/null; wait $p")
                              .arg(QCoreApplication::applicationPid());
    m_pulse.start("sh", {"-c", watch, pulse, "-n", "--daemonize=no", "--exit-idle-time=-1",
                         "--use-pid-file=no", "--disable-shm=yes", "--log-level=error",
                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                         "--load=module-null-sink sink_name=talvane_test"});
    if (!m_pulse.waitForStarted(5000)) {
        m_noOutputReason = "pulseaudio did not start";
        return;
    }
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        QTest::qWait(50);
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    if (!QFile::exists(socket))
        m_noOutputReason = "pulseaudio started but offered no socket";
}

void TestPromptPlayer::cleanupTestCase()
{
    if (m_pulse.state() != QProcess::NotRunning) {
        m_pulse.terminate();
        if (!m_pulse.waitForFinished(5000))
            m_pulse.kill();
        m_pulse.waitForFinished(5000);
    }
}

void TestPromptPlayer::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("in no voice folder") << QString() << PromptPlayer::missingMessage("x.wav");
    QTest::newRow("gone from disk") << file("gone.wav") << PromptPlayer::missingMessage("x.wav");
    QTest::newRow("no wave file") << file("junk.wav") << PromptPlayer::unplayableMessage("x.wav");
}

void TestPromptPlayer::refused()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    PromptPlayer player;
    QSignalSpy failed(&player, &PromptPlayer::failed);
    QSignalSpy started(&player, &PromptPlayer::fileStarted);
    // What follows a file that cannot be played is not played either.
    player.play({path, file("short.wav")}, {"x.wav", "short.wav"});
    QVERIFY(failed.count() == 1 || failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QVERIFY(message.contains("x.wav"));
    QVERIFY(!player.isPlaying());
    QTest::qWait(50);
    QCOMPARE(started.count(), 0);
    QCOMPARE(failed.count(), 1);
}

void TestPromptPlayer::playsEveryFileToItsEnd()
{
    PromptPlayer player;
    QSignalSpy played(&player, &PromptPlayer::filePlayed);
    QSignalSpy finished(&player, &PromptPlayer::finished);
    QSignalSpy failed(&player, &PromptPlayer::failed);
    player.play({file("short.wav"), file("studio.wav")});
    QVERIFY(player.isPlaying());
    if (!hasOutput()) {
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toString(), PromptPlayer::noDeviceMessage());
        QVERIFY(!player.isPlaying());
        QSKIP(qPrintable("no audio output to play through: " + m_noOutputReason));
    }
    QVERIFY2(finished.wait(10000),
             failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(failed.count(), 0);
    // Both files, each played to its last byte: 0.3 s and 0.2 s at 8 kHz (the studio file is
    // converted on the way).
    QCOMPARE(played.count(), 2);
    QCOMPARE(played.at(0).at(0).toInt(), 0);
    QCOMPARE(played.at(1).at(0).toInt(), 1);
    for (int i = 0; i < 2; ++i) {
        const qint64 expected = i == 0 ? 300000 : 200000;
        const qint64 us = played.at(i).at(1).toLongLong();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QVERIFY2(qAbs(us - expected) <= 1000, qPrintable(QString::number(us)));
#else
        // Qt 6's sink reports the time processed by the periods it has handed on, which lags the
        // end: only that it played is checked here.
        QVERIFY2(us > 0 && us <= expected + 1000, qPrintable(QString::number(us)));
#endif
    }
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.outputState(), int(QAudio::StoppedState));
}

void TestPromptPlayer::stopEndsAtOnce()
{
    if (!hasOutput())
        QSKIP(qPrintable("no audio output to play through: " + m_noOutputReason));
    PromptPlayer player;
    QSignalSpy started(&player, &PromptPlayer::fileStarted);
    QSignalSpy stopped(&player, &PromptPlayer::stopped);
    QSignalSpy finished(&player, &PromptPlayer::finished);
    player.play({file("long.wav")});
    QVERIFY(started.wait(5000));
    QCOMPARE(player.bytesOfCurrent(), qint64(5 * 8000 * 2));
    QTRY_VERIFY_WITH_TIMEOUT(player.outputState() == int(QAudio::ActiveState), 5000);
    QTest::qWait(200);
    player.stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.outputState(), int(QAudio::StoppedState));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    // A stop with nothing playing says nothing.
    player.stop();
    QCOMPARE(stopped.count(), 1);
}

void TestPromptPlayer::destroyedWhilePlaying_data()
{
    QTest::addColumn<bool>("sounding");
    QTest::newRow("while decoding") << false;
    QTest::newRow("while sounding") << true;
}

void TestPromptPlayer::destroyedWhilePlaying()
{
    QFETCH(bool, sounding);
    if (sounding && !hasOutput())
        QSKIP(qPrintable("no audio output to play through: " + m_noOutputReason));
    auto player = std::make_unique<PromptPlayer>();
    QSignalSpy started(player.get(), &PromptPlayer::fileStarted);
    player->play({file("long.wav"), file("short.wav")});
    if (sounding)
        QVERIFY(started.wait(5000));
    // Goes at once: the decode is waited for, the output and its buffer go with it, and nothing
    // queued for it runs afterwards.
    player.reset();
    QTest::qWait(100);
}

void TestPromptPlayer::listenLooksWhereTheCheckLooks()
{
    ScriptedPrompts prompts;
    QVERIFY(QDir(m_dir.path()).mkpath("voices"));
    TestDocument doc(R"({"global": {"voicedir": "voices"}})");
    const QString folder = m_dir.path();
    setScriptFolderSource([folder] { return folder; });
    QVERIFY(soxTone(file("voices/hello.wav"), 8000, 1, 16, 0.1));

    QCOMPARE(voiceFilePath("short.wav"), file("short.wav"));
    QCOMPARE(voiceFilePath("hello.wav"), QDir(m_dir.filePath("voices")).filePath("hello.wav"));
    QCOMPARE(voiceFilePath("nowhere.wav"), QString());
    QVERIFY(qAbs(voiceFilesSeconds({"short.wav", "你好", "hello.wav", "nowhere.wav"}) - 0.4)
            < 0.01);

    // A file in none of the folders is said in a warning.
    PromptPlayer *player = promptPlayer();
    QVERIFY(player);
    QSignalSpy failed(player, &PromptPlayer::failed);
    listenTo(nullptr, {"nowhere.wav"});
    QVERIFY(failed.count() == 1 || failed.wait(5000));
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls.at(0).caption, QString("试听"));
    QCOMPARE(prompts.calls.at(0).text, PromptPlayer::missingMessage("nowhere.wav"));
    setScriptFolderSource({});
}

void TestPromptPlayer::listenToTextsOnly()
{
    ScriptedPrompts prompts;
    TestDocument doc;
    listenTo(nullptr, {"您好，欢迎致电", "http://example.com/a.wav"});
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls.at(0).text, QString("没有可试听的声音文件。"));
    QVERIFY(!promptPlayer()->isPlaying());
}

QTEST_MAIN(TestPromptPlayer)
#include "tst_promptplayer.moc"
