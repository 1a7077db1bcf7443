#include "app/comparepanel.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/serversettings.h"
#include "findings/findingsmodel.h"
#include "findings/findingspanel.h"
#include "kb/kbitemmodel.h"
#include "scriptedprompts.h"
#include "scriptedserver.h"
#include "testdocument.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

// The window's findings panel beside the property tree and the look at the errors that the
// upload button takes first, against a loopback server that records what reaches it.
class TestTalvaneWidgetFindings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void panelBesideProperties();
    void knowledgeBaseEditRechecks();
    void upload_data();
    void upload();
};

namespace {

// The play node F1 has no branch: an error.
const char kBroken[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200}}
}, "lock": false})";
// Only a warning: F2 is reached by no branch.
const char kWarned[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "hangup", "position": {"x": 1000, "y": 1200}},
    "F2": {"action": "hangup", "position": {"x": 1300, "y": 1200}}
}, "lock": false})";

// F1 names the class C1, which the knowledge base does not hold yet: an error until it is added.
const char kMissingClass[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "kb": "C1", "position": {"x": 1000, "y": 1200},
           "subflow": {"F2": {"priority": "1", "condition": {"text": ["ok"]}}}},
    "F2": {"action": "hangup", "position": {"x": 1000, "y": 1400}}
}, "lock": false})";

} // namespace

void TestTalvaneWidgetFindings::init()
{
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).clear();
}

void TestTalvaneWidgetFindings::panelBesideProperties()
{
    TestDocument doc(kBroken);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    auto *splitter = w.findChild<QSplitter *>("splitter");
    QVERIFY(splitter);
    // The comparison list follows, hidden until a comparison shows it.
    QCOMPARE(splitter->count(), 4);
    QCOMPARE(splitter->widget(3), static_cast<QWidget *>(w.comparePanel()));
    QVERIFY(w.comparePanel()->isHidden());
    QCOMPARE(splitter->widget(1)->objectName(), QStringLiteral("treeView_flowattr"));
    QCOMPARE(splitter->widget(2)->objectName(), QStringLiteral("tabWidget_check"));
    auto *tabs = static_cast<QTabWidget *>(splitter->widget(2));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("检查"));
    QCOMPARE(tabs->widget(0), static_cast<QWidget *>(w.findingsPanel()));
    QCOMPARE(tabs->tabText(1), QStringLiteral("模拟"));
    // The first check runs on its own once the window has settled: it waits for that.
    QVERIFY(w.findingsPanel()->checkScheduled());
    w.findingsPanel()->startScheduledCheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(w.findingsPanel()->model()->errorCount() == 1, 5000);
    QVERIFY(prompts.calls.isEmpty());
}

void TestTalvaneWidgetFindings::knowledgeBaseEditRechecks()
{
    TestDocument doc(kMissingClass);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    FindingsModel *findings = w.findingsPanel()->model();
    w.findingsPanel()->startScheduledCheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(findings->errorCount() == 1, 5000);
    QCOMPARE(QString::fromStdString(findings->findings().front().check),
             QStringLiteral("kb-missing"));

    // A class added in the tree, as its context menu does, takes the first free id, C1.
    KBItemModel *kb = w.kbModel();
    QVERIFY(kb->insertRows(kb->rowCount(), 1));
    QVERIFY(w.findingsPanel()->checkScheduled());
    w.findingsPanel()->startScheduledCheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(findings->errorCount() == 0, 5000);
}

void TestTalvaneWidgetFindings::upload_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("sent");
    QTest::newRow("errors, cancelled")
        << QByteArray(kBroken) << QList<bool>{false} << QStringList{"question"} << false;
    QTest::newRow("errors, upload anyway") << QByteArray(kBroken) << QList<bool>{true}
                                           << QStringList{"question", "information"} << true;
    QTest::newRow("warnings only")
        << QByteArray(kWarned) << QList<bool>{} << QStringList{"information"} << true;
}

void TestTalvaneWidgetFindings::upload()
{
    QFETCH(QByteArray, script);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, sent);
    TestDocument doc(script.constData());
    ScriptedPrompts prompts;
    for (bool a : answers)
        prompts.answers.enqueue(a);
    ScriptedServer server;
    QVERIFY(server.listening());
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nflow-9");
    TalvaneWidget w;
    w.findChild<QLineEdit *>("lineEdit_addr")
        ->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    w.findChild<QLineEdit *>("lineEdit_key")->setText("k1");

    QTest::mouseClick(w.findChild<QPushButton *>("pushButton_upload"), Qt::LeftButton);

    QCOMPARE(prompts.kinds(), asked);
    if (!answers.isEmpty()) {
        QCOMPARE(prompts.calls[0].caption, QStringLiteral("上传"));
        QVERIFY2(prompts.calls[0].text.contains(
                     QStringLiteral("F1: 放音节点没有任何分支，也没有挂机，通话会停在这里")),
                 qPrintable(prompts.calls[0].text));
    }
    QCOMPARE(server.requests().size(), size_t(sent ? 1 : 0));
    QCOMPARE(w.findChild<QLineEdit *>("lineEdit_flowname")->text(),
             sent ? QStringLiteral("flow-9") : QString());
}

QTEST_MAIN(TestTalvaneWidgetFindings)
#include "tst_talvanewidget_findings.moc"
