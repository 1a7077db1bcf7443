#include "app/talvanewidget.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "findings/casespanel.h"
#include "findings/simulatorpanel.h"
#include "lint/scriptcases.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The saved conversations of the "模拟" tab in the real window: keeping a run as a case, running
// every case, the coverage drawn on the canvas, and a run started at the selected node.
class TestTalvaneWidgetCases : public QObject
{
    Q_OBJECT

private slots:
    void saveRunAndCoverage();
    void refusals_data();
    void refusals();
    void startAtSelectedNode();
};

namespace {

// F1 asks: "好" goes to F2, anything else to F3; both hang up.
const char kScript[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
           "subflow": {"F2": {"priority": "1", "condition": {"text": ["好"]}},
                       "F3": {"priority": "2", "condition": {"text": ["ANY"]}}}},
    "F2": {"action": "hangup", "position": {"x": 900, "y": 1400}},
    "F3": {"action": "hangup", "position": {"x": 1100, "y": 1400}}
}, "lock": false})";

struct Window
{
    explicit Window(const QString &script)
    {
        cases = w.findChild<CasesPanel *>();
        simulator = w.findChild<SimulatorPanel *>();
        if (cases)
            cases->setScriptPathSource([script] { return script; });
    }
    // False when the run did not come back in time.
    bool send(const QString &input)
    {
        auto *line = simulator->findChild<QLineEdit *>("lineEdit_input");
        line->setText(input);
        QTest::keyClick(line, Qt::Key_Return);
        // Each input is matched on a worker thread; the run's path grows when it is back.
        return QTest::qWaitFor([this] { return !simulator->busy(); }, 5000);
    }
    bool saveAs(const QString &name)
    {
        cases->findChild<QLineEdit *>("lineEdit_caseName")->setText(name);
        return cases->saveCurrentRun();
    }
    bool runAll()
    {
        QSignalSpy done(cases, &CasesPanel::runsFinished);
        cases->findChild<QPushButton *>("pushButton_runCases")->click();
        return done.wait(10000);
    }
    TalvaneWidget w;
    CasesPanel *cases = nullptr;
    SimulatorPanel *simulator = nullptr;
};

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestTalvaneWidgetCases::saveRunAndCoverage()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    const QString script = dir.filePath("flow.json");
    Window win(script);
    QVERIFY(win.cases && win.simulator);

    QVERIFY(win.send("F好"));
    QCOMPARE(win.simulator->runPath(), (QStringList{"Start", "F1", "F2"}));
    QVERIFY(win.saveAs("同意"));
    const QString file = dir.filePath("flow.cases.json");
    CaseFile read;
    std::string why;
    QVERIFY2(read.read(fileText(file).toStdString(), &why), why.c_str());
    QCOMPARE(read.cases().size(), size_t(1));
    QCOMPARE(read.cases()[0].inputs, std::vector<std::string>{"F好"});
    QCOMPARE(read.cases()[0].path, (std::vector<std::string>{"Start", "F1", "F2"}));

    // A case that fails: its path is not what this run takes.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"cases": [{"name": "同意", "inputs": ["F好"], "path": ["Start", "F1", "F2"]},
        {"name": "以为会同意", "inputs": ["F嗯"], "path": ["Start", "F1", "F2"]}]})");
    f.close();
    QVERIFY(win.runAll());
    auto *list = win.cases->findChild<QListWidget *>("listWidget_cases");
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("通过")));
    QVERIFY(list->item(1)->text().startsWith(QStringLiteral("失败")));
    // Both go Start -> F1, one on to F2 and one to F3: every link taken.
    QCOMPARE(win.cases->coverageText(), QStringLiteral("3/3"));

    // A click on the failed case shows where it parted and selects that node.
    QSignalSpy picked(win.cases, &CasesPanel::nodePicked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toByteArray(), QByteArray("F3"));
    QVERIFY(win.cases->findChild<QLabel *>("label_caseDetail")
                ->text()
                .startsWith(QStringLiteral("第3步应进入F2，实际进入F3")));
    auto *node = qgraphicsitem_cast<DiagramItem *>(win.w.scene()->selectedItems().value(0));
    QVERIFY(node);
    QCOMPARE(node->entryName(), QByteArray("F3"));

    // Only the first case now: F1 -> F3 is taken by none and drawn dashed until cleared.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"cases": [{"name": "同意", "inputs": ["F好"], "path": ["Start", "F1", "F2"]}]})");
    f.close();
    QVERIFY(win.runAll());
    QCOMPARE(win.cases->coverageText(), QStringLiteral("2/3"));
    DiagramScene *scene = win.w.scene();
    QVERIFY(scene->link("F1", "F3") && scene->link("F1", "F2"));
    QVERIFY(scene->link("F1", "F3")->untaken());
    QVERIFY(!scene->link("F1", "F2")->untaken());
    win.cases->findChild<QPushButton *>("pushButton_clearCoverage")->click();
    QVERIFY(!scene->link("F1", "F3")->untaken());
    QVERIFY(win.cases->coverageText().isEmpty());
    QVERIFY(prompts.calls.isEmpty());
}

void TestTalvaneWidgetCases::refusals_data()
{
    QTest::addColumn<bool>("saved");     // whether the script has a file
    QTest::addColumn<bool>("ran");       // whether the simulator ran before
    QTest::addColumn<QString>("name");   // the name typed
    QTest::addColumn<QString>("reason"); // the start of the warning

    QTest::newRow("a script not saved yet") << false << true << "a"
                                            << "请先保存流程";
    QTest::newRow("no name") << true << true << "  "
                             << "请先填写用例名称";
    QTest::newRow("no run yet") << true << false << "a"
                                << "还没有模拟";
    QTest::newRow("a name taken") << true << true << "已有"
                                  << "已有名为“已有”的用例";
}

void TestTalvaneWidgetCases::refusals()
{
    QFETCH(bool, saved);
    QFETCH(bool, ran);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    const QByteArray before = R"({"cases": [{"name": "已有", "path": ["Start"]}]})";
    QFile f(dir.filePath("flow.cases.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    Window win(saved ? dir.filePath("flow.json") : QString());
    if (ran)
        QVERIFY(win.send("F好"));
    QVERIFY(!win.saveAs(name));
    QCOMPARE(prompts.calls.size(), 1);
    QCOMPARE(prompts.calls[0].kind, QStringLiteral("warning"));
    QVERIFY2(prompts.calls[0].text.startsWith(reason), qPrintable(prompts.calls[0].text));
    QCOMPARE(fileText(f.fileName()), before);
}

void TestTalvaneWidgetCases::startAtSelectedNode()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    Window win(dir.filePath("flow.json"));
    auto *startHere = win.cases->findChild<QPushButton *>("pushButton_startHere");
    // Nothing selected: said so.
    startHere->click();
    QCOMPARE(prompts.calls.size(), 1);
    QCOMPARE(prompts.calls[0].text, QStringLiteral("请先在流程图上选中一个节点"));

    QVERIFY(win.w.findChild<ElementSelection *>()->selectElement("F1"));
    startHere->click();
    QCOMPARE(win.simulator->runStart(), QStringLiteral("F1"));
    QCOMPARE(win.simulator->currentNode(), QStringLiteral("F1"));
    QVERIFY(win.send("F嗯"));
    QCOMPARE(win.simulator->runPath(), (QStringList{"F1", "F3"}));
    QVERIFY(win.saveAs("从询问开始"));
    CaseFile read;
    QVERIFY(read.read(fileText(dir.filePath("flow.cases.json")).toStdString(), nullptr));
    QCOMPARE(read.cases()[0].start, std::string("F1"));
}

QTEST_MAIN(TestTalvaneWidgetCases)
#include "tst_talvanewidget_cases.moc"
