// The window's "声音" tab beside the knowledge base and listening from the canvas: a row of the
// prompt table shows its element where it lives, a node's menu plays its prompts, and its tool
// tip gives their length.
#include "app/canvastips.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/serversettings.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "kb/kbitemmodel.h"
#include "voicefiles/promptpanel.h"
#include "voicefiles/promptplayer.h"
#include "voicefiles/prompttablemodel.h"

#include "scriptedprompts.h"
#include "soxwav.h"
#include "testdocument.h"

#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

namespace {

// Four playback entries name files: one.wav and two.wav in F1, gone.wav in F2 and one.wav in P1.
// They are the four rows the table is expected to have; the spoken text between F1's files gets
// none.
const char kScript[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
           "playbacks": ["one.wav", "您好", "two.wav"], "subflow": {"F2": {}}},
    "F2": {"action": "hangup", "position": {"x": 1000, "y": 1400}, "playbacks": ["gone.wav"]}
  },
  "kb": {"C1": {"name": "资费", "prompts": ["P1"]}},
  "prompt": {"P1": {"name": "价格", "playbacks": ["one.wav"]}},
  "lock": false})";

} // namespace

class TestTalvaneWidgetPrompts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabBesideKnowledgeBase();
    void rowShowsItsElement_data();
    void rowShowsItsElement();
    void nodeMenuPlaysItsPrompts();
    void toolTipGivesPromptLength();
    void promptLengthLine_data();
    void promptLengthLine();

private:
    QTableView *table(TalvaneWidget &w) const
    {
        return w.findChild<QTableView *>("tableView_prompts");
    }
    // Holds the tones made once for all tests. No test creates gone.wav here, which is what the
    // missing-file warning relies on.
    QTemporaryDir m_dir;
    std::unique_ptr<TestDocument> m_doc;
};

// A QSKIP in initTestCase() skips every test of the class, so without sox none of them runs. The
// lengths 1.5 and 0.75 seconds are what the tool tip test adds up.
void TestTalvaneWidgetPrompts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!soxTone(m_dir.filePath("one.wav"), 8000, 1, 16, 1.5))
        QSKIP("sox is not installed");
    QVERIFY(soxTone(m_dir.filePath("two.wav"), 8000, 1, 16, 0.75));
}

// Gives each test empty settings, a newly parsed script and the folder with the tones. The lambda
// holds its own copy of the path. All of this has to stand before a test creates its window.
void TestTalvaneWidgetPrompts::init()
{
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).clear();
    m_doc = std::make_unique<TestDocument>(kScript);
    const QString folder = m_dir.path();
    setScriptFolderSource([folder] { return folder; });
}

// The folder source is global state and would otherwise stay set after the test. Resetting the
// document here also means that init() does not build the next one while the old one still exists.
// The windows are locals of the tests and are gone by now.
void TestTalvaneWidgetPrompts::cleanup()
{
    setScriptFolderSource({});
    m_doc.reset();
}

void TestTalvaneWidgetPrompts::tabBesideKnowledgeBase()
{
    ScriptedPrompts prompts;
    TalvaneWidget w;
    auto *tabs = w.findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->tabText(1), QStringLiteral("知识库"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("声音"));
    QCOMPARE(tabs->widget(2), static_cast<QWidget *>(w.promptPanel()));
    QVERIFY(prompts.calls.isEmpty());
}

// Row 1 belongs to F1, whose two files come first. Row 3 is the last one, P1's file, after F2's
// gone.wav in row 2.
void TestTalvaneWidgetPrompts::rowShowsItsElement_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("tab");
    QTest::newRow("a node's prompt: the node on the canvas") << 1 << "tab_flow";
    QTest::newRow("a knowledge-base prompt: its row in the tree") << 3 << "tab_kb";
}

void TestTalvaneWidgetPrompts::rowShowsItsElement()
{
    QFETCH(int, row);
    QFETCH(QString, tab);
    ScriptedPrompts prompts;
    TalvaneWidget w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *tabs = w.findChild<QTabWidget *>("tabWidget");
    tabs->setCurrentWidget(w.promptPanel());
    QTableView *view = table(w);
    // The rows may arrive after the tab is shown, so this waits for them. The cell's rectangle can
    // only be worked out once its row exists.
    QTRY_COMPARE(view->model()->rowCount(), 4);
    const QRect cell = view->visualRect(view->model()->index(row, PromptTableModel::File));
    // visualRect() gives viewport coordinates and item views take their mouse events there, so the
    // click goes to the viewport and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());

    QCOMPARE(tabs->currentWidget()->objectName(), tab);
    if (tab == "tab_flow") {
        const auto *node = qgraphicsitem_cast<DiagramItem *>(w.selection()->current());
        QVERIFY(node);
        QCOMPARE(node->entryName(), QByteArray("F1"));
        QVERIFY(node->isSelected());
    } else {
        const QModelIndex current = w.findChild<QTreeView *>("treeView_kb")->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(current.data().toString(), QStringLiteral("价格 [P1]"));
    }
}

void TestTalvaneWidgetPrompts::nodeMenuPlaysItsPrompts()
{
    ScriptedPrompts prompts;
    TalvaneWidget w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QGraphicsView *v = w.findChild<QGraphicsView *>("graphicsView_flow");
    DiagramItem *f2 = nullptr;
    for (QGraphicsItem *item : w.scene()->items()) {
        auto *n = qgraphicsitem_cast<DiagramItem *>(item);
        if (n && n->entryName() == "F2")
            f2 = n;
    }
    QVERIFY(f2);
    // Scrolling changes the mapping from scene to viewport, so the node is centred before its
    // position is mapped. This also brings the point inside the visible area.
    v->centerOn(f2);
    const QPoint at = v->mapFromScene(f2->pos());
    // Queued before the event is sent, because sendEvent() delivers it synchronously and the menu
    // may ask within that call.
    prompts.menuChoices.enqueue(QStringLiteral("试听本节点"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &event);
    // F2's one prompt is in none of the folders: the user is told which.
    QTRY_COMPARE(prompts.kinds(), (QStringList{"menu", "warning"}));
    QCOMPARE(prompts.calls.at(1).text, PromptPlayer::missingMessage("gone.wav"));
}

// Hovers over F1 at its scene position. The two files last 1.5 + 0.75 = 2.25 seconds, which the
// tip shows with one decimal as 2.3. The text is waited for, as it need not be complete when
// sendEvent() returns.
void TestTalvaneWidgetPrompts::toolTipGivesPromptLength()
{
    ScriptedPrompts prompts;
    TalvaneWidget w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QGraphicsView *v = w.findChild<QGraphicsView *>("graphicsView_flow");
    v->centerOn(1000, 1200);
    QToolTip::hideText();
    const QPoint at = v->mapFromScene(QPointF(1000, 1200));
    QHelpEvent help(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &help);
    // one.wav and two.wav; the text between them is spoken, not counted.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("F1（放音）\n放音时长：2.3 秒"));
}

// A length of zero or NaN gives no line at all. Otherwise the result begins with its own line
// break, so it can be appended directly to a tip.
void TestTalvaneWidgetPrompts::promptLengthLine_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << 0.0 << QString();
    QTest::newRow("rounded to a tenth") << 12.345 << QStringLiteral("\n放音时长：12.3 秒");
    QTest::newRow("not a number") << qQNaN() << QString();
}

void TestTalvaneWidgetPrompts::promptLengthLine()
{
    QFETCH(double, seconds);
    QFETCH(QString, line);
    // The leading :: picks the free function. Inside the class the plain name would find this test
    // slot, which takes no argument.
    QCOMPARE(::promptLengthLine(seconds), line);
}

QTEST_MAIN(TestTalvaneWidgetPrompts)
#include "tst_talvanewidget_prompts.moc"
