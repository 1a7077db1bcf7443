// Undo and redo repaint the canvas as a full repaint would show it. Undoing a step takes the
// changed nodes' links off the canvas and makes them again, moves nodes back and brings back
// deleted ones; each row makes an edit, undoes and redoes it through the edit history, and after
// each of them compares the screen with the viewport repainted whole, also once the changed
// links have settled into the views' pictures.

#include "app/edithistory.h"
#include "canvasscreen.h"

#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Edit = std::function<void(CanvasWindow &, EditHistory &)>;

void removeNode(CanvasWindow &c, const char *id)
{
    DiagramItem *n = c.node(id);
    n->removeAllLinks();
    c.scene->removeItem(n);
    delete n;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestLinkRepaintHistory : public QObject
{
    Q_OBJECT

private slots:
    void undoAndRedoRepaint_data();
    void undoAndRedoRepaint();
};

void TestLinkRepaintHistory::undoAndRedoRepaint_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<Edit>("edit");

    QList<QPair<const char *, Edit>> edits;
    // The history takes a drag as one step when the button is released.
    edits.append({"drag node with links", [](CanvasWindow &c, EditHistory &) {
                      const QPointF from = c.node("E")->pos() + QPointF(0, 10);
                      c.drag(from, from + QPointF(200, -60), 4);
                  }});
    edits.append({"drag node across the long links", [](CanvasWindow &c, EditHistory &) {
                      const QPointF from = c.node("G")->pos() + QPointF(0, 10);
                      c.drag(from, QPointF(60, 560), 4);
                  }});
    edits.append({"delete link", [](CanvasWindow &c, EditHistory &h) {
                      c.removeLink(c.link("A", "B"));
                      QVERIFY(h.commit(QStringLiteral("删除")));
                  }});
    edits.append({"delete node with links", [](CanvasWindow &c, EditHistory &h) {
                      removeNode(c, "F");
                      QVERIFY(h.commit(QStringLiteral("删除")));
                  }});
    edits.append({"add link", [](CanvasWindow &c, EditHistory &h) {
                      QVERIFY(c.scene->addLinkItem(c.node("D"), c.node("G")));
                      QVERIFY(h.commit(QStringLiteral("添加连线")));
                  }});

    addRowsBothWays(edits);
}

void TestLinkRepaintHistory::undoAndRedoRepaint()
{
    QFETCH(bool, antialiased);
    QFETCH(Edit, edit);
    CanvasWindow c(antialiased);
    QVERIFY(c.exposed);
    if (c.screen().isNull())
        QSKIP("the platform's backing store is not an image");
    // Destroyed before the window's scene, which it watches.
    auto history = std::make_unique<EditHistory>(c.scene.get(), nullptr, nullptr);
    c.step("before");
    const QByteArray before = c.doc.compact();
    edit(c, *history);
    if (QTest::currentTestFailed())
        return;
    c.step("edited");
    QCOMPARE(history->stack()->count(), 1);
    const QByteArray after = c.doc.compact();
    QVERIFY(after != before);
    // Undone from the views' pictures of the links, not from links still being drawn over them.
    c.waitForLinksToSettle();
    QVERIFY(!c.scene->settlePending());
    c.step("settled");

    history->undo();
    c.step("undone");
    QCOMPARE(c.doc.compact(), before);
    history->redo();
    c.step("redone");
    QCOMPARE(c.doc.compact(), after);
    history->undo();
    c.step("undone again");
    c.waitForLinksToSettle();
    QVERIFY(!c.scene->settlePending());
    c.step("settled again");
    QVERIFY2(c.mismatch.isEmpty(), qPrintable(c.mismatch));
}

QTEST_MAIN(TestLinkRepaintHistory)
#include "tst_linkrepaint_history.moc"
