// The keyboard's ways over the canvas (flowwalk.h): the node types a typed text names, the order
// in which the nodes are walked, where a node added beside another goes, and what a screen reader
// is told of an element.

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/flowwalk.h"
#include "testdocument.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVector<DiagramItem::DiagramType>)

namespace {

using Types = QVector<DiagramItem::DiagramType>;

// Start -> F1 -> {F3, F2}, F3 -> F4; G1 -> F10 off the start node's way; F5 linked to nothing.
// F1's links were made F3 first, so the walk takes F3 before F2; the global node's walk comes
// before the node no way reaches.
const char kFlow[] = R"({"flow":{
    "Start":{"action":"start","position":{"x":0,"y":0},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":0,"y":200},
          "subflow":{"F3":{},"F2":{}}},
    "F2":{"action":"hangup","position":{"x":-300,"y":400}},
    "F3":{"action":"cti_play_and_detect_speech","position":{"x":300,"y":400},
          "subflow":{"F4":{}}},
    "F4":{"action":"hangup","description":"再见","position":{"x":300,"y":600}},
    "F5":{"action":"return","position":{"x":900,"y":0}},
    "F10":{"action":"hangup","position":{"x":900,"y":400}},
    "G1":{"action":"global","position":{"x":900,"y":200},"subflow":{"F10":{}}}}})";

QStringList ids(const QList<DiagramItem *> &nodes)
{
    QStringList out;
    for (const DiagramItem *n : nodes)
        out << n->nodeId();
    return out;
}

} // namespace

class TestFlowWalk : public QObject
{
    Q_OBJECT

private slots:
    void typesMatching_data();
    void typesMatching();
    void typeNamesRoundTrip();
    void flowOrder();
    void flowOrderOfEmptyScene();
    void placeBesideGoesBelowThenRight();
    void announcement();
};

void TestFlowWalk::typesMatching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Types>("types");
    QTest::newRow("whole name") << "Hangup" << Types{DiagramItem::Hangup};
    QTest::newRow("any case") << "tRaNsFeR" << Types{DiagramItem::Transfer};
    QTest::newRow("first letter") << "a" << Types{DiagramItem::Acd};
    QTest::newRow("first letters") << "glo" << Types{DiagramItem::Global};
    QTest::newRow("blanks around") << "  ret " << Types{DiagramItem::Return};
    QTest::newRow("chinese label") << QStringLiteral("放音") << Types{DiagramItem::Play};
    QTest::newRow("chinese beginning") << QStringLiteral("挂") << Types{DiagramItem::Hangup};
    QTest::newRow("chinese queue") << QStringLiteral("排队") << Types{DiagramItem::Acd};
    QTest::newRow("start is not placed") << "start" << Types{};
    QTest::newRow("start label") << QStringLiteral("开始") << Types{};
    QTest::newRow("unknown") << "xyz" << Types{};
    QTest::newRow("longer than a name") << "Playx" << Types{};
    QTest::newRow("empty") << "" << Types{};
    QTest::newRow("blank") << "   " << Types{};
}

void TestFlowWalk::typesMatching()
{
    QFETCH(QString, typed);
    QTEST(flowwalk::typesMatching(typed), "types");
}

void TestFlowWalk::typeNamesRoundTrip()
{
    for (int t = DiagramItem::Play; t <= DiagramItem::Return; ++t) {
        const auto type = static_cast<DiagramItem::DiagramType>(t);
        QCOMPARE(flowwalk::typesMatching(flowwalk::typeName(type)), Types{type});
        QCOMPARE(flowwalk::typesMatching(DiagramItem::labelOf(type)), Types{type});
    }
    QVERIFY(flowwalk::typeName(DiagramItem::Start).isEmpty());
}

void TestFlowWalk::flowOrder()
{
    TestDocument doc(kFlow);
    DiagramScene scene(nullptr);
    QCOMPARE(ids(flowwalk::flowOrder(&scene)),
             (QStringList{"Start", "F1", "F3", "F2", "F4", "G1", "F10", "F5"}));
}

void TestFlowWalk::flowOrderOfEmptyScene()
{
    TestDocument doc(R"({"flow":{}})");
    DiagramScene scene(nullptr);
    // A script without nodes still shows its start node.
    QCOMPARE(ids(flowwalk::flowOrder(&scene)), QStringList{"Start"});
}

void TestFlowWalk::placeBesideGoesBelowThenRight()
{
    TestDocument doc(kFlow);
    DiagramScene scene(nullptr);
    DiagramItem *f2 = scene.node("F2");
    // Nothing below F2: straight below it.
    const QPointF below = flowwalk::placeBeside(&scene, f2);
    QCOMPARE(below.x(), f2->pos().x());
    QVERIFY(below.y() > f2->pos().y() + f2->outlineRect().height());
    // Below F1 stand F2 and F3 (at y 400, x -300 and 300); the place below F1 at x 0 is free of
    // them only if they do not reach it, so put a node right there and see the next one move on.
    DiagramItem *f1 = scene.node("F1");
    const QPointF first = flowwalk::placeBeside(&scene, f1);
    scene.addNodeItem(QStringLiteral("F20"), DiagramItem::Play, first);
    const QPointF second = flowwalk::placeBeside(&scene, f1);
    QCOMPARE(second.y(), first.y());
    QVERIFY(second.x() > first.x());
    const QRectF room = f1->outlineRect().translated(second);
    for (QGraphicsItem *item : scene.items(room))
        QVERIFY(item->type() != DiagramItem::Type || item == f1);
}

void TestFlowWalk::announcement()
{
    TestDocument doc(kFlow);
    DiagramScene scene(nullptr);
    QCOMPARE(flowwalk::announcement(scene.node("F4")), QStringLiteral("F4（挂机）：再见"));
    QCOMPARE(flowwalk::announcement(scene.node("F1")), QStringLiteral("F1（放音）"));
    QCOMPARE(flowwalk::announcement(scene.link("F1", "F2")), QStringLiteral("连线 F1 → F2"));
    QVERIFY(flowwalk::announcement(nullptr).isEmpty());
}

QTEST_MAIN(TestFlowWalk)
#include "tst_flowwalk.moc"
