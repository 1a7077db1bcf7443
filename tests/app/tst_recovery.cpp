// Recovery copies of unsaved edits: written to the state folder while a script has unsaved
// changes, offered at the next start, gone after a save or a clean exit. The crash is real: a
// child process edits a script, writes its copy and is killed with SIGKILL.

#include "app/documentsession.h"
#include "app/recoveryautosave.h"
#include "app/recoverystore.h"
#include "model/json.h"
#include "scriptedprompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

const char *const kQuestionStart = "发现未保存的修改，是否恢复？\n（保存于 ";

// The editor's part in the crash: loads the script (or starts a new one), edits it, lets the
// autosave write its copy, says so and waits to be killed.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Never outlive a parent that failed to kill.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::_Exit(99);
    }).detach();
    ScriptedPrompts prompts;
    const QString script = QString::fromUtf8(argv[2]);
    prompts.files.enqueue(script == QLatin1String("-") ? QString() : script);
    DocumentSession session;
    session.setRecoveryFolder(QString::fromUtf8(argv[3]));
    if (session.chooseAndLoad() == DocumentSession::LoadResult::Failed)
        return 2;
    session.document().setString({}, "edited", "before the crash");
    RecoveryAutosave autosave(&session, 50);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(session.recoveryFile())) {
            poll.stop();
            std::printf("written\n");
            std::fflush(stdout);
        }
    });
    poll.start(10);
    return app.exec();
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void killedEditorLeavesEditsToRestore_data();
    void killedEditorLeavesEditsToRestore();
    void copyOnlyWhileUnsaved();
    void stepWritesCopySoonAfter();
    void cleanExitRemovesCopy_data();
    void cleanExitRemovesCopy();
    void saveAsMovesAwayFromTheNewScriptCopy();
    void foreignOrDamagedCopiesAreNotOffered_data();
    void foreignOrDamagedCopiesAreNotOffered();
    void unreadableTextIsReported();
    void defaultFolderIsTheStateFolder();

private:
    QString scriptPath() const { return m_dir->filePath(QStringLiteral("scripts/flow.json")); }
    QString stateFolder() const { return m_dir->filePath(QStringLiteral("state")); }
    // A script this program saved, so that unedited it counts as unchanged.
    QByteArray saveScript();
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("scripts")));
}

QByteArray TestRecovery::saveScript()
{
    ScriptedPrompts prompts;
    DocumentSession first;
    first.createNew();
    first.document().setString({}, "name", "saved");
    prompts.files.enqueue(scriptPath());
    first.save();
    return readFile(scriptPath());
}

void TestRecovery::killedEditorLeavesEditsToRestore_data()
{
    QTest::addColumn<bool>("newScript");
    QTest::addColumn<bool>("restore");
    QTest::newRow("saved script, restored") << false << true;
    QTest::newRow("saved script, declined") << false << false;
    QTest::newRow("new script, restored") << true << true;
}

void TestRecovery::killedEditorLeavesEditsToRestore()
{
    QFETCH(bool, newScript);
    QFETCH(bool, restore);
    const QByteArray onDisk = newScript ? QByteArray() : saveScript();
    const QString script = newScript ? QString() : scriptPath();

    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), newScript ? QStringLiteral("-") : script, stateFolder()});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("written\n") && child.waitForReadyRead(10000))
        out += child.readAllStandardOutput();
    QVERIFY2(out.contains("written\n"), out.constData());
    child.kill(); // SIGKILL: no exit save, no clean-up
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Nothing went beside the script; the script itself is as it was saved.
    const QStringList expectedScripts =
        newScript ? QStringList() : QStringList{QStringLiteral("flow.json")};
    QCOMPARE(QDir(m_dir->filePath("scripts")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             expectedScripts);
    if (!newScript)
        QCOMPARE(readFile(scriptPath()), onDisk);
    const RecoveryStore store(stateFolder());
    const QString copyFile = store.fileFor(script);
    QVERIFY(QFile::exists(copyFile));
    // Read and written by the user only (user, group and other bits; the owner bits repeat the
    // user's), in a folder only the user enters.
    QCOMPARE(QFileInfo(copyFile).permissions() & 0x0FFF,
             QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFileInfo(stateFolder()).permissions() & 0x0FFF,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // The next start with the same script.
    ScriptedPrompts prompts;
    prompts.files.enqueue(script);
    prompts.answers.enqueue(restore);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QVERIFY(session.chooseAndLoad() != DocumentSession::LoadResult::Failed);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question"}));
    QCOMPARE(prompts.calls[1].caption, QStringLiteral("提醒"));
    const QString question = prompts.calls[1].text;
    QVERIFY2(question.startsWith(QString::fromUtf8(kQuestionStart)), qPrintable(question));
    QVERIFY2(question.contains(QDate::currentDate().toString(Qt::ISODate)), qPrintable(question));

    const char *edited = jo_get_string(session.documentRoot(), "edited");
    QCOMPARE(QString::fromUtf8(edited ? edited : ""),
             restore ? QStringLiteral("before the crash") : QString());
    QCOMPARE(session.filePath(), script);
    if (!restore) {
        QVERIFY(!QFile::exists(copyFile));
        return;
    }
    // Restored edits are unsaved edits: the file is untouched until a save, which ends the copy.
    QVERIFY(session.isModified());
    QVERIFY(QFile::exists(copyFile));
    if (!newScript)
        QCOMPARE(readFile(scriptPath()), onDisk);
    if (newScript)
        prompts.files.enqueue(m_dir->filePath(QStringLiteral("scripts/new.json")));
    session.save();
    QVERIFY(!QFile::exists(copyFile));
    QVERIFY(readFile(session.filePath()).contains("\"edited\": \"before the crash\""));
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
}

void TestRecovery::copyOnlyWhileUnsaved()
{
    saveScript();
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    const QString copyFile = session.recoveryFile();

    QVERIFY(!session.writeRecovery());
    QVERIFY(!QFile::exists(copyFile));

    session.document().setString({}, "note", "first");
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
    QVERIFY(session.writeRecovery(when));
    const RecoveryStore::Copy copy = RecoveryStore(stateFolder()).read(scriptPath());
    QVERIFY(copy.found);
    QCOMPARE(copy.written, when);
    QVERIFY(copy.text.contains("\"note\": \"first\""));
    QCOMPARE(RecoveryStore::restoreQuestion(copy.written),
             QString::fromUtf8(kQuestionStart) + QStringLiteral("2026-03-04 05:06:07）"));

    // The same text again is not written again; a further edit is.
    QVERIFY(session.writeRecovery(when.addSecs(30)));
    QCOMPARE(RecoveryStore(stateFolder()).read(scriptPath()).written, when);
    session.document().setString({}, "note", "second");
    QVERIFY(session.writeRecovery(when.addSecs(60)));
    QVERIFY(RecoveryStore(stateFolder()).read(scriptPath()).text.contains("second"));
    // Only the copy is in the folder: the temporary file of the replacement is gone.
    QCOMPARE(QDir(stateFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QFileInfo(copyFile).fileName()});

    // Edits taken back by hand leave nothing to recover.
    session.document().remove({}, "note");
    QVERIFY(!session.writeRecovery());
    QVERIFY(!QFile::exists(copyFile));
    QVERIFY(prompts.calls.isEmpty());
}

// An edit step writes the copy about a second later, long before the next interval; a burst of
// steps writes it once, with the text after the last one.
void TestRecovery::stepWritesCopySoonAfter()
{
    saveScript();
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    RecoveryAutosave autosave(&session, 3600 * 1000);
    autosave.noteStep();
    QTest::qWait(RecoveryAutosave::kStepDelayMs + 300);
    QVERIFY(!QFile::exists(session.recoveryFile())); // nothing unsaved yet

    for (const char *note : {"one", "two", "three"}) {
        session.document().setString({}, "note", note);
        autosave.noteStep();
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.recoveryFile()), 5000);
    QVERIFY(RecoveryStore(stateFolder()).read(scriptPath()).text.contains("\"note\": \"three\""));
    QVERIFY(prompts.calls.isEmpty());
}

void TestRecovery::cleanExitRemovesCopy_data()
{
    QTest::addColumn<bool>("saveAtExit");
    QTest::newRow("saved at exit") << true;
    QTest::newRow("discarded at exit") << false;
}

void TestRecovery::cleanExitRemovesCopy()
{
    QFETCH(bool, saveAtExit);
    saveScript();
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    session.document().setString({}, "note", "edit");
    QVERIFY(session.writeRecovery());
    QVERIFY(QFile::exists(session.recoveryFile()));
    prompts.answers.enqueue(saveAtExit);
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
    QCOMPARE(readFile(scriptPath()).contains("\"note\""), saveAtExit);
}

void TestRecovery::saveAsMovesAwayFromTheNewScriptCopy()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.createNew();
    QVERIFY(session.writeRecovery());
    const QString newCopy = session.recoveryFile();
    QVERIFY(QFile::exists(newCopy));
    prompts.files.enqueue(scriptPath());
    session.saveAs();
    QVERIFY(!QFile::exists(newCopy));
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
    // A later edit keeps its copy under the script's new name.
    session.document().setString({}, "note", "edit");
    QVERIFY(session.writeRecovery());
    QCOMPARE(session.recoveryFile(), RecoveryStore(stateFolder()).fileFor(scriptPath()));
    QVERIFY(QFile::exists(session.recoveryFile()));
}

void TestRecovery::foreignOrDamagedCopiesAreNotOffered_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("copy of another script under this name") << "other";
    QTest::newRow("no head line") << "nohead";
    QTest::newRow("head without a time") << "notime";
}

void TestRecovery::foreignOrDamagedCopiesAreNotOffered()
{
    QFETCH(QString, damage);
    const QByteArray onDisk = saveScript();
    const RecoveryStore store(stateFolder());
    const QString copyFile = store.fileFor(scriptPath());
    const QString other = m_dir->filePath(QStringLiteral("scripts/other.json"));
    QVERIFY(store.write(other, "{\"other\": 1}", QDateTime::currentDateTime()));
    if (damage == QLatin1String("other")) {
        QVERIFY(QFile::rename(store.fileFor(other), copyFile));
    } else if (damage == QLatin1String("nohead")) {
        writeFile(copyFile, "{\"other\": 1}");
    } else {
        writeFile(copyFile, "{\"path\": \"" + QFileInfo(scriptPath()).absoluteFilePath().toUtf8()
                                + "\"}\n{\"other\": 1}");
    }
    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), QStringList{"openFile"});
    QVERIFY(!jo_has(session.documentRoot(), "other"));
    QCOMPARE(readFile(scriptPath()), onDisk);
}

void TestRecovery::unreadableTextIsReported()
{
    saveScript();
    const RecoveryStore store(stateFolder());
    QVERIFY(store.write(scriptPath(), "{\"cut\": ", QDateTime::currentDateTime()));
    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question", "warning"}));
    QCOMPARE(prompts.calls[2].text, QStringLiteral("恢复文件已损坏，无法恢复。"));
    QCOMPARE(jo_get_string(session.documentRoot(), "name"), "saved");
    QVERIFY(!QFile::exists(store.fileFor(scriptPath())));
}

void TestRecovery::defaultFolderIsTheStateFolder()
{
    // The application's local data folder under XDG_DATA_HOME, never the script's folder.
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("org"));
    QCoreApplication::setApplicationName(QStringLiteral("app"));
    QCOMPARE(RecoveryStore::defaultFolder(),
             m_dir->filePath(QStringLiteral("data/org/app/recovery")));
    qunsetenv("XDG_DATA_HOME");
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
