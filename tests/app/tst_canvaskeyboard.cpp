// Editing the flow from the keyboard in the main window (canvaskeyboard.h), driven with key
// events: the quick-add box, the connect box, the arrow keys, Tab through the nodes, Enter into
// the property tree and Escape back, the grouped tools' keys, and what the canvas tells a screen
// reader of the selected element.

#include "app/canvaskeyboard.h"
#include "app/edithistory.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <memory>

namespace {

// Start -> F1 (play) -> F2 (play); F3 (hangup) linked to nothing, G1 (global) apart.
const char *const kFlow = R"({
  "flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
           "description": "问候", "subflow": {"F2": {"description": "同意"}}},
    "F2": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1400}},
    "F3": {"action": "hangup", "position": {"x": 1400, "y": 1400}},
    "G1": {"action": "global", "position": {"x": 1800, "y": 1000}}
  },
  "lock": false
})";

// Types text as key events; characters without a key of their own (Chinese) come as key events
// that carry the character, as an input method hands them over.
void typeText(QWidget *w, const QString &text)
{
    // Goes character by character because one text may mix both kinds: "h" is sent by keyClicks
    // with its own key code, "排" as an unknown key whose event text is the character.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Drives a whole main window over a small script. init and cleanup run around each test and each
// data row, so a test starts with the nodes of kFlow, nothing selected and an empty undo stack;
// several tests compare step counts with plain numbers because of this.
class TestCanvasKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quickAdd_data();
    void quickAdd();
    void quickAddEscapeLeavesCanvasAsItWas();
    void connectTo_data();
    void connectTo();
    void arrowsMoveSelectedOneStepPerBurst();
    void arrowsWithoutSelectionScrollOnly();
    void tabWalksNodesInFlowOrderThenLeaves();
    void enterGoesToPropertiesEscapeBack();
    void groupedToolsHaveKeys_data();
    void groupedToolsHaveKeys();
    void arrowKeysGoThroughGroupedTools();
    void selectedElementIsAnnounced();

private:
    void makeWindow();
    QGraphicsView *view() const
    {
        // Looked up by object name, and null when no child has it, so the name here and the one in
        // the window must stay the same.
        return m_window->findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
    }
    CanvasKeyboard *keys() const { return m_window->canvasKeyboard(); }
    // The window's own undo stack: its count tells how many steps the user could take back.
    QUndoStack *steps() const { return m_window->editHistory()->stack(); }
    // Selects the node alone and gives the canvas the focus.
    void selectOnCanvas(const QByteArray &id);

    // Declared in the order init fills them. Members are destroyed in reverse, so the window goes
    // before the document and the prompts here too, as in cleanup.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<TalvaneWidget> m_window;
};

void TestCanvasKeyboard::initTestCase()
{
    // Registers the resource by hand, which one linked in from a static library needs before its
    // files can be opened.
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestCanvasKeyboard::init()
{
    // The prompts and the document are in place before the window is made, so it finds both from
    // its first moment.
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_doc = std::make_unique<TestDocument>(kFlow);
    makeWindow();
}

void TestCanvasKeyboard::cleanup()
{
    // Reverse order of init: the window goes first, while the document it edits and the prompts
    // still exist.
    m_window.reset();
    m_doc.reset();
    m_prompts.reset();
}

void TestCanvasKeyboard::makeWindow()
{
    m_window = std::make_unique<TalvaneWidget>();
    m_window->resize(1400, 800);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // A widget reports hasFocus only in the active window, so without this wait the focus checks
    // of the tests could fail by chance. QVERIFY leaves just the function it stands in, which is
    // why the wait is the last step.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestCanvasKeyboard::selectOnCanvas(const QByteArray &id)
{
    // An empty id leaves the selection as it is, which in a fresh window is none. The rows called
    // "nothing selected" rely on this.
    if (!id.isEmpty())
        QVERIFY(m_window->selection()->selectElement(id));
    // Tests send their keys to the view itself, but later check that focus left it or came back,
    // so it has to start here.
    view()->setFocus();
    QVERIFY(view()->hasFocus());
}

void TestCanvasKeyboard::quickAdd_data()
{
    // from is the node selected beforehand, typed the text for the box, id and action the node
    // expected. linked tells whether from gets a link to it, and refusal is the reason expected
    // when the rules forbid that link.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("refusal");
    // The new id follows those in kFlow: F1 to F3 are taken, so the next is F4. A single letter is
    // enough to choose the type, here h for hangup.
    QTest::newRow("first letter") << QByteArray("F2") << "h"
                                  << "F4"
                                  << "hangup" << true << "";
    QTest::newRow("english name") << QByteArray("F2") << "Transfer"
                                  << "F4"
                                  << "transfer" << true << "";
    QTest::newRow("chinese label") << QByteArray("F2") << QStringLiteral("排队") << "F4"
                                   << "cti_acd" << true << "";
    // Global nodes count on their own: G1 exists, so this one becomes G2. The node is placed
    // although its link is refused.
    QTest::newRow("global is never a target")
        << QByteArray("F2") << "global"
        << "G2"
        << "global" << false << QStringLiteral("不能连线到全局节点。");
    // F3 is the hangup node of kFlow, so here the source forbids the link, not the target.
    QTest::newRow("nothing after a hangup")
        << QByteArray("F3") << "p"
        << "F4"
        << "cti_play_and_detect_speech" << false << QStringLiteral("挂机节点之后不能再连线。");
    // Start already links to F1 in kFlow, so this would be its second link.
    QTest::newRow("start has one link")
        << QByteArray("Start") << "r"
        << "F4"
        << "return" << false << QStringLiteral("开始节点只能有一条连线。");
    // Without a source no link is tried, so linked is false and yet no refusal is expected.
    QTest::newRow("nothing selected") << QByteArray() << "p"
                                      << "F4"
                                      << "cti_play_and_detect_speech" << false << "";
}

void TestCanvasKeyboard::quickAdd()
{
    QFETCH(QByteArray, from);
    QFETCH(QString, typed);
    QFETCH(QString, id);
    QFETCH(QString, action);
    QFETCH(bool, linked);
    QFETCH(QString, refusal);
    selectOnCanvas(from);
    const int stepsBefore = steps()->count();
    QTest::keyClick(view(), Qt::Key_K, Qt::ControlModifier);
    QLineEdit *box = keys()->commandBox();
    // Retried while events are processed, so it passes whether the box takes the focus at once or
    // a moment later.
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->accessibleName(), QStringLiteral("添加节点"));
    typeText(box, typed);
    QTest::keyClick(box, Qt::Key_Return);

    // The box closes in the refused rows too, because the node itself was added; a text that names
    // no type keeps it open, as the next test shows.
    QVERIFY(!box->isVisible());
    QVERIFY(view()->hasFocus());
    // Paths into the document begin at the node id, without "flow": for F4 this reads F4.action.
    QCOMPARE(m_doc->string(qPrintable(id + ".action")), action);
    DiagramItem *added = m_window->scene()->node(id.toUtf8());
    QVERIFY(added);
    // Selected alone and shown in the property tree.
    QCOMPARE(m_window->scene()->selectedItems(), QList<QGraphicsItem *>{added});
    QCOMPARE(m_window->selection()->current(), added);
    // Also compared in the rows that link, where it must be empty.
    QCOMPARE(keys()->lastRefusal(), refusal);
    if (!from.isEmpty()) {
        // Compared with linked rather than just required, so a refused row also proves that no
        // link slipped into the script, for example at F2.subflow.G2.
        QCOMPARE(m_doc->has(qPrintable(from + ".subflow." + id)), linked);
        // Beside the node it was added from, not over it.
        DiagramItem *source = m_window->scene()->node(from);
        QVERIFY(!added->collidesWithItem(source));
    }
    // One step, which undoing takes back whole.
    QCOMPARE(steps()->count(), stepsBefore + 1);
    // Node and link went in as a single step, so one undo has to remove both from the document and
    // the node from the scene.
    m_window->editHistory()->undo();
    QVERIFY(!m_doc->has(qPrintable(id)));
    // The scene is asked again by id, since added may point to a deleted item once the undo has
    // run.
    QVERIFY(m_window->scene()->node(id.toUtf8()) == nullptr);
    if (!from.isEmpty())
        QVERIFY(!m_doc->has(qPrintable(from + ".subflow." + id)));
}

void TestCanvasKeyboard::quickAddEscapeLeavesCanvasAsItWas()
{
    selectOnCanvas("F1");
    // The whole script as text: comparing it at the end catches a change anywhere, even one that
    // left no undo step.
    const QByteArray before = m_doc->compact();
    QTest::keyClick(view(), Qt::Key_K, Qt::ControlModifier);
    QLineEdit *box = keys()->commandBox();
    QTRY_VERIFY(box->hasFocus());
    // A text that names no type: nothing is placed, the box stays with the reason.
    QTest::keyClicks(box, QStringLiteral("xyz"));
    // Return with an unknown type must neither close the box nor lose the text, so the user can
    // correct it.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box->isVisible());
    QCOMPARE(keys()->lastRefusal(), QStringLiteral("没有这种节点类型：xyz。"));
    // A screen reader gets the reason from the box's description, so it must match the refusal
    // shown.
    QCOMPARE(box->accessibleDescription(), keys()->lastRefusal());
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QVERIFY(view()->hasFocus());
    QCOMPARE(m_doc->compact(), before);
    // Zero rather than a count taken before, as the window is new and nothing else was done in it.
    QCOMPARE(steps()->count(), 0);
}

void TestCanvasKeyboard::connectTo_data()
{
    // newSteps is the number of undo steps expected. selectedTarget is the far end of the link
    // that should be selected afterwards, empty where the request is refused.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("newSteps");
    QTest::addColumn<QByteArray>("selectedTarget");
    // kFlow has no link from F1 to F3, so this one is new and costs one step.
    QTest::newRow("new link") << QByteArray("F1") << "F3"
                              << "" << 1 << QByteArray("F3");
    // Spaces around the id and a small letter must not matter: " f3 " has to find F3.
    QTest::newRow("id in any case") << QByteArray("F2") << " f3 "
                                    << "" << 1 << QByteArray("F3");
    // F1 already links to F2. The link is selected instead of added twice, so no step is expected,
    // and no refusal either.
    QTest::newRow("existing link is selected") << QByteArray("F1") << "F2"
                                               << "" << 0 << QByteArray("F2");
    // The node is found, as "start" matches Start in any case, but it may not be the end of a
    // link.
    QTest::newRow("refused by the rules")
        << QByteArray("F1") << "start" << QStringLiteral("不能连线到开始节点。") << 0
        << QByteArray();
    QTest::newRow("no such node") << QByteArray("F1") << "F9"
                                  << QStringLiteral("没有编号为 F9 的节点。") << 0 << QByteArray();
    QTest::newRow("nothing selected")
        << QByteArray() << "F3" << QStringLiteral("先选中连线开始的节点。") << 0 << QByteArray();
}

void TestCanvasKeyboard::connectTo()
{
    QFETCH(QByteArray, from);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(int, newSteps);
    QFETCH(QByteArray, selectedTarget);
    selectOnCanvas(from);
    QTest::keyClick(view(), Qt::Key_L, Qt::ControlModifier);
    QLineEdit *box = keys()->commandBox();
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->accessibleName(), QStringLiteral("连线到节点"));
    typeText(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(keys()->lastRefusal(), refusal);
    // Open exactly when there is a refusal. Here a refused link means nothing was done, unlike
    // quick-add, where the node is still placed and the box closes.
    QCOMPARE(box->isVisible(), !refusal.isEmpty());
    QCOMPARE(steps()->count(), newSteps);
    if (!selectedTarget.isEmpty()) {
        // The link must exist in the scene, in the document and as the only selection; the row for
        // the existing link goes through the same checks as the new ones.
        Arrow *link = m_window->scene()->link(from, selectedTarget);
        QVERIFY(link);
        QVERIFY(m_doc->has(qPrintable(from + ".subflow." + selectedTarget)));
        QCOMPARE(m_window->selection()->current(), link);
        QCOMPARE(m_window->scene()->selectedItems(), QList<QGraphicsItem *>{link});
    }
    // Rows without a new step are left out: there is nothing to undo, and the link from F1 to F2
    // belongs to kFlow and has to stay.
    if (newSteps > 0) {
        m_window->editHistory()->undo();
        QVERIFY(!m_doc->has(qPrintable(from + ".subflow." + selectedTarget)));
    }
}

void TestCanvasKeyboard::arrowsMoveSelectedOneStepPerBurst()
{
    DiagramItem *f1 = m_window->scene()->node("F1");
    DiagramItem *f3 = m_window->scene()->node("F3");
    selectOnCanvas("F1");
    // F3 joins after selectOnCanvas, which selects F1 alone and would drop it again.
    f3->setSelected(true);
    const QPointF f1Before = f1->pos();
    const QPointF f3Before = f3->pos();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view(), Qt::Key_Right);
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key_Left);
    // Three Rights less one Left leave two small steps across; the one Down with Shift held is a
    // big step.
    const QPointF moved(2 * CanvasKeyboard::kStep, CanvasKeyboard::kBigStep);
    QCOMPARE(f1->pos(), f1Before + moved);
    QCOMPARE(f3->pos(), f3Before + moved);
    // The document already holds the new place while the burst is still open, although no step has
    // been recorded yet.
    QCOMPARE(m_doc->number("F1.position.x"), f1Before.x() + moved.x());
    QCOMPARE(m_doc->number("F3.position.y"), f3Before.y() + moved.y());
    // The burst ends after a pause: one step for all five keys.
    QCOMPARE(steps()->count(), 0);
    // Waits up to three times the pause that ends a burst, which leaves a slow machine some room.
    QTRY_COMPARE_WITH_TIMEOUT(steps()->count(), 1, 3 * EditHistory::kBurstMs);
    QCOMPARE(steps()->undoText(), QStringLiteral("移动节点"));

    // A second burst, ended at once by another key, is a step of its own.
    QTest::keyClick(view(), Qt::Key_Up);
    // Escape ends the burst without the pause, so the count can be compared at once on the next
    // line.
    QTest::keyClick(view(), Qt::Key_Escape);
    QCOMPARE(steps()->count(), 2);
    // Undoing the second step goes back to where the first burst left the nodes, then to the
    // start.
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    // Not the start yet: the second burst moved F1 up by one small step, and only that is taken
    // back.
    QCOMPARE(f1->pos(), f1Before + moved);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f1->pos(), f1Before);
    QCOMPARE(f3->pos(), f3Before);
    QCOMPARE(m_doc->number("F1.position.x"), f1Before.x());

    // An undo in mid-burst takes the whole burst back.
    QTest::keyClick(view(), Qt::Key_Down);
    QTest::keyClick(view(), Qt::Key_Down);
    // Comes with no pause after the two Downs, so the burst is still open. Landing one step below
    // the start would mean that just the last key was undone.
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f1->pos(), f1Before);
}

void TestCanvasKeyboard::arrowsWithoutSelectionScrollOnly()
{
    selectOnCanvas(QByteArray());
    // Taken after the focus change, so the comparison below covers the two arrow keys and nothing
    // else.
    const QByteArray before = m_doc->compact();
    QTest::keyClick(view(), Qt::Key_Right);
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(m_doc->compact(), before);
    QVERIFY(!m_window->editHistory()->stack()->canUndo());
}

void TestCanvasKeyboard::tabWalksNodesInFlowOrderThenLeaves()
{
    selectOnCanvas(QByteArray());
    // Gives an empty string for no selection, for several items and for a link, so a wrong state
    // shows up as a gap in the list of ids. The type is checked before the cast, since links are
    // in the selection list as well.
    auto selectedId = [this] {
        const QList<QGraphicsItem *> s = m_window->scene()->selectedItems();
        return s.size() == 1 && s.first()->type() == DiagramItem::Type
                   ? static_cast<DiagramItem *>(s.first())->nodeId()
                   : QString();
    };
    QStringList walked;
    for (int i = 0; i < 5; ++i) {
        // Sent to whichever widget has the focus, as a real key would be; if an earlier Tab had
        // left the canvas, the check below stops the walk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(view()->hasFocus());
        walked << selectedId();
    }
    // Start, F1 and F2 follow the links of kFlow. G1 and F3 have no link leading to them and come
    // after, so the walk reaches nodes apart from the flow too.
    QCOMPARE(walked, (QStringList{"Start", "F1", "F2", "G1", "F3"}));
    QCOMPARE(m_window->selection()->current(), m_window->scene()->node("F3"));
    // Past the last node the key goes on to the property tree, which shows that node.
    QTest::keyClick(view(), Qt::Key_Tab);
    QVERIFY(!view()->hasFocus());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("treeView_flowattr"));
    // Shift+Tab comes back to the canvas, and walks backwards from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_Backtab);
    QCOMPARE(selectedId(), QStringLiteral("G1"));
    // From G1 three steps back pass F2 and F1 and reach Start. They are sent as Tab with Shift
    // held instead of Backtab, so both forms of the key are covered.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(selectedId(), QStringLiteral("Start"));
    // Before the first node it leaves backwards, to the last tool before the canvas.
    QTest::keyClick(view(), Qt::Key_Backtab);
    QVERIFY(!view()->hasFocus());
    QVERIFY(m_window->flowToolBar()->isAncestorOf(QApplication::focusWidget()));
    // Walking changes nothing in the script.
    QVERIFY(!steps()->canUndo());
}

void TestCanvasKeyboard::enterGoesToPropertiesEscapeBack()
{
    selectOnCanvas("F1");
    // The same widget that the Tab walk ends in, found by its object name.
    auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
    QTest::keyClick(view(), Qt::Key_Return);
    QVERIFY(!view()->hasFocus());
    QWidget *focus = QApplication::focusWidget();
    // The current row may open an editor inside the tree, which then holds the focus itself, so a
    // descendant counts as well.
    QVERIFY(focus == tree || tree->isAncestorOf(focus));
    QVERIFY(tree->currentIndex().isValid());
    // The first Escape closes the editor the current row opened, the next goes back.
    for (int i = 0; i < 3 && !view()->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The loop stops after three Escapes at most, so a focus that never returns fails here instead
    // of hanging the test.
    QVERIFY(view()->hasFocus());
    QCOMPARE(m_window->selection()->current(), m_window->scene()->node("F1"));
    // An editor was opened and left by Escape, which must not write anything back to the script.
    QCOMPARE(m_doc->string("F1.description"), QStringLiteral("问候"));
    // With nothing selected Enter has nothing to go to.
    m_window->scene()->clearSelection();
    QTest::keyClick(view(), Qt::Key_Return);
    QVERIFY(view()->hasFocus());
}

void TestCanvasKeyboard::groupedToolsHaveKeys_data()
{
    // Enum values are stored as int, which a test table takes without registering a type, and
    // turned back where they are used.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("type");
    QTest::newRow("Alt+3 play") << int(Qt::Key_3) << int(DiagramItem::Play);
    QTest::newRow("Alt+4 hangup") << int(Qt::Key_4) << int(DiagramItem::Hangup);
    QTest::newRow("Alt+8 return") << int(Qt::Key_8) << int(DiagramItem::Return);
}

void TestCanvasKeyboard::groupedToolsHaveKeys()
{
    QFETCH(int, key);
    QFETCH(int, type);
    QAbstractButton *button = m_window->nodeTypeGroup()->button(type);
    // The digit keys have the code of their character: Qt::Key_3 is 0x33, so QChar(key) is "3" and
    // the tool tip has to end in (Alt+3).
    QVERIFY(button->toolTip().endsWith(QStringLiteral("(Alt+%1)").arg(QChar(key))));
    selectOnCanvas(QByteArray());
    QTest::keyClick(view(), Qt::Key(key), Qt::AltModifier);
    // Retried, since a button pressed by its shortcut may change its state a moment after the key.
    QTRY_VERIFY(button->isChecked());
    QCOMPARE(m_window->scene()->mode(), DiagramScene::InsertNode);
    // The key must set both halves of the scene's state, the insert mode and the type of node to
    // insert.
    QCOMPARE(int(m_window->scene()->itemType()), type);
    // Alt+2 is the link pointer, Alt+1 the plain pointer again.
    QTest::keyClick(view(), Qt::Key_2, Qt::AltModifier);
    QTRY_COMPARE(m_window->scene()->mode(), DiagramScene::InsertLink);
    QTest::keyClick(view(), Qt::Key_1, Qt::AltModifier);
    QTRY_COMPARE(m_window->scene()->mode(), DiagramScene::MoveItems);
}

// The Tab key stops at the checked pointer tool; the arrow key goes on to the other one, and
// Space chooses it.
void TestCanvasKeyboard::arrowKeysGoThroughGroupedTools()
{
    // The ids in this group are scene modes, so the id looked up here is also the mode expected at
    // the end.
    QAbstractButton *pointer = m_window->pointerModeGroup()->button(DiagramScene::MoveItems);
    QAbstractButton *line = m_window->pointerModeGroup()->button(DiagramScene::InsertLink);
    pointer->setFocus(Qt::TabFocusReason);
    // The arrow key moves the focus only as far as this test asks; the check mark and the mode are
    // looked at after Space.
    QTest::keyClick(pointer, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), line);
    QTest::keyClick(line, Qt::Key_Space);
    QTRY_VERIFY(line->isChecked());
    QCOMPARE(m_window->scene()->mode(), DiagramScene::InsertLink);
}

void TestCanvasKeyboard::selectedElementIsAnnounced()
{
    // Asked anew on each call, so every comparison sees what a screen reader would be told at that
    // moment.
    auto name = [this] {
        return QAccessible::queryAccessibleInterface(view())->text(QAccessible::Name);
    };
    QCOMPARE(name(), QStringLiteral("流程图"));
    selectOnCanvas("F1");
    // Built from the id, the type's label and the node's description in kFlow.
    QCOMPARE(name(), QStringLiteral("流程图：F1（放音）：问候"));
    // Two ids select the link between them. Its text 同意 is the description stored under F1's
    // subflow, not one of F2's own.
    QVERIFY(m_window->selection()->selectElement("F1", "F2"));
    QCOMPARE(name(), QStringLiteral("流程图：连线 F1 → F2：同意"));
    // Adds a node to the selected link. With two elements the name gives their number instead of
    // describing either.
    m_window->scene()->node("F3")->setSelected(true);
    QCOMPARE(name(), QStringLiteral("流程图：已选中 2 个元素"));
    m_window->scene()->clearSelection();
    QCOMPARE(name(), QStringLiteral("流程图"));
    // The keys are told too.
    QVERIFY(QAccessible::queryAccessibleInterface(view())
                ->text(QAccessible::Description)
                .contains(QStringLiteral("Ctrl+K")));
}

// The Q_OBJECT class stands in this .cpp and not in a header, so its moc output has to be included
// at the end.
QTEST_MAIN(TestCanvasKeyboard)
#include "tst_canvaskeyboard.moc"
