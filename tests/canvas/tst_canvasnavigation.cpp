// The canvas over a flow larger than the base canvas: the scene rectangle, the zoom commands as a
// user gives them (keys, wheel, toolbar, the zoom box's list) and what they leave alone.

#include "canvas/canvasgeometry.h"
#include "canvas/canvasnavigator.h"
#include "canvas/canvastools.h"
#include "canvas/layoutrunner.h"
#include "canvas/overviewpanel.h"
#include "canvas/sceneboundskeeper.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Start at the top, a Play node far to the right and below, a Hangup node left of the origin.
const char *const kFarFlow = R"({"flow":{
  "Start":{"action":"start","position":{"x":2500,"y":50},"subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","position":{"x":21000,"y":14000},
        "subflow":{"F2":{}}},
  "F2":{"action":"hangup","position":{"x":-3000,"y":300}}
},"lock":false})";

// Scans the scene's items for the node with this id. The type check must come before the cast,
// because the scene may hold items of other kinds. An unknown id gives nullptr, and the tests use
// the result unchecked, so they pass only ids that are in kFarFlow.
DiagramItem *nodeById(QGraphicsScene *scene, const QString &id)
{
    for (QGraphicsItem *item : scene->items())
        if (item->type() == DiagramItem::Type && static_cast<DiagramItem *>(item)->nodeId() == id)
            return static_cast<DiagramItem *>(item);
    return nullptr;
}

// The flow tab as the window builds it: toolbar with the zoom box above the canvas, beside the
// property tree.
struct Canvas
{
    // The JSON is handed to doc alone, yet the scene comes up holding its nodes, so doc has to be
    // loaded before the scene is built. The selection and the tools come last because they take
    // the finished scene and widgets.
    explicit Canvas(const char *json) : doc(json)
    {
        auto *layout = new QVBoxLayout(&tab);
        toolBar = new QToolBar(&tab);
        zoomBox = new QComboBox(toolBar);
        zoomBox->setEditable(true);
        // Only percentages are put in here. CanvasTools adds the fit entry behind them, which is
        // why fitShowsEveryNode looks for it at count() - 1.
        zoomBox->addItems({"25%", "50%", "100%"});
        toolBar->addWidget(zoomBox);
        toolBar->addSeparator();
        view = new QGraphicsView(&tab);
        tree = new QTreeView(&tab);
        layout->setMenuBar(toolBar);
        layout->addWidget(view);
        layout->addWidget(tree);
        scene = std::make_unique<DiagramScene>(nullptr);
        view->setScene(scene.get());
        selection = std::make_unique<ElementSelection>(scene.get(), view, tree);
        tools = std::make_unique<CanvasTools>(scene.get(), view, toolBar, zoomBox, &tab);
        tab.resize(900, 700);
        tab.show();
        QApplication::setActiveWindow(&tab);
        // Qt delivers shortcuts only in the active window, so the key tests depend on this wait. A
        // timeout just warns, which lets tests without keys go on.
        if (!QTest::qWaitForWindowActive(&tab))
            qWarning("canvas not active");
        view->setFocus();
    }
    // Takes things down against the order of construction: tools and selection were given the
    // scene and the view, so they go while both still exist, and the view lets go of the scene
    // before the scene is deleted. The widgets follow with tab, after this body.
    ~Canvas()
    {
        doc.lock();
        tools.reset();
        selection.reset();
        view->setScene(nullptr);
        scene.reset();
    }
    CanvasNavigator *nav() const { return tools->navigator(); }
    // The part of the scene now on screen, in scene coordinates. It is worked out afresh from
    // scroll position and zoom, so a value kept from before a scroll is out of date.
    QRectF visible() const { return view->mapToScene(view->viewport()->rect()).boundingRect(); }

    // Declared first, so it is built before the other members and destroyed after them.
    TestDocument doc;
    QWidget tab;
    // The four plain pointers are owned by tab through Qt's parent chain and must not be deleted
    // here.
    QToolBar *toolBar = nullptr;
    QComboBox *zoomBox = nullptr;
    QGraphicsView *view = nullptr;
    QTreeView *tree = nullptr;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<ElementSelection> selection;
    std::unique_ptr<CanvasTools> tools;
};

// Delivers a vertical wheel turn straight to the viewport. A delta of 120 is one notch of an
// ordinary wheel, positive away from the user. sendEvent returns after the event is handled, so
// callers can check the result at once.
void sendWheel(QWidget *viewport, QPoint pos, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

// Each test builds its own Canvas from kFarFlow, so no zoom, selection or moved node carries over
// and the tests can run singly.
class TestCanvasNavigation : public QObject
{
    Q_OBJECT

private slots:
    void sceneRectHoldsFarNodes();
    void sceneRectGrowsWhenNodeMovesPastEdge();
    void fitShowsEveryNode_data();
    void fitShowsEveryNode();
    void keySteps();
    void wheelZoomsAroundPointer();
    void plainWheelScrolls();
    void zoomKeepsSelectionAndPropertyTree();
    void exportFromToolbar();
    void exportCancelled();
    void overviewFollowsScrolling();
    void overviewDragScrolls();
    void overviewRepaintsAfterChangesSettle();
    void overviewHides();
    void layoutFromToolbar();
};

void TestCanvasNavigation::sceneRectHoldsFarNodes()
{
    Canvas c(kFarFlow);
    const QRectF rect = c.scene->sceneRect();
    for (const char *id : {"Start", "F1", "F2"}) {
        const QRectF node = nodeById(c.scene.get(), id)->sceneBoundingRect();
        // Shrinking the rectangle by the margin and asking whether the node still fits checks that
        // the margin is kept on all four sides. The one unit given back allows for rounding.
        QVERIFY2(rect.adjusted(canvasgeometry::kMargin - 1, canvasgeometry::kMargin - 1,
                               -canvasgeometry::kMargin + 1, -canvasgeometry::kMargin + 1)
                     .contains(node),
                 id);
    }
    // The base canvas is kept, so a new script's start node at (2500, 50) is inside as before.
    QVERIFY(rect.contains(QRectF(0, 0, 5000, 5000)));
    // Scrolling reaches the far node.
    c.view->centerOn(nodeById(c.scene.get(), "F1"));
    QVERIFY(c.visible().contains(nodeById(c.scene.get(), "F1")->pos()));
    c.view->centerOn(nodeById(c.scene.get(), "F2"));
    QVERIFY(c.visible().contains(nodeById(c.scene.get(), "F2")->pos()));
}

void TestCanvasNavigation::sceneRectGrowsWhenNodeMovesPastEdge()
{
    Canvas c(kFarFlow);
    const QRectF before = c.scene->sceneRect();
    DiagramItem *f2 = nodeById(c.scene.get(), "F2");
    // Past the left and the bottom edge in one move, so growth on a single side would not be
    // enough.
    f2->setPos(before.left() - 1000, before.bottom() + 2000);
    // The retrying check runs the event loop, so the rectangle may grow some time after setPos
    // returns.
    QTRY_VERIFY(c.scene->sceneRect().contains(f2->sceneBoundingRect()));
    QVERIFY(c.scene->sceneRect().contains(before));
    // A move well inside leaves the rectangle as it is (it never shrinks either).
    const QRectF grown = c.scene->sceneRect();
    f2->setPos(1000, 1000);
    // Gives a late update its chance to run. A retrying check would be no use here, since the
    // comparison already holds before any update.
    QCoreApplication::processEvents();
    QCOMPARE(c.scene->sceneRect(), grown);
}

void TestCanvasNavigation::fitShowsEveryNode_data()
{
    // The number picks the branch in fitShowsEveryNode: 0 clicks the button, 1 presses the keys,
    // and 2 falls to the last branch.
    QTest::addColumn<int>("how");
    QTest::newRow("toolbar button") << 0;
    QTest::newRow("Ctrl+1") << 1;
    QTest::newRow("zoom box list entry") << 2;
}

void TestCanvasNavigation::fitShowsEveryNode()
{
    QFETCH(int, how);
    Canvas c(kFarFlow);
    QCOMPARE(c.zoomBox->itemText(c.zoomBox->count() - 1), QString("适应窗口"));
    if (how == 0) {
        // widgetForAction gives null for an action that is not on the toolbar, so the check below
        // also proves that the button is there.
        auto *button =
            qobject_cast<QToolButton *>(c.toolBar->widgetForAction(c.nav()->fitAction()));
        QVERIFY(button);
        QCOMPARE(button->text(), QString("适应窗口"));
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == 1) {
        QTest::keyClick(c.view->viewport(), Qt::Key_1, Qt::ControlModifier);
    } else {
        // Setting the index from code emits currentIndexChanged but not activated, so the fit has
        // to follow from the change of entry itself.
        c.zoomBox->setCurrentIndex(c.zoomBox->count() - 1);
    }
    const QRectF visible = c.visible();
    for (const char *id : {"Start", "F1", "F2"})
        QVERIFY2(visible.contains(nodeById(c.scene.get(), id)->sceneBoundingRect()), id);
    // The whole flow fills the view: about 25,000 wide in a viewport of under 900 pixels.
    QVERIFY(c.nav()->zoom() < 0.04 && c.nav()->zoom() > 0.02);
    // The fitted zoom depends on how the layout shares out the window, so the expected text is
    // computed from the zoom instead of being written out.
    QCOMPARE(c.zoomBox->currentText(), canvasgeometry::zoomPercentText(c.nav()->zoom()));
}

void TestCanvasNavigation::keySteps()
{
    Canvas c(kFarFlow);
    QWidget *vp = c.view->viewport();
    QTest::keyClick(vp, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 1.0);
    QCOMPARE(c.zoomBox->currentText(), QString("100%"));
    QTest::keyClick(vp, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 1.25);
    QCOMPARE(c.zoomBox->currentText(), QString("125%"));
    QTest::keyClick(vp, Qt::Key_Minus, Qt::ControlModifier);
    // Keys step by a fixed amount at these zooms: 1.25 goes to 1.0, then to 0.75. Dividing by 1.25
    // would end at 0.8, as the wheel does in wheelZoomsAroundPointer.
    QTest::keyClick(vp, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 0.75);
    QCOMPARE(c.zoomBox->currentText(), QString("75%"));
    // The view's scale is uniform and the zoom box's own reading of a text still works.
    QCOMPARE(c.view->transform().m22(), 0.75);
    // The fit leaves a zoom of a few percent, far from any of the steps above, and Ctrl+0 must
    // still land on exactly 1.
    QTest::keyClick(vp, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(vp, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 1.0);
}

void TestCanvasNavigation::wheelZoomsAroundPointer()
{
    Canvas c(kFarFlow);
    c.nav()->setZoom(1.0);
    c.view->centerOn(2500, 300);
    QWidget *vp = c.view->viewport();
    // Away from the middle on purpose, so that zooming around the view's centre would fail. In a
    // viewport 880 wide the pointer is 220 left of the centre, and at 1.25 the point would slide
    // to 275, a shift of 55 pixels.
    const QPoint pointer(vp->width() / 4, vp->height() / 3);
    const QPointF under = c.view->mapToScene(pointer);
    sendWheel(vp, pointer, 120, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 1.25);
    QCOMPARE(c.zoomBox->currentText(), QString("125%"));
    // The scene point under the pointer stays there (within the rounding to whole pixels).
    QVERIFY(QLineF(c.view->mapFromScene(under), pointer).length() <= 1.5);
    // Two notches back in one event. Each divides by 1.25, so 1.25 becomes 1.0 and then 0.8. The
    // scene point is still the one taken before the first zoom, so drift over both turns would
    // show.
    sendWheel(vp, pointer, -240, Qt::ControlModifier);
    QCOMPARE(c.nav()->zoom(), 0.8);
    QVERIFY(QLineF(c.view->mapFromScene(under), pointer).length() <= 1.5);
}

void TestCanvasNavigation::plainWheelScrolls()
{
    Canvas c(kFarFlow);
    c.nav()->setZoom(1.0);
    // Far enough from the bottom of the scene to leave room for scrolling down.
    c.view->centerOn(2500, 3000);
    const int before = c.view->verticalScrollBar()->value();
    // A negative delta turns the wheel towards the user, which scrolls down and so raises the
    // scroll bar's value.
    sendWheel(c.view->viewport(), QPoint(100, 100), -120, Qt::NoModifier);
    QCOMPARE(c.nav()->zoom(), 1.0);
    QVERIFY(c.view->verticalScrollBar()->value() > before);
}

void TestCanvasNavigation::zoomKeepsSelectionAndPropertyTree()
{
    Canvas c(kFarFlow);
    DiagramItem *f1 = nodeById(c.scene.get(), "F1");
    c.nav()->setZoom(1.0);
    // The node must be on screen at a usable size, or the click below would miss it.
    c.view->centerOn(f1);
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, c.view->mapFromScene(f1->pos()));
    QVERIFY(f1->isSelected());
    QAbstractItemModel *shown = c.tree->model();
    // Without this check, a tree that never got a model would pass the comparison at the end as
    // null against null.
    QVERIFY(shown != nullptr);
    QTest::keyClick(c.view->viewport(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(c.view->viewport(), Qt::Key_Equal, Qt::ControlModifier);
    sendWheel(c.view->viewport(), QPoint(50, 50), 120, Qt::ControlModifier);
    QTest::keyClick(c.view->viewport(), Qt::Key_0, Qt::ControlModifier);
    // The list must hold F1 and nothing else, so an added selection fails as well as a lost one.
    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{f1});
    QCOMPARE(c.tree->model(), shown);
}

void TestCanvasNavigation::exportFromToolbar()
{
    Canvas c(kFarFlow);
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Starts as true, the wrong answer, so the test fails if the dialog function never runs.
    bool selectionOffered = true;
    // Queued before the click, because the click returns only once the dialog and the file prompt
    // have been answered. With nothing selected on the canvas, the selection choice must be
    // disabled.
    prompts.dialogs.enqueue([&selectionOffered](QDialog *d) {
        selectionOffered =
            d->findChild<QRadioButton *>(QStringLiteral("radioButton_selection"))->isEnabled();
        d->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_scale"))->setValue(0.5);
        return int(QDialog::Accepted);
    });
    // A name without a suffix is written as SVG.
    prompts.files.enqueue(dir.filePath(QStringLiteral("review")));
    auto *button = c.toolBar->widgetForAction(c.tools->exportAction());
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(prompts.kinds(), (QStringList{"exec", "saveFile"}));
    QVERIFY(!selectionOffered);
    QFile svg(dir.filePath(QStringLiteral("review.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    QCOMPARE(text.count("<g class=\"node\""), 3);
    // At half scale the picture of about 25,000 by 14,500 units is about half as many pixels.
    QVERIFY(text.contains("width=\"12"));
}

void TestCanvasNavigation::exportCancelled()
{
    Canvas c(kFarFlow);
    ScriptedPrompts prompts;
    // No answer is queued here, in contrast to exportFromToolbar.
    c.tools->exportPicture();
    // The dialog answered "cancel": no file is asked for.
    QCOMPARE(prompts.kinds(), QStringList{"exec"});
}

void TestCanvasNavigation::overviewFollowsScrolling()
{
    Canvas c(kFarFlow);
    OverviewPanel *o = c.tools->overview();
    QVERIFY(o->isVisible());
    // In the canvas's bottom right corner.
    const QRect viewport = c.view->viewport()->geometry();
    QVERIFY(viewport.contains(o->geometry()));
    QVERIFY(viewport.right() - o->geometry().right() < 20);
    QVERIFY(viewport.bottom() - o->geometry().bottom() < 20);
    c.nav()->setZoom(1.0);
    o->grab(); // paints once, drawing the picture of the flow
    for (const char *id : {"F1", "F2", "Start"}) {
        c.view->centerOn(nodeById(c.scene.get(), id));
        // The centre is read back from the view, since centerOn rounds to whole pixels and stops
        // at the scene's edges.
        const QPointF centre = c.visible().center();
        QVERIFY2(QLineF(o->visibleRect().center(), o->toPanel(centre)).length() < 1.0, id);
        QVERIFY(o->visibleRect().contains(o->toPanel(nodeById(c.scene.get(), id)->pos())));
    }
    // Zooming out widens the rectangle.
    const qreal before = o->visibleRect().width();
    // A quarter of the zoom shows four times the width. The bound of 3.5 leaves room for rounding.
    c.nav()->setZoom(0.25);
    QVERIFY(o->visibleRect().width() > 3.5 * before);
}

void TestCanvasNavigation::overviewDragScrolls()
{
    Canvas c(kFarFlow);
    OverviewPanel *o = c.tools->overview();
    c.nav()->setZoom(1.0);
    o->grab();
    // Both panel points are taken before the drag. The second stays right after the first scroll
    // because scrolling does not change how the panel maps the scene.
    const QPointF f1 = o->toPanel(nodeById(c.scene.get(), "F1")->pos());
    const QPointF f2 = o->toPanel(nodeById(c.scene.get(), "F2")->pos());
    // The press alone must already bring F1 into view, before any movement.
    QTest::mousePress(o, Qt::LeftButton, {}, f1.toPoint());
    QVERIFY(c.visible().contains(nodeById(c.scene.get(), "F1")->pos()));
    // A move event has no button of its own, so the first argument is NoButton, and the held left
    // button is given in the second. That is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, f2, o->mapToGlobal(f2.toPoint()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(o, &move);
    QTest::mouseRelease(o, Qt::LeftButton, {}, f2.toPoint());
    QVERIFY(c.visible().contains(nodeById(c.scene.get(), "F2")->pos()));
    // Scrolling keeps the zoom.
    QCOMPARE(c.nav()->zoom(), 1.0);
}

void TestCanvasNavigation::overviewRepaintsAfterChangesSettle()
{
    Canvas c(kFarFlow);
    OverviewPanel *o = c.tools->overview();
    // Starts from a fresh picture, so the count taken next is a firm base.
    o->rebuild();
    const int before = o->rebuildCount();
    // A drag well inside the canvas (past its edge the canvas grows, and the picture with it):
    // many small moves, each handled before the next.
    DiagramItem *start = nodeById(c.scene.get(), "Start");
    for (int i = 0; i < 10; ++i) {
        start->setPos(start->pos() + QPointF(5, 3));
        // Runs the event loop so that each move is noticed separately. The ten waits come to about
        // 100 ms, and the picture must not be redrawn in that time.
        QTest::qWait(10);
        o->grab();
    }
    QCOMPARE(o->rebuildCount(), before);
    QVERIFY(o->rebuildPending());
    // Ten moves must end in exactly one new picture, once the changes have stopped. The timeout is
    // a multiple of the panel's own delay, so it follows if that delay is changed.
    QTRY_COMPARE_WITH_TIMEOUT(o->rebuildCount(), before + 1, 3 * OverviewPanel::kRebuildDelay);
    QVERIFY(!o->rebuildPending());
    // Scrolling alone draws no new picture.
    c.view->centerOn(nodeById(c.scene.get(), "F2"));
    // Forces a paint, which would draw a new picture if scrolling had marked the old one as out of
    // date.
    o->grab();
    QCoreApplication::processEvents();
    QVERIFY(!o->rebuildPending());
    QCOMPARE(o->rebuildCount(), before + 1);
}

void TestCanvasNavigation::overviewHides()
{
    Canvas c(kFarFlow);
    OverviewPanel *o = c.tools->overview();
    QAction *toggle = c.tools->overviewAction();
    QCOMPARE(toggle->text(), QString("概览"));
    QVERIFY(toggle->isChecked());
    o->rebuild();
    const int before = o->rebuildCount();
    toggle->trigger();
    QVERIFY(!o->isVisible());
    nodeById(c.scene.get(), "F1")->setPos(100, 900);
    // Lets notices of the move be delivered, so that a rebuild wrongly scheduled while hidden
    // would be seen.
    QCoreApplication::processEvents();
    QVERIFY(!o->rebuildPending());
    // Hidden, it draws nothing; shown again, it draws the flow as it is now.
    QCOMPARE(o->rebuildCount(), before);
    toggle->trigger();
    QVERIFY(o->isVisible());
    o->grab();
    QCOMPARE(o->rebuildCount(), before + 1);
}

void TestCanvasNavigation::layoutFromToolbar()
{
    Canvas c(kFarFlow);
    QAction *layout = c.tools->layoutAction();
    QCOMPARE(layout->text(), QString("自动布局"));
    // Connected before the click, so the signal cannot be missed.
    QSignalSpy done(c.tools->layoutRunner(), &LayoutRunner::finished);
    auto *button = c.toolBar->widgetForAction(layout);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Disabled straight after the click: the layout is still running, and a second one cannot be
    // started from the action meanwhile.
    QVERIFY(!layout->isEnabled());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toInt(), 3);
    QVERIFY(layout->isEnabled());
    DiagramItem *start = nodeById(c.scene.get(), "Start");
    DiagramItem *f1 = nodeById(c.scene.get(), "F1");
    DiagramItem *f2 = nodeById(c.scene.get(), "F2");
    QCOMPARE(start->pos(), QPointF(2500, 50));
    // This order proves that the layout ran. In kFarFlow the heights are 50, 14000 and 300, so F1
    // began below F2, while the links run Start, F1, F2.
    QVERIFY(start->pos().y() < f1->pos().y() && f1->pos().y() < f2->pos().y());
    QVERIFY(c.scene->sceneRect().contains(f2->sceneBoundingRect()));
}

// Supplies main with a QApplication and runs the private slots, feeding fitShowsEveryNode from the
// _data function of the same name. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_MAIN(TestCanvasNavigation)
#include "tst_canvasnavigation.moc"
