/*
 * Tests how a script is opened, created, saved and offered for saving at exit, against real files
 * in a temporary folder that init makes anew for each test and data row. The dialogs and questions
 * are answered by ScriptedPrompts: a test queues answers before the call, and afterwards compares
 * the recorded kinds, in order, with what the user should have seen. File contents are compared
 * with the pretty text of the session's tree, and the recorded digest with a sum over the file's
 * bytes. Failures are produced for real, by size limits, permissions, folders in the way and a
 * small mounted disk.
 */
#include "app/documentsession.h"
#include "base/scriptdocument.h"
#include "model/json.h"
#include "model/jsonedit.h"
#include "model/replacefile.h"
#include "scriptedprompts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A failed check in here leaves this function alone, not the test that called it; the test is
// marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives a marker text instead of an empty result when the file cannot be opened, so that a missing
// file does not compare equal to an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

QByteArray prettyText(const JsonValue *v)
{
    // The serialiser hands out a C string that the caller has to release with jv_free_text. The
    // bytes are copied into the QByteArray first, and a null result becomes an empty array.
    char *text = jv_serialize_pretty(v);
    const QByteArray out(text ? text : "");
    jv_free_text(text);
    return out;
}

QByteArray prettyText(const JsonObject *obj)
{
    // The serialiser takes a value, so the object is traced back to the value that wraps it. This
    // overload takes what documentRoot() returns.
    return prettyText(jo_wrapping_value(obj));
}

// The normalised form of a JSON text, so expectations can be written compactly.
QByteArray normalised(const char *json)
{
    // Parsing and writing again keeps the order of the members, so a comparison with this text
    // also checks where the session puts new or replaced ones.
    JsonValue *v = jv_parse(json);
    const QByteArray out = prettyText(v);
    jv_free(v);
    return out;
}

// Computes the digest with the same ContentSum type over plain bytes in memory, so the tests can
// check savedSum() without going through the session's own reading or writing.
uint64_t sumOf(const QByteArray &bytes)
{
    ContentSum sum;
    sum.add(bytes.constData(), size_t(bytes.size()));
    return sum.value();
}

// Simulates a full disk: writes past the limit fail with EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    // The signal is ignored first: with its default action a write past the limit would end the
    // process before an error could be reported. Only the soft limit is lowered, since lowering
    // the hard one could not be undone without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Lifts the limit before the signal gets its old handler back, so there is no moment in which
    // a long write could still raise the signal under its default action. The limit covers the
    // whole process, which is why the tests hold this object in a small block around the save.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Lets a test stop when the limit could not be set; otherwise the save would succeed and the
    // test would fail for a misleading reason.
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

const char *const kOpenCaption = "请选择流程文件";
const char *const kSaveCaption = "请保存流程文件";

} // namespace

// Lets the enum be used as a column type in the data tables and be fetched with QFETCH.
Q_DECLARE_METATYPE(DocumentSession::LoadResult)

class TestDocumentSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linkInPlaceOfFileIsNamed_data();
    void linkInPlaceOfFileIsNamed();
    void inPlaceSaveOnFullDiskKeepsBothNames();
    void loadRemovesTemporaryFilesOfKilledSaves();

    void newDocumentHasDefaultsInOrder();
    void loadKeepsFileKeysAndUpdates_data();
    void loadKeepsFileKeysAndUpdates();
    void loadFailureWarnsAndLeavesNoDocument_data();
    void loadFailureWarnsAndLeavesNoDocument();
    void loadConvertsObjectClassify();

    void saveNewDocumentCancelledWritesNothing();
    void saveWritesIndentedTextAndExitAsksNothing();
    void largeScriptSavedWhole_data();
    void largeScriptSavedWhole();
    void saveAsMovesToNewPath();
    void savedFileReopenedIsNotChanged();
    void exitSaveOfForeignFile_data();
    void exitSaveOfForeignFile();
    void exitSaveIgnoresLockLeftByWindow();
    void exitSaveOfNewDocument_data();
    void exitSaveOfNewDocument();

    void failedSaveAsKeepsPathAndDigest_data();
    void failedSaveAsKeepsPathAndDigest();
    void failedSaveLeavesOldFileAndExitAsksAgain();
    void fullDiskKeepsOldFile();
    void exitSaveRetriesAfterFailedWrite_data();
    void exitSaveRetriesAfterFailedWrite();
    void exitSaveOnFullDiskKeepsOldFile();
    void changedFileAsksBeforeSave_data();
    void changedFileAsksBeforeSave();
    void changedFileAtExit_data();
    void changedFileAtExit();
    void flowThatIsNoObjectIsReplaced_data();
    void flowThatIsNoObjectIsReplaced();
    void saveKeepsLinksOwnerAndMode();
    void saveInFolderRefusingNewFile();

    void openOrCreateExistingAsksNothing_data();
    void openOrCreateExistingAsksNothing();
    void openOrCreateMissingStartsNamedScript_data();
    void openOrCreateMissingStartsNamedScript();
    void savedNameGetsJsonSuffix_data();
    void savedNameGetsJsonSuffix();
    void typedNewNameStartsNewScript_data();
    void typedNewNameStartsNewScript();
    void saveFailureSaysWhy_data();
    void saveFailureSaysWhy();
    void modifiedFollowsTheEdits();
    void saveAfterDigestWorkedOut_data();
    void saveAfterDigestWorkedOut();
    void fileThatIsNoScriptIsAskedAbout_data();
    void fileThatIsNoScriptIsAskedAbout();
    void fileThatIsNoScriptWrittenOnlyAfterEdits_data();
    void fileThatIsNoScriptWrittenOnlyAfterEdits();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replaced in init, which deletes the folder of the test or row before. The tests share no
    // other member, so what one leaves on disk cannot reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and, for tests with data, before each row. A row can therefore
// reuse names such as flow.json without finding the file of the row before.
void TestDocumentSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocumentSession::newDocumentHasDefaultsInOrder()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    // No path is queued, so the open dialog counts as cancelled, and a cancelled dialog starts a
    // new script rather than leaving the session empty.
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Created);

    QCOMPARE(prompts.kinds(), QStringList{"openFile"});
    QCOMPARE(prompts.calls[0].caption, QString::fromUtf8(kOpenCaption));
    QCOMPARE(prompts.calls[0].dir, QStringLiteral("."));
    QCOMPARE(prompts.calls[0].text, QStringLiteral("*.json"));
    QVERIFY(!prompts.calls[0].hasParent);

    QVERIFY(session.filePath().isEmpty());
    QVERIFY(!session.hasSavedText());
    // Compares text and not single values, so the order of the members counts too: the global
    // defaults come first, then version and lock.
    QCOMPARE(prettyText(session.documentRoot()), normalised(R"({
        "global": {
            "ttsurl": "http://127.0.0.1:9989/tts",
            "interrupt": "0",
            "vad_mode": "0",
            "vad_filter": "0.2",
            "asrproxy_addr": "127.0.0.1:9988",
            "vad_min_active_time_ms": "120",
            "vad_max_end_silence_time_ms": "800",
            "wait_speech_timeout_ms": "3000",
            "max_speech_time_ms": "15000"
        },
        "version": 3,
        "lock": false
    })"));
}

void TestDocumentSession::loadKeepsFileKeysAndUpdates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // The question comes for a file with none of the script's sections. The first row has "global"
    // and opens without it; the other two hold none of them and are asked about.
    QTest::addColumn<bool>("asked"); // no script section: opened after the question

    QTest::newRow("version and lock appended, no defaults added")
        << QByteArray(R"({"global": {"ttsurl": "u"}, "x": [1, 2]})")
        << normalised(R"({"global": {"ttsurl": "u"}, "x": [1, 2], "version": 3, "lock": false})")
        << false;
    // Existing members keep their place when their value is replaced: lock stays ahead of version
    // here, while a file without them gets version first and lock after it at the end.
    QTest::newRow("version and lock replaced in place")
        << QByteArray(R"({"lock": true, "version": 1, "y": "z"})")
        << normalised(R"({"lock": false, "version": 3, "y": "z"})") << true;
    QTest::newRow("byte order mark skipped")
        << QByteArray("\xef\xbb\xbf{\"a\": \"b\"}")
        << normalised(R"({"a": "b", "version": 3, "lock": false})") << true;
}

void TestDocumentSession::loadKeepsFileKeysAndUpdates()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QFETCH(bool, asked);
    writeFile(path("flow.json"), bytes);

    ScriptedPrompts prompts;
    prompts.files.enqueue(path("flow.json"));
    // Queued for each row, though only the rows that are asked take it; in the first row it stays
    // unused, and kinds shows that no question was put.
    prompts.answers.enqueue(true);
    DocumentSession session;
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prompts.kinds(),
             asked ? QStringList({"openFile", "question"}) : QStringList{"openFile"});
    QCOMPARE(session.filePath(), path("flow.json"));
    QVERIFY(session.hasSavedText());
    // The digest covers the bytes as read, byte order mark included, and not the tree after
    // version and lock were updated. That difference is what later makes the exit offer a save for
    // a file another program wrote.
    QCOMPARE(session.savedSum(), sumOf(bytes));
    QCOMPARE(prettyText(session.documentRoot()), expected);
}

void TestDocumentSession::loadFailureWarnsAndLeavesNoDocument_data()
{
    QTest::addColumn<QString>("name");
    // QByteArray() is null and stands for "write no file", while QByteArray("") is empty but not
    // null and writes a file of zero bytes. The test tells the two apart with isNull().
    QTest::addColumn<QByteArray>("bytes"); // null: create nothing
    QTest::addColumn<QString>("detail");   // what follows the warning's first line

    // Loaded directly: a missing name typed in the open dialog starts a new script instead.
    QTest::newRow("missing file") << "missing.json" << QByteArray() << "";
    QTest::newRow("a directory") << "dir.json" << QByteArray() << "";
    // Neither may block the window or fill the memory.
    QTest::newRow("a FIFO nobody writes to") << "fifo.json" << QByteArray() << "";
    QTest::newRow("a device without end") << "/dev/zero" << QByteArray() << "";
    QTest::newRow("empty file") << "empty.json" << QByteArray("")
                                << "第 1 行，第 1 列附近有错误：\n【此处】";
    // The text is six characters long and ends where a value should begin, so the error is
    // reported one past its end, at column 7, with the marker behind the last character.
    QTest::newRow("not JSON") << "bad.json" << QByteArray("{\"a\": ")
                              << "第 1 行，第 7 列附近有错误：\n{\"a\": 【此处】";
    // The line has four spaces, then "b" in columns 5 to 7 and a space in column 8, so the missing
    // colon is noticed at the 2 in column 9. The excerpt leaves out the indentation, but the
    // column still counts it.
    QTest::newRow("not JSON, on a later line")
        << "later.json" << QByteArray("{\n    \"名称\": \"a\",\n    \"b\" 2\n}")
        << "第 3 行，第 9 列附近有错误：\n\"b\" 【此处】2";
    QTest::newRow("a key given twice")
        << "twice.json" << QByteArray("{\"flow\": {\"F1\": {},\n  \"F1\": {}}}")
        << "第 2 行，第 3 列附近有重复的键：\n【此处】\"F1\": {}}}";
    QTest::newRow("array, not an object")
        << "array.json" << QByteArray("[1, 2]") << "文件内容不是 JSON 对象。";
    QTest::newRow("string, not an object")
        << "string.json" << QByteArray("\"flow\"") << "文件内容不是 JSON 对象。";
}

void TestDocumentSession::loadFailureWarnsAndLeavesNoDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    // /dev/zero is used as it stands; the other names go below the temporary folder. The folder
    // and the FIFO have to be made here because writeFile can make neither.
    const QString file = QDir::isAbsolutePath(name) ? name : path(name);
    if (name == QLatin1String("dir.json"))
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    else if (name == QLatin1String("fifo.json"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (!bytes.isNull())
        writeFile(file, bytes);

    ScriptedPrompts prompts;
    prompts.files.enqueue(file);
    {
        DocumentSession session;
        // Typed into the dialog, a missing name would start a new script, so this row calls load
        // directly. The path queued for the dialog is then left over and is dropped below, so that
        // a later save dialog could not pick it up.
        const bool direct = name == QLatin1String("missing.json");
        if (direct)
            QCOMPARE(session.load(file), DocumentSession::LoadResult::Failed);
        else
            QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Failed);
        // A failed load leaves no document at all, not an empty one, and the three save calls
        // further down rely on that to do nothing.
        QVERIFY(session.documentRoot() == nullptr);
        if (direct)
            prompts.files.clear();
        else
            QCOMPARE(prompts.calls.takeFirst().kind, QStringLiteral("openFile"));
        QCOMPARE(prompts.kinds(), QStringList{"warning"});
        QCOMPARE(prompts.calls[0].caption, QStringLiteral("警告"));
        QString expected = QStringLiteral("读取JSON文件失败!");
        // The reason, where there is one, follows the general line after a line break. The missing
        // file, the folder, the FIFO and the device show the general line alone.
        if (!detail.isEmpty())
            expected += QLatin1Char('\n') + detail;
        QCOMPARE(prompts.calls[0].text, expected);
        QVERIFY(!prompts.calls[0].hasParent);

        // Nothing to save: no question, no file written.
        prompts.clear();
        session.save();
        session.saveAs();
        session.exitSave();
        QCOMPARE(prompts.kinds(), QStringList());
    }
    // Where a file was written, it has to hold its old bytes after the failed load and the save
    // calls that followed.
    if (!bytes.isNull())
        QCOMPARE(readFile(path(name)), bytes);
}

void TestDocumentSession::loadConvertsObjectClassify()
{
    // An older shape with categories as an object: the outer key is the name, the inner key the
    // id. A with ids 1 and 2 becomes two entries, "many" is no number and becomes 0, the member
    // that is not an object is left out, and B keeps an entry with an empty rule list because its
    // value is no array.
    writeFile(path("classify.json"), R"({
        "classify": {
            "A": {
                "1": [
                    {"variable": "duration", "compare": ">", "value": 30},
                    {"variable": "rounds", "value": "many"}
                ],
                "2": [{"compare": "<", "value": 2}]
            },
            "skip": "not an object",
            "B": {"3": "not an array"}
        },
        "after": true
    })");
    ScriptedPrompts prompts;
    DocumentSession session;
    // load by itself does not ask whether a file is a script; that question comes from
    // chooseAndLoad and openOrCreate. No prompt at all is expected here, as the conversion happens
    // without a word to the user.
    QCOMPARE(session.load(path("classify.json")), DocumentSession::LoadResult::Loaded);
    QCOMPARE(prettyText(session.documentRoot()), normalised(R"({
        "classify": [
            {"name": "A", "id": "1", "rule": [
                {"variable": "duration", "compare": ">", "value": 30},
                {"variable": "rounds", "value": 0}
            ]},
            {"name": "A", "id": "2", "rule": [{"compare": "<", "value": 2}]},
            {"name": "B", "id": "3", "rule": []}
        ],
        "after": true,
        "version": 3,
        "lock": false
    })"));
    QCOMPARE(prompts.kinds(), QStringList());
}

void TestDocumentSession::saveNewDocumentCancelledWritesNothing()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    // The script has no path yet, so save has to ask for one. With no path queued the dialog
    // counts as cancelled: nothing is written, and the session stays without a path and without a
    // saved text.
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"saveFile"});
    QCOMPARE(prompts.calls[0].caption, QString::fromUtf8(kSaveCaption));
    QCOMPARE(prompts.calls[0].dir, QStringLiteral("."));
    QCOMPARE(prompts.calls[0].text, QStringLiteral("*.json"));
    QVERIFY(!prompts.calls[0].hasParent);
    QVERIFY(session.filePath().isEmpty());
    QVERIFY(!session.hasSavedText());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestDocumentSession::saveWritesIndentedTextAndExitAsksNothing()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    prompts.files.enqueue(path("new.json"));
    session.save();

    const QByteArray written = readFile(path("new.json"));
    // The file holds exactly the pretty text, without a byte order mark in front or a line break
    // at the end. The exit save compares against this form, so an extra byte here would make a
    // saved script look changed.
    QCOMPARE(written, prettyText(session.documentRoot()));
    QVERIFY(!written.startsWith("\xef\xbb\xbf"));
    QVERIFY(!written.endsWith('\n'));
    QCOMPARE(session.filePath(), path("new.json"));
    QVERIFY(session.hasSavedText());
    // The digest has to be that of the bytes on disk, since later saves and the exit compare with
    // it.
    QCOMPARE(session.savedSum(), sumOf(written));

    // A second save goes to the same file without asking.
    session.document().setString({}, "note", "edited");
    session.save();
    QCOMPARE(readFile(path("new.json")), prettyText(session.documentRoot()));

    prompts.clear();
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList());
}

void TestDocumentSession::saveAsMovesToNewPath()
{
    // load adds version and lock to the tree, so the text written to b.json differs from this one.
    // a.json must still hold exactly these bytes after the saves, as nothing is written back to
    // the file the script came from.
    writeFile(path("a.json"), R"({"a": 1})");
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(path("a.json"));
    prompts.files.enqueue(path("b.json"));
    session.saveAs();

    QCOMPARE(session.filePath(), path("b.json"));
    QCOMPARE(readFile(path("b.json")), prettyText(session.documentRoot()));
    QCOMPARE(readFile(path("a.json")), QByteArray(R"({"a": 1})"));
    QCOMPARE(prompts.kinds(), QStringList{"saveFile"});
    QCOMPARE(prompts.calls[0].caption, QString::fromUtf8(kSaveCaption));

    // Later saves go to the new file.
    session.document().setNumber({}, "a", 2);
    session.save();
    QCOMPARE(readFile(path("b.json")), prettyText(session.documentRoot()));
    QCOMPARE(readFile(path("a.json")), QByteArray(R"({"a": 1})"));
}

void TestDocumentSession::savedFileReopenedIsNotChanged()
{
    // The byte order mark and the slashes in the URL are the delicate parts: both have to reach a
    // form that reads and writes back to the same bytes, or the reopened file would count as
    // changed.
    writeFile(path("flow.json"), "\xef\xbb\xbf{\"z\": 1, \"a\": {\"url\": \"http://h/p\"}}");
    ScriptedPrompts prompts;
    {
        // The first session lives in its own block, so the file is written and the session gone
        // before the second one opens it, as in two runs of the program.
        DocumentSession session;
        session.load(path("flow.json"));
        session.save();
    }
    DocumentSession reopened;
    QCOMPARE(reopened.load(path("flow.json")), DocumentSession::LoadResult::Loaded);
    const QByteArray before = readFile(path("flow.json"));
    reopened.exitSave();
    QCOMPARE(prompts.kinds(), QStringList());
    QCOMPARE(readFile(path("flow.json")), before);
}

void TestDocumentSession::exitSaveOfForeignFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answer");

    // Holds the same members and values as the text the session would write, with two spaces
    // instead of four. The tree needs no update, so the bytes alone make it count as changed.
    const QByteArray twoSpaces = "{\n  \"version\": 3,\n  \"lock\": false\n}";
    const QByteArray bom = "\xef\xbb\xbf{\n    \"version\": 3,\n    \"lock\": false\n}";
    QTest::newRow("other indentation, yes") << twoSpaces << true;
    QTest::newRow("other indentation, no") << twoSpaces << false;
    QTest::newRow("byte order mark, yes") << bom << true;
    QTest::newRow("byte order mark, no") << bom << false;
    QTest::newRow("older version, yes") << QByteArray(R"({"version": 2, "lock": false})") << true;
}

void TestDocumentSession::exitSaveOfForeignFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answer);
    writeFile(path("flow.json"), bytes);

    ScriptedPrompts prompts;
    DocumentSession session;
    // No edit is made after the load. The question comes because the session's own text differs
    // from the file's bytes, in indentation, byte order mark or version.
    session.load(path("flow.json"));
    prompts.answers.enqueue(answer);
    session.exitSave();

    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(prompts.calls[0].caption, QStringLiteral("提醒"));
    QCOMPARE(prompts.calls[0].text, QStringLiteral("是否要保存流程？"));
    QVERIFY(!prompts.calls[0].hasParent);
    QCOMPARE(readFile(path("flow.json")),
             answer ? normalised(R"({"version": 3, "lock": false})") : bytes);
}

void TestDocumentSession::exitSaveIgnoresLockLeftByWindow()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    prompts.files.enqueue(path("flow.json"));
    session.save();
    const QByteArray saved = readFile(path("flow.json"));

    // Closing the main window sets the lock; it is not an edit.
    session.document().setLocked(true);
    prompts.clear();
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList());
    QCOMPARE(jo_get_boolean(session.documentRoot(), "lock"), 0);
    QCOMPARE(readFile(path("flow.json")), saved);

    // With an edit as well, the written file holds "lock": false.
    session.document().setLocked(true);
    session.document().setString({}, "note", "x");
    prompts.answers.enqueue(true);
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QVERIFY(readFile(path("flow.json")).contains("\"lock\": false"));
}

void TestDocumentSession::exitSaveOfNewDocument_data()
{
    // The answers to the dialogs and questions, in order: a path or "" for a save dialog, "yes"
    // or "no" for a question.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("written");
    QTest::newRow("path chosen") << QStringList{"new.json"} << QStringList{"saveFile"} << true;
    QTest::newRow("dialog cancelled, exit without saving confirmed")
        << QStringList{"", "yes"} << QStringList{"saveFile", "question"} << false;
    QTest::newRow("dialog cancelled by a slip, saved on the second offer")
        << QStringList{"", "no", "new.json"} << QStringList{"saveFile", "question", "saveFile"}
        << true;
    QTest::newRow("cancelled twice, then confirmed")
        << QStringList{"", "no", "", "yes"}
        << QStringList{"saveFile", "question", "saveFile", "question"} << false;
}

void TestDocumentSession::exitSaveOfNewDocument()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, kinds);
    QFETCH(bool, written);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    // Splits the row's script into two queues, one for questions and one for save dialogs. Each
    // queue keeps its own order; how the two kinds alternate is checked through kinds. An empty
    // entry becomes a null path, which means the dialog was cancelled.
    for (const QString &answer : script) {
        if (answer == QLatin1String("yes") || answer == QLatin1String("no"))
            prompts.answers.enqueue(answer == QLatin1String("yes"));
        else
            prompts.files.enqueue(answer.isEmpty() ? QString() : path(answer));
    }
    session.exitSave();

    // A new document always counts as changed: the dialog is shown, no question first.
    QCOMPARE(prompts.kinds(), kinds);
    QCOMPARE(prompts.calls[0].caption, QString::fromUtf8(kSaveCaption));
    for (const ScriptedPrompts::Call &call : prompts.calls) {
        if (call.kind == QLatin1String("question")) {
            QCOMPARE(call.caption, QStringLiteral("提醒"));
            QCOMPARE(call.text, QStringLiteral("不保存就退出吗？"));
        }
    }
    QCOMPARE(QFile::exists(path("new.json")), written);
    if (written)
        QCOMPARE(readFile(path("new.json")), prettyText(session.documentRoot()));
}

void TestDocumentSession::failedSaveAsKeepsPathAndDigest_data()
{
    QTest::addColumn<bool>("editBefore");
    QTest::newRow("no edits: exit asks nothing") << false;
    QTest::newRow("edits: exit still asks") << true;
}

void TestDocumentSession::failedSaveAsKeepsPathAndDigest()
{
    QFETCH(bool, editBefore);
    ScriptedPrompts prompts;
    // A file this program wrote, so an unedited exit counts as unchanged.
    {
        DocumentSession first;
        first.createNew();
        prompts.files.enqueue(path("flow.json"));
        first.save();
    }
    const QByteArray original = readFile(path("flow.json"));

    DocumentSession session;
    session.load(path("flow.json"));
    // Taken before the failed save as, to show that the failure replaces neither the path nor the
    // digest. If it did, the exit would compare with the wrong text or ask for no reason.
    const uint64_t digest = session.savedSum();
    if (editBefore)
        session.document().setString({}, "note", "unsaved edit");

    // The chosen target is a folder: the rename over it fails.
    QVERIFY(QDir(m_dir->path()).mkdir("target.json"));
    prompts.clear();
    prompts.files.enqueue(path("target.json"));
    session.saveAs();
    QCOMPARE(prompts.kinds(), (QStringList{"saveFile", "warning"}));
    QCOMPARE(prompts.calls[1].caption, QString());
    QCOMPARE(prompts.calls[1].text,
             path("target.json") + QStringLiteral(" save failed\n保存失败：这是一个文件夹。"));
    QCOMPARE(session.filePath(), path("flow.json"));
    QCOMPARE(session.savedSum(), digest);
    QVERIFY(QFileInfo(path("target.json")).isDir());
    // An empty folder shows that the new text was not placed inside it instead of over it.
    QCOMPARE(QDir(path("target.json")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());

    prompts.clear();
    prompts.answers.enqueue(false);
    session.exitSave();
    // Without an edit the text still equals the old digest, so the exit is silent. With one it
    // asks, and the answer "no" leaves the file as it was, which is why the original bytes are
    // expected in both rows.
    QCOMPARE(prompts.kinds(), editBefore ? QStringList{"question"} : QStringList());
    QCOMPARE(readFile(path("flow.json")), original);
}

void TestDocumentSession::failedSaveLeavesOldFileAndExitAsksAgain()
{
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    // Nothing creates the missing folder, so the write fails after the path was chosen.
    const QString unwritable = path("missing-folder/new.json");
    prompts.files.enqueue(unwritable);
    session.save();
    QCOMPARE(prompts.kinds(), (QStringList{"saveFile", "warning"}));
    QCOMPARE(prompts.calls[1].text,
             unwritable + QStringLiteral(" save failed\n保存失败：文件夹不存在。"));
    QVERIFY(!session.hasSavedText());
    QVERIFY(!QFile::exists(unwritable));

    // The script never reached the disk, so the exit must not take it for saved.
    prompts.clear();
    prompts.answers.enqueue(true);
    prompts.files.enqueue(path("rescued.json"));
    session.exitSave();
    // The question comes first and not the save dialog: the script has kept the name that failed.
    // "Yes" tries that name again, which gives the warning, and then the dialog offers another
    // place, where the script is written.
    QCOMPARE(prompts.kinds(), (QStringList{"question", "warning", "saveFile"}));
    QCOMPARE(readFile(path("rescued.json")), prettyText(session.documentRoot()));
}

void TestDocumentSession::fullDiskKeepsOldFile()
{
    const QByteArray old = R"({"old": 1})";
    writeFile(path("flow.json"), old);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(path("flow.json"));
    // The padding alone is 256 bytes, well past the limit of 64 set below, so the write is sure to
    // fail part of the way.
    session.document().setString({}, "padding", QByteArray(256, 'x').constData());
    const uint64_t digest = session.savedSum();
    {
        // The block ends right after the save, so the limit is lifted before the checks and before
        // the second save, which has to succeed.
        FileSizeLimit limit(64);
        QVERIFY(limit.active());
        session.save();
    }
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls[0].text,
             path("flow.json") + QStringLiteral(" save failed\n保存失败：文件超出允许的大小。"));
    // The old text is whole, which means the new one was not written over it, and the old digest
    // stays as the reference.
    QCOMPARE(readFile(path("flow.json")), old);
    QCOMPARE(session.savedSum(), digest);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"flow.json"});

    session.save();
    QCOMPARE(readFile(path("flow.json")), prettyText(session.documentRoot()));
}

void TestDocumentSession::exitSaveRetriesAfterFailedWrite_data()
{
    QTest::addColumn<bool>("rescue");
    QTest::newRow("second path chosen") << true;
    QTest::newRow("second dialog cancelled discards") << false;
}

void TestDocumentSession::exitSaveRetriesAfterFailedWrite()
{
    QFETCH(bool, rescue);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    prompts.files.enqueue(path("missing-folder/new.json"));
    if (rescue)
        prompts.files.enqueue(path("rescued.json"));
    else
        prompts.answers.enqueue(true); // exit without saving
    session.exitSave();

    // A failed write at exit is not the end: after the warning the dialog is shown again. The
    // fourth prompt, the question, comes in the row without a second path.
    QStringList kinds{"saveFile", "warning", "saveFile"};
    if (!rescue)
        kinds << "question";
    QCOMPARE(prompts.kinds(), kinds);
    QCOMPARE(prompts.calls[1].text, path("missing-folder/new.json")
                                        + QStringLiteral(" save failed\n保存失败：文件夹不存在。"));
    QCOMPARE(prompts.calls[2].caption, QString::fromUtf8(kSaveCaption));
    QCOMPARE(QFile::exists(path("rescued.json")), rescue);
    if (rescue)
        QCOMPARE(readFile(path("rescued.json")), prettyText(session.documentRoot()));
}

void TestDocumentSession::exitSaveOnFullDiskKeepsOldFile()
{
    const QByteArray old = R"({"old": 1})";
    writeFile(path("flow.json"), old);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(path("flow.json"));
    session.document().setString({}, "padding", QByteArray(256, 'x').constData());

    // Answers the question whether to save. The write to flow.json then fails under the limit, the
    // warning is shown, and the save dialog that follows finds no path queued.
    prompts.answers.enqueue(true);
    prompts.answers.enqueue(true); // the second dialog cancelled: exit without saving
    {
        FileSizeLimit limit(64);
        QVERIFY(limit.active());
        session.exitSave();
    }
    QCOMPARE(prompts.kinds(), (QStringList{"question", "warning", "saveFile", "question"}));
    QCOMPARE(prompts.calls[1].text,
             path("flow.json") + QStringLiteral(" save failed\n保存失败：文件超出允许的大小。"));
    QCOMPARE(readFile(path("flow.json")), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"flow.json"});
}

namespace {

const char *const kChangedText = "文件已被其他程序修改，是否覆盖？";

// Sets path's modification time to seconds.nanoseconds since the epoch.
bool setModified(const QString &path, const struct timespec &when)
{
    // The first entry is the access time, left alone through UTIME_OMIT, the second the
    // modification time. Nanoseconds are passed on so that a time read by modifiedOf can be put
    // back exactly.
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

struct timespec modifiedOf(const QString &path)
{
    // The structure starts out zeroed, so a file that cannot be read gives the time 0 and not
    // leftover memory.
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

// Changes the file as another program would: "none", "longer" (size and time), "time" (same
// bytes, another time), "same size and time" (other bytes, size and time kept).
void changeAsOtherProgram(const QString &file, const QString &change)
{
    if (change == "none")
        return;
    const QByteArray bytes = readFile(file);
    const struct timespec was = modifiedOf(file);
    if (change == "longer") {
        writeFile(file, bytes + " ");
        // Ten seconds are added to the old time rather than leaving it to the write, which may
        // fall so close to the last one that the time looks the same.
        QVERIFY(setModified(file, {was.tv_sec + 10, was.tv_nsec}));
    } else if (change == "time") {
        QVERIFY(setModified(file, {was.tv_sec + 10, was.tv_nsec}));
    } else {
        QByteArray other = bytes;
        // Swaps the byte before the last for another digit, so the length stays: {"n": 1} becomes
        // {"n": 2}. In a pretty text that byte is the line break before the closing brace and
        // becomes a 1; the result need not be JSON, it just has to differ. The bytes must number
        // two or more.
        other[other.size() - 2] = other[other.size() - 2] == '1' ? '2' : '1';
        writeFile(file, other);
        // The write has moved the time, so the old one is put back. Now only a look at the
        // contents can tell the two files apart.
        QVERIFY(setModified(file, was));
    }
}

// Runs body in a child process as a user without privileges (as root: "nobody", 65534) and
// returns its exit status, or -1. Root ignores permissions, so a refusal needs another user.
int asUnprivileged(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Groups go first, then the group id, then the user id: once the user id is given up, the
        // process no longer has the right to change the others. The status 100 tells a failure
        // here from the body's own codes.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(100);
        // _exit ends the child without running destructors or exit handlers. With a normal return
        // the child would delete the temporary folder and carry on with the remaining tests as a
        // second process.
        _exit(body());
    }
    int status = 0;
    // A child ended by a signal has no exit status and is reported as -1. The body has to return
    // its findings as numbers, since a check that fails in the child does not mark the test in the
    // parent.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

void TestDocumentSession::changedFileAsksBeforeSave_data()
{
    QTest::addColumn<bool>("savedFirst"); // the change follows a save, not the load
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("overwrite"); // the answer
    QTest::newRow("unchanged after load") << false << "none" << true;
    QTest::newRow("unchanged after save") << true << "none" << true;
    QTest::newRow("longer after load, overwritten") << false << "longer" << true;
    QTest::newRow("longer after load, kept") << false << "longer" << false;
    QTest::newRow("longer after save, kept") << true << "longer" << false;
    QTest::newRow("touched after save, overwritten") << true << "time" << true;
    // Size and time are equal here, so these two rows show that the session goes by the contents
    // and not just by the file's attributes.
    QTest::newRow("same size and time after load, kept") << false << "same size and time" << false;
    QTest::newRow("same size and time after save, overwritten")
        << true << "same size and time" << true;
}

void TestDocumentSession::changedFileAsksBeforeSave()
{
    QFETCH(bool, savedFirst);
    QFETCH(QString, change);
    QFETCH(bool, overwrite);
    const QString file = path("flow.json");
    writeFile(file, R"({"n": 1})");
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.load(file), DocumentSession::LoadResult::Loaded);
    // An edit is made so that the text to be saved differs from what is on disk and a write that
    // did not happen would show.
    session.document().setNumber({}, "n", 5);
    if (savedFirst) {
        session.save();
        QCOMPARE(prompts.kinds(), QStringList());
        session.document().setNumber({}, "n", 7);
    }
    // The reference is the digest of the load or, in the rows with a first save, that of the save.
    // Declining to overwrite must leave it as it is.
    const uint64_t digest = session.savedSum();

    changeAsOtherProgram(file, change);
    const QByteArray theirs = readFile(file);
    // The answer is queued for unchanged files too, where it must stay unused: the empty list of
    // prompts shows that no question was asked.
    prompts.answers.enqueue(overwrite);
    session.save();
    if (change == "none") {
        QCOMPARE(prompts.kinds(), QStringList());
        QCOMPARE(readFile(file), prettyText(session.documentRoot()));
        return;
    }
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(prompts.calls[0].text, QString::fromUtf8(kChangedText));
    QVERIFY(!prompts.calls[0].hasParent);
    if (!overwrite) {
        // Declining keeps the other program's bytes, and the old digest stays, so the file still
        // counts as changed by someone else.
        QCOMPARE(readFile(file), theirs);
        QCOMPARE(session.savedSum(), digest);
        return;
    }
    QCOMPARE(readFile(file), prettyText(session.documentRoot()));
    QVERIFY(session.hasSavedText());
    QCOMPARE(session.savedSum(), sumOf(readFile(file)));
    // What was just written is the new reference: the next save asks nothing.
    prompts.clear();
    session.document().setNumber({}, "n", 9);
    session.save();
    QCOMPARE(prompts.kinds(), QStringList());
    QCOMPARE(readFile(file), prettyText(session.documentRoot()));
}

void TestDocumentSession::changedFileAtExit_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("elsewhere"); // after keeping their file: a path chosen in the dialog
    QTest::newRow("overwritten") << true << false;
    QTest::newRow("kept, saved elsewhere") << false << true;
    QTest::newRow("kept, dialog cancelled") << false << false;
}

void TestDocumentSession::changedFileAtExit()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, elsewhere);
    const QString file = path("flow.json");
    writeFile(file, R"({"n": 1})");
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(file);
    // The change follows the load directly, without an edit here. The exit still offers to save,
    // because the loaded text {"n": 1} is not what the session would write.
    changeAsOtherProgram(file, "longer");
    const QByteArray theirs = readFile(file);

    prompts.answers.enqueue(true); // save the flow?
    // Answers the second question, which comes after the user agreed to save and the session found
    // the file changed.
    prompts.answers.enqueue(overwrite);
    if (elsewhere)
        prompts.files.enqueue(path("mine.json"));
    else if (!overwrite)
        prompts.answers.enqueue(true); // exit without saving
    session.exitSave();

    // Overwriting ends after the two questions. Keeping the other file leads to the save dialog,
    // and cancelling that to one more question, so the longest path has four prompts.
    QStringList expected{"question", "question"};
    if (!overwrite)
        expected << "saveFile";
    if (!overwrite && !elsewhere)
        expected << "question";
    QCOMPARE(prompts.kinds(), expected);
    QCOMPARE(prompts.calls[0].text, QStringLiteral("是否要保存流程？"));
    QCOMPARE(prompts.calls[1].text, QString::fromUtf8(kChangedText));
    if (!overwrite)
        QCOMPARE(prompts.calls[2].caption, QString::fromUtf8(kSaveCaption));
    // When the other program's file is kept, it holds their bytes in both remaining rows, whether
    // or not the script was saved elsewhere.
    QCOMPARE(readFile(file), overwrite ? prettyText(session.documentRoot()) : theirs);
    QCOMPARE(QFile::exists(path("mine.json")), elsewhere);
    if (elsewhere)
        QCOMPARE(readFile(path("mine.json")), prettyText(session.documentRoot()));
}

void TestDocumentSession::flowThatIsNoObjectIsReplaced_data()
{
    QTest::addColumn<QByteArray>("flow");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("array") << QByteArray(R"([{"action": "start"}])") << true;
    QTest::newRow("string") << QByteArray(R"("Start")") << true;
    QTest::newRow("number") << QByteArray("5") << true;
    QTest::newRow("null") << QByteArray("null") << true;
    QTest::newRow("boolean") << QByteArray("true") << true;
    QTest::newRow("object") << QByteArray(R"({"Start": {"action": "start"}})") << false;
    // An empty value stands for a file without a flow member. load must not warn about it, in
    // contrast to a flow that is there but of the wrong kind.
    QTest::newRow("missing") << QByteArray() << false;
}

void TestDocumentSession::flowThatIsNoObjectIsReplaced()
{
    QFETCH(QByteArray, flow);
    QFETCH(bool, replaced);
    // flow is put between a and z, so the check below can tell a replacement in place from a
    // removal followed by an append. For 5 the text is {"a": 1, "flow": 5, "z": 2}.
    const QByteArray text = flow.isEmpty() ? QByteArray(R"({"a": 1, "z": 2})")
                                           : R"({"a": 1, "flow": )" + flow + R"(, "z": 2})";
    writeFile(path("flow.json"), text);
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.load(path("flow.json")), DocumentSession::LoadResult::Loaded);
    if (!replaced) {
        QCOMPARE(prompts.kinds(), QStringList());
        return;
    }
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls[0].caption, QStringLiteral("警告"));
    QCOMPARE(prompts.calls[0].text, QStringLiteral("流程数据不是对象，已替换为空流程"));
    // The empty flow stands where the wrong value stood, and the other members keep their values
    // and order.
    QCOMPARE(prettyText(session.documentRoot()),
             normalised(R"({"a": 1, "flow": {}, "z": 2, "version": 3, "lock": false})"));
}

// A rename would give the file a new inode, owned by whoever saves it: the other names of a
// hard-linked script would keep the old text.
void TestDocumentSession::saveKeepsLinksOwnerAndMode()
{
    const QString file = path("flow.json");
    const QString other = path("alias.json");
    writeFile(file, R"({"n": 1})");
    const QByteArray cfile = QFile::encodeName(file);
    QVERIFY(::chmod(cfile.constData(), 0640) == 0);
    const bool root = ::geteuid() == 0;
    // Giving a file to another owner takes root's rights. For an ordinary user the owner stays the
    // user, and the comparison below still has to hold.
    if (root)
        QVERIFY(::chown(cfile.constData(), 65534, 65534) == 0);
    QVERIFY(::link(cfile.constData(), QFile::encodeName(other).constData()) == 0);
    struct stat before
    {
    };
    // Taken after the mode, the owner and the second name are set, so it describes the file just
    // as the save finds it.
    QVERIFY(::stat(cfile.constData(), &before) == 0);

    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(file);
    session.save();
    QCOMPARE(prompts.kinds(), QStringList());
    QCOMPARE(readFile(file), prettyText(session.documentRoot()));
    QCOMPARE(readFile(other), prettyText(session.documentRoot()));
    struct stat after
    {
    };
    QVERIFY(::stat(cfile.constData(), &after) == 0);
    // The same inode means that the file was written in place, which is why the second name shows
    // the new text as well.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(int(after.st_mode & 07777), 0640);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);

    // With one name left, the rename path keeps owner, group and mode too.
    QVERIFY(QFile::remove(other));
    // A new value makes the text differ from the one saved above, so this save has something to
    // write. The inode is left out of the checks, since a rename brings a new one.
    session.document().setNumber({}, "n", 2);
    session.save();
    QCOMPARE(readFile(file), prettyText(session.documentRoot()));
    QVERIFY(::stat(cfile.constData(), &after) == 0);
    QCOMPARE(int(after.st_mode & 07777), 0640);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Hidden files are included because the names of temporary files begin with a dot and would
    // not be listed otherwise.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"flow.json"});
}

// A writable script in a folder where the user may not create files is saved in place.
void TestDocumentSession::saveInFolderRefusingNewFile()
{
    const QString file = path("flow.json");
    writeFile(file, R"({"n": 1})");
    // The file may be written by anyone, while the folder below gives no one the right to add or
    // rename files. A save through a temporary file is thereby impossible and writing in place is
    // the way left.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555) == 0);
    // Runs under another user because root would be allowed to create the file after all. The
    // codes tell where it failed: 1 for the load, 2 for a prompt that should not appear, 3 for a
    // file that does not hold the new text.
    const int status = asUnprivileged([&] {
        ScriptedPrompts prompts;
        DocumentSession session;
        if (session.load(file) != DocumentSession::LoadResult::Loaded)
            return 1;
        session.document().setNumber({}, "n", 2);
        session.save();
        if (!prompts.kinds().isEmpty())
            return 2;
        return readFile(file) == prettyText(session.documentRoot()) ? 0 : 3;
    });
    // The rights are given back before the status is checked, because a failed check returns at
    // once and the folder could then not be emptied and deleted.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0700) == 0);
    QCOMPARE(status, 0);
    // Read again in the parent, which shows that the child's write reached the disk and was not
    // just seen by the child itself.
    QVERIFY(readFile(file).contains("\"n\": 2"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"flow.json"});
}

void TestDocumentSession::openOrCreateExistingAsksNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<DocumentSession::LoadResult>("result");
    QTest::addColumn<QStringList>("kinds");

    QTest::newRow("a script loads")
        << QByteArray(R"({"flow": {}})") << DocumentSession::LoadResult::Loaded << QStringList();
    QTest::newRow("a broken script warns")
        << QByteArray("{\"flow\": ") << DocumentSession::LoadResult::Failed
        << QStringList{"warning"};
    // A folder exists: it is not taken for a new script that would be saved over it.
    QTest::newRow("a folder warns")
        << QByteArray() << DocumentSession::LoadResult::Failed << QStringList{"warning"};
}

void TestDocumentSession::openOrCreateExistingAsksNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(DocumentSession::LoadResult, result);
    QFETCH(QStringList, kinds);
    // The null bytes of the last row stand for a folder under the script's name; the other rows
    // write a file.
    if (bytes.isNull())
        QVERIFY(QDir(m_dir->path()).mkdir("flow.json"));
    else
        writeFile(path("flow.json"), bytes);

    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.openOrCreate(path("flow.json")), result);
    QCOMPARE(prompts.kinds(), kinds);
    // Failed means that there is no document, so the remaining checks apply to the row that loads.
    QCOMPARE(session.documentRoot() != nullptr, result == DocumentSession::LoadResult::Loaded);
    if (result == DocumentSession::LoadResult::Loaded) {
        QCOMPARE(session.filePath(), path("flow.json"));
        QVERIFY(session.hasSavedText());
        QCOMPARE(session.savedSum(), sumOf(bytes));
        QCOMPARE(prettyText(session.documentRoot()),
                 normalised(R"({"flow": {}, "version": 3, "lock": false})"));
    }
}

void TestDocumentSession::openOrCreateMissingStartsNamedScript_data()
{
    QTest::addColumn<bool>("saveIt");
    QTest::newRow("saved at exit under its name") << true;
    QTest::newRow("declined at exit, nothing written") << false;
}

void TestDocumentSession::openOrCreateMissingStartsNamedScript()
{
    QFETCH(bool, saveIt);
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.openOrCreate(path("new.json")), DocumentSession::LoadResult::Created);
    QCOMPARE(prompts.kinds(), QStringList());
    // The path is set although the file does not exist, and hasSavedText stays false: the script
    // has a name, but nothing has been written under it yet.
    QCOMPARE(session.filePath(), path("new.json"));
    QVERIFY(!session.hasSavedText());
    QVERIFY(!QFile::exists(path("new.json")));

    // The same defaults as a new script from the dialog.
    DocumentSession fromDialog;
    fromDialog.createNew();
    const QByteArray text = prettyText(session.documentRoot());
    QCOMPARE(text, prettyText(fromDialog.documentRoot()));

    // It has a name already, so the exit asks the yes/no question rather than for a file.
    prompts.answers.enqueue(saveIt);
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    if (saveIt)
        QCOMPARE(readFile(path("new.json")), text);
    else
        QVERIFY(!QFile::exists(path("new.json")));
}

void TestDocumentSession::largeScriptSavedWhole_data()
{
    QTest::addColumn<QString>("how"); // "save", "save as" or "exit save"
    QTest::newRow("save") << "save";
    QTest::newRow("save as") << "save as";
    QTest::newRow("exit save") << "exit save";
}

// A script far larger than the pieces the text is written in: every way of saving writes exactly
// the indented text, records its digest, and the exit save asks exactly what it asks for a small
// one.
void TestDocumentSession::largeScriptSavedWhole()
{
    QFETCH(QString, how);
    QByteArray json = "{\"flow\":{";
    // Builds ten thousand nodes, for example "F1" with the text 第1句/, an escaped line break and x
    // 1.5. Slashes, escapes and characters of several bytes all over the text make it likely that
    // one of them falls on the edge of a piece.
    for (int i = 0; i < 10000; ++i)
        json += QByteArray(i ? "," : "") + "\"F" + QByteArray::number(i)
                + "\":{\"action\":\"play\",\"text\":\"第" + QByteArray::number(i)
                + "句/\\n\",\"x\":" + QByteArray::number(i * 1.5) + "}";
    json += "}}";
    const QString file = path("big.json");
    writeFile(file, json);
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.load(file), DocumentSession::LoadResult::Loaded);
    // Makes sure that the script is really big; should the format become shorter, this fails
    // instead of letting the test pass on a small text.
    QVERIFY(prettyText(session.documentRoot()).size() > 512 * 1024);
    session.document().setString({}, "note", "edited");

    QString target = file;
    if (how == "save") {
        session.save();
        QCOMPARE(prompts.kinds(), QStringList());
    } else if (how == "save as") {
        // With a save as, the checks below have to read the new file, and the session's path has
        // to move there.
        target = path("other.json");
        prompts.files.enqueue(target);
        session.saveAs();
        QCOMPARE(prompts.kinds(), QStringList{"saveFile"});
    } else {
        prompts.answers.enqueue(true);
        session.exitSave();
        QCOMPARE(prompts.kinds(), QStringList{"question"});
        QCOMPARE(prompts.calls[0].text, QStringLiteral("是否要保存流程？"));
    }
    const QByteArray written = readFile(target);
    QCOMPARE(written, prettyText(session.documentRoot()));
    QVERIFY(session.hasSavedText());
    // The digest is summed here over the whole file in one go, so it also shows that adding the
    // text piece by piece gives the same value.
    QCOMPARE(session.savedSum(), sumOf(written));
    QCOMPARE(session.filePath(), target);

    // What was written is the reference now: a save asks nothing, an exit without edits neither,
    // and the file changed by another program behind the same size and time is still noticed.
    prompts.clear();
    session.save();
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList());
    // The change keeps size and time, so a session that skipped reading a big file would miss it.
    // The edit that follows gives the save something to write, and the answer "no" leaves the file
    // alone.
    changeAsOtherProgram(target, "same size and time");
    prompts.answers.enqueue(false);
    session.document().setString({}, "note", "again");
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
}

void TestDocumentSession::savedNameGetsJsonSuffix_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // The three ways to reach the save dialog go through the same four names, which gives twelve
    // rows. A suffix is added where there is none: plain becomes plain.json and dot. becomes
    // dot.json, while flow.v2 already has one and stays.
    for (const char *op : {"save", "saveAs", "exitSave"}) {
        QTest::addRow("%s: no suffix", op) << op << "plain"
                                           << "plain.json";
        QTest::addRow("%s: suffix kept", op) << op << "flow.json"
                                             << "flow.json";
        QTest::addRow("%s: another suffix kept", op) << op << "flow.v2"
                                                     << "flow.v2";
        QTest::addRow("%s: trailing dot", op) << op << "dot."
                                              << "dot.json";
    }
}

void TestDocumentSession::savedNameGetsJsonSuffix()
{
    QFETCH(QString, operation);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    prompts.files.enqueue(path(typed));
    if (operation == QLatin1String("save"))
        session.save();
    else if (operation == QLatin1String("saveAs"))
        session.saveAs();
    else
        session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList{"saveFile"});
    // The folder holds one file under the expected name, so the text was not also written under
    // the name as typed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(readFile(path(written)), prettyText(session.documentRoot()));
    QCOMPARE(session.filePath(), path(written));
}

void TestDocumentSession::typedNewNameStartsNewScript_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing"); // whether flow.json exists beforehand
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("new name with suffix") << "new.json" << false << "new.json" << false;
    QTest::newRow("new name without suffix") << "new" << false << "new.json" << false;
    // flow itself does not exist, but flow.json does: the suffix is added first, and the existing
    // script is loaded instead of a new one being started over it.
    QTest::newRow("name without suffix of an existing file")
        << "flow" << true << "flow.json" << true;
}

void TestDocumentSession::typedNewNameStartsNewScript()
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(QString, filePath);
    QFETCH(bool, loaded);
    // The member "mine" marks the existing file. Finding it in the tree below shows that the file
    // was read and not replaced by the defaults.
    if (existing)
        writeFile(path("flow.json"), R"({"flow": {}, "mine": "yes"})");
    ScriptedPrompts prompts;
    prompts.files.enqueue(path(typed));
    DocumentSession session;
    QCOMPARE(session.chooseAndLoad(),
             loaded ? DocumentSession::LoadResult::Loaded : DocumentSession::LoadResult::Created);
    QCOMPARE(prompts.kinds(), QStringList{"openFile"});
    QCOMPARE(session.filePath(), path(filePath));
    QVERIFY(session.documentRoot());
    QCOMPARE(jo_has(session.documentRoot(), "mine"), loaded);
    if (loaded)
        return;
    // A new script with the new-script defaults, saved under the typed name without a dialog.
    QCOMPARE(jo_path_get_string(session.documentRoot(), "global.ttsurl"),
             "http://127.0.0.1:9989/tts");
    QVERIFY(!session.hasSavedText());
    QVERIFY(!QFile::exists(path(filePath)));
    // The typed name already serves as the path, so this save opens no dialog and the open dialog
    // stays the single prompt.
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"openFile"});
    QCOMPARE(readFile(path(filePath)), prettyText(session.documentRoot()));
}

void TestDocumentSession::saveFailureSaysWhy_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "gone/flow.json"
                                    << "文件夹不存在";
    QTest::newRow("file protected") << "protected.json"
                                    << "没有写入权限";
    QTest::newRow("a folder in the file's place") << "folder.json"
                                                  << "这是一个文件夹";
    // Here plain.json is a regular file, so it cannot be a folder on the way to flow.json. The
    // message has to differ from the one for a missing folder.
    QTest::newRow("a file in the folder's place") << "plain.json/flow.json"
                                                  << "路径中有一项不是文件夹";
}

void TestDocumentSession::saveFailureSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    writeFile(path("protected.json"), "{}");
    // The owner may read the file and nobody may write it, which gives the row for missing rights
    // its obstacle. The obstacles for the other rows are set up too, whichever row runs.
    QVERIFY(QFile::setPermissions(path("protected.json"), QFileDevice::ReadOwner));
    QVERIFY(QDir(m_dir->path()).mkdir("folder.json"));
    writeFile(path("plain.json"), "{}");

    ScriptedPrompts prompts;
    DocumentSession session;
    session.createNew();
    prompts.files.enqueue(path(target));
    session.saveAs();
    QCOMPARE(prompts.kinds(), (QStringList{"saveFile", "warning"}));
    QCOMPARE(prompts.calls[1].text,
             path(target) + QStringLiteral(" save failed\n保存失败：") + reason + "。");
    // A failed save as on a new script leaves it without a path, so the name that did not work is
    // not kept.
    QVERIFY(session.filePath().isEmpty());
}

void TestDocumentSession::modifiedFollowsTheEdits()
{
    ScriptedPrompts prompts;
    DocumentSession none;
    // A session without a document has nothing that could be modified.
    QVERIFY(!none.isModified());

    DocumentSession session;
    session.createNew();
    QVERIFY(session.isModified()); // a new script is never saved yet
    prompts.files.enqueue(path("flow.json"));
    session.save();
    QVERIFY(!session.isModified());
    QVERIFY(session.document().setString({}, "note", "edit"));
    QVERIFY(session.isModified());
    // takeEdit hands over the changes made since the last call as one edit. apply with false takes
    // it back and with true makes it again, as undo and redo do.
    const DocumentEdit edit = session.document().takeEdit();
    QVERIFY(session.document().apply(edit, false));
    QVERIFY(!session.isModified()); // undone: the text is the saved one again
    QVERIFY(session.document().apply(edit, true));
    QVERIFY(session.isModified());

    // Put back by hand: still a change as far as the edits tell, but the exit compares the text
    // and finds nothing to save.
    QVERIFY(session.document().remove({}, "note"));
    QVERIFY(session.isModified());
    prompts.clear();
    session.exitSave();
    QCOMPARE(prompts.kinds(), QStringList());

    // A file written by another program counts as changed until it is saved, as at exit.
    writeFile(path("foreign.json"), R"({"version": 3, "lock": false})");
    DocumentSession foreign;
    foreign.load(path("foreign.json"));
    QVERIFY(foreign.isModified());
    // flow.json was last written by the first session and not touched since, so a new session
    // finds its own form in it and reports no change, in contrast to the compact foreign file.
    DocumentSession own;
    own.load(path("flow.json"));
    QVERIFY(!own.isModified());
}

// The digest of the text worked out earlier (by the title's check or an earlier save) serves a save
// only while no tree changed; the file's own bytes are still what the next save compares with.
void TestDocumentSession::saveAfterDigestWorkedOut_data()
{
    // Before the last save: "ask", "edit", "save", "save as", "load other".
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("asked after the edit") << QStringList{"edit", "ask"};
    // In this order a digest kept from the question would be out of date after the edit. Were it
    // used for the save, savedSum() would not match the file.
    QTest::newRow("asked before the edit") << QStringList{"ask", "edit"};
    QTest::newRow("saved, nothing changed") << QStringList{"save"};
    QTest::newRow("saved, then edited") << QStringList{"save", "edit"};
    QTest::newRow("saved, asked, edited, asked") << QStringList{"save", "ask", "edit", "ask"};
    QTest::newRow("asked, then another file loaded") << QStringList{"ask", "load other"};
    QTest::newRow("saved as, then edited") << QStringList{"save as", "edit"};
}

void TestDocumentSession::saveAfterDigestWorkedOut()
{
    QFETCH(QStringList, steps);
    const QString file = path("flow.json");
    const QString other = path("other.json");
    writeFile(file, R"({"n": 1, "note": "first"})");
    writeFile(other, R"({"n": 2, "note": "second file"})");
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.load(file), DocumentSession::LoadResult::Loaded);
    int edits = 0;
    for (const QString &step : steps) {
        if (step == "ask") {
            // The result is not used; the call is made because it may work out the digest that the
            // following save could wrongly rely on.
            session.isModified();
        } else if (step == "edit") {
            // The value grows with each edit, 11, then 12, so it differs from the 1 or 2 in the
            // files and from the edit before it.
            session.document().setNumber({}, "n", 10 + ++edits);
        } else if (step == "save") {
            session.save();
        } else if (step == "save as") {
            prompts.files.enqueue(path("copy.json"));
            session.saveAs();
        } else {
            QCOMPARE(session.load(other), DocumentSession::LoadResult::Loaded);
        }
    }
    // The save under test. Whatever the steps left behind, it has to write the present tree to the
    // present path: flow.json, copy.json after a save as, or other.json after another load.
    session.save();
    QCOMPARE(prompts.kinds(), steps.contains("save as") ? QStringList{"saveFile"} : QStringList());
    const QString target = session.filePath();
    const QByteArray written = readFile(target);
    QCOMPARE(written, prettyText(session.documentRoot()));
    QVERIFY(session.hasSavedText());
    QCOMPARE(session.savedSum(), sumOf(written));
    QVERIFY(!session.isModified());
    // Takes away the edits of the steps, so that the next takeEdit holds the change of the note
    // alone and undoing it leads back exactly to the saved text.
    session.document().takeEdit();
    session.document().setString({}, "note", "later");
    QVERIFY(session.isModified());
    QVERIFY(session.document().apply(session.document().takeEdit(), false));
    QVERIFY(!session.isModified());

    // The file as written is what the next save compares with: unchanged, it asks nothing;
    // other bytes under the same size and time are noticed.
    prompts.clear();
    session.save();
    QCOMPARE(prompts.kinds(), QStringList());
    changeAsOtherProgram(target, "same size and time");
    prompts.answers.enqueue(false);
    // There is nothing new to save at this point, as the edit was taken back. The file changed by
    // the other program still has to be noticed, so the check does not depend on edits.
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(prompts.calls[0].text, QString::fromUtf8(kChangedText));
}

// The script's file was replaced by a symbolic link after it was opened: the question says so and
// names where the link points; "Yes" puts the script back as a regular file in place of the link,
// the file the link points at keeps its bytes; "No" writes nothing.
void TestDocumentSession::linkInPlaceOfFileIsNamed_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwritten") << true;
    QTest::newRow("kept") << false;
}

void TestDocumentSession::linkInPlaceOfFileIsNamed()
{
    QFETCH(bool, overwrite);
    writeFile(path("flow.json"), normalised(R"({"name": "mine"})"));
    const QString elsewhere = path("elsewhere/notes.txt");
    QVERIFY(QDir().mkpath(path("elsewhere")));
    writeFile(elsewhere, "another file of the user");
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(path("flow.json"));
    session.document().setString({}, "note", "edit");
    // The file is removed and a link put under the same name, after the session has loaded the
    // script. The link leads to a file that was never part of the session.
    QVERIFY(QFile::remove(path("flow.json")));
    QVERIFY(QFile::link(elsewhere, path("flow.json")));

    prompts.answers.enqueue(overwrite);
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(
        prompts.calls[0].text,
        QStringLiteral("文件已被替换为指向 %1 的链接，是否覆盖？\n选择“是”将以普通文件替换该链接，"
                       "链接指向的文件保持不变。")
            .arg(elsewhere));
    QCOMPARE(readFile(elsewhere), QByteArray("another file of the user"));
    // With "Yes" a regular file stands under the name again. Had the text been written through the
    // link, the name would still be a link and notes.txt would hold the script.
    QCOMPARE(QFileInfo(path("flow.json")).isSymLink(), !overwrite);
    if (overwrite) {
        QCOMPARE(readFile(path("flow.json")), prettyText(session.documentRoot()));
        QVERIFY(!session.isModified());
        // The file is the script's own again: the next save asks nothing.
        prompts.clear();
        session.document().setString({}, "note", "again");
        session.save();
        QCOMPARE(prompts.kinds(), QStringList());
    } else {
        QVERIFY(session.isModified());
    }
}

// A hard-linked script is written in place; on a disk without room for the new text the save
// fails with the reason and both names keep the old text whole.
void TestDocumentSession::inPlaceSaveOnFullDiskKeepsBothNames()
{
    const QString disk = path("disk");
    QVERIFY(QDir().mkpath(disk));
    const QByteArray where = QFile::encodeName(disk);
    // Mounting takes privileges that a test run may not have, so the test is skipped and not
    // failed. The disk of 256 KiB is small enough to be filled quickly below.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("cannot mount a small file system here");
    // Unmounts when the test is left, also through a failed check. It is made before the session
    // and so destroyed after it, and the temporary folder can be deleted later without a disk
    // still mounted inside.
    struct Unmount
    {
        QByteArray where;
        ~Unmount() { ::umount(where.constData()); }
    } unmount{where};
    const QString file = disk + QStringLiteral("/flow.json");
    const QString other = disk + QStringLiteral("/alias.json");
    const QByteArray old = normalised(R"({"name": "old"})");
    writeFile(file, old);
    QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
    ScriptedPrompts prompts;
    DocumentSession session;
    session.load(file);
    // Adds 64 KiB to a script of a few bytes. The old text fits into the space the file already
    // has, the new one needs blocks that the disk will not have.
    session.document().setString({}, "padding", QByteArray(64 * 1024, 'x').constData());
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes blocks of 4096 bytes until the disk refuses one. The flush is part of the
        // condition because QFile buffers: without it a write could seem to succeed after the
        // space had run out.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    session.save();
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls[0].text,
             file + QStringLiteral(" save failed\n保存失败：磁盘空间不足。"));
    QCOMPARE(readFile(file), old);
    QCOMPARE(readFile(other), old);
    // The script still counts as modified, so the exit would offer to save it again. The listing
    // that follows, hidden names included, shows that no temporary file was left on the full disk.
    QVERIFY(session.isModified());
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"alias.json", "filler", "flow.json"}));
}

// A save killed before its rename leaves its temporary file beside the script; opening the script
// in a later run removes it, and only it.
void TestDocumentSession::loadRemovesTemporaryFilesOfKilledSaves()
{
    writeFile(path("flow.json"), normalised(R"({"name": "mine"})"));
    // Both names begin with a dot and the script's name and end in six characters; the part
    // ".talvane-tmp-" is what marks the first as the program's own. The second lacks it and has to
    // survive.
    const QString left = path(".flow.json.talvane-tmp-Ab12Cd");
    const QString notOurs = path(".flow.json.Ab12Cd");
    for (const QString &file : {left, notOurs}) {
        writeFile(file, "{\"cut");
        // Both files are dated an hour back, like remains of an earlier run and not of a save
        // going on now. The age is the same for both, so the name has to make the difference.
        const struct timespec hourAgo = {::time(nullptr) - 3600, 0};
        const struct timespec times[2] = {hourAgo, hourAgo};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
    }
    ScriptedPrompts prompts;
    DocumentSession session;
    QCOMPARE(session.load(path("flow.json")), DocumentSession::LoadResult::Loaded);
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(notOurs));
    QCOMPARE(prompts.kinds(), QStringList());
}

void TestDocumentSession::fileThatIsNoScriptIsAskedAbout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("named"); // named on the command line, else chosen in the dialog
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<DocumentSession::LoadResult>("result");

    using R = DocumentSession::LoadResult;
    const QStringList chosen{"openFile"};
    // Any one section makes a script, whatever it holds: the load puts its contents right.
    QTest::newRow("flow only") << QByteArray(R"({"flow": {}})") << false << false << chosen
                               << R::Loaded;
    QTest::newRow("kb only") << QByteArray(R"({"kb": {}})") << true << false << QStringList()
                             << R::Loaded;
    QTest::newRow("prompt only") << QByteArray(R"({"prompt": {}})") << true << false
                                 << QStringList() << R::Loaded;
    QTest::newRow("global of another kind")
        << QByteArray(R"({"global": 1})") << false << false << chosen << R::Loaded;

    // A package description with a name and a version but none of the script's sections. Its
    // version is a string, which the session would replace by the number 3, so an unwanted save
    // would show in the bytes.
    const QByteArray package = "{\n  \"name\": \"demo\",\n  \"version\": \"1.0.0\"\n}\n";
    const QStringList asked{"openFile", "question"};
    QTest::newRow("no section, opened from the dialog")
        << package << false << true << asked << R::Loaded;
    // A wrong pick: the dialog comes back, and cancelling it starts a new script.
    QTest::newRow("no section, declined: the dialog again")
        << package << false << false << QStringList{"openFile", "question", "openFile"}
        << R::Created;
    QTest::newRow("no section, named, opened")
        << package << true << true << QStringList{"question"} << R::Loaded;
    QTest::newRow("no section, named, declined: no document, no warning")
        << package << true << false << QStringList{"question"} << R::Failed;
    QTest::newRow("empty object") << QByteArray("{}") << true << true << QStringList{"question"}
                                  << R::Loaded;
}

void TestDocumentSession::fileThatIsNoScriptIsAskedAbout()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, named);
    QFETCH(bool, answer);
    QFETCH(QStringList, kinds);
    QFETCH(DocumentSession::LoadResult, result);
    writeFile(path("package.json"), bytes);

    ScriptedPrompts prompts;
    // For the rows with a section this answer is not taken while opening. It stays queued for the
    // exit question below, where false keeps the file unwritten.
    prompts.answers.enqueue(answer);
    DocumentSession session;
    if (named) {
        QCOMPARE(session.openOrCreate(path("package.json")), result);
    } else {
        prompts.files.enqueue(path("package.json"));
        QCOMPARE(session.chooseAndLoad(), result);
    }
    QCOMPARE(prompts.kinds(), kinds);
    for (const ScriptedPrompts::Call &call : prompts.calls) {
        if (call.kind != QLatin1String("question"))
            continue;
        QCOMPARE(call.caption, QStringLiteral("提醒"));
        // The wording is the same whether the file was named or chosen. In the declined dialog row
        // the question stands between two open dialogs, so the loop picks it out by its kind.
        QCOMPARE(call.text, QStringLiteral("这不是话术文件，仍然打开吗？"));
        QVERIFY(!call.hasParent);
    }
    QCOMPARE(session.documentRoot() != nullptr, result != DocumentSession::LoadResult::Failed);
    if (result == DocumentSession::LoadResult::Loaded)
        QCOMPARE(session.filePath(), path("package.json"));
    else
        QVERIFY(session.filePath().isEmpty());

    // Opened or not, the file is not written without an edit: no question at exit.
    prompts.clear();
    // A newly created script is left out, since its exit would open a save dialog that has nothing
    // to do with package.json.
    if (result != DocumentSession::LoadResult::Created)
        session.exitSave();
    QCOMPARE(readFile(path("package.json")), bytes);
    // Applies to files that were asked about or refused. A script with a section may well be
    // offered for saving at exit, because its text lacks version and lock; for those rows the
    // unchanged bytes are all that is checked.
    if (result == DocumentSession::LoadResult::Failed || kinds.contains("question"))
        QCOMPARE(prompts.kinds(), QStringList());
}

void TestDocumentSession::fileThatIsNoScriptWrittenOnlyAfterEdits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("userEdit");
    QTest::addColumn<bool>("exitAsks");

    const QByteArray package = "{\"name\": \"demo\", \"version\": \"1.0.0\"}";
    // "global" makes this a script, and its version 1 is brought up to 3 by the load. It therefore
    // differs from the file without an edit, and the exit asks in both of its rows.
    const QByteArray script = "{\"global\": {}, \"version\": 1}";
    // The window adds "flow" and "kb" and places the start node on its own: none of it is the
    // user's, so the file stays as it is.
    QTest::newRow("no script, the window's own writes") << package << false << false;
    QTest::newRow("no script, edited") << package << true << true;
    // A script is put right and saved as before.
    QTest::newRow("script, the window's own writes") << script << false << true;
    QTest::newRow("script, edited") << script << true << true;
}

void TestDocumentSession::fileThatIsNoScriptWrittenOnlyAfterEdits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, userEdit);
    QFETCH(bool, exitAsks);
    writeFile(path("file.json"), bytes);

    ScriptedPrompts prompts;
    prompts.answers.enqueue(true);
    DocumentSession session;
    QCOMPARE(session.openOrCreate(path("file.json")), DocumentSession::LoadResult::Loaded);
    ScriptDocument &doc = session.document();
    // Repeats what the window writes by itself. discardEdit then drops these changes from the
    // pending edit, while they stay in the tree; only in this way can the session tell them from
    // the user's work.
    QVERIFY(doc.ensureObject({"flow"}));
    QVERIFY(doc.ensureObject({"kb"}));
    QVERIFY(doc.setNumber({"flow", "Start", "position"}, "x", 2500));
    doc.discardEdit();
    if (userEdit) {
        QVERIFY(doc.setString({"flow", "F1"}, "action", "hangup"));
        // Closes the user's change as a finished edit, the counterpart of the discardEdit above.
        doc.takeEdit();
    }
    QCOMPARE(session.isModified(), exitAsks);
    // No recovery copy either for what the user did not do.
    session.setRecoveryFolder(path("recovery"));
    // writeRecovery reports whether it wrote a copy, and it has to agree with isModified and with
    // the exit question: all three follow exitAsks.
    QCOMPARE(session.writeRecovery(), exitAsks);

    prompts.clear();
    // The first answer is used up for a file that was asked about on opening but still queued for
    // a script. Clearing the queue gives both kinds the same start at the exit.
    prompts.answers.clear();
    prompts.answers.enqueue(true);
    session.exitSave();
    QCOMPARE(prompts.kinds(), exitAsks ? QStringList{"question"} : QStringList());
    const QByteArray after = readFile(path("file.json"));
    if (!exitAsks) {
        QCOMPARE(after, bytes);
        return;
    }
    // The user saved: the script's members go in, as for every script.
    QVERIFY(after.contains("\"version\": 3"));
    // What the window added goes into the file together with the rest once a save takes place,
    // even in the script row without an edit by the user. F1 appears in the file just where the
    // user made it.
    QVERIFY(after.contains("\"kb\": {}"));
    QCOMPARE(after.contains("\"F1\""), userEdit);
}

// Sets up a core application without a window system, which is enough because the prompts are
// scripted and no test here builds a widget.
QTEST_GUILESS_MAIN(TestDocumentSession)
#include "tst_documentsession.moc"
