// The per-profile record of accepted uploads: exact bytes, numbering, the limit, the folder's and
// files' permissions, and the change summary of the confirmation before a live upload.

#include "base/digest.h"
#include "base/uploadhistory.h"
#include "base/uploadsummary.h"
#include "productnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Fills in only what the uploader knows. Number, time, digest and size are left for
// UploadHistory::add, which hands them back through its output record.
UploadRecord upload(const QString &profile, const QString &script = "/s/a.json",
                    const QString &flow = "flow-1")
{
    UploadRecord r;
    r.profile = profile;
    r.scriptPath = script;
    r.flowName = flow;
    return r;
}

// Uses lstat, so a link reports its own mode and not its target's. The mask leaves just the
// permission bits, and the -1 of a failed call equals no mode a test expects.
int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Keeps the order of the records, so comparing the list checks the sorting as well as the numbers.
QList<int> numbers(const std::vector<UploadRecord> &records)
{
    QList<int> list;
    for (const UploadRecord &r : records)
        list.append(r.number);
    return list;
}

// Start links to F1, and nothing links to F2. The rows of changeCounts_data edit this text by
// search and by cutting its last two braces, so the spelling, the order of the nodes and the
// ending matter as much as the content.
const QByteArray kScriptA =
    R"({"flow":{"Start":{"action":"start","position":"0,0","subflow":{"F1":{}}},)"
    R"("F1":{"action":"play","argument":"hi","position":"0,100"},)"
    R"("F2":{"action":"hangup","position":"0,200"}}})";

} // namespace

class TestUploadHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordsHoldTheExactBytes();
    void numberedPerProfileFromOne();
    void allProfilesNewestFirst();
    void folderAndFilesOnlyForTheUser();
    void unsafeFolderIsRefused();
    void oldestGoPastTheLimit();
    void limitFromSettings_data();
    void limitFromSettings();
    void damagedRecordIsNotSent();
    void defaultFolderIsTheEditorsDataFolder();
    void changeCounts_data();
    void changeCounts();
    void liveQuestion();

private:
    // Replaced before each test, which deletes the previous temporary folder with everything in
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only names the path. The folder does not exist until UploadHistory creates it or a test
    // makes it with a mode of its own.
    QString folder() const { return m_dir->filePath("uploads"); }
};

// Qt Test calls this before every test function and every data row, so no records carry over and
// numbering starts at 1 again.
void TestUploadHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUploadHistory::recordsHoldTheExactBytes()
{
    const UploadHistory history(folder());
    // Bytes a JSON reader would normalise (escapes, a line break, non-ASCII) stay as sent.
    const QByteArray body("{\"a\":\"\\u00e9\\n\",\"b\":\"中文\"}\n");
    UploadRecord added;
    QVERIFY(history.add(upload("p", "/x/y.json", "name-7"), body, &added));
    QCOMPARE(added.number, 1);
    QCOMPARE(added.digest, md5Hex(body));
    // The size is in bytes, not characters: the two Chinese characters alone count for six.
    QCOMPARE(added.size, qint64(body.size()));
    QByteArray read;
    QVERIFY(history.body("p", 1, &read));
    QCOMPARE(read, body);
    UploadRecord found;
    QVERIFY(history.find("p", 1, &found));
    QCOMPARE(found.scriptPath, QStringLiteral("/x/y.json"));
    QCOMPARE(found.flowName, QStringLiteral("name-7"));
    // The time read back must equal the one add returned, so add may not report a finer time than
    // the record can hold.
    QCOMPARE(found.time, added.time);
    QCOMPARE(found.time.timeSpec(), Qt::UTC);
    QVERIFY(!history.find("p", 2, &found));
    // Number 1 exists, but under "p"; a number means something only together with its profile.
    QVERIFY(!history.find("other", 1, &found));
    QString error;
    QVERIFY(!history.body("p", 2, &read, &error));
    QVERIFY(!error.isEmpty());
}

void TestUploadHistory::numberedPerProfileFromOne()
{
    const UploadHistory history(folder());
    // The profiles are interleaved on purpose: "a" gets 1, 2, 3 and "b" gets 1, 2, where a shared
    // counter would have given "b" 2 and 5.
    for (const char *p : {"a", "b", "a", "a", "b"})
        QVERIFY(history.add(upload(p), QByteArray("{}") + p));
    QCOMPARE(numbers(history.records("a")), (QList<int>{1, 2, 3}));
    QCOMPARE(numbers(history.records("b")), (QList<int>{1, 2}));
    QVERIFY(history.records("c").empty());
    // Names that differ only where a file name could not hold them keep apart.
    QVERIFY(history.add(upload("x/../a"), "{}"));
    // Taken as a path, "x/../a" would lead to the folder of "a" and raise its count to 4.
    QCOMPARE(history.records("a").size(), size_t(3));
    QCOMPARE(history.records("x/../a").size(), size_t(1));
}

// The order across profiles comes from the times, since the numbers are per profile: 测试 holds 1
// and 2, 生产 holds 1, and the newest is 测试 number 2.
void TestUploadHistory::allProfilesNewestFirst()
{
    const UploadHistory history(folder());
    QVERIFY(history.add(upload(QStringLiteral("测试")), "1"));
    // The pauses give the records different millisecond times; with equal times the expected order
    // would not be determined.
    QTest::qWait(5);
    QVERIFY(history.add(upload(QStringLiteral("生产")), "2"));
    QTest::qWait(5);
    QVERIFY(history.add(upload(QStringLiteral("测试")), "3"));
    const std::vector<UploadRecord> all = history.allRecords();
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(all[0].profile, QStringLiteral("测试"));
    QCOMPARE(all[0].number, 2);
    QCOMPARE(all[1].profile, QStringLiteral("生产"));
    QCOMPARE(all[2].number, 1);
    QVERIFY(all[0].time >= all[1].time && all[1].time >= all[2].time);
}

void TestUploadHistory::folderAndFilesOnlyForTheUser()
{
    // With the mask cleared, nothing is taken away from the modes the history asks for, so 0700
    // and 0600 must come from its own code.
    const mode_t old = ::umask(0);
    const UploadHistory history(folder());
    // The result is kept and checked only after the mask is back: a failing QVERIFY returns at
    // once and would leave the cleared mask to the later tests.
    const bool added = history.add(upload("p"), "{}");
    ::umask(old);
    QVERIFY(added);
    QCOMPARE(modeOf(folder()), 0700);
    QCOMPARE(modeOf(history.profileFolder("p")), 0700);
    // Hidden files are listed too, so a temporary file with a leading point would also be counted.
    const QStringList files =
        QDir(history.profileFolder("p")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1); // no temporary file left behind
    QCOMPARE(modeOf(QDir(history.profileFolder("p")).filePath(files.first())), 0600);
}

void TestUploadHistory::unsafeFolderIsRefused()
{
    QVERIFY(QDir().mkpath(folder()));
    // Set explicitly, because the mode mkpath gives depends on the umask. With 0755 others can
    // list the folder, and add must refuse it instead of tightening the mode.
    QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
    const UploadHistory history(folder());
    QString error;
    QVERIFY(!history.add(upload("p"), "{}", nullptr, &error));
    QVERIFY(error.contains(QStringLiteral("不安全")));
    QVERIFY(history.records("p").empty());
    // A link in the folder's place is refused too, whatever it points at.
    const QString link = m_dir->filePath("linked");
    // The target exists, so the refusal cannot come from a link that leads nowhere.
    QVERIFY(QDir().mkpath(m_dir->filePath("target")));
    QVERIFY(QFile::link(m_dir->filePath("target"), link));
    QVERIFY(!UploadHistory(link).add(upload("p"), "{}", nullptr, &error));
}

// With a limit of 3, the fourth and fifth uploads push out numbers 1 and 2. The bodies of the kept
// records still match their numbers, and a removed number can no longer be read.
void TestUploadHistory::oldestGoPastTheLimit()
{
    const UploadHistory history(folder(), 3);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(history.add(upload("p"), QByteArray::number(i)));
    QCOMPARE(numbers(history.records("p")), (QList<int>{3, 4, 5}));
    QByteArray read;
    QVERIFY(history.body("p", 4, &read));
    QCOMPARE(read, QByteArray("4"));
    QVERIFY(!history.body("p", 2, &read));
    // Numbers are never given twice, also with records gone.
    UploadRecord added;
    QVERIFY(history.add(upload("p"), "6", &added));
    // The next number follows the highest one given, 5, and not the count of kept records, which
    // would lead to 4 again.
    QCOMPARE(added.number, 6);
}

// Only a positive number counts as a limit. Zero, a negative number and text fall back to the
// default, as does a missing entry, which the invalid QVariant stands for.
void TestUploadHistory::limitFromSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("limit");
    QTest::newRow("unset") << QVariant() << UploadHistory::kDefaultLimit;
    QTest::newRow("number") << QVariant(5) << 5;
    QTest::newRow("zero") << QVariant(0) << UploadHistory::kDefaultLimit;
    QTest::newRow("negative") << QVariant(-3) << UploadHistory::kDefaultLimit;
    QTest::newRow("text") << QVariant("many") << UploadHistory::kDefaultLimit;
}

void TestUploadHistory::limitFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, limit);
    {
        // The inner block destroys this QSettings before configuredLimit runs, and its destructor
        // writes pending changes to the file.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, productText().organization,
                    productText().application);
        // The settings file is outside the temporary folder, so init does not clear it; the unset
        // row has to remove a value left there earlier.
        if (stored.isValid())
            s.setValue("uploads/limit", stored);
        else
            s.remove("uploads/limit");
    }
    QCOMPARE(UploadHistory::configuredLimit(), limit);
}

void TestUploadHistory::damagedRecordIsNotSent()
{
    const UploadHistory history(folder());
    QVERIFY(history.add(upload("p"), "{\"flow\":{}}"));
    // The record's file is named after its number, padded to eight digits.
    const QString file = QDir(history.profileFolder("p")).filePath("00000001.upload");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // Changes one byte and keeps the length, so a size check would not notice; the error must name
    // the digest (摘要).
    all[all.size() - 2] = '[';
    // readAll left the position at the end, where write would append a second copy instead of
    // replacing the content.
    QVERIFY(f.seek(0));
    f.write(all);
    f.close();
    QByteArray read;
    QString error;
    QVERIFY(!history.body("p", 1, &read, &error));
    QVERIFY(error.contains(QStringLiteral("摘要")));
    // The head still lists it, and its number is not reused.
    QCOMPARE(history.records("p").size(), size_t(1));
    UploadRecord added;
    QVERIFY(history.add(upload("p"), "{}", &added));
    QCOMPARE(added.number, 2);
}

void TestUploadHistory::defaultFolderIsTheEditorsDataFolder()
{
    QCoreApplication::setOrganizationName(productText().organization);
    QCoreApplication::setApplicationName(productText().application);
    // Qt builds AppLocalDataLocation from the organization and application names, so both must be
    // set before either side is evaluated.
    QCOMPARE(UploadHistory::defaultFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/uploads");
    // These names are process-wide. Clearing them sets up the second case and also keeps them from
    // reaching later tests.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QString());
    // As the command line tool sees it, without application names.
    QCOMPARE(UploadHistory::defaultFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/'
                 + productText().settingsStem + "/uploads");
}

// Each variant is a text edit of kScriptA. If that text changes, a replace may find nothing, and
// the row then compares two equal scripts.
void TestUploadHistory::changeCounts_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QList<int>>("counts"); // added, changed, removed, other
    QTest::newRow("same") << kScriptA << QList<int>{0, 0, 0, 0};
    // Moving a node on the canvas is not a change the user is asked about, so a new position
    // counts nowhere.
    QByteArray moved = kScriptA;
    moved.replace("\"0,200\"", "\"50,250\"");
    QTest::newRow("moved-only") << moved << QList<int>{0, 0, 0, 0};
    QByteArray added = kScriptA;
    // Cuts the braces that close "flow" and the root but keeps the one of F2; the appended text
    // adds F3 and closes both again.
    added.chop(2);
    added += ",\"F3\":{\"action\":\"hangup\",\"position\":\"0,300\"}}}";
    QTest::newRow("node-added") << added << QList<int>{1, 0, 0, 0};
    QByteArray removed = kScriptA;
    removed.replace(",\"F2\":{\"action\":\"hangup\",\"position\":\"0,200\"}", "");
    QTest::newRow("node-removed") << removed << QList<int>{0, 0, 1, 0};
    // Nodes are counted, not fields: a changed argument and a new description on F1 make 1.
    QByteArray twoFields = kScriptA;
    twoFields.replace("\"argument\":\"hi\"", "\"argument\":\"bye\",\"description\":\"d\"");
    QTest::newRow("two-fields-one-node") << twoFields << QList<int>{0, 1, 0, 0};
    // Redirecting Start from F1 to F2 gives 2 other changes, and Start is not counted as a changed
    // node.
    QByteArray link = kScriptA;
    link.replace("\"subflow\":{\"F1\":{}}", "\"subflow\":{\"F2\":{}}");
    QTest::newRow("link-moved") << link << QList<int>{0, 0, 0, 2};
}

void TestUploadHistory::changeCounts()
{
    QFETCH(QByteArray, after);
    QFETCH(QList<int>, counts);
    const UploadChangeCounts c = countUploadChanges(kScriptA, after);
    QVERIFY(c.readable);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QList<int>{c.nodesAdded, c.nodesChanged, c.nodesRemoved, c.otherChanges}), counts);
}

void TestUploadHistory::liveQuestion()
{
    UploadRecord last = upload(QStringLiteral("生产"), "/a.json", "flow-9");
    // This record never passes through add, so the number and time shown in the question are set
    // by hand.
    last.number = 4;
    last.time = QDateTime::currentDateTimeUtc();
    // nodesRemoved keeps its default, which the question must still spell out as 0.
    UploadChangeCounts counts;
    counts.nodesAdded = 2;
    counts.nodesChanged = 1;
    counts.otherChanges = 3;
    const QString text = liveUploadQuestion(QStringLiteral("生产"), &last, counts);
    QVERIFY(text.contains(QStringLiteral("第 4 条记录")));
    QVERIFY(text.contains("flow-9"));
    QVERIFY(text.contains(
        QStringLiteral("新增 2 个节点，修改 1 个节点，删除 0 个节点；其他改动 3 处")));
    // Without a last record there is nothing to compare with, so the counts are left out although
    // they are passed.
    const QString first = liveUploadQuestion(QStringLiteral("生产"), nullptr, counts);
    QVERIFY(first.contains(QStringLiteral("第一次上传")));
    QVERIFY(!first.contains(QStringLiteral("新增")));
    UploadChangeCounts unreadable;
    unreadable.readable = false;
    QVERIFY(liveUploadQuestion("p", &last, unreadable).contains(QStringLiteral("无法读取")));
    // An unreadable script is reported through the flag, which callers must check before using the
    // counts.
    QVERIFY(!countUploadChanges("{not json", kScriptA).readable);
}

QTEST_GUILESS_MAIN(TestUploadHistory)
#include "tst_uploadhistory.moc"
