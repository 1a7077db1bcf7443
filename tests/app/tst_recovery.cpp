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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void discardedCopyIsOfferedForADay_data();
    void discardedCopyIsOfferedForADay();
    void saveAsMovesAwayFromTheNewScriptCopy();
    void foreignOrDamagedCopiesAreNotOffered_data();
    void foreignOrDamagedCopiesAreNotOffered();
    void unreadableTextIsReported();
    void defaultFolderIsTheStateFolder();
    void unsafeFolderIsRefused_data();
    void unsafeFolderIsRefused();
    void plantedLinkIsReplacedNotFollowed();
    void plantedCopiesAreNotOffered_data();
    void plantedCopiesAreNotOffered();
    void twoEditorsKeepTheirOwnCopies();
    void everyCopyIsOfferedNewestFirst();
    void killedInPlaceSaveIsOfferedAtNextStart();
    void failedAutosaveIsSaidOnceAndRetried();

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
    // The killed editor's own copy, under its instance id.
    const RecoveryStore store(stateFolder());
    const QList<RecoveryStore::Copy> left = store.copiesFor(script);
    QCOMPARE(left.size(), 1);
    const QString copyFile = left[0].file;
    QVERIFY(copyFile != store.fileFor(script));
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
    // They are this editor's copy now, the killed one's is gone.
    QVERIFY(session.isModified());
    QVERIFY(!QFile::exists(copyFile));
    QVERIFY(QFile::exists(session.recoveryFile()));
    QVERIFY(readFile(session.recoveryFile()).contains("before the crash"));
    if (!newScript)
        QCOMPARE(readFile(scriptPath()), onDisk);
    if (newScript)
        prompts.files.enqueue(m_dir->filePath(QStringLiteral("scripts/new.json")));
    const QString ownCopy = session.recoveryFile();
    session.save();
    QVERIFY(!QFile::exists(ownCopy));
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
    QVERIFY(autosave.stepWritePending());
    autosave.writeStepNow();
    QCOMPARE(autosave.writesTried(), 1);
    QVERIFY(!autosave.stepWritePending());
    QVERIFY(!QFile::exists(session.recoveryFile())); // nothing unsaved yet

    // Here the delay runs out by itself: soon, and once for the burst.
    QElapsedTimer clock;
    clock.start();
    for (const char *note : {"one", "two", "three"}) {
        session.document().setString({}, "note", note);
        autosave.noteStep();
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.recoveryFile()), 5000);
    // Not before the delay, as a coarse timer counts it (up to 5 % early).
    QVERIFY2(clock.elapsed() >= RecoveryAutosave::kStepDelayMs * 9 / 10,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(autosave.writesTried(), 2);
    QVERIFY(!autosave.stepWritePending());
    QVERIFY(RecoveryStore(stateFolder()).read(scriptPath()).text.contains("\"note\": \"three\""));
    QVERIFY(prompts.calls.isEmpty());
}

void TestRecovery::cleanExitRemovesCopy_data()
{
    QTest::addColumn<int>("choice"); // Prompts::Choice
    QTest::newRow("saved at exit") << int(Prompts::Choice::Yes);
    QTest::newRow("discarded at exit") << int(Prompts::Choice::No);
    QTest::newRow("exit cancelled") << int(Prompts::Choice::Cancel);
}

// Saved, the copy goes; discarded, it stays a day as a discarded one; cancelled, nothing changes
// and the question comes again at the next try.
void TestRecovery::cleanExitRemovesCopy()
{
    QFETCH(int, choice);
    const QByteArray onDisk = saveScript();
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    session.document().setString({}, "note", "edit");
    QVERIFY(session.writeRecovery());
    const QString copyFile = session.recoveryFile();
    QVERIFY(QFile::exists(copyFile));
    prompts.choices.enqueue(Prompts::Choice(choice));
    QCOMPARE(session.exitSave(), choice != int(Prompts::Choice::Cancel));
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("是否要保存流程？"));
    QVERIFY(prompts.calls[0].withCancel);
    QCOMPARE(readFile(scriptPath()).contains("\"note\""), choice == int(Prompts::Choice::Yes));
    const QList<RecoveryStore::Copy> copies = RecoveryStore(stateFolder()).copiesFor(scriptPath());
    prompts.clear();
    switch (Prompts::Choice(choice)) {
    case Prompts::Choice::Yes:
        QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
        break;
    case Prompts::Choice::No:
        QCOMPARE(copies.size(), 1);
        QCOMPARE(int(copies[0].kind), int(RecoveryStore::Kind::Discarded));
        QVERIFY(copies[0].text.contains("\"note\": \"edit\""));
        QCOMPARE(readFile(scriptPath()), onDisk);
        // The decision stands for this text: the teardown's exit save asks nothing.
        QVERIFY(session.exitSave());
        QVERIFY(prompts.calls.isEmpty());
        QCOMPARE(RecoveryStore(stateFolder()).copiesFor(scriptPath()).size(), 1);
        break;
    case Prompts::Choice::Cancel:
        QCOMPARE(copies.size(), 1);
        QCOMPARE(int(copies[0].kind), int(RecoveryStore::Kind::Unsaved));
        QCOMPARE(copies[0].file, copyFile);
        QCOMPARE(readFile(scriptPath()), onDisk);
        QVERIFY(session.isModified());
        prompts.answers.enqueue(true);
        QVERIFY(session.exitSave());
        QCOMPARE(prompts.kinds(), QStringList{"question"});
        QVERIFY(readFile(scriptPath()).contains("\"note\": \"edit\""));
        break;
    }
}

void TestRecovery::discardedCopyIsOfferedForADay_data()
{
    QTest::addColumn<int>("hoursAgo");
    QTest::addColumn<bool>("offered");
    QTest::newRow("discarded two hours ago") << 2 << true;
    QTest::newRow("discarded 25 hours ago") << 25 << false;
}

void TestRecovery::discardedCopyIsOfferedForADay()
{
    QFETCH(int, hoursAgo);
    QFETCH(bool, offered);
    saveScript();
    const QDateTime when = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    const RecoveryStore earlier(stateFolder(), QStringLiteral("earlier"));
    QVERIFY(earlier.write(scriptPath(), "{\"let\": \"go\"}", when, RecoveryStore::Kind::Discarded));
    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    if (!offered) {
        QCOMPARE(prompts.kinds(), QStringList{"openFile"});
        QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
        QCOMPARE(jo_get_string(session.documentRoot(), "name"), "saved");
        return;
    }
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question"}));
    QCOMPARE(prompts.calls[1].text,
             QStringLiteral("发现上次退出时放弃的修改，是否恢复？\n（保存于 %1）")
                 .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    QCOMPARE(jo_get_string(session.documentRoot(), "let"), "go");
    QVERIFY(session.isModified());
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

// A folder that is a link, another user's, or open to others is not used: a copy planted there
// is not offered, nothing is written there, and the user is told once.
void TestRecovery::unsafeFolderIsRefused_data()
{
    QTest::addColumn<QString>("unsafe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a link to a folder") << "link"
                                        << "它是一个符号链接";
    QTest::newRow("another user's folder") << "owner"
                                           << "它属于其他用户";
    QTest::newRow("readable by others") << "0755"
                                        << "其他用户可以访问它";
    QTest::newRow("writable by everyone") << "0777"
                                          << "其他用户可以访问它";
}

void TestRecovery::unsafeFolderIsRefused()
{
    QFETCH(QString, unsafe);
    QFETCH(QString, reason);
    if (unsafe == QLatin1String("owner") && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    saveScript();
    const QString real =
        unsafe == QLatin1String("link") ? m_dir->filePath(QStringLiteral("real")) : stateFolder();
    // A copy that would be offered in a safe folder.
    QVERIFY(RecoveryStore(real, QStringLiteral("planted"))
                .write(scriptPath(), "{\"planted\": 1}", QDateTime::currentDateTime()));
    const QByteArray local = QFile::encodeName(real);
    if (unsafe == QLatin1String("link"))
        QVERIFY(QFile::link(real, stateFolder()));
    else if (unsafe == QLatin1String("owner"))
        QVERIFY(::chown(local.constData(), 65534, 65534) == 0);
    else
        QVERIFY(::chmod(local.constData(), mode_t(unsafe.toInt(nullptr, 8))) == 0);
    const QStringList before = QDir(real).entryList(QDir::Files | QDir::Hidden);

    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.recoveryRefusal(), RecoveryStore::refusedText(stateFolder(), reason));
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "warning"}));
    QCOMPARE(prompts.calls[1].text,
             QStringLiteral("恢复文件夹 %1 不安全（%2），本次运行不自动保存恢复副本。")
                 .arg(stateFolder(), reason));
    QVERIFY(!jo_has(session.documentRoot(), "planted"));
    session.document().setString({}, "note", "edit");
    QVERIFY(!session.writeRecovery());
    QCOMPARE(QDir(real).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(prompts.calls.size(), 2);
}

// A link planted under this editor's copy's name is replaced by the copy, never written through:
// the file it points at keeps its bytes and its mode.
void TestRecovery::plantedLinkIsReplacedNotFollowed()
{
    saveScript();
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    const QString victim = m_dir->filePath(QStringLiteral("victim.txt"));
    writeFile(victim, "the user's other file");
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(QDir().mkpath(stateFolder()));
    QVERIFY(QFile::link(victim, session.recoveryFile()));
    session.document().setString({}, "note", "edit");
    QVERIFY(session.writeRecovery());
    QCOMPARE(readFile(victim), QByteArray("the user's other file"));
    QCOMPARE(QFileInfo(victim).permissions() & 0x0FFF,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
                 | QFileDevice::ReadOther);
    QVERIFY(!QFileInfo(session.recoveryFile()).isSymLink());
    QVERIFY(readFile(session.recoveryFile()).contains("\"note\": \"edit\""));
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(session.recoveryFile()).fileName()});
}

void TestRecovery::plantedCopiesAreNotOffered_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("link to a copy elsewhere") << "link";
    QTest::newRow("copy readable by others") << "0644";
    QTest::newRow("copy of another user") << "owner";
}

void TestRecovery::plantedCopiesAreNotOffered()
{
    QFETCH(QString, planted);
    if (planted == QLatin1String("owner") && ::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    const QByteArray onDisk = saveScript();
    const RecoveryStore other(stateFolder(), QStringLiteral("other"));
    if (planted == QLatin1String("link")) {
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(RecoveryStore(elsewhere, QStringLiteral("other"))
                    .write(scriptPath(), "{\"planted\": 1}", QDateTime::currentDateTime()));
        QVERIFY(other.checkFolder().isEmpty());
        QVERIFY(QFile::link(RecoveryStore(elsewhere, QStringLiteral("other")).fileFor(scriptPath()),
                            other.fileFor(scriptPath())));
    } else {
        QVERIFY(other.write(scriptPath(), "{\"planted\": 1}", QDateTime::currentDateTime()));
        const QByteArray file = QFile::encodeName(other.fileFor(scriptPath()));
        if (planted == QLatin1String("owner"))
            QVERIFY(::chown(file.constData(), 65534, 65534) == 0);
        else
            QVERIFY(::chmod(file.constData(), 0644) == 0);
    }
    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), QStringList{"openFile"});
    QVERIFY(!jo_has(session.documentRoot(), "planted"));
    QCOMPARE(readFile(scriptPath()), onDisk);
}

// Two editors on one script: each keeps its own copy, a save removes only the saving editor's,
// and the other's edits survive its being killed.
void TestRecovery::twoEditorsKeepTheirOwnCopies()
{
    saveScript();
    ScriptedPrompts prompts;
    DocumentSession a;
    DocumentSession b;
    a.setRecoveryFolder(stateFolder(), QStringLiteral("a"));
    b.setRecoveryFolder(stateFolder(), QStringLiteral("b"));
    a.load(scriptPath());
    b.load(scriptPath());
    QVERIFY(a.recoveryFile() != b.recoveryFile());
    b.document().setString({}, "note", "b's edit");
    QVERIFY(b.writeRecovery());
    a.document().setString({}, "note", "a's edit");
    QVERIFY(a.writeRecovery());
    a.save();
    QVERIFY(!QFile::exists(a.recoveryFile()));
    QVERIFY(readFile(b.recoveryFile()).contains("b's edit"));
    // B's next autosave still finds its copy in place.
    QVERIFY(b.writeRecovery());
    QVERIFY(QFile::exists(b.recoveryFile()));

    // B is gone without an exit save; the next editor on the script gets B's edit back.
    prompts.clear();
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession c;
    c.setRecoveryFolder(stateFolder(), QStringLiteral("c"));
    QCOMPARE(c.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question"}));
    QCOMPARE(jo_get_string(c.documentRoot(), "note"), "b's edit");
    QVERIFY(readFile(c.recoveryFile()).contains("b's edit"));
}

void TestRecovery::everyCopyIsOfferedNewestFirst()
{
    saveScript();
    const QDateTime older(QDate(2026, 5, 1), QTime(10, 0));
    const QDateTime newer(QDate(2026, 5, 1), QTime(11, 0));
    QVERIFY(RecoveryStore(stateFolder(), QStringLiteral("x"))
                .write(scriptPath(), "{\"note\": \"older\"}", older));
    QVERIFY(RecoveryStore(stateFolder(), QStringLiteral("y"))
                .write(scriptPath(), "{\"note\": \"newer\"}", newer));
    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers << false << true;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question", "question"}));
    QCOMPARE(prompts.calls[1].text, RecoveryStore::restoreQuestion(newer));
    QCOMPARE(prompts.calls[2].text, RecoveryStore::restoreQuestion(older));
    QCOMPARE(jo_get_string(session.documentRoot(), "note"), "older");
    // The declined copy is gone, the restored one is this editor's now.
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files),
             QStringList{QFileInfo(session.recoveryFile()).fileName()});
}

// An in-place save (the script has a second name) killed halfway leaves the file's old bytes in
// the recovery folder; the next start offers them.
void TestRecovery::killedInPlaceSaveIsOfferedAtNextStart()
{
    const QByteArray onDisk = saveScript();
    const QString second = m_dir->filePath(QStringLiteral("scripts/second-name.json"));
    QVERIFY(
        ::link(QFile::encodeName(scriptPath()).constData(), QFile::encodeName(second).constData())
        == 0);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--save-killed"), scriptPath(), stateFolder(),
                 QString::number(onDisk.size() + 100)});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    ScriptedPrompts prompts;
    prompts.files.enqueue(scriptPath());
    prompts.answers.enqueue(true);
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(), (QStringList{"openFile", "question"}));
    QVERIFY2(prompts.calls[1].text.startsWith(
                 QStringLiteral("上次保存没有完成，文件可能不完整。是否恢复保存前的内容？")),
             qPrintable(prompts.calls[1].text));
    QCOMPARE(jo_get_string(session.documentRoot(), "name"), "saved");
    QVERIFY(!jo_has(session.documentRoot(), "big"));
    QVERIFY(session.isModified());
    // Saved again, both names hold the script whole and the old bytes' copy is gone.
    session.save();
    QCOMPARE(readFile(second), readFile(scriptPath()));
    QVERIFY(readFile(scriptPath()).contains("\"name\": \"saved\""));
    QCOMPARE(QDir(stateFolder()).entryList(QDir::Files), QStringList());
}

// A full disk under the recovery folder: the status says so once, however many tries fail, and
// a later try writes the copy once there is room again.
void TestRecovery::failedAutosaveIsSaidOnceAndRetried()
{
    saveScript();
    QVERIFY(QDir().mkpath(stateFolder()));
    const QByteArray where = QFile::encodeName(stateFolder());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP("cannot mount a small file system here");
    struct Unmount
    {
        QByteArray where;
        ~Unmount() { ::umount(where.constData()); }
    } unmount{where};
    const QString filler = stateFolder() + QStringLiteral("/filler");
    {
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(stateFolder());
    session.load(scriptPath());
    session.document().setString({}, "note", QByteArray(16 * 1024, 'n').constData());
    RecoveryAutosave autosave(&session, 50);
    QSignalSpy status(&autosave, &RecoveryAutosave::statusChanged);
    QTRY_VERIFY(autosave.writesTried() >= 3); // several tries, all failing
    QCOMPARE(status.count(), 1);
    QCOMPARE(status[0][0].toString(),
             QStringLiteral("未能写入恢复副本：磁盘空间不足。稍后自动重试。"));
    QCOMPARE(autosave.status(), status[0][0].toString());
    QVERIFY(session.recoveryFailed());
    QVERIFY(!QFile::exists(session.recoveryFile()));

    QVERIFY(QFile::remove(filler));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.recoveryFile()), 5000);
    QTRY_COMPARE(status.count(), 2);
    QCOMPARE(status[1][0].toString(), QString());
    QVERIFY(!session.recoveryFailed());
    QVERIFY(readFile(session.recoveryFile()).contains("\"note\": \"nnn"));
    QVERIFY(prompts.calls.isEmpty());
}

// The killed save: loads the script, makes it much larger and saves it with a file size limit
// that stops the process in the middle of the write.
int runKilledSave(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.setRecoveryFolder(QString::fromUtf8(argv[3]));
    if (session.load(QString::fromUtf8(argv[2])) != DocumentSession::LoadResult::Loaded)
        return 2;
    session.document().setString({}, "big", std::string(1 << 20, 'b').c_str());
    const struct rlimit limit = {rlim_t(std::atol(argv[4])), rlim_t(std::atol(argv[4]))};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    session.save();
    return 4; // not reached: the write past the limit ends the process
}

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--save-killed") == 0)
        return runKilledSave(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
