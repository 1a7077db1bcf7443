// Finding nodes and links: what is searched, in which order, and the toolbar's box going from
// match to match over a script with Chinese texts.

#include "app/findbar.h"
#include "app/flowfinder.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Checks the search over a flow in two layers: the plain search function, fed with table rows of
// needle and expected hits, and the find box of a real window, driven by key events. Before each
// test a fresh copy of the script below is parsed and made the current document, and each window
// is built after that as a local of its test. So the window is gone before the document is
// released. Selection, counter text, focus and document content serve as the evidence.
const char *const kScript = R"({"flow":{
    "Start":{"action":"start","position":{"x":0,"y":0},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":0,"y":300},
          "description":"问候客户","playbacks":["欢迎光临.wav"],"playbacks_text":["您好，欢迎致电"],
          "argument":"'zz' ''","subflow":{"F2":{"description":"同意",
          "condition":{"text":["是的","好的"]}},"F3":{"condition":{"dtmf":["d9"]}}}},
    "F2":{"action":"hangup","position":{"x":-300,"y":600},"description":"结束"},
    "F3":{"action":"cti_acd","position":{"x":300,"y":600},"description":"转人工 Agent"},
    "F10":{"action":"transfer","position":{"x":2600,"y":2600}},
    "X1":{"action":"unknown","description":"问候 hidden"}},"lock":false})";

// Flattens matches to text so that a whole result, its order included, compares in one step. An
// empty target marks a node match, which gives just its id; a link gives both ends, as in
// "Start>F1".
QStringList names(const QVector<FlowMatch> &matches)
{
    QStringList out;
    for (const FlowMatch &m : matches)
        out << QString::fromUtf8(m.target.isEmpty() ? m.node : m.node + ">" + m.target);
    return out;
}

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void find_data();
    void find();
    void boxGoesFromMatchToMatch();
    void shortcutAndEmptyText();
    void enterGivesTheCanvasTheKeyboard();

private:
    // Owned here: parsed before each test and freed after it. The current document root points
    // into it.
    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestFindBar::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves, so this must run
    // before a window is built.
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestFindBar::init()
{
    m_prompts = std::make_unique<ScriptedPrompts>();
    setCurrentDisplayScale(1.0);
    m_doc = jv_parse(kScript);
    QVERIFY(m_doc);
    // The root is a pointer into m_doc, not a second owner, so m_doc has to stay alive as long as
    // it is set.
    setCurrentDocumentRoot(jv_object(m_doc));
}

// Runs after failed tests too. The root is unset before the document is freed, so that it never
// points at freed memory.
void TestFindBar::cleanup()
{
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

void TestFindBar::find_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QStringList>("expected");
    // The needle is found inside longer ids, so F10 is a hit as well. Start>F1 matches by its
    // target, the other two links by their source.
    QTest::newRow("ids of nodes and links, any case, nodes first")
        << "f1" << QStringList{"F1", "F10", "Start>F1", "F1>F2", "F1>F3"};
    QTest::newRow("a node's id before the links to it") << "F2" << QStringList{"F2", "F1>F2"};
    // X1 is a hit here although its action is unknown: this search reads the document, not the
    // canvas.
    QTest::newRow("description") << "问候" << QStringList{"F1", "X1"};
    QTest::newRow("prompt text") << "欢迎致电" << QStringList{"F1"};
    QTest::newRow("playback file name") << "光临.wav" << QStringList{"F1"};
    QTest::newRow("text condition of a link") << "好的" << QStringList{"F1>F2"};
    QTest::newRow("key condition of a link") << "D9" << QStringList{"F1>F3"};
    QTest::newRow("link description") << "同意" << QStringList{"F1>F2"};
    QTest::newRow("Latin letters in Chinese text") << "agent" << QStringList{"F3"};
    // The letters stand only in F1's argument, so a hit would mean that field had been searched.
    // The next row does the same for F2's action.
    QTest::newRow("argument string not searched") << "zz" << QStringList{};
    QTest::newRow("action not searched") << "hangup" << QStringList{};
    // Every string contains the empty string, so without a rule of its own this needle would hit
    // everything.
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("nothing") << "不存在" << QStringList{};
}

void TestFindBar::find()
{
    QFETCH(QString, needle);
    QFETCH(QStringList, expected);
    QCOMPARE(names(findInFlow(flowSection(jv_object(m_doc)), needle)), expected);
}

void TestFindBar::boxGoesFromMatchToMatch()
{
    TalvaneWidget w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FindBar *bar = w.findBar();
    QLineEdit *box = w.findChild<QLineEdit *>("lineEdit_find");
    QLabel *count = w.findChild<QLabel *>("label_find_count");
    QVERIFY(box && count && box == bar->box());
    auto *view = w.findChild<QGraphicsView *>("graphicsView_flow");
    auto *tree = w.findChild<QTreeView *>("treeView_flowattr");

    // A match the canvas does not show (an unknown action) is not counted.
    box->setText(QStringLiteral("问候"));
    // The document has two hits for this text, F1 and X1, and X1 is left out. The 0 shows that
    // typing only counts; the first Enter makes the first step.
    QCOMPARE(count->text(), QStringLiteral("0/1"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("1/1"));
    QList<QGraphicsItem *> selected = w.scene()->selectedItems();
    QCOMPARE(selected.size(), 1);
    auto *f1 = static_cast<DiagramItem *>(selected.first());
    QCOMPARE(f1->nodeId(), QStringLiteral("F1"));
    // Going to a match also switches the property tree to the found item's model.
    QVERIFY(tree->model() == f1->propertyModel());

    box->setText(QStringLiteral("F1"));
    // New text starts the count afresh, so the next Enter goes to match 1, F1, even though F1 is
    // already selected.
    QCOMPARE(count->text(), QStringLiteral("0/5"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(static_cast<DiagramItem *>(w.scene()->selectedItems().first())->nodeId(),
             QStringLiteral("F1"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("2/5"));
    QCOMPARE(w.scene()->selectedItems().size(), 1);
    // The type is checked before the cast, since the third to fifth matches are links and not
    // nodes.
    QVERIFY(w.scene()->selectedItems().first()->type() == DiagramItem::Type);
    auto *f10 = static_cast<DiagramItem *>(w.scene()->selectedItems().first());
    QCOMPARE(f10->nodeId(), QStringLiteral("F10"));
    // Centred in the view.
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    // F10 lies at 2600,2600, far from the other nodes, so the view has to scroll to it. The margin
    // of 2 allows for scrolling in whole pixels.
    QVERIFY2(QLineF(centre, f10->pos()).length() < 2,
             qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
    QTest::keyClick(box, Qt::Key_Return);
    auto *link = static_cast<Arrow *>(w.scene()->selectedItems().first());
    QCOMPARE(link->type(), int(Arrow::Type));
    // Match 3 is the first link, after the nodes F1 and F10.
    QCOMPARE(link->sourceId(), QStringLiteral("Start"));
    QCOMPARE(link->targetId(), QStringLiteral("F1"));
    QVERIFY(tree->model() == link->propertyModel());
    // Shift turns the direction round: from 3 back to 2, then to 1, and from there to 5.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(count->text(), QStringLiteral("2/5"));
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Enter, Qt::ShiftModifier); // wraps round to the last
    QCOMPARE(count->text(), QStringLiteral("5/5"));
    link = static_cast<Arrow *>(w.scene()->selectedItems().first());
    QCOMPARE(link->type(), int(Arrow::Type));
    // Matches 4 and 5 both start at F1, so the target is what tells the last one apart.
    QCOMPARE(link->targetId(), QStringLiteral("F3"));
}

// Enter on a match hands the keyboard to the canvas: Delete then takes the found node away, and
// the find shortcut and Enter go on from it. Without a match the box keeps the keyboard.
void TestFindBar::enterGivesTheCanvasTheKeyboard()
{
    TalvaneWidget w;
    w.resize(1000, 700);
    w.show();
    QApplication::setActiveWindow(&w);
    // A widget has the keyboard focus only while its window is active, so being exposed is not
    // enough for this test.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *box = w.findBar()->box();
    auto *view = w.findChild<QGraphicsView *>("graphicsView_flow");
    box->setFocus();
    box->setText(QStringLiteral("不存在"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box->hasFocus());

    box->clear();
    QTest::keyClicks(box, QStringLiteral("F2"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(view->hasFocus());
    // Sent to whichever widget has the focus, not to the view by name: were the box still focused,
    // Delete would only edit its text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QVERIFY(w.scene()->node("F2") == nullptr);
    // The node must leave the document as well as the scene, while its neighbours F1 and F3 stay.
    QVERIFY(!jo_has(flowSection(jv_object(m_doc)), "F2"));
    QVERIFY(w.scene()->node("F1") && w.scene()->node("F3"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F,
                    Qt::ControlModifier | Qt::ShiftModifier);
    // The focus may arrive only after further events, hence the retrying check.
    QTRY_VERIFY(box->hasFocus());
    box->setText(QStringLiteral("F3"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(view->hasFocus());
    // "F3" also matches the link F1>F3, but nodes come first, so the selected item is the node and
    // the cast holds.
    QCOMPARE(static_cast<DiagramItem *>(w.scene()->selectedItems().first())->nodeId(),
             QStringLiteral("F3"));
}

void TestFindBar::shortcutAndEmptyText()
{
    TalvaneWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit *box = w.findBar()->box();
    QCOMPARE(w.findBar()->findAction()->shortcut(), QKeySequence("Ctrl+Shift+F"));
    auto *view = w.findChild<QGraphicsView *>("graphicsView_flow");
    // The canvas gets the focus first, so that finding it in the box afterwards proves the
    // shortcut moved it.
    view->setFocus();
    QTest::keyClick(view->viewport(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(box->hasFocus());
    // Without a search text the counter is blank, not "0/0".
    QCOMPARE(w.findChild<QLabel *>("label_find_count")->text(), QString());
    QTest::keyClick(box, Qt::Key_Return); // nothing to go to
    QVERIFY(w.scene()->selectedItems().isEmpty());
    // Ctrl+F stays bring to front.
    QCOMPARE(w.toFrontAction()->shortcut(), QKeySequence("Ctrl+F"));
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
