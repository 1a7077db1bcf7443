// The canvas's current element and the property tree: a press shows an element, selecting one
// from elsewhere selects, centres and shows it, an empty selection or a deleted element empties
// the tree, and an undo that rebuilds the shown element's rows leaves them shown.

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "properties/flowactionitemmodel.h"
#include "testdocument.h"

#include <QGraphicsView>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A play node F1 with links to F2 and to the node named in Chinese, and F2 far off to the right.
const char kScript[] = R"({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":100},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","description":"问候","position":{"x":300,"y":300},
          "subflow":{"F2":{"description":"同意","condition":{"text":["好"]}},"节点":{}}},
    "F2":{"action":"hangup","description":"再见","position":{"x":2400,"y":300}},
    "节点":{"action":"hangup","position":{"x":300,"y":1800}}}})";

// The canvas, its view and the property tree side by side, with the selection over them.
struct Canvas
{
    Canvas()
    {
        scene = std::make_unique<DiagramScene>(nullptr);
        // Room around every element for the view to centre it.
        scene->setSceneRect(-3000, -3000, 9000, 9000);
        view = std::make_unique<QGraphicsView>(scene.get());
        view->resize(800, 600);
        view->show();
        tree.show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("view not exposed");
        selection = std::make_unique<ElementSelection>(scene.get(), view.get(), &tree);
        // What loading wrote (a play node's empty argument) is no edit of the tests'.
        currentDocument()->discardEdit();
    }

    DiagramItem *node(const char *id) const { return scene->node(id); }
    Arrow *link(const char *source, const char *target) const
    {
        return scene->link(source, target);
    }
    // The element named by ids: a node, or the link "source>target".
    QGraphicsItem *element(const QString &ids) const
    {
        const QList<QByteArray> parts = ids.toUtf8().split('>');
        if (parts.size() == 2)
            return scene->link(parts[0], parts[1]);
        return scene->node(parts[0]);
    }
    static FlowActionItemModel *modelOf(QGraphicsItem *element)
    {
        if (element->type() == Arrow::Type)
            return static_cast<Arrow *>(element)->propertyModel();
        return static_cast<DiagramItem *>(element)->propertyModel();
    }

    // A press and release of the left button at p, through the view's viewport.
    void click(const QPointF &p)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(p));
    }
    // Where a press takes the element: a node at its centre, a link halfway along.
    void clickOn(QGraphicsItem *element)
    {
        const QPointF at = element->type() == Arrow::Type
                               ? static_cast<Arrow *>(element)->line().pointAt(0.5)
                               : element->scenePos();
        view->centerOn(at);
        click(at);
    }
    QPointF viewCentre() const { return view->mapToScene(view->viewport()->rect().center()); }
    // Whether the tree shows a model with every row that holds rows (the argument rows) open.
    bool argumentsExpanded() const
    {
        const QAbstractItemModel *m = tree.model();
        if (m == nullptr)
            return false;
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex index = m->index(row, 0);
            if (m->hasChildren(index) && !tree.isExpanded(index))
                return false;
        }
        return true;
    }

    TestDocument doc{kScript};
    QTreeView tree;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<QGraphicsView> view;
    std::unique_ptr<ElementSelection> selection;
};

// Something done to the canvas in the middle of a test.
using CanvasAction = std::function<void(Canvas &)>;

} // namespace

Q_DECLARE_METATYPE(CanvasAction)

class TestElementSelection : public QObject
{
    Q_OBJECT

private slots:
    void pressShows_data();
    void pressShows();
    void emptySelectionClears_data();
    void emptySelectionClears();
    void selectElementShows_data();
    void selectElementShows();
    void selectElementMissesChangeNothing_data();
    void selectElementMissesChangeNothing();
    void withoutViewOrTree();
    void undoKeepsRebuiltRowsShown_data();
    void undoKeepsRebuiltRowsShown();
    void deletingShownElementClears_data();
    void deletingShownElementClears();
};

void TestElementSelection::pressShows_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("idRow");
    QTest::newRow("node") << "F1"
                          << "F1";
    QTest::newRow("link") << "F1>F2"
                          << "F1-F2";
    QTest::newRow("node named in Chinese") << QStringLiteral("节点") << QStringLiteral("节点");
}

void TestElementSelection::pressShows()
{
    QFETCH(QString, element);
    QFETCH(QString, idRow);
    Canvas c;
    QGraphicsItem *item = c.element(element);
    QVERIFY(item);
    c.clickOn(c.node("F2")); // something else shown first
    QVERIFY(c.tree.model() != nullptr);

    c.clickOn(item);
    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{item});
    QCOMPARE(c.selection->current(), item);
    QCOMPARE(c.tree.model(), Canvas::modelOf(item));
    QCOMPARE(c.tree.model()->index(1, 1).data().toString(), idRow);
    QVERIFY(c.argumentsExpanded());
    c.doc.lock();
}

void TestElementSelection::emptySelectionClears_data()
{
    QTest::addColumn<CanvasAction>("empty");
    QTest::newRow("press on empty canvas") << CanvasAction([](Canvas &c) {
        c.view->centerOn(1500, 1200);
        c.click(QPointF(1500, 1200));
    });
    QTest::newRow("selection cleared from code")
        << CanvasAction([](Canvas &c) { c.scene->clearSelection(); });
    QTest::newRow("element deselected")
        << CanvasAction([](Canvas &c) { c.node("F1")->setSelected(false); });
}

void TestElementSelection::emptySelectionClears()
{
    QFETCH(CanvasAction, empty);
    Canvas c;
    c.clickOn(c.node("F1"));
    QVERIFY(c.tree.model() != nullptr);
    // Another element selected without a press leaves the tree as it is.
    c.node("F2")->setSelected(true);
    QCOMPARE(c.tree.model(), c.node("F1")->propertyModel());
    c.node("F2")->setSelected(false);

    empty(c);
    QVERIFY(c.scene->selectedItems().isEmpty());
    QCOMPARE(c.tree.model(), nullptr);
    QCOMPARE(c.selection->current(), nullptr);
    c.doc.lock();
}

void TestElementSelection::selectElementShows_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("element");
    QTest::newRow("node") << QByteArray("F2") << QByteArray() << "F2";
    QTest::newRow("link") << QByteArray("F1") << QByteArray("F2") << "F1>F2";
    QTest::newRow("node named in Chinese")
        << QStringLiteral("节点").toUtf8() << QByteArray() << QStringLiteral("节点");
    QTest::newRow("link to the node named in Chinese")
        << QByteArray("F1") << QStringLiteral("节点").toUtf8() << QStringLiteral("F1>节点");
}

void TestElementSelection::selectElementShows()
{
    QFETCH(QByteArray, node);
    QFETCH(QByteArray, target);
    QFETCH(QString, element);
    Canvas c;
    QGraphicsItem *item = c.element(element);
    QVERIFY(item);
    // A rubber band's selection of several, and another element shown.
    c.clickOn(c.node("Start"));
    c.node("F1")->setSelected(true);
    c.view->centerOn(0, 0);

    QVERIFY(c.selection->selectElement(node, target));
    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{item});
    const QPointF middle =
        item->type() == Arrow::Type ? item->sceneBoundingRect().center() : item->scenePos();
    QVERIFY2(QLineF(c.viewCentre(), middle).length() < 2,
             qPrintable(QStringLiteral("%1,%2").arg(c.viewCentre().x()).arg(c.viewCentre().y())));
    QCOMPARE(c.selection->current(), item);
    QCOMPARE(c.tree.model(), Canvas::modelOf(item));
    QVERIFY(c.argumentsExpanded());
    c.doc.lock();
}

void TestElementSelection::selectElementMissesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("no such node") << QByteArray("F9") << QByteArray();
    QTest::newRow("link the wrong way round") << QByteArray("F2") << QByteArray("F1");
    QTest::newRow("link to no node") << QByteArray("F1") << QByteArray("F9");
    QTest::newRow("empty id") << QByteArray() << QByteArray();
    // The name's bytes read as Latin-1 and written out again as UTF-8 are another name.
    QTest::newRow("name in another encoding")
        << QString::fromLatin1(QStringLiteral("节点").toUtf8()).toUtf8() << QByteArray();
}

void TestElementSelection::selectElementMissesChangeNothing()
{
    QFETCH(QByteArray, node);
    QFETCH(QByteArray, target);
    Canvas c;
    c.clickOn(c.node("F1"));
    const QPointF centre = c.viewCentre();
    QVERIFY(!c.selection->selectElement(node, target));
    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{c.node("F1")});
    QCOMPARE(c.tree.model(), c.node("F1")->propertyModel());
    QCOMPARE(c.viewCentre(), centre);
    c.doc.lock();
}

void TestElementSelection::withoutViewOrTree()
{
    Canvas c;
    // Without a scene nothing can be found.
    QVERIFY(!ElementSelection(nullptr, c.view.get(), &c.tree).selectElement("F1"));
    QCOMPARE(c.tree.model(), nullptr);
    // Without a view or a tree the element is still selected, and no model is built for it.
    ElementSelection bare(c.scene.get(), nullptr, nullptr);
    QVERIFY(bare.selectElement("F2"));
    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{c.node("F2")});
    QCOMPARE(c.node("F2")->builtPropertyModel(), nullptr);
    QCOMPARE(bare.current(), nullptr);
    c.doc.lock();
}

// An edit of the shown element's description through its rows, as the tree's editor makes it,
// then undone and redone as the edit history does: the element keeps its item and its model,
// which the tree goes on showing with the rows of the entry as it is, the argument rows open.
void TestElementSelection::undoKeepsRebuiltRowsShown_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("before");
    QTest::newRow("node") << "F1" << QStringLiteral("问候");
    QTest::newRow("link") << "F1>F2" << QStringLiteral("同意");
}

void TestElementSelection::undoKeepsRebuiltRowsShown()
{
    QFETCH(QString, element);
    QFETCH(QString, before);
    Canvas c;
    QGraphicsItem *item = c.element(element);
    QVERIFY(item);
    c.clickOn(item);
    FlowActionItemModel *model = Canvas::modelOf(item);
    QCOMPARE(c.tree.model(), model);
    const QModelIndex description = model->index(0, 1);
    QCOMPARE(description.data().toString(), before);
    QVERIFY(model->setData(description, QStringLiteral("改过"), Qt::EditRole));
    ScriptDocument *doc = currentDocument();
    const DocumentEdit edit = doc->takeEdit();
    QVERIFY(!edit.empty());

    QVERIFY(doc->apply(edit, false));
    QCOMPARE(c.element(element), item);
    QCOMPARE(Canvas::modelOf(item), model);
    QCOMPARE(c.tree.model(), model);
    QCOMPARE(c.selection->current(), item);
    QCOMPARE(c.tree.model()->index(0, 1).data().toString(), before);
    QVERIFY(c.argumentsExpanded());

    QVERIFY(doc->apply(edit, true));
    QCOMPARE(c.tree.model(), model);
    QCOMPARE(c.tree.model()->index(0, 1).data().toString(), QStringLiteral("改过"));
    QVERIFY(c.argumentsExpanded());
    c.doc.lock();
}

void TestElementSelection::deletingShownElementClears_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<CanvasAction>("remove");
    QTest::newRow("node deleted") << "F2" << CanvasAction([](Canvas &c) {
        DiagramItem *n = c.node("F2");
        n->removeAllLinks();
        delete n;
    });
    QTest::newRow("link deleted") << "F1>F2" << CanvasAction([](Canvas &c) {
        DiagramScene::removeLink(c.link("F1", "F2"));
    });
    QTest::newRow("link going with its target node") << "F1>F2" << CanvasAction([](Canvas &c) {
        DiagramItem *n = c.node("F2");
        n->removeAllLinks();
        delete n;
    });
    // The entry and the link to it leave the document, undone and redone as the edit history
    // does; the canvas follows the owner's notices.
    QTest::newRow("node taken away by a redo") << "F2" << CanvasAction([](Canvas &) {
        ScriptDocument *doc = currentDocument();
        QVERIFY(doc->remove({"flow", "F1", "subflow"}, "F2"));
        QVERIFY(doc->remove({"flow"}, "F2"));
        const DocumentEdit removal = doc->takeEdit();
        QVERIFY(doc->apply(removal, false));
        QVERIFY(doc->apply(removal, true));
    });
}

void TestElementSelection::deletingShownElementClears()
{
    QFETCH(QString, shown);
    QFETCH(CanvasAction, remove);
    Canvas c;
    c.clickOn(c.element(shown));
    QVERIFY(c.tree.model() != nullptr);
    // Selected or not: the element may have been shown and the selection moved on since.
    c.node("Start")->setSelected(true);

    remove(c);
    QCOMPARE(c.element(shown), nullptr);
    QCOMPARE(c.tree.model(), nullptr);
    QCOMPARE(c.selection->current(), nullptr);
    QCOMPARE(c.selection->currentModel(), nullptr);
    // What is pressed next is shown as ever.
    c.clickOn(c.node("F1"));
    QCOMPARE(c.tree.model(), c.node("F1")->propertyModel());
    c.doc.lock();
}

QTEST_MAIN(TestElementSelection)
#include "tst_elementselection.moc"
