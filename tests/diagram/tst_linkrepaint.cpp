// What the canvas shows after partial repaints equals a full repaint. The view repaints only
// the areas its items mark dirty; an item that changes its look without marking the right area
// leaves stale pixels on screen. Each row acts on a small diagram shown in a window, lets the
// partial repaint land and compares the pixels the window system holds for the viewport (the
// window's backing store) with a fresh render of the whole viewport.

#include "canvasscreen.h"
#include "properties/flowactionitemmodel.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QtTest>

#include <functional>

namespace {

using Action = std::function<void(CanvasWindow &)>;

// Whether a dragged node ended where it was taken to, within the view's pixel grid.
bool near(const QPointF &a, const QPointF &b)
{
    return (a - b).manhattanLength() < 4;
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(std::function<QRect(CanvasWindow &)>)

class TestLinkRepaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screenIsReadWhereViewportLies();
    void linksSettleOnceTheIntervalPasses();
    void changeWithoutRepaintIsCaught_data();
    void changeWithoutRepaintIsCaught();
    void screenMatchesFullRender_data();
    void screenMatchesFullRender();
};

void TestLinkRepaint::initTestCase()
{
    CanvasWindow c(false);
    QVERIFY(c.exposed);
    if (c.screen().isNull())
        QSKIP("the platform's backing store is not an image");
    // The fixture crosses the view as the rows assume: the long links and the links of the
    // nodes in view are drawn inside it.
    const QRectF shown = c.view->mapToScene(c.view->viewport()->rect()).boundingRect();
    for (const char *id : {"E", "F", "G"})
        QVERIFY2(shown.contains(c.node(id)->sceneBoundingRect()), id);
    for (const char *id : {"A", "B", "C", "D"})
        QVERIFY2(!shown.intersects(c.node(id)->sceneBoundingRect()), id);
    QVERIFY(c.link("A", "B") != nullptr && c.link("C", "D") != nullptr);
    QVERIFY(c.link("A", "B")->collidesWithItem(c.link("C", "D")));
}

// The screen is read where the viewport lies in the window, and the images compared are what
// they are taken for: a grab, drawn apart, leaves the backing store alone and shows what the
// screen shows; the full render of the unchanged diagram equals the screen exactly.
void TestLinkRepaint::screenIsReadWhereViewportLies()
{
    for (const bool antialiased : {false, true}) {
        CanvasWindow c(antialiased);
        const QImage before = c.screen();
        QVERIFY(!before.isNull());
        QCOMPARE(before.size(), c.view->viewport()->size() * before.devicePixelRatio());
        // Something is drawn, so equal images say something.
        int dark = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                dark += qGray(before.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(dark > 1000, qPrintable(QString::number(dark)));
        const QImage grabbed = c.grabbed();
        QCOMPARE(c.screen(), before);
        // The grab is rasterized into a device of its own size, so lines cut by the edges may
        // come out a pixel or a level apart; beyond that it equals the screen, which a read two
        // pixels off would not.
        const Comparison toGrab = compareImages(before, grabbed, kTolerance, kReach);
        QVERIFY2(toGrab.differing == 0, qPrintable(QString::number(toGrab.differing)));
        const QImage off = before.copy(2, 2, before.width(), before.height());
        QVERIFY(compareImages(off, grabbed, kTolerance, kReach).differing > 100);
        const CanvasWindow::Check k = c.check("unchanged");
        QVERIFY2(k.message.isEmpty(), qPrintable(k.message));
        QCOMPARE(k.fresh, before);
    }
}

// The rows below take the settling when they want it; here the scene's own interval runs out:
// the changed links stay live for it, then settle by themselves, all of them.
void TestLinkRepaint::linksSettleOnceTheIntervalPasses()
{
    CanvasWindow c(false);
    QVERIFY(c.exposed);
    QVERIFY(!c.scene->settlePending());
    QElapsedTimer clock;
    clock.start();
    c.node("E")->setPos(c.node("E")->pos() + QPointF(60, -30));
    QVERIFY(c.link("E", "F")->isLive());
    QVERIFY(c.link("E", "C")->isLive());
    QVERIFY(!c.link("A", "B")->isLive());
    QVERIFY(c.scene->settlePending());
    QTRY_VERIFY_WITH_TIMEOUT(!c.link("E", "F")->isLive(), 20 * DiagramScene::kSettleMs);
    // Not before the interval, as a coarse timer counts it (up to 5 % early).
    QVERIFY2(clock.elapsed() >= DiagramScene::kSettleMs * 9 / 10,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!c.link("E", "C")->isLive());
    QVERIFY(!c.scene->settlePending());
    c.step("settled");
    QVERIFY2(c.mismatch.isEmpty(), qPrintable(c.mismatch));
    // Nothing pending: taking the event now changes nothing.
    c.scene->settleNow();
    QVERIFY(!c.scene->settlePending());
}

// The comparison sees stale pixels: a change the view was told not to repaint, or repainted
// only in part, differs from a full render where the stale pixels are.
void TestLinkRepaint::changeWithoutRepaintIsCaught_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<Action>("action");
    // Where the stale pixels must lie, in viewport coordinates.
    QTest::addColumn<std::function<QRect(CanvasWindow &)>>("where");

    // Each action changes the canvas while the view repaints nothing, then asks for some
    // repaint by hand.
    const auto unseen = [](CanvasWindow &c, const std::function<void()> &change) {
        c.view->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        change();
        c.settle();
        c.view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    };
    const auto inView = [](CanvasWindow &c, const QRectF &sceneRect) {
        return c.view->mapFromScene(sceneRect).boundingRect().intersected(
            c.view->viewport()->rect());
    };
    const Action recolour = [unseen](CanvasWindow &c) {
        unseen(c, [&c] { c.link("A", "B")->setLinkColor(Qt::red); });
    };
    const auto linkArea = [inView](CanvasWindow &c) {
        return inView(c, c.link("A", "B")->sceneBoundingRect());
    };
    const Action recolourLeftHalf = [recolour, linkArea](CanvasWindow &c) {
        recolour(c);
        const QRect r = linkArea(c);
        c.view->viewport()->update(QRect(r.left(), r.top(), r.width() / 2, r.height()));
    };
    const auto rightHalf = [linkArea](CanvasWindow &c) {
        QRect r = linkArea(c);
        r.setLeft(r.left() + r.width() / 2);
        return r;
    };
    // E moved, the view told to repaint only where E and its links are now.
    const Action moveNewPlaceOnly = [unseen, inView](CanvasWindow &c) {
        unseen(c, [&c] { c.node("E")->setPos(c.node("E")->pos() + QPointF(150, 120)); });
        DiagramItem *e = c.node("E");
        c.view->viewport()->update(inView(c, e->sceneBoundingRect()));
        for (Arrow *a : e->links())
            c.view->viewport()->update(inView(c, a->sceneBoundingRect()));
    };
    // Where E and its links were: lines, arrowheads and captions.
    const auto oldPlace = [inView](CanvasWindow &c) {
        DiagramItem *e = c.node("E");
        const QPointF was = e->pos() - QPointF(150, 120);
        QRectF r = e->sceneBoundingRect().translated(-150, -120);
        for (Arrow *a : e->links()) {
            const DiagramItem *other = a->sourceNode() == e ? a->targetNode() : a->sourceNode();
            r |= QRectF(was, other->pos()).normalized().adjusted(-30, -30, 80, 40);
        }
        return inView(c, r);
    };

    for (const bool aa : {false, true}) {
        const char *suffix = aa ? " antialiased" : "";
        QTest::addRow("colour not repainted%s", suffix)
            << aa << recolour << std::function<QRect(CanvasWindow &)>(linkArea);
        QTest::addRow("colour repainted on the left half%s", suffix)
            << aa << recolourLeftHalf << std::function<QRect(CanvasWindow &)>(rightHalf);
        QTest::addRow("move repainted at the new place only%s", suffix)
            << aa << moveNewPlaceOnly << std::function<QRect(CanvasWindow &)>(oldPlace);
    }
}

void TestLinkRepaint::changeWithoutRepaintIsCaught()
{
    QFETCH(bool, antialiased);
    QFETCH(Action, action);
    QFETCH(std::function<QRect(CanvasWindow &)>, where);
    CanvasWindow c(antialiased);
    QVERIFY(c.exposed);
    c.step("before");
    QVERIFY2(c.mismatch.isEmpty(), qPrintable(c.mismatch));
    action(c);
    c.settle();
    const QRect stale = where(c);
    const CanvasWindow::Check k = c.check("stale");
    QVERIFY2(k.diff.differing > 20, qPrintable(QString::number(k.diff.differing)));
    // Every differing pixel lies where the stale ones can be, and some of them in it.
    QVERIFY2(stale.contains(k.diff.box), qPrintable(k.message));
    // The failure message names the images, which are there for a look.
    for (const char *name : {"screen.png", "full.png", "difference.png"}) {
        const QString path = QDir(k.folder).filePath(QLatin1String(name));
        QVERIFY(k.message.contains(path));
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(QDir(k.folder).removeRecursively());
    // The full render is drawn afresh: now the screen matches it.
    const CanvasWindow::Check again = c.check("repainted");
    QVERIFY2(again.message.isEmpty(), qPrintable(again.message));
    QCOMPARE(again.shown, k.fresh);
}

void TestLinkRepaint::screenMatchesFullRender_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<Action>("action");

    QList<QPair<const char *, Action>> actions;
    actions.append({"unchanged", [](CanvasWindow &) {}});
    actions.append({"drag node by mouse", [](CanvasWindow &c) {
                        const QPointF start = c.node("E")->pos();
                        const QPointF from = start + QPointF(0, 10);
                        c.drag(from, from + QPointF(140, 90), 6);
                        QVERIFY(near(c.node("E")->pos(), start + QPointF(140, 90)));
                    }});
    actions.append({"drag node so its link crosses others", [](CanvasWindow &c) {
                        // G's link from F swings across both long links and the note.
                        const QPointF from = c.node("G")->pos() + QPointF(0, 10);
                        c.drag(from, QPointF(60, 560), 8);
                        QVERIFY(near(c.node("G")->pos(), QPointF(60, 550)));
                        QVERIFY(c.link("F", "G")->collidesWithItem(c.link("C", "D")));
                    }});
    actions.append({"drag node there and back", [](CanvasWindow &c) {
                        const QPointF from = c.node("F")->pos() + QPointF(0, 10);
                        c.drag(from, from + QPointF(-260, -60), 4);
                        c.step("there");
                        c.drag(from + QPointF(-260, -60), from, 4);
                        QVERIFY(near(c.node("F")->pos(), from - QPointF(0, 10)));
                    }});
    actions.append(
        {"move node with setPos", [](CanvasWindow &c) { c.node("F")->setPos(300, 520); }});
    actions.append({"move far node with setPos", [](CanvasWindow &c) {
                        // The long link from A swings to a new angle across the whole view.
                        c.node("A")->setPos(1400, 300);
                    }});
    actions.append(
        {"move node out of view", [](CanvasWindow &c) { c.node("E")->setPos(-500, 200); }});
    actions.append({"move node onto another", [](CanvasWindow &c) {
                        // Overlapping nodes hide the link between them.
                        c.node("F")->setPos(c.node("E")->pos() + QPointF(30, 10));
                    }});
    actions.append({"click link", [](CanvasWindow &c) {
                        c.click(onLine(c.link("A", "B"), 0.6));
                        c.step("selected");
                        QVERIFY(c.link("A", "B")->isSelected());
                    }});
    actions.append({"click link then empty canvas", [](CanvasWindow &c) {
                        c.click(onLine(c.link("E", "F"), 0.5));
                        c.step("selected");
                        QVERIFY(c.link("E", "F")->isSelected());
                        c.click(QPointF(700, 560));
                        QVERIFY(!c.link("E", "F")->isSelected());
                    }});
    actions.append({"click one link then another", [](CanvasWindow &c) {
                        c.click(onLine(c.link("A", "B"), 0.6));
                        c.step("first");
                        c.click(onLine(c.link("F", "G"), 0.5));
                        QVERIFY(c.link("F", "G")->isSelected());
                        QVERIFY(!c.link("A", "B")->isSelected());
                    }});
    actions.append({"select and deselect link", [](CanvasWindow &c) {
                        c.link("C", "D")->setSelected(true);
                        c.step("selected");
                        c.link("C", "D")->setSelected(false);
                    }});
    actions.append({"select link and drag its node", [](CanvasWindow &c) {
                        c.link("E", "F")->setSelected(true);
                        c.step("selected");
                        // A press on an unselected node selects it alone.
                        const QPointF from = c.node("F")->pos() + QPointF(0, 10);
                        c.drag(from, from + QPointF(80, -120), 4);
                        QVERIFY(near(c.node("F")->pos(), from + QPointF(80, -130)));
                        QVERIFY(!c.link("E", "F")->isSelected());
                    }});
    actions.append({"move node across selected long link", [](CanvasWindow &c) {
                        // Repaints of small areas across the link's dashes.
                        c.link("C", "D")->setSelected(true);
                        c.step("selected");
                        c.note->setPos(330, 300);
                        c.step("note moved");
                        for (int i = 1; i <= 4; ++i) {
                            c.node("G")->setPos(680 - 30 * i, 210 - 45 * i);
                            c.step("moved");
                        }
                        QVERIFY(c.note->collidesWithItem(c.link("C", "D")));
                    }});
    actions.append({"colour of long link",
                    [](CanvasWindow &c) { c.link("C", "D")->setLinkColor(QColor(0, 160, 0)); }});
    actions.append(
        {"colour of short link", [](CanvasWindow &c) { c.link("F", "G")->setLinkColor(Qt::red); }});
    actions.append({"colour of every link", [](CanvasWindow &c) {
                        for (QGraphicsItem *item : c.scene->items())
                            if (item->type() == Arrow::Type)
                                static_cast<Arrow *>(item)->setLinkColor(Qt::blue);
                    }});
    actions.append({"colour of selected link", [](CanvasWindow &c) {
                        c.link("A", "B")->setSelected(true);
                        c.step("selected");
                        c.link("A", "B")->setLinkColor(Qt::red);
                    }});
    actions.append({"caption through properties", [](CanvasWindow &c) {
                        FlowActionItemModel *m = c.link("E", "F")->propertyModel();
                        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("同意并且愿意继续")));
                        c.step("description");
                        QVERIFY(m->setData(m->index(2, 1), QStringLiteral("12")));
                        QCOMPARE(c.link("E", "F")->caption(),
                                 QStringLiteral("12.同意并且愿意继续"));
                    }});
    actions.append({"caption added to long link", [](CanvasWindow &c) {
                        FlowActionItemModel *m = c.link("C", "D")->propertyModel();
                        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("拒绝")));
                    }});
    actions.append({"caption removed", [](CanvasWindow &c) {
                        FlowActionItemModel *m = c.link("F", "G")->propertyModel();
                        QVERIFY(m->setData(m->index(0, 1), QString()));
                        QVERIFY(c.link("F", "G")->caption().isEmpty());
                    }});
    actions.append({"hide link", [](CanvasWindow &c) { c.link("A", "B")->hide(); }});
    actions.append({"hide and show link", [](CanvasWindow &c) {
                        c.link("E", "C")->hide();
                        c.step("hidden");
                        c.link("E", "C")->show();
                    }});
    actions.append({"delete link", [](CanvasWindow &c) { c.removeLink(c.link("C", "D")); }});
    actions.append({"delete selected link", [](CanvasWindow &c) {
                        c.click(onLine(c.link("E", "F"), 0.5));
                        c.step("selected");
                        const QList<QGraphicsItem *> selected = c.scene->selectedItems();
                        QCOMPARE(selected.size(), 1);
                        QCOMPARE(selected.first()->type(), int(Arrow::Type));
                        c.removeLink(static_cast<Arrow *>(selected.first()));
                    }});
    actions.append({"delete node with links", [](CanvasWindow &c) {
                        DiagramItem *n = c.node("F");
                        n->removeAllLinks();
                        c.scene->removeItem(n);
                        delete n;
                    }});
    actions.append({"delete far node with long link", [](CanvasWindow &c) {
                        DiagramItem *n = c.node("D");
                        n->removeAllLinks();
                        c.scene->removeItem(n);
                        delete n;
                    }});
    actions.append({"add link", [](CanvasWindow &c) {
                        // From far below the view into it, and a short one inside it.
                        QVERIFY(c.scene->addLinkItem(c.node("D"), c.node("G")));
                        c.step("long link added");
                        QVERIFY(c.scene->addLinkItem(c.node("E"), c.node("G")));
                    }});
    actions.append({"way back added, moved and taken away", [](CanvasWindow &c) {
                        // Both links of the pair move aside, and back when one goes.
                        QVERIFY(c.scene->addLinkItem(c.node("F"), c.node("E")));
                        c.step("way back added");
                        c.node("F")->setPos(c.node("F")->pos() + QPointF(40, 30));
                        c.step("moved");
                        c.removeLink(c.link("E", "F"));
                    }});
    actions.append({"draw link by mouse", [](CanvasWindow &c) {
                        c.scene->setMode(DiagramScene::InsertLink);
                        c.view->setDragMode(QGraphicsView::NoDrag);
                        const int before = c.node("G")->links().size();
                        c.drag(c.node("E")->pos() + QPointF(0, 10),
                               c.node("G")->pos() + QPointF(0, 10), 5);
                        QCOMPARE(c.node("G")->links().size(), before + 1);
                    }});
    actions.append({"move note over links", [](CanvasWindow &c) {
                        c.note->setPos(380, 250);
                        c.step("moved");
                        c.note->setPlainText(QStringLiteral("改"));
                    }});
    actions.append({"zoom after colour change", [](CanvasWindow &c) {
                        c.link("E", "F")->setLinkColor(Qt::red);
                        c.step("coloured");
                        c.view->scale(1.25, 1.25);
                        c.step("zoomed in");
                        c.node("E")->setPos(c.node("E")->pos() + QPointF(20, 20));
                        c.step("moved");
                        c.view->scale(0.6, 0.6);
                    }});
    actions.append(
        {"scroll after drag", [](CanvasWindow &c) {
             const QPointF from = c.node("G")->pos() + QPointF(0, 10);
             c.drag(from, from + QPointF(-100, 150), 3);
             QVERIFY(near(c.node("G")->pos(), from + QPointF(-100, 140)));
             c.step("dragged");
             c.view->horizontalScrollBar()->setValue(c.view->horizontalScrollBar()->value() + 37);
             c.step("scrolled right");
             c.view->verticalScrollBar()->setValue(c.view->verticalScrollBar()->value() - 23);
             c.step("scrolled up");
             c.link("A", "B")->setLinkColor(Qt::red);
             c.step("coloured");
             c.view->horizontalScrollBar()->setValue(c.view->horizontalScrollBar()->value() - 81);
         }});

    // Changed links are drawn over the views' pictures of the others until they settle back
    // into them; the screen must stay right through both, and through scrolls in between.
    actions.append({"drag, settle, scroll, drag back", [](CanvasWindow &c) {
                        const QPointF start = c.node("E")->pos();
                        const QPointF from = start + QPointF(0, 10);
                        c.drag(from, from + QPointF(120, -60), 4);
                        QVERIFY(c.link("E", "F")->isLive());
                        QVERIFY(!c.link("A", "B")->isLive());
                        c.waitForLinksToSettle();
                        QVERIFY(!c.link("E", "F")->isLive());
                        QVERIFY(!c.link("E", "C")->isLive());
                        c.step("settled");
                        c.view->horizontalScrollBar()->setValue(
                            c.view->horizontalScrollBar()->value() + 29);
                        c.step("scrolled");
                        c.drag(from + QPointF(120, -60), from, 3);
                        c.step("dragged back");
                        c.waitForLinksToSettle();
                        QVERIFY(near(c.node("E")->pos(), start));
                    }});
    actions.append(
        {"hold still in the middle of a drag", [](CanvasWindow &c) {
             const QPointF from = c.node("G")->pos() + QPointF(0, 10);
             c.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
             c.send(QEvent::MouseMove, from + QPointF(-80, 40), Qt::NoButton, Qt::LeftButton);
             c.step("moved");
             // Held: the links stay live rather than settling and going live again.
             c.waitForLinksToSettle();
             QVERIFY(c.link("F", "G")->isLive());
             c.step("held");
             c.send(QEvent::MouseMove, from + QPointF(-200, 160), Qt::NoButton, Qt::LeftButton);
             c.step("moved on");
             c.send(QEvent::MouseButtonRelease, from + QPointF(-200, 160), Qt::LeftButton,
                    Qt::NoButton);
             c.waitForLinksToSettle();
             QVERIFY(!c.link("F", "G")->isLive());
         }});
    actions.append({"settled link recoloured, selected, hidden", [](CanvasWindow &c) {
                        // Each change takes a settled link out of the pictures again.
                        c.link("C", "D")->setLinkColor(Qt::red);
                        c.step("coloured");
                        c.waitForLinksToSettle();
                        c.step("settled");
                        c.click(onLine(c.link("C", "D"), 0.4));
                        QVERIFY(c.link("C", "D")->isSelected());
                        c.step("selected");
                        c.waitForLinksToSettle();
                        c.step("settled selected");
                        c.link("C", "D")->hide();
                        c.step("hidden");
                        c.waitForLinksToSettle();
                        c.step("settled hidden");
                        c.link("C", "D")->show();
                    }});
    actions.append({"zoom while links are live", [](CanvasWindow &c) {
                        c.node("F")->setPos(c.node("F")->pos() + QPointF(-90, 30));
                        c.step("moved");
                        c.view->scale(1.5, 1.5);
                        c.step("zoomed");
                        c.waitForLinksToSettle();
                        c.step("settled");
                        c.view->scale(0.5, 0.5);
                    }});

    addRowsBothWays(actions);
}

void TestLinkRepaint::screenMatchesFullRender()
{
    QFETCH(bool, antialiased);
    QFETCH(Action, action);
    CanvasWindow c(antialiased);
    QVERIFY(c.exposed);
    c.step("before");
    action(c);
    if (QTest::currentTestFailed())
        return;
    c.step("after");
    QVERIFY2(c.mismatch.isEmpty(), qPrintable(c.mismatch));
}

QTEST_MAIN(TestLinkRepaint)
#include "tst_linkrepaint.moc"
