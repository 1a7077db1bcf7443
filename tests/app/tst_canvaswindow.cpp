// The canvas's window-level conveniences: the overview, the remembered zoom, find, the note tool.

#include "app/edithistory.h"
#include "app/findbar.h"
#include "app/flowclipboard.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/serversettings.h"
#include "canvas/canvasnavigator.h"
#include "canvas/canvastools.h"
#include "canvas/overviewpanel.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "kb/kbitemmodel.h"
#include "model/json.h"
#include "scriptedprompts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QPointer>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>

#include <memory>

namespace {

// Three nodes in a column at x 1000. The ids stop at F2, so the next new node is F3, which the
// paste and the note tests use; points thousands of units away are empty.
const char *const kFlow = R"({"flow":{
  "Start":{"action":"start","position":{"x":1000,"y":1000},"subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","position":{"x":1000,"y":1200},
        "subflow":{"F2":{}}},
  "F2":{"action":"hangup","position":{"x":1000,"y":1400}}},"lock":false})";

// Two classes sharing a prompt, with texts wide enough to widen their columns.
const char *const kKnowledgeBase = R"({"kb":{
    "C1":{"name":"售后","prompts":["P1","P3"]},
    "C2":{"name":"价格","prompts":["P3"]}},
  "prompt":{
    "P1":{"name":"退货和换货的办理","ref":1,"keywords":["退货","换货","办理退货的手续"]},
    "P3":{"name":"多少钱","ref":2,"playbacks":["price.wav","价格是十元，优惠期间八元"]}},
  "flow":{},"lock":false})";

} // namespace

// Tests make their windows themselves instead of in init, because several need two or three in a
// row to see what a closed one leaves for the next. The settings file carries that state between
// them, and init clears it so that nothing passes from one test to another.
class TestCanvasWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void overviewFollowsPaste();
    void overviewShowsNotes();
    void overviewMovesToAnotherCorner_data();
    void overviewMovesToAnotherCorner();
    void overviewHiddenFromItsMenu();
    void zoomIsRemembered();
    void damagedZoomIsIgnored_data();
    void damagedZoomIsIgnored();
    void addingAPromptKeepsTheTreeAsItWas();
    void noteToolPlacesANote();

private:
    void loadDocument(const char *json);
    // Returns a shown window that the test owns; it goes at the end of its scope, before cleanup
    // frees the document.
    std::unique_ptr<TalvaneWidget> makeWindow();
    DiagramItem *node(TalvaneWidget *w, const char *id) const { return w->scene()->node(id); }
    static QGraphicsView *view(TalvaneWidget *w)
    {
        return w->findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
    }
    // Opens the overview's context menu as a right click does, answering choice.
    void overviewMenu(OverviewPanel *o, const QString &choice);

    // Owned here and freed by hand with jv_free; the current document root is set from it and must
    // be unset before it goes.
    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestCanvasWindow::initTestCase()
{
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestCanvasWindow::init()
{
    // A zoom or a corner kept by an earlier test would otherwise be taken up by this one's window.
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).clear();
    m_prompts = std::make_unique<ScriptedPrompts>();
    // The scale is global and damagedZoomIsIgnored changes it, so it is put back for each test.
    setCurrentDisplayScale(1.0);
    loadDocument(kFlow);
}

void TestCanvasWindow::cleanup()
{
    // Unset first, so that nothing can reach the script through the root once it is freed.
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    // Nulled because the next loadDocument frees m_doc before it parses; without this the same
    // document would be freed twice.
    m_doc = nullptr;
    m_prompts.reset();
}

void TestCanvasWindow::loadDocument(const char *json)
{
    // Same order as in cleanup, for tests that replace the script init loaded.
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = jv_parse(json);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

std::unique_ptr<TalvaneWidget> TestCanvasWindow::makeWindow()
{
    auto w = std::make_unique<TalvaneWidget>();
    w->resize(1200, 800);
    w->show();
    // QVERIFY returns without a value, which a function with a result cannot do, so a window that
    // does not show is only warned of here.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

void TestCanvasWindow::overviewFollowsPaste()
{
    auto w = makeWindow();
    OverviewPanel *o = w->canvasTools()->overview();
    // Painting the panel and redrawing it at once uses up what opening the window left pending.
    // The check below then proves a clean start, so a pending rebuild seen later comes from the
    // paste.
    o->grab();
    o->redrawNow();
    QVERIFY(!o->rebuildPending());
    // A part copied elsewhere, far from every node of this flow, with a note further off.
    QApplication::clipboard()->setText(
        QStringLiteral(R"({"fragment":"talvane-flow","version":1,"nodes":[{"id":"F7","entry":)"
                       R"({"action":"hangup","position":{"x":9000,"y":7000}}}],)"
                       R"("notes":[{"text":"备注","x":-5000,"y":8000}]})"));
    w->clipboard()->paste();
    // The copied node was F7 elsewhere. Here it takes the next id of this flow, and as F1 and F2
    // are in use that is F3.
    DiagramItem *pasted = node(w.get(), "F3");
    QVERIFY(pasted);
    QVERIFY(o->rebuildPending());
    o->redrawNow();
    // Retried for up to three times the rebuild delay, so an area that is renewed only after the
    // delay passes too.
    QTRY_VERIFY_WITH_TIMEOUT(o->shownArea().contains(pasted->sceneBoundingRect()),
                             3 * OverviewPanel::kRebuildDelay);
    // The note's own place from the clipboard text: the area has to reach out to both pasted
    // items, on opposite sides of the flow.
    QVERIFY(o->shownArea().contains(QPointF(-5000, 8000)));
    const QImage shot = o->grab().toImage();
    // toPanel turns a scene point into a point of the panel. The colour there shows that the node
    // is really drawn and not merely inside the area.
    const QPoint at = o->toPanel(pasted->sceneBoundingRect().center()).toPoint();
    QCOMPARE(shot.pixelColor(at), QColor(40, 80, 150));
}

void TestCanvasWindow::overviewMenu(OverviewPanel *o, const QString &choice)
{
    // The answer is queued before the event is sent, as the menu opens and is answered while
    // sendEvent runs.
    m_prompts->menuChoices.enqueue(choice);
    const QPoint at(20, 20);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, o->mapToGlobal(at));
    QApplication::sendEvent(o, &e);
}

// Notes are part of what the canvas shows: one placed, moved or removed shows in the overview.
void TestCanvasWindow::overviewShowsNotes()
{
    auto w = makeWindow();
    OverviewPanel *o = w->canvasTools()->overview();
    o->grab();
    o->redrawNow();
    QVERIFY(!o->rebuildPending());
    // Far to the right of and below the flow, so the shown area has to grow to hold it.
    DiagramTextItem *note = w->scene()->addNoteItem(QPointF(6000, 5000), QStringLiteral("备注"));
    QVERIFY(o->rebuildPending());
    o->redrawNow();
    QTRY_VERIFY_WITH_TIMEOUT(o->shownArea().contains(note->sceneBoundingRect()),
                             3 * OverviewPanel::kRebuildDelay);
    // Grabs the panel afresh on each call and takes the rectangle as an argument, because the note
    // is checked again after its move.
    const auto noteShown = [o](const QRectF &r) {
        // A small note is its outline alone, a larger one filled.
        const QColor c = o->grab().toImage().pixelColor(o->toPanel(r.center()).toPoint());
        return c == QColor(255, 230, 120) || c == QColor(190, 160, 40);
    };
    QVERIFY(noteShown(note->sceneBoundingRect()));
    // Moved directly in the scene, with no tool or undo step involved, so the overview has to
    // notice the item's own change.
    note->setPos(-4000, 3000);
    QVERIFY(o->rebuildPending());
    o->redrawNow();
    QTRY_VERIFY_WITH_TIMEOUT(o->shownArea().contains(note->sceneBoundingRect()),
                             3 * OverviewPanel::kRebuildDelay);
    QVERIFY(noteShown(note->sceneBoundingRect()));
    // removeItem hands the item back to the caller, so it is deleted here.
    w->scene()->removeItem(note);
    delete note;
    QVERIFY(o->rebuildPending());
    o->redrawNow();
    QTRY_VERIFY_WITH_TIMEOUT(o->shownArea().right() < 5000, 3 * OverviewPanel::kRebuildDelay);
}

void TestCanvasWindow::overviewMovesToAnotherCorner_data()
{
    // left and top name the edges the panel should be near; false stands for the opposite edge.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("top");
    QTest::newRow("top left") << QStringLiteral("移到左上角") << true << true;
    QTest::newRow("top right") << QStringLiteral("移到右上角") << false << true;
    QTest::newRow("bottom left") << QStringLiteral("移到左下角") << true << false;
}

// Moved from its menu, kept there when the canvas is resized, and back there in the next run.
void TestCanvasWindow::overviewMovesToAnotherCorner()
{
    QFETCH(QString, choice);
    QFETCH(bool, left);
    QFETCH(bool, top);
    // Near means less than 20 pixels from both edges of the corner. The panel must also lie wholly
    // inside the viewport: one sticking out by 30 has a distance of -30, which alone would pass as
    // less than 20.
    const auto inCorner = [&](TalvaneWidget *w) {
        const QRect viewport = view(w)->viewport()->geometry();
        const QRect panel = w->canvasTools()->overview()->geometry();
        const bool x =
            left ? panel.left() - viewport.left() < 20 : viewport.right() - panel.right() < 20;
        const bool y =
            top ? panel.top() - viewport.top() < 20 : viewport.bottom() - panel.bottom() < 20;
        return viewport.contains(panel) && x && y;
    };
    {
        auto w = makeWindow();
        OverviewPanel *o = w->canvasTools()->overview();
        overviewMenu(o, choice);
        // The whole menu is compared in order, so an entry added or moved has to be changed here
        // as well.
        QCOMPARE(m_prompts->calls.last().entries,
                 (QStringList{"移到左上角", "移到右上角", "移到左下角", "移到右下角", "隐藏概览"}));
        QVERIFY(inCorner(w.get()));
        // Makes the viewport smaller on both sides; a panel left at its old place on the right or
        // at the bottom would fail the retried check.
        w->resize(w->width() - 150, w->height() - 100);
        QTRY_VERIFY(inCorner(w.get()));
        // Ends the first run. Its window is gone with this scope before the next one is made, as
        // between two runs of the program.
        QVERIFY(w->close());
    }
    auto w = makeWindow();
    QVERIFY(w->canvasTools()->overview()->isVisible());
    QTRY_VERIFY(inCorner(w.get()));
}

void TestCanvasWindow::overviewHiddenFromItsMenu()
{
    {
        auto w = makeWindow();
        overviewMenu(w->canvasTools()->overview(), QStringLiteral("隐藏概览"));
        QVERIFY(!w->canvasTools()->overview()->isVisible());
        // Hiding from the menu must also clear the toolbar button, or the next click on it would
        // ask for the state already there.
        QVERIFY(!w->canvasTools()->overviewAction()->isChecked());
        QVERIFY(w->close());
    }
    {
        // Hidden in the next run too, until shown from the toolbar.
        auto w = makeWindow();
        QVERIFY(!w->canvasTools()->overview()->isVisible());
        QVERIFY(!w->canvasTools()->overviewAction()->isChecked());
        // Goes through the toolbar's action rather than the panel, as this is the user's way back
        // once the panel and its menu are gone.
        w->canvasTools()->overviewAction()->trigger();
        QVERIFY(w->canvasTools()->overview()->isVisible());
        QVERIFY(w->close());
    }
    // A third run: being shown again has to be remembered just as being hidden was.
    auto w = makeWindow();
    QVERIFY(w->canvasTools()->overview()->isVisible());
}

void TestCanvasWindow::zoomIsRemembered()
{
    {
        auto w = makeWindow();
        w->canvasTools()->navigator()->setZoom(0.5);
        QVERIFY(w->close());
    }
    auto w = makeWindow();
    QCOMPARE(w->canvasTools()->navigator()->zoom(), 0.5);
    // The factor 0.5 reads 50% in the box, so the box has to follow the restored zoom and not only
    // a choice made in it.
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("comboBox_zoom"))->currentText(),
             QStringLiteral("50%"));
}

void TestCanvasWindow::damagedZoomIsIgnored_data()
{
    // Kept as text, so that a value that is no number can be written as well.
    QTest::addColumn<QString>("stored");
    QTest::newRow("not a number") << QStringLiteral("abc");
    QTest::newRow("negative") << QStringLiteral("-2");
    QTest::newRow("beyond the largest zoom") << QStringLiteral("80");
}

// A zoom the canvas cannot take leaves the display's own.
void TestCanvasWindow::damagedZoomIsIgnored()
{
    QFETCH(QString, stored);
    // Written before the window is made, in the file and format that init clears. The temporary
    // object goes at the end of the statement and writes the value out as it does.
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).setValue("window/zoom", stored);
    // Different from the 1.0 of init, so falling back to a fixed zoom of 1 would not pass.
    setCurrentDisplayScale(1.25);
    auto w = makeWindow();
    QCOMPARE(w->canvasTools()->navigator()->zoom(), 1.25);
}

// Each "添加条目" of a class or a prompt: the rows open before stay open, the columns keep their
// widths.
void TestCanvasWindow::addingAPromptKeepsTheTreeAsItWas()
{
    // Takes the place of the flow that init loaded, and has to come before the window is made.
    loadDocument(kKnowledgeBase);
    auto w = makeWindow();
    auto *view = w->findChild<QTreeView *>(QStringLiteral("treeView_kb"));
    // Brings the page at index 1 to the front before the tree is laid out and measured.
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    KBItemModel *model = w->kbModel();
    const auto menu = [&](const QModelIndex &at, const QString &choice) {
        QTest::qWait(0); // the view lays out the rows it was told of
        m_prompts->menuChoices.enqueue(choice);
        // Emits the view's own signal instead of sending a right click. The centre of the row's
        // rectangle is the position a click there would give.
        emit view->customContextMenuRequested(view->visualRect(at).center());
    };
    view->expandAll();
    // Lets the view lay out the opened rows before the widths are read, as those are the ones
    // compared at the end.
    QTest::qWait(0);
    QHeaderView *header = view->header();
    QVector<int> widths;
    for (int c = 0; c < header->count(); ++c)
        widths.append(header->sectionSize(c));

    // The classes come after top-level row 0: C1 is row 1 and C2 is row 2.
    const QModelIndex c1 = model->index(1, 0);
    const QModelIndex c2 = model->index(2, 0);
    // Asked once on a prompt inside C1 and once on the class C2 itself. Both add to the class: C1
    // goes from two prompts to three, C2 from one to two.
    menu(model->index(0, 0, c1), QStringLiteral("添加条目"));
    menu(c2, QStringLiteral("添加条目"));
    QCOMPARE(model->rowCount(c1), 3);
    QCOMPARE(model->rowCount(c2), 2);
    QTest::qWait(0);
    // QVERIFY2 puts the row's text into the message, so a failure in the loop tells which row was
    // closed.
    for (const QModelIndex &row : {model->index(0, 0), c1, c2})
        QVERIFY2(view->isExpanded(row), qPrintable(row.data().toString()));
    for (int c = 0; c < header->count(); ++c)
        QCOMPARE(header->sectionSize(c), widths.at(c));
    // The last addition goes first, so C2 is back at one prompt while C1 still has three; the
    // second undo brings C1 back to two.
    w->editHistory()->undo();
    QTest::qWait(0);
    QCOMPARE(model->rowCount(c2), 1);
    for (const QModelIndex &row : {model->index(0, 0), c1, c2})
        QVERIFY2(view->isExpanded(row), qPrintable(row.data().toString()));
    w->editHistory()->undo();
    QTest::qWait(0);
    QCOMPARE(model->rowCount(c1), 2);
    for (const QModelIndex &row : {model->index(0, 0), c1, c2})
        QVERIFY2(view->isExpanded(row), qPrintable(row.data().toString()));
    for (int c = 0; c < header->count(); ++c)
        QCOMPARE(header->sectionSize(c), widths.at(c));
}

// The note tool: a press places a note and starts its editing, the tool goes back to the pointer,
// and the note with its text is one step.
void TestCanvasWindow::noteToolPlacesANote()
{
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    // The typing further down needs an active window, and makeWindow waits only until the window
    // is shown.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *tool = w->findChild<QToolButton *>(QStringLiteral("toolButton_note"));
    QVERIFY(tool);
    QCOMPARE(tool->text(), QStringLiteral("注释"));
    QVERIFY(w->flowToolBar()->isAncestorOf(tool));
    QTest::mouseClick(tool, Qt::LeftButton);
    QVERIFY(tool->isChecked());

    QGraphicsView *v = view(w.get());
    // 400 to the right of F1, where the flow has no node, so the press meets empty canvas.
    const QPointF at = node(w.get(), "F1")->pos() + QPointF(400, 0);
    // Comes before mapFromScene, as the press can only be sent to a point inside the visible
    // viewport.
    v->centerOn(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(at));
    QList<DiagramTextItem *> notes;
    for (QGraphicsItem *item : w->scene()->items()) {
        if (item->type() == DiagramTextItem::Type)
            notes.append(static_cast<DiagramTextItem *>(item));
    }
    QCOMPARE(notes.size(), 1);
    // A QPointer turns null when the item is deleted, which the undo further down may do.
    QPointer<DiagramTextItem> note = notes.first();
    // Less than one unit off instead of equal, since mapFromScene rounds to whole pixels.
    QVERIFY(QLineF(note->pos(), at).length() < 1);
    QVERIFY(!tool->isChecked());
    // The button and the scene's mode are separate state and must both go back, or the next press
    // would place another note.
    QVERIFY(w->pointerModeGroup()->button(DiagramScene::MoveItems)->isChecked());
    QCOMPARE(w->scene()->mode(), DiagramScene::MoveItems);

    // Typed with no further click, which shows that the press already started the editing.
    QTest::keyClicks(v->viewport(), QStringLiteral("call back"));
    QCOMPARE(note->toPlainText(), QStringLiteral("call back"));
    // A press elsewhere ends the editing; nothing else is placed.
    EditHistory *history = w->editHistory();
    // Counted while the note is still being edited. Ending the editing adds exactly one step, and
    // undoing that one takes note and text away together.
    const int steps = history->stack()->count();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(at + QPointF(0, 300)));
    QTRY_COMPARE(history->stack()->count(), steps + 1);
    // F3 would be the id of a node placed by the second press.
    QCOMPARE(node(w.get(), "F3"), nullptr);
    history->undo();
    // The undo may delete the item or just take it out of the scene; either counts as gone.
    QVERIFY(note.isNull() || note->scene() == nullptr);
    history->redo();
    // Gathered from the scene, not through note, since the redo may have made a new item.
    QStringList texts;
    for (QGraphicsItem *item : w->scene()->items()) {
        if (item->type() == DiagramTextItem::Type)
            texts << static_cast<DiagramTextItem *>(item)->toPlainText();
    }
    QCOMPARE(texts, QStringList{"call back"});
}

QTEST_MAIN(TestCanvasWindow)
#include "tst_canvaswindow.moc"
