// The window's server profiles and upload record against the loopback server: the profile
// chooser and its fields, the confirmation before a live upload with the changes since the last
// one, the record window, its comparison with the open script and the re-upload of a version.

#include "app/comparepanel.h"
#include "app/profilefields.h"
#include "app/talvanewidget.h"
#include "app/uploadhistorypanel.h"
#include "base/digest.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "base/serverprofiles.h"
#include "base/serversettings.h"
#include "base/uploadhistory.h"
#include "scriptedprompts.h"
#include "scriptedserver.h"
#include "secret/secret.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Only F1 starts with a description. Tests change the script by setting descriptions, so an edit
// of either node counts as a modified node, not as a new one.
const char kScript[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "hangup", "position": {"x": 1000, "y": 1200}, "description": "one"}
}, "lock": false})";

// The & would end the parameter if the key were sent as it stands, so it must travel as %26. The
// last test searches for the key in both forms.
const char kKey[] = "Liv3&Key";

// Builds a whole HTTP response. Content-Length is the body's size in bytes, so "flow-t" gives 6
// and the client knows where the reply ends without waiting for the connection to close.
std::string reply(const std::string &status, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

// Returns what follows the first blank line; the 4 skips the "\r\n\r\n" itself. The request must
// contain that separator.
QByteArray bodyOf(const std::string &request)
{
    return QByteArray::fromStdString(request.substr(request.find("\r\n\r\n") + 4));
}

// Cuts the value out between "&name=", six characters long, and the next &: "?key=k&name=abc&x=1"
// gives "abc". The parameter must not be the first one, as the search includes the leading &. The
// tests compare the result with the MD5 digest of the body.
QByteArray nameOf(const std::string &request)
{
    const size_t at = request.find("&name=") + 6;
    return QByteArray::fromStdString(request.substr(at, request.find('&', at) - at));
}

} // namespace

// Each test makes its document and its ScriptedPrompts before the window, and queues the yes or no
// answers before the click that asks for them. Settings that the window should show at start are
// also written before it is made.
class TestProfileUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void oldAddressShowsAsDefaultProfile();
    void choosingAndMakingProfiles();
    void invalidNameIsRefused();
    void liveMarkIsStored();
    void liveUploadShowsChangesAndAsks();
    void ordinaryUploadAsksNothingMore();
    void refusedUploadRecordsNothing();
    void recordWindowComparesAndReuploads();
    void reuploadCancelledSendsNothing();
    void keyInNoRecordOrMessage();

private:
    QComboBox *profiles(TalvaneWidget &w) const
    {
        return w.findChild<QComboBox *>("comboBox_profile");
    }
    QLineEdit *field(TalvaneWidget &w, const char *name) const
    {
        return w.findChild<QLineEdit *>(name);
    }
    // Makes the profile (live or not) with the server's address and the key, and shows it.
    void useProfile(TalvaneWidget &w, const QString &name, bool live, const ScriptedServer &s);
    // The tests read the prompts and the server's requests as soon as this returns, with no wait
    // of their own, so the click must not return before the upload has finished.
    void upload(TalvaneWidget &w) const
    {
        QTest::mouseClick(w.findChild<QPushButton *>("pushButton_upload"), Qt::LeftButton);
    }
    QByteArray everythingRecorded() const;
};

void TestProfileUpload::initTestCase()
{
    // Chosen once before any test stores a key, so that saving and reading keys use the same
    // backend throughout.
    setSecretBackend(SecretBackend::KeyFile);
}

// Runs before each test and erases the settings file's content and the upload record folder. Tests
// rely on this: they expect record numbers to start at 1, and no profile but the default one until
// they make another.
void TestProfileUpload::init()
{
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).clear();
    QDir(UploadHistory::defaultFolder()).removeRecursively();
}

// Fills the fields first, because Enter on a new name makes the profile from the fields as they
// stand at that moment. The address and key typed here therefore belong to the new profile and
// leave the default one alone.
void TestProfileUpload::useProfile(TalvaneWidget &w, const QString &name, bool live,
                                   const ScriptedServer &s)
{
    field(w, "lineEdit_addr")->setText(QStringLiteral("127.0.0.1:%1").arg(s.port()));
    field(w, "lineEdit_key")->setText(kKey);
    QComboBox *box = profiles(w);
    // Qt Test types ASCII only: the name is put in, the Enter key typed.
    box->lineEdit()->setText(name);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // The new profile must be the one shown before the live box is ticked, since the mark goes to
    // the shown profile.
    QCOMPARE(w.profileFields()->profile(), name);
    if (live)
        w.findChild<QCheckBox *>("checkBox_live")->setChecked(true);
}

// Joins the bytes of each readable file under the record folder, hidden ones and subfolders
// included, so that a test can search all of the record at once whatever the files are called. A
// file that does not open adds nothing.
QByteArray TestProfileUpload::everythingRecorded() const
{
    QByteArray all;
    QDirIterator it(UploadHistory::defaultFolder(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// An address, extension and key stored through ServerSettings, with no profile saved, must appear
// as the single default profile, not marked live and without any prompt.
void TestProfileUpload::oldAddressShowsAsDefaultProfile()
{
    ServerSettings::setAddress("10.9.8.7:80");
    ServerSettings::setExtension("1001");
    QVERIFY(ServerSettings::setKey("old-key"));
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    QCOMPARE(profiles(w)->count(), 1);
    QCOMPARE(profiles(w)->currentText(), QStringLiteral("默认"));
    QCOMPARE(field(w, "lineEdit_addr")->text(), QStringLiteral("10.9.8.7:80"));
    QCOMPARE(field(w, "lineEdit_exten")->text(), QStringLiteral("1001"));
    QCOMPARE(field(w, "lineEdit_key")->text(), QStringLiteral("old-key"));
    QVERIFY(!w.findChild<QCheckBox *>("checkBox_live")->isChecked());
    // The label names the chooser for assistive tools.
    QCOMPARE(w.findChild<QLabel *>("label_profile")->buddy(), profiles(w));
    QCOMPARE(prompts.kinds(), QStringList{});
}

void TestProfileUpload::choosingAndMakingProfiles()
{
    ServerSettings::setAddress("default-host");
    QVERIFY(ServerProfiles::save({QStringLiteral("测试"), "test-host", "2002", false}));
    QVERIFY(ServerProfiles::setKey(QStringLiteral("测试"), "test-key"));
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    // Made after the window, so it counts only the changes that the test causes and none from the
    // window's construction.
    QSignalSpy changed(w.profileFields(), &ProfileFields::profileChanged);
    QCOMPARE(profiles(w)->count(), 2);
    // Chosen from the list, the fields show the profile's values.
    profiles(w)->showPopup();
    // The list opens on the default profile, so one Down reaches the second entry. The keys go to
    // the popup's view, which handles them while the list is open.
    QTest::keyClick(profiles(w)->view(), Qt::Key_Down);
    QTest::keyClick(profiles(w)->view(), Qt::Key_Return);
    QCOMPARE(w.profileFields()->profile(), QStringLiteral("测试"));
    QCOMPARE(field(w, "lineEdit_addr")->text(), QStringLiteral("test-host"));
    QCOMPARE(field(w, "lineEdit_exten")->text(), QStringLiteral("2002"));
    QCOMPARE(field(w, "lineEdit_key")->text(), QStringLiteral("test-key"));
    // Two keys but one signal: Down only moves the highlight, and Return makes the choice.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(ServerProfiles::current(), QStringLiteral("测试"));

    // A new name and Enter: a profile made from the fields as they stand.
    field(w, "lineEdit_addr")->setText("copy-host");
    profiles(w)->lineEdit()->setText(QStringLiteral("生产"));
    QTest::keyClick(profiles(w)->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.profileFields()->profile(), QStringLiteral("生产"));
    QCOMPARE(profiles(w)->count(), 3);
    const ServerProfile made = ServerProfiles::profile(QStringLiteral("生产"));
    QCOMPARE(made.address, QStringLiteral("copy-host"));
    // Only the address was edited before Enter, so the extension and key must be those that the
    // fields still showed from the earlier profile.
    QCOMPARE(made.extension, QStringLiteral("2002"));
    QString key;
    ServerProfiles::readKey(QStringLiteral("生产"), &key);
    QCOMPARE(key, QStringLiteral("test-key"));
    // The profile it was copied from keeps its own address.
    QCOMPARE(ServerProfiles::profile(QStringLiteral("测试")).address, QStringLiteral("test-host"));

    // The next start shows the profile chosen last.
    TalvaneWidget again;
    // The second window is built while the first still exists, so it can know the choice only from
    // what was stored when the profile was made.
    QCOMPARE(profiles(again)->currentText(), QStringLiteral("生产"));
    QCOMPARE(field(again, "lineEdit_addr")->text(), QStringLiteral("copy-host"));
    QCOMPARE(prompts.kinds(), QStringList{});
}

void TestProfileUpload::invalidNameIsRefused()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    // Selecting the present name first makes the typed text replace it. The result is " lead", a
    // name refused for its leading space, and not the old name with text added.
    profiles(w)->lineEdit()->selectAll();
    QTest::keyClicks(profiles(w)->lineEdit(), " lead");
    QTest::keyClick(profiles(w)->lineEdit(), Qt::Key_Return);
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QVERIFY(prompts.calls[0].text.contains(QStringLiteral("不能作为配置名称")));
    QCOMPARE(w.profileFields()->profile(), QStringLiteral("默认"));
    // After the refusal the box goes back to the profile in use, so the name shown and the profile
    // that the fields belong to stay the same.
    QCOMPARE(profiles(w)->currentText(), QStringLiteral("默认"));
    QCOMPARE(ServerProfiles::names(), QStringList{QStringLiteral("默认")});
}

void TestProfileUpload::liveMarkIsStored()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    TalvaneWidget w;
    useProfile(w, QStringLiteral("生产"), true, server);
    QVERIFY(ServerProfiles::profile(QStringLiteral("生产")).live);
    QVERIFY(w.profileFields()->isLive());
    // Showing another profile does not carry the mark over.
    QVERIFY(w.profileFields()->choose(QStringLiteral("默认")));
    QVERIFY(!w.findChild<QCheckBox *>("checkBox_live")->isChecked());
    // Showing the default profile unticks the box by program. That must not be stored as the
    // user's own untick, which would clear the mark of the profile just left.
    QVERIFY(ServerProfiles::profile(QStringLiteral("生产")).live);
    QVERIFY(!ServerProfiles::profile(QStringLiteral("默认")).live);
}

// Three uploads to a live profile: a first one, one answered no, and one answered yes. Requests
// and records are counted after each, so that a refusal is seen to leave both as they were.
void TestProfileUpload::liveUploadShowsChangesAndAsks()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(reply("200 OK", "flow-live"));
    TalvaneWidget w;
    useProfile(w, QStringLiteral("生产"), true, server);
    const UploadHistory history;

    // The first upload has nothing to compare with, and still asks.
    prompts.answers.enqueue(true);
    upload(w);
    // The question comes before anything is sent, and the information after the server has
    // answered.
    QCOMPARE(prompts.kinds(), (QStringList{"question", "information"}));
    QVERIFY(prompts.calls[0].text.contains(QStringLiteral("第一次上传")));
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(history.records(QStringLiteral("生产")).size(), size_t(1));

    // Two nodes changed since: the question counts them, and "no" sends nothing.
    QVERIFY(currentDocument()->setString({"flow", "F1"}, "description", "two"));
    // Start had no description at all. Gaining a field still makes it a modified node, so the
    // question below must say 0 added, 2 modified and 0 deleted.
    QVERIFY(currentDocument()->setString({"flow", "Start"}, "description", "s"));
    prompts.clear();
    prompts.answers.enqueue(false);
    upload(w);
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    const QString question = prompts.calls[0].text;
    QVERIFY2(question.contains(QStringLiteral("新增 0 个节点，修改 2 个节点，删除 0 个节点")),
             qPrintable(question));
    // The question names what it compares with: the profile's latest record, by its number and by
    // the flow name that the server returned for it.
    QVERIFY(question.contains(QStringLiteral("第 1 条记录")));
    QVERIFY(question.contains("flow-live"));
    QCOMPARE(prompts.calls[0].caption, QStringLiteral("上传"));
    // Both counts are still those of the first upload, so the refused one neither reached the
    // server nor left a record.
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(history.records(QStringLiteral("生产")).size(), size_t(1));

    prompts.clear();
    prompts.answers.enqueue(true);
    upload(w);
    QCOMPARE(prompts.kinds(), (QStringList{"question", "information"}));
    QCOMPARE(server.requests().size(), size_t(2));
    const std::vector<UploadRecord> records = history.records(QStringLiteral("生产"));
    QCOMPARE(records.size(), size_t(2));
    QByteArray bytes;
    QVERIFY(history.body(QStringLiteral("生产"), 2, &bytes));
    // The record keeps exactly the bytes that were sent, and its digest is the name given in the
    // request, so a recorded version can be matched to its upload.
    QCOMPARE(bytes, bodyOf(server.lastRequest()));
    QCOMPARE(records.back().digest, nameOf(server.lastRequest()));
    QCOMPARE(records.back().flowName, QStringLiteral("flow-live"));
}

// No answers are queued because a profile without the live mark must not ask. Each upload shows
// only its result.
void TestProfileUpload::ordinaryUploadAsksNothingMore()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(reply("200 OK", "flow-t"));
    TalvaneWidget w;
    useProfile(w, QStringLiteral("测试"), false, server);
    upload(w);
    upload(w);
    QCOMPARE(prompts.kinds(), (QStringList{"information", "information"}));
    // The script did not change between the two uploads, yet each has its own record: equal
    // content is not merged.
    QCOMPARE(UploadHistory().records(QStringLiteral("测试")).size(), size_t(2));
    // The address and key went into the profile, not the default fields.
    QCOMPARE(ServerProfiles::profile(QStringLiteral("测试")).address,
             QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // ServerSettings holds the default profile's address, which init() cleared. It stays empty
    // because the upload used another profile.
    QVERIFY(ServerSettings::address().isEmpty());
    QCOMPARE(field(w, "lineEdit_flowname")->text(), QStringLiteral("flow-t"));
}

// A record stands for a version that the server accepted. Here the user says yes and the request
// does arrive, but the 403 reply must keep it out of the record.
void TestProfileUpload::refusedUploadRecordsNothing()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(reply("403 Forbidden", "bad key"));
    TalvaneWidget w;
    useProfile(w, QStringLiteral("生产"), true, server);
    prompts.answers.enqueue(true);
    upload(w);
    QCOMPARE(prompts.kinds(), (QStringList{"question", "information"}));
    QCOMPARE(server.requests().size(), size_t(1));
    QVERIFY(UploadHistory().records(QStringLiteral("生产")).empty());
    // Looks across all profiles, in case a record was filed under another name.
    QVERIFY(UploadHistory().allRecords().empty());
}

void TestProfileUpload::recordWindowComparesAndReuploads()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(reply("200 OK", "flow-r"));
    TalvaneWidget w;
    useProfile(w, QStringLiteral("测试"), false, server);
    upload(w);
    // Kept before the edit below, as the expected bytes for both the digest in the list and the
    // later re-upload.
    const QByteArray first = bodyOf(server.lastRequest());
    QVERIFY(currentDocument()->setString({"flow", "F1"}, "description", "edited"));
    upload(w);

    QTest::mouseClick(w.uploadsButton(), Qt::LeftButton);
    UploadHistoryPanel *panel = w.uploadHistoryPanel();
    QVERIFY(panel->isVisible());
    QTreeWidget *list = panel->list();
    // Stays attached to the model until the test ends, so it also checks the row inserted by the
    // re-upload. A broken model rule is reported as a test failure.
    QAbstractItemModelTester tester(list->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list->topLevelItemCount(), 2);
    // The newest record is on top, so row 0 holds record 2 and row 1 holds record 1.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("1"));
    QCOMPARE(list->topLevelItem(1)->text(3), QString::fromLatin1(md5Hex(first)));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("flow-r"));
    // Nothing is selected yet, so there is no version to send.
    QVERIFY(!panel->reuploadButton()->isEnabled());

    // A click on record 1 marks what the open script changed since.
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // An item view takes mouse events on its viewport, and visualItemRect gives the row in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The main window is never shown in this test, so isVisible() would be false for its children.
    // isVisibleTo asks whether the panel would show along with the window.
    QVERIFY(w.comparePanel()->isVisibleTo(&w));
    // Only F1 was edited after record 1 was sent, so the comparison has a single entry.
    QCOMPARE(w.comparePanel()->list()->count(), 1);
    QVERIFY(w.comparePanel()->list()->item(0)->text().contains("F1"));
    // The changed field by the name the property tree gives it.
    QVERIFY2(w.comparePanel()->list()->item(0)->text().contains(QStringLiteral("描述")),
             qPrintable(w.comparePanel()->list()->item(0)->text()));

    // Sent again after the question: record 1's exact bytes, kept as record 3.
    QVERIFY(panel->reuploadButton()->isEnabled());
    prompts.clear();
    prompts.answers.enqueue(true);
    QTest::mouseClick(panel->reuploadButton(), Qt::LeftButton);
    // This profile is not live and its ordinary uploads asked nothing, but sending an old version
    // asks all the same.
    QCOMPARE(prompts.kinds(), (QStringList{"question", "information"}));
    QCOMPARE(prompts.calls[0].caption, QStringLiteral("重新上传此版本"));
    QVERIFY2(prompts.calls[0].text.contains(QStringLiteral("第 1 条记录")),
             qPrintable(prompts.calls[0].text));
    QVERIFY(prompts.calls[0].text.contains(QStringLiteral("修改 1 个节点")));
    QCOMPARE(server.requests().size(), size_t(3));
    // The open script still holds the edited description, so equal bytes show that the body came
    // from the record and was not written anew from the document.
    QCOMPARE(bodyOf(server.lastRequest()), first);
    QCOMPARE(nameOf(server.lastRequest()), md5Hex(first));
    UploadRecord third;
    QVERIFY(UploadHistory().find(QStringLiteral("测试"), 3, &third));
    // The new record remembers the number of the one it was made from.
    QCOMPARE(third.restoredFrom, 1);
    QCOMPARE(list->topLevelItemCount(), 3);
    // Compares only the start, which leaves room for more text after the number in the row of a
    // restored version.
    QVERIFY(list->topLevelItem(0)->text(0).startsWith("3"));
}

void TestProfileUpload::reuploadCancelledSendsNothing()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(reply("200 OK", "f"));
    TalvaneWidget w;
    useProfile(w, QStringLiteral("生产"), true, server);
    // This yes is for the live upload that creates the record; the no queued further down is for
    // the re-upload.
    prompts.answers.enqueue(true);
    upload(w);
    QTest::mouseClick(w.uploadsButton(), Qt::LeftButton);
    QTreeWidget *list = w.uploadHistoryPanel()->list();
    list->setCurrentItem(list->topLevelItem(0));
    prompts.clear();
    prompts.answers.enqueue(false);
    QTest::mouseClick(w.uploadHistoryPanel()->reuploadButton(), Qt::LeftButton);
    // One question, the re-upload's, even for the live profile.
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    // Still the one request and one record of the first upload.
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(UploadHistory().records(QStringLiteral("生产")).size(), size_t(1));
}

// The server returns the key inside the flow name, a value that the window both shows and records.
// The key must be absent from the record files, the messages and the list.
void TestProfileUpload::keyInNoRecordOrMessage()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    // A server that names the flow after the request line, key and all.
    ScriptedServer server;
    server.setResponder([](const std::string &request) {
        // Searching from position 5 passes the space after "POST", so the cut falls before the
        // protocol version: "POST /a?key=k HTTP/1.1" becomes "POST /a?key=k".
        return reply("200 OK", request.substr(0, request.find(' ', 5)));
    });
    TalvaneWidget w;
    useProfile(w, QStringLiteral("生产"), true, server);
    prompts.answers.enqueue(true);
    upload(w);
    QVERIFY(currentDocument()->setString({"flow", "F1"}, "description", "x"));
    prompts.answers.enqueue(true);
    upload(w);
    QTest::mouseClick(w.uploadsButton(), Qt::LeftButton);
    QTreeWidget *list = w.uploadHistoryPanel()->list();
    // With two records, newest first, row 1 is the older version. The prompts are not cleared at
    // any point here, so the loop below reads the messages of all three uploads.
    list->setCurrentItem(list->topLevelItem(1));
    prompts.answers.enqueue(true);
    QTest::mouseClick(w.uploadHistoryPanel()->reuploadButton(), Qt::LeftButton);
    // Shows that all three requests were sent; if one had been held back, its messages and record
    // would be missing from the search.
    QCOMPARE(server.requests().size(), size_t(3));
    // The key did travel, with & written as %26, so the server's reply had it to give back.
    QVERIFY(server.lastRequest().find("key=Liv3%26Key&") != std::string::npos);

    const QByteArray recorded = everythingRecorded();
    // Finding the sent body proves that the search reads real record content. Without this, an
    // empty or wrong folder would pass the checks that follow.
    QVERIFY(recorded.contains(bodyOf(server.lastRequest())));
    // The raw key, its encoded form and their common beginning. The short form also catches a key
    // cut off at the & or only partly masked.
    for (const QString &form :
         {QString(kKey), QStringLiteral("Liv3%26Key"), QStringLiteral("Liv3")}) {
        QVERIFY2(!recorded.contains(form.toUtf8()), qPrintable(form));
        for (const ScriptedPrompts::Call &call : prompts.calls)
            QVERIFY2(!call.text.contains(form), qPrintable(call.text));
        // Runs over the rows as they are after the re-upload, so the new record's row is searched
        // too.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            for (int c = 0; c < list->columnCount(); ++c)
                QVERIFY(!list->topLevelItem(i)->text(c).contains(form));
        }
    }
}

QTEST_MAIN(TestProfileUpload)
#include "tst_profileupload.moc"
