#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "diagram/elementselection.h"
#include "diagram/linklayer.h"
#include "diagram/nodegroup.h"
#include "properties/flowactionitemmodel.h"
#include "testdocument.h"

#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(DiagramItem::DiagramType)
Q_DECLARE_METATYPE(DiagramItem *)
Q_DECLARE_METATYPE(QGraphicsTextItem *)

namespace {

template <typename T> QList<T *> itemsOf(QGraphicsScene &scene)
{
    QList<T *> out;
    for (QGraphicsItem *item : scene.items())
        if (item->type() == T::Type)
            out.append(static_cast<T *>(item));
    return out;
}

DiagramItem *nodeById(QGraphicsScene &scene, const QString &id)
{
    for (DiagramItem *n : itemsOf<DiagramItem>(scene))
        if (n->nodeId() == id)
            return n;
    return nullptr;
}

// A scene shown in a view, driven through the view's viewport as a user would.
struct SceneFixture
{
    SceneFixture()
    {
        scene = std::make_unique<DiagramScene>(nullptr);
        scene->setSceneRect(0, 0, 1000, 800);
        view = std::make_unique<QGraphicsView>(scene.get());
        selection = std::make_unique<ElementSelection>(scene.get(), view.get(), &tree);
        view->resize(1040, 840);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("view not exposed");
    }

    void send(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint p = view->mapFromScene(scenePos);
        QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, p, b, b);
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void drag(QPointF from, QPointF to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    QTreeView tree;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<QGraphicsView> view;
    std::unique_ptr<ElementSelection> selection;
};

// Ids that hold the characters a dotted path or a split at '-' would misread, with decoy nodes
// where such a misreading would write: "F" for "F-1" split at the dash, "a" for the path "a.b".
const char *const kOddIds = R"({"flow":{
    "Start":{"action":"start","subflow":{"a.b":{}}},
    "a.b":{"action":"cti_play_and_detect_speech","subflow":{"F-1":{}}},
    "F-1":{"action":"hangup"},
    "F":{"action":"hangup"},
    "a":{"action":"hangup"},
    "节点":{"action":"transfer","subflow":{}}}})";

// The canvas id of a member name: the name's bytes, one character each.
QString canvasId(const char *name)
{
    return QString::fromLatin1(name);
}

Arrow *linkByIds(QGraphicsScene &scene, const QString &source, const QString &target)
{
    for (Arrow *a : itemsOf<Arrow>(scene))
        if (a->sourceId() == source && a->targetId() == target)
            return a;
    return nullptr;
}

// The compact text of json with value put at the member path, each step a plain member name and
// missing objects created on the way.
QByteArray withValue(const QByteArray &json, const QStringList &path, const QVariant &value)
{
    JsonValue *doc = jv_parse(json.constData());
    JsonObject *obj = jo_get_object(jv_object(doc), "flow");
    for (int i = 0; i + 1 < path.size() && obj != nullptr; ++i) {
        const QByteArray name = path.at(i).toUtf8();
        if (jo_get_object(obj, name.constData()) == nullptr)
            jo_set_value(obj, name.constData(), jv_init_object());
        obj = jo_get_object(obj, name.constData());
    }
    const QByteArray last = path.last().toUtf8();
    if (value.userType() == QMetaType::QStringList) {
        JsonValue *arr = jv_init_array();
        for (const QString &item : value.toStringList())
            ja_append_string(jv_array(arr), item.toUtf8().constData());
        jo_set_value(obj, last.constData(), arr);
    } else {
        jo_set_string(obj, last.constData(), value.toString().toUtf8().constData());
    }
    char *t = jv_serialize(doc);
    const QByteArray out(t);
    jv_free_text(t);
    jv_free(doc);
    return out;
}

// Every member of the flow as a path of names joined by '/' (the fixture's ids hold none).
void collectPaths(const JsonObject *obj, const QString &prefix, QStringList *out)
{
    for (uint32_t i = 0; i < jo_count(obj); ++i) {
        const QString path = prefix + QString::fromUtf8(jo_name_at(obj, i));
        out->append(path);
        collectPaths(jv_object(jo_value_at(obj, i)), path + QLatin1Char('/'), out);
    }
}

QStringList flowPaths(const TestDocument &doc)
{
    QStringList out;
    collectPaths(doc.flow(), QString(), &out);
    out.sort();
    return out;
}

} // namespace

class TestDiagramScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void documentWithoutFlow();
    void idCounters_data();
    void idCounters();
    void newIdSkipsMembersInUse();
    void loadCleanup();
    void loadedEntries_data();
    void loadedEntries();
    void loadedNodesMoveAsPlaced();
    void placingNodes();
    void linkRules_data();
    void linkRules();
    void startNodeHasOneLink();
    void duplicateLinkRefused();
    void linkToTextNoteOrLinkRefused();
    void modeSwitchDuringDragLeavesNoLine();
    void movingOnlyInMoveMode();
    void rightPressChangesNothing();
    void selectionFeedsPropertyView();
    void textNotes();
    void clicksFollowMovedNodes_data();
    void clicksFollowMovedNodes();
    void starOfLinksStaysClickable();
    void layerHitsFollowChanges();
    void layersFiledWhileViewsPaint_data();
    void layersFiledWhileViewsPaint();
    void stackingDecidesTheClick_data();
    void stackingDecidesTheClick();
    void stackingAcrossGroups_data();
    void stackingAcrossGroups();
    void itemsAddedAndRemovedAfterLoading();
    void linkAndWayBackSideBySide();
    void lockKeepsDocumentWhole();
    void oddIdsEditTheirOwnEntries_data();
    void oddIdsEditTheirOwnEntries();
    void oddIdsDeleteTheirOwnEntries_data();
    void oddIdsDeleteTheirOwnEntries();
    void unlockedTeardownEmptiesFlow();
};

void TestDiagramScene::initTestCase()
{
    qRegisterMetaType<DiagramItem *>();
    qRegisterMetaType<QGraphicsTextItem *>();
    qRegisterMetaType<QGraphicsItem *>();
}

void TestDiagramScene::documentWithoutFlow()
{
    TestDocument doc("{\"version\":3}");
    DiagramScene scene(nullptr);
    QCOMPARE(scene.items().size(), 1);
    QVERIFY(scene.startNode() != nullptr);
    QCOMPARE(scene.startNode()->nodeId(), QString("Start"));
    QCOMPARE(doc.string("Start.action"), QString("start"));
    QVERIFY(!doc.has("Start.position")); // not moved yet
    QCOMPARE(scene.mode(), DiagramScene::MoveItems);
    QCOMPARE(scene.itemType(), DiagramItem::Play);
    doc.lock();
}

void TestDiagramScene::idCounters_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("nextFlow");
    QTest::addColumn<QString>("nextGlobal");
    QTest::newRow("empty document") << "{}"
                                    << "F1"
                                    << "G1";
    QTest::newRow("F3 and G12") << R"({"F3":{"action":"hangup"},"G12":{"action":"global"}})"
                                << "F4"
                                << "G13";
    QTest::newRow("F9 holding a global node raises the global counter")
        << R"({"F2":{"action":"hangup"},"F9":{"action":"global"}})"
        << "F3"
        << "G10";
    QTest::newRow("hidden members still count") << R"({"F20":{"action":"abc"},"F5x":{}})"
                                                << "F21"
                                                << "G1";
    QTest::newRow("huge numbers do not wrap into used ids")
        << R"({"F99999999999":{"action":"hangup"}})"
        << "F0"
        << "G1";
}

void TestDiagramScene::idCounters()
{
    QFETCH(QString, flow);
    QFETCH(QString, nextFlow);
    QFETCH(QString, nextGlobal);
    TestDocument doc(("{\"flow\":" + flow + "}").toUtf8().constData());
    doc.lock();
    SceneFixture f;
    QSignalSpy inserted(f.scene.get(), &DiagramScene::itemInserted);
    f.scene->setMode(DiagramScene::InsertNode);
    f.scene->setItemType(DiagramItem::Acd);
    f.press(QPointF(100, 100));
    f.scene->setItemType(DiagramItem::Global);
    f.press(QPointF(400, 100));
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted[0][0].value<DiagramItem *>()->nodeId(), nextFlow);
    QCOMPARE(inserted[1][0].value<DiagramItem *>()->nodeId(), nextGlobal);
}

void TestDiagramScene::newIdSkipsMembersInUse()
{
    // G1 holds a hangup node, so it raised the F counter; a new global node must not take it over.
    TestDocument doc(R"({"flow":{"G1":{"action":"hangup"}}})");
    SceneFixture f;
    f.scene->setMode(DiagramScene::InsertNode);
    f.scene->setItemType(DiagramItem::Global);
    f.press(QPointF(300, 300));
    QVERIFY(nodeById(*f.scene, "G2") != nullptr);
    QCOMPARE(doc.string("G1.action"), QString("hangup"));
    QCOMPARE(doc.string("G2.action"), QString("global"));
    doc.lock();
}

void TestDiagramScene::loadCleanup()
{
    TestDocument doc(R"({"flow":{
        "Start":{"action":"start","position":{"x":10,"y":20},"subflow":{"F1":{"description":"go"}}},
        "F1":{"action":"cti_play_and_detect_speech","position":{"x":300,"y":20},
              "subflow":{"F1":{},"F9":{},"F3":{},"F2":{"priority":"1"},"G1":{}}},
        "F2":{"action":"hangup","position":{"x":600,"y":20},"subflow":{"F1":{}}},
        "F3":{"action":"abc","subflow":{"F1":{}},"keep":"me"},
        "F4":{"action":"start"},
        "G1":{"action":"global","position":{"x":10.5,"y":400}}}})");
    DiagramScene scene(nullptr);

    QStringList ids;
    for (DiagramItem *n : itemsOf<DiagramItem>(scene))
        ids.append(n->nodeId());
    ids.sort();
    QCOMPARE(ids, QStringList({"F1", "F2", "G1", "Start"}));
    QCOMPARE(scene.startNode()->pos(), QPointF(10, 20));
    QCOMPARE(nodeById(scene, "G1")->pos(), QPointF(10.5, 400));

    // Self, dangling and hidden-node links are gone from the document; the rest are shown.
    QVERIFY(!doc.has("F1.subflow.F1"));
    QVERIFY(!doc.has("F1.subflow.F9"));
    QVERIFY(!doc.has("F1.subflow.F3"));
    QVERIFY(!doc.has("F3.subflow.F1"));
    QVERIFY(doc.has("Start.subflow.F1"));
    QCOMPARE(doc.string("F1.subflow.F2.priority"), QString("1"));
    // Loading does not apply the drawing rules: out of a hangup, into a global node.
    QVERIFY(doc.has("F2.subflow.F1"));
    QVERIFY(doc.has("F1.subflow.G1"));
    QCOMPARE(itemsOf<Arrow>(scene).size(), 4);
    QCOMPARE(nodeById(scene, "F1")->links().size(), 4);

    // Hidden members stay as they are.
    QCOMPARE(doc.string("F3.action"), QString("abc"));
    QCOMPARE(doc.string("F3.keep"), QString("me"));
    QCOMPARE(doc.string("F4.action"), QString("start"));
    QCOMPARE(doc.number("G1.position.x"), 10.0);
    doc.lock();
}

// The entry as the file would hold it, in compact form.
static QByteArray entryText(const TestDocument &doc, const char *id)
{
    char *t = jv_serialize(jo_get_value(doc.flow(), id));
    const QByteArray out(t);
    jv_free_text(t);
    return out;
}

void TestDiagramScene::loadedEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QPointF>("pos");
    const QByteArray same;
    QTest::newRow("whole coordinates")
        << QByteArray(R"({"action":"hangup","position":{"x":300,"y":-20}})") << same
        << QPointF(300, -20);
    QTest::newRow("fractions cut toward zero")
        << QByteArray(R"({"action":"hangup","position":{"x":10.5,"y":-3.75}})")
        << QByteArray(R"({"action":"hangup","position":{"x":10,"y":-3}})") << QPointF(10.5, -3.75);
    QTest::newRow("one coordinate missing")
        << QByteArray(R"({"action":"cti_acd","position":{"x":40}})")
        << QByteArray(R"({"action":"cti_acd","position":{"x":40,"y":0}})") << QPointF(40, 0);
    QTest::newRow("a coordinate of another kind")
        << QByteArray(R"({"action":"cti_acd","position":{"x":"7","y":9}})")
        << QByteArray(R"({"action":"cti_acd","position":{"x":0,"y":9}})") << QPointF(0, 9);
    QTest::newRow("no position, at the origin")
        << QByteArray(R"({"action":"hangup","keep":1})") << same << QPointF(0, 0);
    QTest::newRow("position of another kind, at the origin")
        << QByteArray(R"({"action":"hangup","position":[1,2]})") << same << QPointF(0, 0);
    QTest::newRow("negative zero, at the origin")
        << QByteArray(R"({"action":"hangup","position":{"x":-0,"y":0}})") << same << QPointF(0, 0);
    QTest::newRow("negative zero stored as zero")
        << QByteArray(R"({"action":"hangup","position":{"x":-0,"y":5}})")
        << QByteArray(R"({"action":"hangup","position":{"x":0,"y":5}})") << QPointF(0, 5);
}

// A loaded node stands where its entry says, and the entry holds what a move there would store;
// what it holds already is kept as it is, the very values included.
void TestDiagramScene::loadedEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, loaded);
    QFETCH(QPointF, pos);
    TestDocument doc(QByteArray(R"({"flow":{"F1":)" + entry + "}}").constData());
    const QByteArray before = entryText(doc, "F1");
    const JsonValue *action = jo_path_get_value(doc.flow(), "F1.action");
    const JsonValue *x = jo_path_get_value(doc.flow(), "F1.position.x");
    DiagramScene scene(nullptr);
    DiagramItem *node = nodeById(scene, "F1");
    QVERIFY(node != nullptr);
    QCOMPARE(node->pos(), pos);
    QCOMPARE(entryText(doc, "F1"), loaded.isEmpty() ? before : loaded);
    QCOMPARE(jo_path_get_value(doc.flow(), "F1.action"), action);
    if (loaded.isEmpty())
        QCOMPARE(jo_path_get_value(doc.flow(), "F1.position.x"), x);
    doc.lock();
}

// Nodes placed while loading take moves as nodes placed later do: the entry, the links and the
// scene's listeners follow.
void TestDiagramScene::loadedNodesMoveAsPlaced()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":200,"y":200},
        "subflow":{"F2":{}}},"F2":{"action":"hangup","position":{"x":600,"y":200}}}})");
    DiagramScene scene(nullptr);
    QSignalSpy moved(&scene, &DiagramScene::nodeMoved);
    DiagramItem *source = nodeById(scene, "F1");
    DiagramItem *target = nodeById(scene, "F2");
    Arrow *link = itemsOf<Arrow>(scene).first();
    QCOMPARE(link->mapToScene(link->line().p1()), QPointF(200, 200));

    source->setPos(250.5, -100);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0][0].value<DiagramItem *>(), source);
    QCOMPARE(doc.number("F1.position.x"), 250.0);
    QCOMPARE(doc.number("F1.position.y"), -100.0);
    QCOMPARE(link->mapToScene(link->line().p1()), QPointF(250.5, -100));
    QVERIFY(scene.items(QPointF(425, 50)).contains(link));

    target->setPos(0, 0);
    QCOMPARE(moved.size(), 2);
    QCOMPARE(entryText(doc, "F2"), QByteArray(R"({"action":"hangup","position":{"x":0,"y":0}})"));
    QCOMPARE(link->mapToScene(link->line().p2()), QPointF(0, 0));
    doc.lock();
}

void TestDiagramScene::placingNodes()
{
    TestDocument doc("{\"flow\":{}}");
    SceneFixture f;
    QSignalSpy inserted(f.scene.get(), &DiagramScene::itemInserted);
    f.scene->setMode(DiagramScene::InsertNode);
    f.press(QPointF(200, 150));
    QCOMPARE(inserted.size(), 1);
    auto *node = inserted[0][0].value<DiagramItem *>();
    QCOMPARE(node->nodeId(), QString("F1"));
    QCOMPARE(node->diagramType(), DiagramItem::Play);
    QCOMPARE(node->brush().color(), QColor(Qt::white));
    QCOMPARE(doc.string("F1.action"), QString("cti_play_and_detect_speech"));
    QCOMPARE(doc.number("F1.position.x"), std::trunc(node->pos().x()));
    QVERIFY(qAbs(node->pos().x() - 200) <= 1 && qAbs(node->pos().y() - 150) <= 1);
    QCOMPARE(f.tree.model(), node->propertyModel()); // the press went on to the new node
    doc.lock();
}

void TestDiagramScene::linkRules_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("from");
    QTest::addColumn<DiagramItem::DiagramType>("to");
    QTest::addColumn<bool>("created");
    QTest::newRow("play to play") << DiagramItem::Play << DiagramItem::Play << true;
    QTest::newRow("play to hangup") << DiagramItem::Play << DiagramItem::Hangup << true;
    QTest::newRow("queue to transfer") << DiagramItem::Acd << DiagramItem::Transfer << true;
    QTest::newRow("global to return") << DiagramItem::Global << DiagramItem::Return << true;
    QTest::newRow("into a global node") << DiagramItem::Play << DiagramItem::Global << false;
    QTest::newRow("out of a hangup node") << DiagramItem::Hangup << DiagramItem::Play << false;
    QTest::newRow("out of a transfer node") << DiagramItem::Transfer << DiagramItem::Play << false;
    QTest::newRow("out of a return node") << DiagramItem::Return << DiagramItem::Play << false;
}

void TestDiagramScene::linkRules()
{
    QFETCH(DiagramItem::DiagramType, from);
    QFETCH(DiagramItem::DiagramType, to);
    QFETCH(bool, created);
    TestDocument doc("{\"flow\":{}}");
    jo_path_set_string(doc.flow(), "F1.action", DiagramItem::actionOf(from));
    jo_path_set_number(doc.flow(), "F1.position.x", 200);
    jo_path_set_number(doc.flow(), "F1.position.y", 300);
    jo_path_set_string(doc.flow(), "F2.action", DiagramItem::actionOf(to));
    jo_path_set_number(doc.flow(), "F2.position.x", 600);
    jo_path_set_number(doc.flow(), "F2.position.y", 300);
    SceneFixture f;
    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(QPointF(200, 300), QPointF(600, 300));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), created ? 1 : 0);
    QCOMPARE(doc.has("F1.subflow.F2"), created);
    QCOMPARE(itemsOf<QGraphicsLineItem>(*f.scene).size(), 0); // the rubber line is gone
    // Nothing else is left on the canvas; links sit in layers and nodes in groups that draw
    // nothing themselves.
    int shown = 0;
    for (QGraphicsItem *item : f.scene->items())
        shown += item->type() != LinkLayer::Type && item->type() != NodeGroup::Type;
    QCOMPARE(shown, created ? 4 : 3);
    if (created) {
        Arrow *link = itemsOf<Arrow>(*f.scene).first();
        QCOMPARE(link->zValue(), -1000.0);
        QCOMPARE(link->sourceNode()->nodeId(), QString("F1"));
        QCOMPARE(link->line(), QLineF(200, 300, 600, 300));
    }

    // Into the Start node, and from a node onto itself, never.
    f.drag(QPointF(600, 300), QPointF(f.scene->startNode()->pos()));
    f.drag(QPointF(200, 300), QPointF(210, 305));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), created ? 1 : 0);
    doc.lock();
}

void TestDiagramScene::startNodeHasOneLink()
{
    TestDocument doc(R"({"flow":{"Start":{"position":{"x":100,"y":100}},
        "F1":{"action":"hangup","position":{"x":400,"y":100}},
        "F2":{"action":"hangup","position":{"x":400,"y":400}}}})");
    SceneFixture f;
    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(QPointF(100, 100), QPointF(400, 100));
    f.drag(QPointF(100, 100), QPointF(400, 400));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 1);
    QVERIFY(doc.has("Start.subflow.F1"));
    QVERIFY(!doc.has("Start.subflow.F2"));
    doc.lock();
}

void TestDiagramScene::duplicateLinkRefused()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":100,"y":100}},
        "F2":{"action":"cti_acd","position":{"x":500,"y":100}}}})");
    SceneFixture f;
    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(QPointF(100, 100), QPointF(500, 100));
    f.drag(QPointF(90, 95), QPointF(510, 105));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 1);

    // Deleting the one link leaves canvas and document in agreement.
    Arrow *link = itemsOf<Arrow>(*f.scene).first();
    link->sourceNode()->removeAllLinks();
    QVERIFY(!doc.has("F1.subflow.F2"));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 0);

    // The way back is another branch and is allowed.
    f.drag(QPointF(100, 100), QPointF(500, 100));
    f.drag(QPointF(500, 100), QPointF(100, 100));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 2);
    QVERIFY(doc.has("F1.subflow.F2") && doc.has("F2.subflow.F1"));
    doc.lock();
}

void TestDiagramScene::linkToTextNoteOrLinkRefused()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":100,"y":100}},
        "F2":{"action":"cti_acd","position":{"x":500,"y":100}},
        "F3":{"action":"cti_acd","position":{"x":300,"y":400}}}})");
    SceneFixture f;
    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(QPointF(100, 100), QPointF(500, 100));
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 1);

    f.drag(QPointF(300, 400), QPointF(300, 100)); // onto the link between F1 and F2
    f.drag(QPointF(300, 100), QPointF(300, 400)); // from the link
    f.drag(QPointF(300, 400), QPointF(800, 700)); // onto empty canvas
    f.drag(QPointF(800, 700), QPointF(300, 400)); // from empty canvas
    auto *note = new DiagramTextItem();
    note->setPlainText("note");
    note->setZValue(1000);
    f.scene->addItem(note);
    note->setPos(480, 90);
    f.drag(QPointF(300, 400), QPointF(485, 95)); // onto a note lying over F2
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 1);
    QCOMPARE(jo_count(jo_path_get_object(doc.flow(), "F3.subflow")), 0u);
    doc.lock();
}

void TestDiagramScene::modeSwitchDuringDragLeavesNoLine()
{
    TestDocument doc("{\"flow\":{}}");
    SceneFixture f;
    const int before = f.scene->items().size();
    f.scene->setMode(DiagramScene::InsertLink);
    f.send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, QPointF(300, 300), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.scene->items().size(), before + 1);
    f.scene->setMode(DiagramScene::MoveItems);
    f.send(QEvent::MouseButtonRelease, QPointF(300, 300), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.scene->items().size(), before);
    doc.lock();
}

void TestDiagramScene::movingOnlyInMoveMode()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"hangup","position":{"x":200,"y":200}}}})");
    SceneFixture f;
    DiagramItem *node = nodeById(*f.scene, "F1");
    f.scene->setMode(DiagramScene::InsertText);
    f.drag(QPointF(200, 200), QPointF(260, 240));
    QCOMPARE(node->pos(), QPointF(200, 200));
    for (DiagramTextItem *note : itemsOf<DiagramTextItem>(*f.scene))
        delete note; // the press placed a note over the node
    f.scene->setMode(DiagramScene::MoveItems);
    f.drag(QPointF(200, 200), QPointF(260, 240));
    QVERIFY(node->pos() != QPointF(200, 200));
    QCOMPARE(doc.number("F1.position.x"), std::trunc(node->pos().x()));
    QCOMPARE(doc.number("F1.position.y"), std::trunc(node->pos().y()));
    doc.lock();
}

void TestDiagramScene::rightPressChangesNothing()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"hangup","position":{"x":200,"y":200}}}})");
    SceneFixture f;
    DiagramItem *node = nodeById(*f.scene, "F1");
    f.press(QPointF(200, 200));
    QVERIFY(node->isSelected());
    f.press(QPointF(700, 600), Qt::RightButton);
    QVERIFY(node->isSelected());
    f.scene->setMode(DiagramScene::InsertNode);
    f.press(QPointF(700, 600), Qt::RightButton);
    QCOMPARE(itemsOf<DiagramItem>(*f.scene).size(), 2);
    doc.lock();
}

void TestDiagramScene::selectionFeedsPropertyView()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":200,"y":200}},
        "F2":{"action":"hangup","position":{"x":600,"y":200}},
        "F1x":{}}})");
    jo_path_set_value(doc.flow(), "F1.subflow.F2", jv_init_object());
    SceneFixture f;
    DiagramItem *node = nodeById(*f.scene, "F1");
    f.press(QPointF(200, 200));
    QCOMPARE(f.tree.model(), node->propertyModel());
    QCOMPARE(f.tree.model()->data(f.tree.model()->index(1, 1)).toString(), QString("F1"));

    Arrow *link = itemsOf<Arrow>(*f.scene).first();
    f.press(QPointF(400, 200));
    QVERIFY(link->isSelected());
    QCOMPARE(f.tree.model(), link->propertyModel());
    QCOMPARE(f.tree.model()->data(f.tree.model()->index(1, 1)).toString(), QString("F1-F2"));

    f.press(QPointF(800, 700)); // empty canvas
    QVERIFY(f.scene->selectedItems().isEmpty());
    QCOMPARE(f.tree.model(), nullptr);
    doc.lock();
}

void TestDiagramScene::textNotes()
{
    TestDocument doc("{\"flow\":{}}");
    SceneFixture f;
    QSignalSpy inserted(f.scene.get(), &DiagramScene::textInserted);
    QSignalSpy selected(f.scene.get(), &DiagramScene::itemSelected);
    f.scene->setMode(DiagramScene::InsertText);
    f.press(QPointF(300, 300));
    QCOMPARE(inserted.size(), 1);
    auto *note = static_cast<DiagramTextItem *>(inserted[0][0].value<QGraphicsTextItem *>());
    QVERIFY(note != nullptr);
    QCOMPARE(note->type(), int(QGraphicsItem::UserType + 3));
    QCOMPARE(note->zValue(), 1000.0);
    QCOMPARE(note->textInteractionFlags(), Qt::TextEditorInteraction);
    QCOMPARE(note->defaultTextColor(), QColor(Qt::black));
    note->setSelected(true);
    QVERIFY(!selected.isEmpty());

    // A note that keeps text stays when it loses focus; an empty one goes.
    note->setPlainText("keep");
    emit note->lostFocus(note);
    QCOMPARE(itemsOf<DiagramTextItem>(*f.scene).size(), 1);
    f.press(QPointF(600, 600));
    QCOMPARE(itemsOf<DiagramTextItem>(*f.scene).size(), 2);
    auto *empty = static_cast<DiagramTextItem *>(inserted[1][0].value<QGraphicsTextItem *>());
    QPointer<DiagramTextItem> guard(empty);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    f.scene->sendEvent(empty, &focusOut);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    QCOMPARE(itemsOf<DiagramTextItem>(*f.scene).size(), 1);
    QVERIFY(QString(doc.compact()).indexOf("keep") < 0); // notes are not in the document
    doc.lock();
}

// The scene keeps a spatial index of its items; a node's and a link's entries there must follow
// every move, or a click finds the item where it used to be.
void TestDiagramScene::clicksFollowMovedNodes_data()
{
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("inSceneRect");
    QTest::newRow("a little to the right") << QPointF(650, 260) << true;
    QTest::newRow("far corner of the canvas") << QPointF(9500, 9200) << true;
    QTest::newRow("negative coordinates") << QPointF(-7000, -3000) << true;
    QTest::newRow("outside the scene rectangle") << QPointF(60000, 45000) << false;
}

void TestDiagramScene::clicksFollowMovedNodes()
{
    QFETCH(QPointF, to);
    QFETCH(bool, inSceneRect);
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":200,"y":200}},
        "F2":{"action":"hangup","position":{"x":600,"y":200}}}})");
    jo_path_set_value(doc.flow(), "F1.subflow.F2", jv_init_object());
    SceneFixture f;
    f.scene->setSceneRect(-10000, -10000, 20000, 20000);
    DiagramItem *source = nodeById(*f.scene, "F1");
    DiagramItem *moved = nodeById(*f.scene, "F2");
    Arrow *link = itemsOf<Arrow>(*f.scene).first();
    // Clicks before the move build the index with the old positions.
    f.view->centerOn(400, 200);
    f.press(QPointF(600, 200));
    QVERIFY(moved->isSelected());
    f.press(QPointF(400, 200));
    QVERIFY(link->isSelected());

    moved->setPos(to);
    QCoreApplication::processEvents();
    const QPointF oldMiddle(400, 200);
    const QPointF newMiddle = (source->pos() + to) / 2;

    QList<QGraphicsItem *> at = f.scene->items(to + QPointF(0, 10));
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.first(), static_cast<QGraphicsItem *>(moved));
    QVERIFY(!f.scene->items(QPointF(600, 210)).contains(moved));
    QVERIFY(f.scene->items(newMiddle).contains(link));
    QVERIFY(!f.scene->items(oldMiddle).contains(link));

    if (inSceneRect) {
        f.view->centerOn(to);
        f.press(to + QPointF(0, 10));
        QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{moved});
        QCOMPARE(f.tree.model(), moved->propertyModel());
        f.view->centerOn(newMiddle);
        f.press(newMiddle);
        QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{link});
        QCOMPARE(f.tree.model(), link->propertyModel());
    }
    f.view->centerOn(oldMiddle);
    f.press(oldMiddle); // where the link used to run there is empty canvas now
    QVERIFY(f.scene->selectedItems().isEmpty());
    QCOMPARE(f.tree.model(), nullptr);
    doc.lock();
}

void TestDiagramScene::stackingDecidesTheClick_data()
{
    QTest::addColumn<qreal>("firstZ");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal: the later node is on top") << qreal(0) << "F2";
    QTest::newRow("first brought to front") << qreal(1) << "F1";
    QTest::newRow("first sent to back") << qreal(-1) << "F2";
    QTest::newRow("first above the text layer") << qreal(2000) << "F1";
}

void TestDiagramScene::stackingDecidesTheClick()
{
    QFETCH(qreal, firstZ);
    QFETCH(QString, expected);
    TestDocument doc(R"({"flow":{"F1":{"action":"hangup","position":{"x":300,"y":300}},
        "F2":{"action":"hangup","position":{"x":340,"y":310}}}})");
    SceneFixture f;
    f.press(QPointF(700, 700)); // builds the index before the stacking changes
    nodeById(*f.scene, "F1")->setZValue(firstZ);
    f.press(QPointF(320, 305));
    DiagramItem *top = nodeById(*f.scene, expected);
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{top});
    QCOMPARE(f.tree.model(), top->propertyModel());
    doc.lock();
}

// A document of many play nodes, far apart on a grid except four that lie on one another: F1 and
// F2 placed first, F300 and F600 hundreds of nodes later.
static QByteArray crowdedDocument()
{
    QByteArray t = R"({"flow":{"Start":{"action":"start","position":{"x":50,"y":50}})";
    for (int i = 1; i <= 600; ++i) {
        const QMap<int, QPointF> stacked{{1, QPointF(400, 400)},
                                         {2, QPointF(410, 404)},
                                         {300, QPointF(420, 408)},
                                         {600, QPointF(430, 412)}};
        const QPointF p = stacked.value(i, QPointF(3000 + (i % 40) * 150, 3000 + (i / 40) * 80));
        t += QStringLiteral(R"(,"F%1":{"action":"cti_play_and_detect_speech",)"
                            R"("position":{"x":%2,"y":%3}})")
                 .arg(i)
                 .arg(p.x())
                 .arg(p.y())
                 .toUtf8();
    }
    return t + "}}";
}

// The nodes under p from the top down, as the scene reports them.
static QStringList nodesAt(QGraphicsScene &scene, const QPointF &p)
{
    QStringList ids;
    for (QGraphicsItem *item : scene.items(p))
        if (item->type() == DiagramItem::Type)
            ids.append(static_cast<DiagramItem *>(item)->nodeId());
    return ids;
}

void TestDiagramScene::stackingAcrossGroups_data()
{
    // Steps "F1=1" give the node that z value, as the toolbar's stacking commands do.
    QTest::addColumn<QString>("steps");
    QTest::newRow("as placed: the later node on top") << "";
    QTest::newRow("early node brought to front") << "F1=0.1";
    QTest::newRow("late node sent to back") << "F600=-0.1";
    QTest::newRow("brought to front and back to 0 keeps its place") << "F1=0.1 F1=0";
    QTest::newRow("equal z above 0 keeps the placing order") << "F600=0.1 F1=0.1 F300=0.1";
    QTest::newRow("equal z below 0 keeps the placing order") << "F2=-0.1 F600=-0.1 F1=-0.1";
    QTest::newRow("front, back, then 0") << "F2=0.1 F2=-0.1 F2=0";
    QTest::newRow("all raised, lowered in another order")
        << "F1=0.1 F2=0.1 F300=0.1 F600=0.1 F600=0 F2=0 F300=0 F1=0";
    // A walk over many z values, the same every run.
    QStringList walk;
    quint32 state = 12345;
    const char *const ids[] = {"F1", "F2", "F300", "F600"};
    const char *const zs[] = {"0", "0", "0.1", "-0.1", "0.2", "1000.5", "-3"};
    for (int i = 0; i < 80; ++i) {
        state = state * 1103515245u + 12345u;
        const quint32 r = state >> 8;
        walk << QStringLiteral("%1=%2").arg(ids[r % 4]).arg(zs[(r / 4) % 7]);
    }
    QTest::newRow("a long walk") << walk.join(QLatin1Char(' '));
}

// Nodes in different groups stack as if every node were a top-level item: by z, and among equal
// z the one placed later on top, whatever the group; hit tests, collisions and clicks follow.
void TestDiagramScene::stackingAcrossGroups()
{
    QFETCH(QString, steps);
    TestDocument doc(crowdedDocument().constData());
    SceneFixture f;
    const QPointF p(425, 410);  // inside all four stacked nodes
    f.press(QPointF(900, 700)); // builds the index before the stacking changes
    QStringList placed{"F1", "F2", "F300", "F600"};
    QHash<QString, qreal> z;
    auto expected = [&] {
        QStringList order = placed;
        // Top first: higher z, then placed later.
        std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
            if (z.value(a) != z.value(b))
                return z.value(a) > z.value(b);
            return placed.indexOf(a) > placed.indexOf(b);
        });
        return order;
    };
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString id = step.section(QLatin1Char('='), 0, 0);
        z[id] = step.section(QLatin1Char('='), 1).toDouble();
        nodeById(*f.scene, id)->setZValue(z[id]);
        QCOMPARE(nodesAt(*f.scene, p), expected());
    }
    QCOMPARE(nodesAt(*f.scene, p), expected());
    // The collisions of the bottom node list the others from the top down.
    const QStringList order = expected();
    QStringList colliding;
    for (QGraphicsItem *item : nodeById(*f.scene, order.last())->collidingItems())
        if (item->type() == DiagramItem::Type)
            colliding.append(static_cast<DiagramItem *>(item)->nodeId());
    QCOMPARE(colliding, order.mid(0, order.size() - 1));
    // A click takes the topmost.
    f.press(p);
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{nodeById(*f.scene, order.first())});

    // A node placed now lies above every other of z 0, the early groups' ones included.
    f.scene->setItemType(DiagramItem::Play);
    f.scene->setMode(DiagramScene::InsertNode);
    f.press(p);
    placed.append(QStringLiteral("F601"));
    QCOMPARE(nodesAt(*f.scene, p), expected());

    // Deleting a node that left its group, then restacking another, keeps the rest in order.
    const QString gone = order.first();
    DiagramItem *node = nodeById(*f.scene, gone);
    f.scene->removeItem(node);
    delete node;
    placed.removeAll(gone);
    const QString other = placed.first();
    for (qreal value : {qreal(0.3), qreal(0)}) {
        z[other] = value;
        nodeById(*f.scene, other)->setZValue(value);
        QCOMPARE(nodesAt(*f.scene, p), expected());
    }
    doc.lock();
}

void TestDiagramScene::itemsAddedAndRemovedAfterLoading()
{
    TestDocument doc(R"({"flow":{"F1":{"action":"cti_acd","position":{"x":200,"y":200}}}})");
    SceneFixture f;
    DiagramItem *first = nodeById(*f.scene, "F1");
    f.press(QPointF(200, 200));
    QVERIFY(first->isSelected());

    QSignalSpy inserted(f.scene.get(), &DiagramScene::itemInserted);
    f.scene->setMode(DiagramScene::InsertNode);
    f.scene->setItemType(DiagramItem::Hangup);
    f.press(QPointF(700, 500));
    QCOMPARE(inserted.size(), 1);
    auto *placed = inserted[0][0].value<DiagramItem *>();
    f.scene->setMode(DiagramScene::MoveItems);
    f.press(QPointF(200, 200));
    f.press(placed->pos() + QPointF(0, 10));
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{placed});

    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(first->pos(), placed->pos());
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 1);
    Arrow *link = itemsOf<Arrow>(*f.scene).first();
    f.scene->setMode(DiagramScene::MoveItems);
    const QPointF middle = (first->pos() + placed->pos()) / 2;
    f.press(middle);
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{link});

    // Deleted items must leave the index too: a click where they were finds nothing (and does
    // not touch freed memory).
    f.scene->clearSelection();
    const QPointF placedAt = placed->pos();
    placed->removeAllLinks();
    delete placed;
    f.press(placedAt);
    QVERIFY(f.scene->selectedItems().isEmpty());
    f.press(middle);
    QVERIFY(f.scene->selectedItems().isEmpty());
    QCOMPARE(f.tree.model(), nullptr);
    f.press(QPointF(200, 200));
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{first});
    doc.lock();
}

void TestDiagramScene::lockKeepsDocumentWhole()
{
    TestDocument doc(R"({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_acd","subflow":{"F2":{"priority":"3"}}},"F2":{"action":"hangup"}},
        "lock":false})");
    {
        SceneFixture f;
        QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 2);
        doc.lock();
        const QByteArray before = doc.compact();
        f.scene.reset();
        QCOMPARE(doc.compact(), before);
    }
    QCOMPARE(doc.string("F1.subflow.F2.priority"), QString("3"));
}

void TestDiagramScene::unlockedTeardownEmptiesFlow()
{
    TestDocument doc(R"({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_acd","subflow":{"F2":{}}},"F2":{"action":"hangup",
        "subflow":{"F1":{}}},"X":{"action":"abc"}}})");
    {
        DiagramScene scene(nullptr);
    }
    QCOMPARE(jo_count(doc.flow()), 1u);
    QVERIFY(doc.has("X"));
}

void TestDiagramScene::oddIdsEditTheirOwnEntries_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target"); // empty for a node
    QTest::addColumn<QString>("name");   // the descriptor edited, found by its "name"
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("path");
    QTest::newRow("node F-1 description")
        << "F-1" << QString() << "description" << QVariant("新描述")
        << QStringList{"F-1", "description"};
    QTest::newRow("node a.b description") << "a.b" << QString() << "description" << QVariant("ask")
                                          << QStringList{"a.b", "description"};
    QTest::newRow("node a.b prompt texts")
        << "a.b" << QString() << "playbacks_text" << QVariant(QStringList{"你好", "x"})
        << QStringList{"a.b", "playbacks_text"};
    QTest::newRow("non-ASCII node description")
        << "节点" << QString() << "description" << QVariant("转人工")
        << QStringList{"节点", "description"};
    QTest::newRow("link Start to a.b description")
        << "Start"
        << "a.b"
        << "description" << QVariant("go") << QStringList{"Start", "subflow", "a.b", "description"};
    QTest::newRow("link a.b to F-1 priority")
        << "a.b"
        << "F-1"
        << "priority" << QVariant("3") << QStringList{"a.b", "subflow", "F-1", "priority"};
    QTest::newRow("link a.b to F-1 text condition")
        << "a.b"
        << "F-1"
        << "condition.text" << QVariant(QStringList{"是", "好"})
        << QStringList{"a.b", "subflow", "F-1", "condition", "text"};
}

void TestDiagramScene::oddIdsEditTheirOwnEntries()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QStringList, path);
    TestDocument doc(kOddIds);
    DiagramScene scene(nullptr);
    const QString sourceId = canvasId(source.toUtf8().constData());
    const QString targetId = canvasId(target.toUtf8().constData());
    FlowActionItemModel *model = nullptr;
    const QList<QVariantMap> *rows = nullptr;
    const QList<QVariantMap> *arguments = nullptr;
    if (target.isEmpty()) {
        DiagramItem *node = nodeById(scene, sourceId);
        QVERIFY(node != nullptr);
        model = node->propertyModel();
        rows = &node->nodeProperties();
        arguments = &node->argumentProperties();
    } else {
        Arrow *link = linkByIds(scene, sourceId, targetId);
        QVERIFY(link != nullptr);
        model = link->propertyModel();
        rows = &link->nodeProperties();
        arguments = &link->argumentProperties();
    }
    QModelIndex index;
    for (int i = 0; i < rows->size() && !index.isValid(); ++i)
        if (rows->at(i).value("name").toString() == name)
            index = model->index(i, 1);
    for (int i = 0; i < arguments->size() && !index.isValid(); ++i)
        if (arguments->at(i).value("name").toString() == name)
            index = model->index(i, 1, model->index(rows->size(), 0));
    QVERIFY(index.isValid());

    const QByteArray before = doc.compact();
    QVERIFY(model->setData(index, value));
    QCOMPARE(doc.compact(), withValue(before, path, value));
    doc.lock();
}

void TestDiagramScene::oddIdsDeleteTheirOwnEntries_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("gone");
    QTest::newRow("F-1 and its incoming link")
        << "F-1" << QStringList{"F-1", "F-1/action", "a.b/subflow/F-1"};
    QTest::newRow("a.b, its incoming and outgoing links")
        << "a.b" << QStringList{"a.b",         "a.b/action",      "a.b/argument",
                                "a.b/subflow", "a.b/subflow/F-1", "Start/subflow/a.b"};
    QTest::newRow("non-ASCII id") << "节点" << QStringList{"节点", "节点/action", "节点/subflow"};
}

void TestDiagramScene::oddIdsDeleteTheirOwnEntries()
{
    QFETCH(QString, id);
    QFETCH(QStringList, gone);
    TestDocument doc(kOddIds);
    DiagramScene scene(nullptr);
    DiagramItem *node = nodeById(scene, canvasId(id.toUtf8().constData()));
    QVERIFY(node != nullptr);
    QStringList expected = flowPaths(doc);
    for (const QString &p : gone)
        QVERIFY2(expected.removeOne(p), qPrintable(p));

    // As the window deletes a node: its links first, then the node.
    node->removeAllLinks();
    scene.removeItem(node);
    delete node;
    QCOMPARE(flowPaths(doc), expected);
    doc.lock();
}

// A start node linked to many nodes around it: the links are long and cross one another near
// the start node. They are held in link layers, out of the scene's index, and must still be
// found by clicks, by rectangle queries and after their nodes move.
void TestDiagramScene::starOfLinksStaysClickable()
{
    // Enough leaves that links cross everywhere near the hub, few enough that three quarters of
    // the way out each link's pick band runs clear of its neighbours'.
    const int leaves = 100;
    const QPointF hub(500, 400);
    QByteArray json = R"({"flow":{"Start":{"action":"start","position":{"x":500,"y":400},)"
                      R"("subflow":{)";
    for (int i = 1; i <= leaves; ++i)
        json += (i > 1 ? ",\"F" : "\"F") + QByteArray::number(i) + "\":{}";
    json += "}}";
    QList<QPointF> at;
    for (int i = 1; i <= leaves; ++i) {
        const qreal a = 2 * M_PI * i / leaves;
        at.append(hub + QPointF(350 * std::cos(a), 350 * std::sin(a)));
        json += ",\"F" + QByteArray::number(i) + R"(":{"action":"hangup","position":{"x":)"
                + QByteArray::number(at.last().x()) + ",\"y\":" + QByteArray::number(at.last().y())
                + "}}";
    }
    json += "}}";
    TestDocument doc(json.constData());
    SceneFixture f;
    f.scene->setSceneRect(-10000, -10000, 20000, 20000);
    f.view->centerOn(hub);
    QCoreApplication::processEvents();

    const QList<Arrow *> links = itemsOf<Arrow>(*f.scene);
    QCOMPARE(links.size(), leaves);
    for (Arrow *link : links) {
        QGraphicsItem *layer = link->parentItem();
        QVERIFY(layer != nullptr && layer->type() == LinkLayer::Type);
        QVERIFY(layer->flags() & QGraphicsItem::ItemContainsChildrenInShape);
        // The scene draws the layers' links; a link draws nothing by itself. The layer draws
        // nothing either, but is not marked so: the framework passes over its links only then.
        QVERIFY(!(layer->flags() & QGraphicsItem::ItemHasNoContents));
        QVERIFY(link->flags() & QGraphicsItem::ItemHasNoContents);
        // Between paints (the fixture's view has painted), the layer gives its whole rectangle.
        QVERIFY(layer->sceneBoundingRect().contains(link->sceneBoundingRect()));
        QCOMPARE(link->zValue(), -1000.0);
    }

    // Three quarters of the way out each link runs clear of its neighbours.
    auto pointOn = [&](Arrow *link, qreal t) {
        return link->sourceNode()->pos()
               + t * (link->targetNode()->pos() - link->sourceNode()->pos());
    };
    for (int i = 0; i < leaves; i += 13) {
        Arrow *link = links.at(i);
        const QPointF p = pointOn(link, 0.75);
        QVERIFY(f.scene->items(p).contains(link));
        QVERIFY(f.scene->items(QRectF(p - QPointF(2, 2), QSizeF(4, 4))).contains(link));
        f.press(p);
        QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{link});
        QCOMPARE(f.tree.model(), link->propertyModel());
    }

    // A node is found where links cross under it, and empty canvas holds neither.
    DiagramItem *start = f.scene->startNode();
    f.press(hub + QPointF(0, 10));
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{start});
    const QPointF empty(20, 20);
    for (QGraphicsItem *item : f.scene->items(empty))
        QVERIFY(item->type() != Arrow::Type && item->type() != DiagramItem::Type);
    f.press(empty);
    QVERIFY(f.scene->selectedItems().isEmpty());

    // A leaf moved far beyond all the others takes its link along: the link is hit out there.
    Arrow *moved = links.at(5);
    moved->targetNode()->setPos(6000, -4000);
    QCoreApplication::processEvents();
    const QPointF far = pointOn(moved, 0.8);
    f.view->centerOn(far);
    QCoreApplication::processEvents();
    QVERIFY(f.scene->items(far).contains(moved));
    f.press(far);
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{moved});
    QVERIFY(f.scene->itemsBoundingRect().contains(moved->sceneBoundingRect()));

    // Deleting all of the start node's links takes their entries along.
    f.scene->clearSelection();
    start->removeAllLinks();
    QCOMPARE(itemsOf<Arrow>(*f.scene).size(), 0);
    QVERIFY(start->links().isEmpty());
    QCOMPARE(jo_count(jo_path_get_object(doc.flow(), "Start.subflow")), 0u);
    doc.lock();
}

// A link layer answers hit tests from what it read of its links; each change to a link after a
// test (its line moved, a link added, removed or hidden) shows in the next one.
void TestDiagramScene::layerHitsFollowChanges()
{
    TestDocument doc(R"({"flow":{"Start":{"action":"start","position":{"x":100,"y":100}}}})");
    SceneFixture f;
    DiagramItem *a = f.scene->addNodeItem(QStringLiteral("A"), DiagramItem::Play, {100, 300});
    DiagramItem *b = f.scene->addNodeItem(QStringLiteral("B"), DiagramItem::Play, {700, 300});
    DiagramItem *c = f.scene->addNodeItem(QStringLiteral("C"), DiagramItem::Hangup, {400, 800});
    Arrow *ab = f.scene->addLinkItem(a, b);
    // By a small rectangle, as a click through a view asks.
    auto linksAt = [&](const QPointF &p) {
        QList<Arrow *> found;
        for (QGraphicsItem *item : f.scene->items(QRectF(p - QPointF(0.5, 0.5), QSizeF(1, 1)))) {
            if (item->type() == Arrow::Type)
                found.append(static_cast<Arrow *>(item));
        }
        return found;
    };
    QCOMPARE(linksAt({400, 300}), QList<Arrow *>{ab});

    // The target moves: the old line is no longer hit, the new one is.
    b->setPos(700, 700);
    QCoreApplication::processEvents();
    QVERIFY(linksAt({400, 300}).isEmpty());
    QCOMPARE(linksAt({400, 500}), QList<Arrow *>{ab});

    // A link added to the same layer after a test is hit, on its line and on its arrowhead.
    Arrow *ac = f.scene->addLinkItem(a, c);
    QCOMPARE(ac->parentItem(), ab->parentItem());
    const QPointF middle = (a->pos() + c->pos()) / 2;
    QCOMPARE(linksAt(middle), QList<Arrow *>{ac});
    // Beside the line in the arrowhead: from where the line leaves the target's outline, 14
    // along it and 6 across (the pick band is 4 either side).
    const QLineF toSource(c->pos(), a->pos());
    const QPointF along = toSource.unitVector().p2() - toSource.p1();
    QPointF meet = c->pos();
    while (c->contains(c->mapFromScene(meet)))
        meet += along;
    const QPointF tip = meet + 14 * along + 6 * QPointF(-along.y(), along.x());
    QVERIFY(ac->contains(tip));
    QVERIFY(!ac->contains(meet + 14 * along + 6 * QPointF(-along.y(), along.x()) * 3));
    QVERIFY(linksAt(tip).contains(ac));

    // A hidden link is not hit; shown again, it is.
    ac->setVisible(false);
    QVERIFY(linksAt(middle).isEmpty());
    ac->setVisible(true);
    QCOMPARE(linksAt(middle), QList<Arrow *>{ac});

    // A removed link is not hit, and the layer does not look at it again.
    a->detachLink(ab);
    b->detachLink(ab);
    f.scene->removeItem(ab);
    delete ab;
    QVERIFY(linksAt({400, 500}).isEmpty());
    QCOMPARE(linksAt(middle), QList<Arrow *>{ac});
    doc.lock();
}

// A view that copies the links from its picture has the layers give the framework an empty
// rectangle while it paints the items. The scene's index files layers by their rectangles, so
// a layer that grew, or a scene rect that changed, just before such a paint must be filed by
// the real rectangle: otherwise the links out there are no longer found by a click. After the
// paint the layers give their real rectangles again.
enum PaintChange { LayerGrew, SceneRectGrew, ForegroundBrush };

void TestDiagramScene::layersFiledWhileViewsPaint_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("layer grew") << int(LayerGrew);
    QTest::newRow("scene rect grew") << int(SceneRectGrew);
    // Such a view fills its foreground itself, and the scene hears nothing after the items.
    QTest::newRow("view with a foreground brush") << int(ForegroundBrush);
}

void TestDiagramScene::layersFiledWhileViewsPaint()
{
    QFETCH(int, change);
    TestDocument doc(R"({"flow":{"Start":{"action":"start","position":{"x":100,"y":100}}}})");
    SceneFixture f;
    DiagramItem *a = f.scene->addNodeItem(QStringLiteral("A"), DiagramItem::Play, {100, 300});
    DiagramItem *b = f.scene->addNodeItem(QStringLiteral("B"), DiagramItem::Play, {400, 300});
    Arrow *ab = f.scene->addLinkItem(a, b);
    QCoreApplication::processEvents();
    f.view->viewport()->repaint();

    // Without a turn of the event loop, so that nothing but the paint files the layer: the
    // index files every item again after the scene rect changed.
    if (change == LayerGrew)
        b->setPos(900, 700);
    else if (change == SceneRectGrew)
        f.scene->setSceneRect(-500, -500, 6000, 5000);
    else
        f.view->setForegroundBrush(QColor(0, 0, 0, 0));
    f.view->viewport()->repaint();
    QVERIFY(!ab->parentItem()->boundingRect().isEmpty());

    const QPointF onLine = a->pos() + 0.8 * (b->pos() - a->pos());
    QVERIFY(f.scene->items(onLine).contains(ab));
    QVERIFY(f.scene->items(QRectF(onLine - QPointF(1, 1), QSizeF(2, 2))).contains(ab));
    // And through the view, as a click finds it.
    f.view->centerOn(onLine);
    QCoreApplication::processEvents();
    f.view->viewport()->repaint();
    f.press(onLine);
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{ab});
    doc.lock();
}

// The distance of p from the infinite line through l.
static qreal offLine(const QPointF &p, const QLineF &l)
{
    const QPointF d = l.p2() - l.p1();
    return std::abs(d.x() * (l.p1().y() - p.y()) - d.y() * (l.p1().x() - p.x())) / l.length();
}

// A link and its way back (a re-ask loop) lie side by side a few pixels apart, each clickable
// and drawn on its own; a single link runs from centre to centre as always, and so does the one
// left when its way back goes.
void TestDiagramScene::linkAndWayBackSideBySide()
{
    TestDocument doc(R"({"flow":{
        "F1":{"action":"cti_play_and_detect_speech","position":{"x":200,"y":200},
              "subflow":{"F2":{"description":"去"},"F3":{}}},
        "F2":{"action":"cti_play_and_detect_speech","position":{"x":700,"y":200},
              "subflow":{"F1":{"description":"回"}}},
        "F3":{"action":"hangup","position":{"x":200,"y":600}}}})");
    SceneFixture f;
    DiagramItem *f1 = f.scene->node("F1");
    DiagramItem *f2 = f.scene->node("F2");
    Arrow *there = f.scene->link("F1", "F2");
    Arrow *back = f.scene->link("F2", "F1");
    Arrow *single = f.scene->link("F1", "F3");
    QVERIFY(there && back && single);
    QCOMPARE(single->line(), QLineF(f1->pos(), f.scene->node("F3")->pos()));

    const QLineF centres(f1->pos(), f2->pos());
    for (Arrow *link : {there, back}) {
        const QLineF l = link->line();
        // Parallel to the centres' line, each running its own way.
        const qreal angle = l.angleTo(link == there ? centres : QLineF(centres.p2(), centres.p1()));
        QVERIFY2(angle < 0.01 || angle > 359.99, qPrintable(QString::number(angle)));
        const qreal off = offLine(l.p1(), centres);
        QVERIFY2(off >= 2 && off <= 6, qPrintable(QString::number(off)));
        QCOMPARE(offLine(l.p2(), centres), off);
    }
    // On either side of the centres' line.
    const qreal side = there->line().p1().y() - centres.p1().y();
    QVERIFY(side * (back->line().p1().y() - centres.p1().y()) < 0);

    // Two lines drawn, with the centres' line between them left blank.
    QImage img(1000, 800, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        f.scene->render(&p, QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800));
    }
    const auto dark = [&img](qreal x, qreal y) { return qGray(img.pixel(int(x), int(y))) < 128; };
    QVERIFY(dark(450, there->line().pointAt(0.5).y()));
    QVERIFY(dark(450, back->line().pointAt(0.5).y()));
    QVERIFY(!dark(450, 200));

    // Each takes its own clicks, from its own side.
    const qreal y = there->line().pointAt(0.5).y();
    f.press(QPointF(450, y + (side > 0 ? 2 : -2)));
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{there});
    f.press(QPointF(450, back->line().pointAt(0.5).y() + (side > 0 ? -2 : 2)));
    QCOMPARE(f.scene->selectedItems(), QList<QGraphicsItem *>{back});

    // The way back gone, the link runs from centre to centre again; drawn anew, it goes aside.
    f.scene->clearSelection();
    DiagramScene::removeLink(back);
    QCOMPARE(there->line(), centres);
    f.scene->setMode(DiagramScene::InsertLink);
    f.drag(f2->pos(), f1->pos());
    back = f.scene->link("F2", "F1");
    QVERIFY(back);
    QVERIFY(offLine(there->line().p1(), centres) >= 2);
    QVERIFY(offLine(back->line().p1(), centres) >= 2);
}

QTEST_MAIN(TestDiagramScene)
#include "tst_diagramscene.moc"
