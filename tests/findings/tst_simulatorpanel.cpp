/*
 * Drives the simulator tab through its input line and buttons, then checks the trace text, the
 * current node, and what the canvas has selected and centred. Each test sets up a TestDocument
 * first and then a Canvas, whose constructor joins a scene, a view and the check panels in one
 * splitter. Input goes in through typeOnly(), which can return while the matching still runs on
 * its worker; type() adds the wait until the panel is no longer busy. The trace is compared as
 * exact text, so rewording a message in the panel means changing these tests too.
 */
#include "findings/checkpanels.h"
#include "findings/simulatorpanel.h"

#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QtTest>

// The simulator tab driven as a user would: typing inputs, reading the trace, and the canvas
// following the node the run is at.
class TestSimulatorPanel : public QObject
{
    Q_OBJECT

private slots:
    void typedRunFollowsCanvas();
    void invalidInputStays();
    void restartAndEdits();
    void slowInputLeavesTheWindowFree();
};

namespace {

// F1 goes to F2 on a text containing 好 and to F3 on any "complete" result; F2 goes to F3 on the
// key D1, and F3 hangs up. The nodes lie thousands of units apart, so a view that did not follow
// the run cannot pass for one centred on the right node.
const char kScript[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 100, "y": 100}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 2000, "y": 2000},
           "playbacks_text": ["您好"],
           "subflow": {"F2": {"priority": "1", "condition": {"text": ["好"]}},
                       "F3": {"priority": "2", "condition": {"complete": ["ANY"]}}}},
    "F2": {"action": "cti_play_and_detect_speech", "position": {"x": 4000, "y": 4000},
           "subflow": {"F3": {"condition": {"dtmf": ["D1"]}}}},
    "F3": {"action": "hangup", "position": {"x": 4000, "y": 500}}
}})";

// The pointers are plain because addWidget() makes the splitter the parent of view and properties,
// which are deleted with it.
struct Canvas
{
    QSplitter splitter;
    QGraphicsView *view = new QGraphicsView;
    QTreeView *properties = new QTreeView;
    DiagramScene *scene = nullptr;
    SimulatorPanel *panel = nullptr;

    Canvas()
    {
        scene = new DiagramScene(nullptr, &splitter);
        // The rectangle reaches 1000 units past F2 at (4000, 4000), so an unscaled view in a 1200
        // by 600 window can put F2 in its very middle instead of stopping at the scene's edge.
        scene->setSceneRect(QRectF(0, 0, 5000, 5000));
        view->setScene(scene);
        splitter.addWidget(view);
        splitter.addWidget(properties);
        auto *selection = new ElementSelection(scene, view, properties, &splitter);
        CheckPanels p = attachCheckPanels(&splitter, selection);
        // The simulator's tab has to be the current one for its input line to be shown and take
        // the focus that typeOnly() gives it.
        p.tabs->setCurrentWidget(p.simulator);
        panel = p.simulator;
        splitter.resize(1200, 600);
        splitter.show();
    }
    // Found by object name on each call, so the name must stay the same in the panel.
    QLineEdit *input() const { return panel->findChild<QLineEdit *>("lineEdit_input"); }
    // Chinese text arrives through an input method rather than key by key; the line then
    // takes the Return key.
    void typeOnly(const QString &text)
    {
        input()->setFocus();
        input()->setText(text);
        QTest::keyClick(input(), Qt::Key_Return);
    }
    // The input matched on its worker, and its result shown.
    void type(const QString &text)
    {
        typeOnly(text);
        // The wait runs the event loop, which the worker's result needs to reach the panel.
        QTRY_VERIFY(!panel->busy());
    }
    // Empty unless exactly one item is selected and it is a diagram item, so comparing the result
    // with a node id also proves that nothing else is selected.
    QString selected() const
    {
        const QList<QGraphicsItem *> s = scene->selectedItems();
        if (s.size() != 1 || s[0]->type() != DiagramItem::Type)
            return QString();
        return static_cast<DiagramItem *>(s[0])->nodeId();
    }
    QPointF centre() const { return view->mapToScene(view->viewport()->rect().center()); }
};

} // namespace

void TestSimulatorPanel::typedRunFollowsCanvas()
{
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    Canvas c;
    // Waiting until the window is on screen gives the viewport its real size before any centring
    // is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&c.splitter));
    // The leading F marks the input as text, and the condition 好 is found inside 很好, so F1's first
    // branch is taken.
    c.type(QStringLiteral("F很好"));
    QCOMPARE(c.panel->currentNode(), QStringLiteral("F2"));
    QCOMPARE(c.selected(), QStringLiteral("F2"));
    // A few units of slack absorb the rounding of the viewport's middle to whole pixels.
    QVERIFY(QLineF(c.centre(), QPointF(4000, 4000)).length() < 5);
    QVERIFY(c.input()->text().isEmpty());
    // The star marks the branch taken and the brackets hold its priority. F3's branch is listed as
    // not compared because F2's, with the lower number, had matched already.
    QCOMPARE(c.panel->trace(), QStringLiteral("进入 Start（开始）\n"
                                              "进入 F1（放音）：您好\n"
                                              "输入 F很好（文本）\n"
                                              "  * F1 -> F2 [1]：匹配文本条件\"好\"\n"
                                              "    F1 -> F3 [2]：未比较：前面的分支已匹配\n"
                                              "进入 F2（放音）"));

    // Plain ASCII can go key by key, and the send button is used here so that both ways of sending
    // are covered.
    QTest::keyClicks(c.input(), "D1");
    QTest::mouseClick(c.panel->findChild<QPushButton *>("pushButton_send"), Qt::LeftButton);
    QTRY_VERIFY(!c.panel->busy());
    // Hanging up ends the run, so there is no current node any more, while the canvas keeps F3
    // selected.
    QCOMPARE(c.panel->currentNode(), QString());
    QCOMPARE(c.selected(), QStringLiteral("F3"));
    QVERIFY(c.panel->trace().endsWith(QStringLiteral("进入 F3（挂机）\n结束：挂机")));
    QVERIFY(prompts.calls.isEmpty());
}

void TestSimulatorPanel::invalidInputStays()
{
    TestDocument doc(kScript);
    Canvas c;
    c.type(QStringLiteral("好的"));
    // Without the leading F the line is no valid input. It stays in place to be corrected, whereas
    // an accepted input clears the line.
    QCOMPARE(c.input()->text(), QStringLiteral("好的"));
    QVERIFY(c.panel->trace().startsWith(QStringLiteral("“好的”不是输入")));
    QCOMPARE(c.panel->currentNode(), QString()); // no run started for it
}

void TestSimulatorPanel::restartAndEdits()
{
    TestDocument doc(kScript);
    Canvas c;
    // A timeout does not match F2's text condition but does match F3's "complete": ["ANY"], so
    // this run ends at the hangup.
    c.type(QStringLiteral("TIMEOUT()"));
    QCOMPARE(c.selected(), QStringLiteral("F3"));
    QTest::mouseClick(c.panel->findChild<QPushButton *>("pushButton_restart"), Qt::LeftButton);
    // A restart runs on from Start to F1 by itself, since only F1 waits for an input.
    QCOMPARE(c.panel->currentNode(), QStringLiteral("F1"));
    QCOMPARE(c.panel->trace(), QStringLiteral("进入 Start（开始）\n进入 F1（放音）：您好"));
    QCOMPARE(c.selected(), QStringLiteral("F1"));

    // An edit made while the run waits counts for the next input.
    JsonObject *cond = jo_path_get_object(doc.flow(), "F1.subflow.F2.condition");
    QVERIFY(cond);
    JsonValue *text = jv_init_array();
    ja_append_string(jv_array(text), "不");
    // Written straight into the flow's JSON, so the run can only notice it by reading the
    // conditions again when the next input comes.
    QCOMPARE(jo_set_value(cond, "text", text), 0);
    // F好 would have led to F2 before the edit. Now F2 asks for 不, and F3's "complete" condition
    // does not take a text, so the run stays at F1.
    c.type(QStringLiteral("F好"));
    QCOMPARE(c.panel->currentNode(), QStringLiteral("F1"));
    QVERIFY(c.panel->trace().endsWith(QStringLiteral("没有分支匹配，留在本节点")));
}

void TestSimulatorPanel::slowInputLeavesTheWindowFree()
{
    // Hundreds of patterns that each backtrack to the step limit: the input's matching takes its
    // whole budget, on the worker; the window goes on meanwhile and shows the result after.
    QString branches;
    QString nodes;
    // Makes branches F10 to F309 with priorities 1 to 300, all of them compared before F2 with its
    // 9999.
    for (int i = 0; i < 300; ++i) {
        branches += QStringLiteral("\"F%1\":{\"priority\":\"%2\",\"condition\":{\"text\":"
                                   "[\"(a+)+$\"]}},")
                        .arg(i + 10)
                        .arg(i + 1);
        nodes += QStringLiteral(",\"F%1\":{\"action\":\"hangup\"}").arg(i + 10);
    }
    // Each piece of branches ends in a comma and each piece of nodes begins with one, so both fit
    // between their neighbours and the JSON stays valid.
    const QByteArray script =
        QStringLiteral("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                       "\"F1\":{\"action\":\"cti_play_and_detect_speech\",\"subflow\":{%1"
                       "\"F2\":{\"priority\":\"9999\",\"condition\":{\"text\":[\"ANY\"]}}}},"
                       "\"F2\":{\"action\":\"hangup\"}%2}}")
            .arg(branches, nodes)
            .toUtf8();
    TestDocument doc(script.constData());
    Canvas c;
    // The nested repetition can split forty letters a in a huge number of ways, and the final !
    // makes every one of them fail at the $. typeOnly() is used because type() would wait the busy
    // state away.
    c.typeOnly(QStringLiteral("F") + QString(40, QLatin1Char('a')) + QStringLiteral("!"));
    // Back from the send before any result: the event loop has not run, so none can be shown.
    QVERIFY(c.panel->busy());
    QVERIFY(!c.panel->findChild<QPushButton *>("pushButton_send")->isEnabled());
    QVERIFY(c.panel->trace().endsWith(QStringLiteral("（文本）")));
    // A second input meanwhile waits in the line.
    c.input()->setText(QStringLiteral("F好"));
    QTest::keyClick(c.input(), Qt::Key_Return);
    QCOMPARE(c.input()->text(), QStringLiteral("F好"));
    // The limit is well above the default five seconds, to leave room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!c.panel->busy(), 20000);
    // Once the 300 milliseconds are used up, the remaining branches are skipped. F2 would have
    // taken any text but is never reached, so the run stays at F1.
    QVERIFY(c.panel->trace().endsWith(
        QStringLiteral("正则表达式匹配用时超过300毫秒，其余条件未比较，留在本节点")));
    QCOMPARE(c.panel->currentNode(), QStringLiteral("F1"));
}

QTEST_MAIN(TestSimulatorPanel)
#include "tst_simulatorpanel.moc"
