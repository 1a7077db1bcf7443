// The automatic layout over fixtures: the cycles it leaves pointing up, no overlapping nodes, links
// pointing down, the start node and the global nodes on top, the selection alone, and the run on a
// worker with its panel, cancelling and nodes deleted meanwhile.

#include "canvas/flowlayout.h"
#include "canvas/layoutrunner.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "testdocument.h"

#include <QFrame>
#include <QGraphicsView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>

Q_DECLARE_METATYPE(flowlayout::Graph)

namespace {

// A main flow with a loop back (F3 -> F1) and a branch joining again, a global flow beside it,
// and every node piled up at one spot, as a pasted or generated script can be.
const char *const kTangled = R"({"flow":{
  "Start":{"action":"start","position":{"x":1000,"y":100},"subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","position":{"x":300,"y":300},
        "subflow":{"F2":{},"F3":{}}},
  "F2":{"action":"cti_play_and_detect_speech","position":{"x":300,"y":300},"subflow":{"F4":{}}},
  "F3":{"action":"cti_play_and_detect_speech","position":{"x":310,"y":305},
        "subflow":{"F1":{},"F4":{}}},
  "F4":{"action":"hangup","position":{"x":320,"y":300}},
  "G1":{"action":"global","position":{"x":330,"y":300},"subflow":{"F5":{}}},
  "F5":{"action":"cti_play_and_detect_speech","position":{"x":340,"y":300},"subflow":{"F6":{}}},
  "F6":{"action":"return","position":{"x":350,"y":300}}
},"lock":false})";

// A script of n play nodes after the start node in sections of 100: each node leads to the next
// one of its section and to the same place of the next section, and every section's last node
// loops back to the section's first; the nodes lie in a square, as a generated script's do.
std::string gridFlow(int n)
{
    std::string t = "{\"lock\":false,\"flow\":{\"Start\":{\"action\":\"start\",\"position\":"
                    "{\"x\":0,\"y\":0},\"subflow\":{\"F1\":{}}}";
    for (int i = 1; i <= n; ++i) {
        std::string links;
        auto add = [&links](int to) {
            links += (links.empty() ? "\"F" : ",\"F") + std::to_string(to) + "\":{}";
        };
        if (i % 100 != 0 && i < n)
            add(i + 1);
        if (i + 100 <= n)
            add(i + 100);
        if (i % 100 == 0)
            add(i - 99);
        t += ",\"F" + std::to_string(i)
             + "\":{\"action\":\"cti_play_and_detect_speech\","
               "\"position\":{\"x\":"
             + std::to_string(i % 100 * 150) + ",\"y\":" + std::to_string(i / 100 * 90)
             + "},\"subflow\":{" + links + "}}";
    }
    return t + "}}";
}

struct Fixture
{
    explicit Fixture(const char *json) : doc(json)
    {
        scene = std::make_unique<DiagramScene>(nullptr);
    }
    ~Fixture()
    {
        doc.lock();
        scene.reset();
    }
    DiagramItem *node(const QString &id) const
    {
        for (QGraphicsItem *item : scene->items())
            if (item->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(item)->nodeId() == id)
                return static_cast<DiagramItem *>(item);
        return nullptr;
    }
    QList<DiagramItem *> nodes() const
    {
        QList<DiagramItem *> out;
        for (QGraphicsItem *item : scene->items())
            if (item->type() == DiagramItem::Type)
                out.append(static_cast<DiagramItem *>(item));
        return out;
    }
    // Applies a layout of the graph as the runner does.
    void layOut(bool selectionOnly)
    {
        graph = flowlayout::graphOf(scene.get(), selectionOnly);
        const flowlayout::Result r = flowlayout::layOut(graph);
        QVERIFY2(r.ok, qPrintable(r.error));
        std::vector<std::pair<QString, QPointF>> positions;
        for (size_t i = 0; i < graph.nodes.size(); ++i)
            positions.emplace_back(graph.nodes[i].id, r.positions[i]);
        QCOMPARE(flowlayout::applyPositions(scene.get(), positions), int(graph.nodes.size()));
    }

    TestDocument doc;
    std::unique_ptr<DiagramScene> scene;
    flowlayout::Graph graph;
};

flowlayout::Graph plainGraph(int nodes, const std::vector<std::pair<int, int>> &links)
{
    flowlayout::Graph g;
    for (int i = 0; i < nodes; ++i)
        g.nodes.push_back({QString::number(i), QSizeF(100, 50), QPointF(), i == 0});
    g.links = links;
    return g;
}

// Overlapping outlines among nodes, and links (by ids) that do not point down though they close
// no cycle.
QStringList overlaps(const QList<DiagramItem *> &nodes)
{
    QStringList out;
    for (int i = 0; i < nodes.size(); ++i)
        for (int j = i + 1; j < nodes.size(); ++j)
            if (nodes[i]->sceneBoundingRect().intersects(nodes[j]->sceneBoundingRect()))
                out << nodes[i]->nodeId() + QLatin1Char('/') + nodes[j]->nodeId();
    return out;
}

QStringList upwardLinks(const flowlayout::Graph &graph, Fixture &f)
{
    const std::vector<bool> back = flowlayout::backLinks(graph);
    QHash<QString, const DiagramItem *> byId;
    for (const DiagramItem *n : f.nodes())
        byId.insert(n->nodeId(), n);
    QStringList out;
    for (size_t i = 0; i < graph.links.size(); ++i) {
        const DiagramItem *from = byId.value(graph.nodes[graph.links[i].first].id);
        const DiagramItem *to = byId.value(graph.nodes[graph.links[i].second].id);
        if (!back[i] && to->pos().y() <= from->pos().y())
            out << from->nodeId() + QStringLiteral("->") + to->nodeId();
    }
    return out;
}

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void backLinks_data();
    void backLinks();
    void tangledFlow();
    void selectionOnly();
    void unlinkedNodesBeside();
    void storedAsTheCanvasStores();
    void runnerApplies();
    void runnerSkipsDeletedNodes();
    void runnerCancelsLargeFlow();
    void graphAndResultTexts_data();
    void graphAndResultTexts();
    void stoppingKillsTheLayout_data();
    void stoppingKillsTheLayout();
};

void TestFlowLayout::backLinks_data()
{
    QTest::addColumn<flowlayout::Graph>("graph");
    QTest::addColumn<std::vector<bool>>("expected");
    QTest::newRow("chain") << plainGraph(3, {{0, 1}, {1, 2}}) << std::vector<bool>{false, false};
    QTest::newRow("diamond: joining is no cycle") << plainGraph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}})
                                                  << std::vector<bool>{false, false, false, false};
    QTest::newRow("loop back to an earlier node") << plainGraph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}})
                                                  << std::vector<bool>{false, false, false, true};
    QTest::newRow("two nodes pointing at each other")
        << plainGraph(3, {{0, 1}, {1, 2}, {2, 1}}) << std::vector<bool>{false, false, true};
    QTest::newRow("cycle not reached from the entry: broken where the walk closes it")
        << plainGraph(4, {{2, 3}, {3, 2}}) << std::vector<bool>{false, true};
}

void TestFlowLayout::backLinks()
{
    QFETCH(flowlayout::Graph, graph);
    QFETCH(std::vector<bool>, expected);
    QCOMPARE(flowlayout::backLinks(graph), expected);
}

void TestFlowLayout::tangledFlow()
{
    Fixture f(kTangled);
    QVERIFY(!overlaps(f.nodes()).isEmpty());
    const QPointF start = f.node("Start")->pos();
    f.layOut(false);
    QCOMPARE(overlaps(f.nodes()), QStringList());
    QCOMPARE(upwardLinks(f.graph, f), QStringList());
    // The loop F3 -> F1 is the one link allowed to point up.
    QVERIFY(f.node("F1")->pos().y() < f.node("F3")->pos().y());
    // The start node stays where it was; the global flow's entry is on the top layer beside it,
    // its flow below it.
    QCOMPARE(f.node("Start")->pos(), start);
    QCOMPARE(f.node("G1")->pos().y(), start.y());
    QVERIFY(f.node("F5")->pos().y() > start.y());
    for (const char *id : {"F1", "F2", "F3", "F4", "F5", "F6"})
        QVERIFY2(f.node(id)->pos().y() > start.y(), id);
}

void TestFlowLayout::selectionOnly()
{
    Fixture f(kTangled);
    f.node("F5")->setPos(2000, 2000);
    f.node("F6")->setPos(2000, 2000);
    f.node("G1")->setPos(2010, 1990);
    const QPointF f1 = f.node("F1")->pos();
    for (const char *id : {"G1", "F5", "F6"})
        f.node(id)->setSelected(true);
    QRectF before;
    for (const char *id : {"G1", "F5", "F6"})
        before |= f.node(id)->sceneBoundingRect();
    f.layOut(true);
    QCOMPARE(f.graph.nodes.size(), size_t(3));
    QCOMPARE(f.graph.links.size(), size_t(2));
    // The others stay; the laid-out part keeps its top left corner.
    QCOMPARE(f.node("F1")->pos(), f1);
    QRectF after;
    for (const char *id : {"G1", "F5", "F6"})
        after |= f.node(id)->sceneBoundingRect();
    QVERIFY(qAbs(after.left() - before.left()) <= 1 && qAbs(after.top() - before.top()) <= 1);
    QVERIFY(f.node("G1")->pos().y() < f.node("F5")->pos().y());
    QVERIFY(f.node("F5")->pos().y() < f.node("F6")->pos().y());
    QCOMPARE(overlaps({f.node("G1"), f.node("F5"), f.node("F6")}), QStringList());
}

void TestFlowLayout::unlinkedNodesBeside()
{
    Fixture f(R"({"flow":{
      "Start":{"action":"start","position":{"x":500,"y":50},"subflow":{"F1":{}}},
      "F1":{"action":"cti_play_and_detect_speech","position":{"x":500,"y":50},"subflow":{"F2":{}}},
      "F2":{"action":"hangup","position":{"x":500,"y":50}},
      "F3":{"action":"hangup","position":{"x":500,"y":50}},
      "F4":{"action":"transfer","position":{"x":500,"y":50}},
      "F5":{"action":"cti_acd","position":{"x":500,"y":50}},
      "F6":{"action":"cti_play_and_detect_speech","position":{"x":500,"y":50}}
    },"lock":false})");
    f.layOut(false);
    QCOMPARE(overlaps(f.nodes()), QStringList());
    QCOMPARE(upwardLinks(f.graph, f), QStringList());
    // The four nodes without links stand in a block right of the flow, not on its top layer.
    qreal flowRight = 0;
    for (const char *id : {"Start", "F1", "F2"})
        flowRight = qMax(flowRight, f.node(id)->sceneBoundingRect().right());
    for (const char *id : {"F3", "F4", "F5", "F6"}) {
        QVERIFY2(f.node(id)->sceneBoundingRect().left() > flowRight, id);
        QVERIFY2(f.node(id)->pos().y() < f.node("F2")->pos().y() + 100, id);
    }
    QVERIFY(f.node("F3")->pos().y() != f.node("F6")->pos().y()
            || f.node("F3")->pos().x() != f.node("F6")->pos().x());
}

void TestFlowLayout::storedAsTheCanvasStores()
{
    Fixture f(kTangled);
    f.layOut(false);
    for (DiagramItem *n : f.nodes()) {
        const QByteArray id = n->nodeId().toLatin1();
        QCOMPARE(f.doc.number((id + ".position.x").constData()), n->pos().x());
        QCOMPARE(f.doc.number((id + ".position.y").constData()), n->pos().y());
        QCOMPARE(n->pos().x(), std::round(n->pos().x()));
    }
}

void TestFlowLayout::runnerApplies()
{
    Fixture f(kTangled);
    QGraphicsView view(f.scene.get());
    LayoutRunner runner(f.scene.get(), &view);
    QSignalSpy done(&runner, &LayoutRunner::finished);
    QVERIFY(runner.start());
    QVERIFY(runner.isRunning());
    // A second start while one runs does nothing.
    QVERIFY(!runner.start());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toInt(), 8);
    QVERIFY(!runner.isRunning());
    QCOMPARE(overlaps(f.nodes()), QStringList());
    QVERIFY(runner.progressPanel()->isHidden());
}

void TestFlowLayout::runnerSkipsDeletedNodes()
{
    Fixture f(kTangled);
    QGraphicsView view(f.scene.get());
    LayoutRunner runner(f.scene.get(), &view);
    QSignalSpy done(&runner, &LayoutRunner::finished);
    QVERIFY(runner.start());
    DiagramItem *f6 = f.node("F6");
    f6->removeAllLinks();
    f.scene->removeItem(f6);
    delete f6;
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toInt(), 7);
}

void TestFlowLayout::runnerCancelsLargeFlow()
{
    const std::string json = gridFlow(9999);
    Fixture f(json.c_str());
    QCOMPARE(f.nodes().size(), 10000);
    QGraphicsView view(f.scene.get());
    LayoutRunner runner(f.scene.get(), &view);
    QSignalSpy done(&runner, &LayoutRunner::finished);
    const QPointF f500 = f.node("F500")->pos();
    QVERIFY(runner.start());
    // The panel says how many nodes are being laid out and shows a busy bar.
    QVERIFY(!runner.progressPanel()->isHidden());
    auto *bar = runner.progressPanel()->findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 0);
    auto *cancel = runner.progressPanel()->findChild<QPushButton *>();
    QCOMPARE(cancel->text(), QString("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toInt(), -1);
    QVERIFY(!runner.isRunning());
    QVERIFY(runner.progressPanel()->isHidden());
    // The worker's result, when it comes, is dropped.
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(runner.start() || done.size() > 1, 60000);
    // A second run after the cancelled one goes through to the end.
    QVERIFY(done.wait(60000));
    QVERIFY(done.last().first().toInt() == 10000);
    QVERIFY(f.node("F500")->pos() != f500);
    f.graph = flowlayout::graphOf(f.scene.get(), false);
    QCOMPARE(upwardLinks(f.graph, f), QStringList());
}

void TestFlowLayout::graphAndResultTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("graph"); // read as a graph, else as a result for two nodes
    QTest::addColumn<bool>("valid");
    QTest::newRow("graph") << QByteArray(
        "2 1\n80 40 0 0 1 5374617274\n80 40.5 10 -20 0 46310a\n0 1\n")
                           << true << true;
    QTest::newRow("graph without links") << QByteArray("1 0\n1 1 0 0 0 \n") << true << true;
    QTest::newRow("link out of range")
        << QByteArray("2 1\n1 1 0 0 1 46\n1 1 0 0 0 47\n0 2\n") << true << false;
    QTest::newRow("fewer nodes than counted") << QByteArray("3 0\n1 1 0 0 1 46\n") << true << false;
    QTest::newRow("counts beyond the text") << QByteArray("99999999999 0\n") << true << false;
    QTest::newRow("not a number") << QByteArray("1 0\n1 x 0 0 0 46\n") << true << false;
    QTest::newRow("infinite size") << QByteArray("1 0\ninf 1 0 0 0 46\n") << true << false;
    QTest::newRow("entry flag of another form")
        << QByteArray("1 0\n1 1 0 0 2 46\n") << true << false;
    QTest::newRow("text after the graph")
        << QByteArray("1 0\n1 1 0 0 0 46\nmore\n") << true << false;
    QTest::newRow("damaged id") << QByteArray("1 0\n1 1 0 0 0 4g\n") << true << false;
    QTest::newRow("result") << QByteArray("ok\n10 20\n-5 7.25\n") << false << true;
    QTest::newRow("error result") << QByteArray("error Graphviz failed\n") << false << true;
    QTest::newRow("result cut short") << QByteArray("ok\n10 20\n") << false << false;
    QTest::newRow("result of a killed program") << QByteArray() << false << false;
    QTest::newRow("result with extra positions")
        << QByteArray("ok\n1 2\n3 4\n5 6\n") << false << false;
}

void TestFlowLayout::graphAndResultTexts()
{
    // What passes between the editor and the layout program reads back as it was written, and
    // anything else (a program killed half-way, a text of another form) is refused.
    QFETCH(QByteArray, text);
    QFETCH(bool, graph);
    QFETCH(bool, valid);
    if (graph) {
        flowlayout::Graph g;
        QCOMPARE(flowlayout::readGraphText(text, &g), valid);
        if (valid)
            QCOMPARE(flowlayout::graphText(g), text);
        return;
    }
    flowlayout::Result r;
    QCOMPARE(flowlayout::readResultText(text, 2, &r), valid);
    if (valid)
        QCOMPARE(flowlayout::resultText(r), text);
}

void TestFlowLayout::stoppingKillsTheLayout_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("cancel") << false;
    QTest::newRow("window closed") << true;
}

void TestFlowLayout::stoppingKillsTheLayout()
{
    // A cancel, or the window closing, during a long layout ends the layout program at once:
    // nothing waits for Graphviz, no process is left behind, and a new layout can start.
    QFETCH(bool, close);
    QVERIFY2(!LayoutRunner::layoutProgram().isEmpty(), "the layout program is not found");
    const std::string json = gridFlow(9999);
    Fixture f(json.c_str());
    QGraphicsView view(f.scene.get());
    auto runner = std::make_unique<LayoutRunner>(f.scene.get(), &view);
    QSignalSpy done(runner.get(), &LayoutRunner::finished);
    QVERIFY(runner->start());
    QTRY_VERIFY(runner->processId() > 0);
    const qint64 pid = runner->processId();
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    if (close) {
        runner.reset();
        QCOMPARE(done.size(), 0);
    } else {
        runner->cancel();
        QCOMPARE(done.size(), 1);
        QCOMPARE(runner->processId(), 0);
        QVERIFY(runner->start());
        QVERIFY(runner->processId() != pid);
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
}

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
