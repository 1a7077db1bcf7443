// The diagram built from generated documents and rendered once, side by side with the framework
// floor: one bare polygon item per node and one line item per link at the document's positions.
// Also a node move with four links and clicks on nodes in the 10,000-node diagram, shown beside
// the property tree as in the main window.
//
// The star: a start node in the middle of the canvas linked to N nodes spread over it, so every
// link is long and their bounding rectangles overlap everywhere. It opens beside its own floor
// (the document parsed, bare items in an unindexed scene, one render), with the peak memory of
// each run as a counter ("peak_mb", resident set above what the process held before the run),
// and is clicked and dragged in beside the generated diagram.

#include "flowgen.h"

#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/json.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/flowactionitemmodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTreeView>

#include <malloc.h>

#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Layout
{
    std::vector<QPointF> nodes;
    std::vector<std::pair<int, int>> links;
};

// The document of a size, parsed once and copied for every run (the editor changes it in place).
const std::string &documentText(int nodes)
{
    static std::map<int, std::string> texts;
    auto it = texts.find(nodes);
    if (it == texts.end())
        it = texts.emplace(nodes, generateFlowDocument(nodes, 12345)).first;
    return it->second;
}

// A start node at the centre of the 5000 x 5000 canvas linked to links hangup nodes at spread
// positions (the same ones every time).
const std::string &starText(int links)
{
    static std::map<int, std::string> texts;
    auto it = texts.find(links);
    if (it != texts.end())
        return it->second;
    std::string t = "{\"version\":3,\"lock\":false,\"flow\":{\"Start\":{\"action\":\"start\","
                    "\"position\":{\"x\":2500,\"y\":2500},\"subflow\":{";
    for (int i = 1; i <= links; ++i)
        t += (i > 1 ? ",\"F" : "\"F") + std::to_string(i) + "\":{}";
    t += "}}";
    uint32_t state = 2463534242u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 1; i <= links; ++i) {
        const uint32_t x = next() % 5000;
        const uint32_t y = next() % 5000;
        t += ",\"F" + std::to_string(i) + "\":{\"action\":\"hangup\",\"position\":{\"x\":"
             + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}}";
    }
    t += "}}";
    return texts.emplace(links, std::move(t)).first->second;
}

// Document kinds of the arguments: 0 the generated script of that many nodes, 1 the star of that
// many links.
const std::string &textOf(int kind, int size)
{
    return kind == 0 ? documentText(size) : starText(size);
}

// Resident memory in kB from /proc/self/status ("VmRSS" now, "VmHWM" the peak).
long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

// The peak resident memory of a stretch of work, above what the process held when it began.
struct PeakMemory
{
    PeakMemory()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        base = statusKb("VmRSS");
    }
    double megabytes() const { return double(statusKb("VmHWM") - base) / 1024.0; }
    long base = 0;
};

Layout layoutOf(const JsonObject *flow)
{
    Layout l;
    QHash<QByteArray, int> index;
    const uint32_t n = jo_count(flow);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *e = jv_object(jo_value_at(flow, i));
        index.insert(jo_name_at(flow, i), int(l.nodes.size()));
        l.nodes.emplace_back(jo_path_get_number(e, "position.x"),
                             jo_path_get_number(e, "position.y"));
    }
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *sub = jo_get_object(jv_object(jo_value_at(flow, i)), "subflow");
        for (uint32_t k = 0; k < jo_count(sub); ++k) {
            const auto t = index.constFind(jo_name_at(sub, k));
            if (t != index.constEnd() && *t != int(i))
                l.links.emplace_back(int(i), *t);
        }
    }
    return l;
}

void renderOnce(QGraphicsScene *scene)
{
    QGraphicsView view(scene);
    view.resize(1600, 1200);
    view.fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    QImage img(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    view.render(&p);
    benchmark::DoNotOptimize(img.bits());
}

void BM_Floor(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    const bool bsp = state.range(1) != 0;
    const bool cosmetic = state.range(2) != 0;
    JsonValue *doc = jv_parse(documentText(nodes).c_str());
    const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
    jv_free(doc);
    const QPolygonF rect(QRectF(-50, -25, 100, 50));
    for (auto _ : state) {
        QGraphicsScene scene;
        if (!bsp)
            scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        QPen pen(Qt::black, cosmetic ? 0 : 2);
        for (const QPointF &p : layout.nodes) {
            auto *item = new QGraphicsPolygonItem(rect);
            item->setBrush(Qt::white);
            scene.addItem(item);
            item->setPos(p);
        }
        for (const auto &l : layout.links) {
            auto *item = new QGraphicsLineItem(
                QLineF(layout.nodes[size_t(l.first)], layout.nodes[size_t(l.second)]));
            item->setPen(pen);
            item->setZValue(-1000);
            scene.addItem(item);
        }
        renderOnce(&scene);
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
    }
    state.counters["links"] = double(layout.links.size());
}

// A parsed copy of the document registered as the current one, locked on the way out so that
// tearing the scene down leaves it alone (as the main window does).
struct RegisteredDocument
{
    explicit RegisteredDocument(int nodes) : RegisteredDocument(documentText(nodes)) {}
    explicit RegisteredDocument(const std::string &text) : value(jv_parse(text.c_str()))
    {
        setCurrentDocumentRoot(jv_object(value));
    }
    ~RegisteredDocument()
    {
        setCurrentDocumentRoot(nullptr);
        jv_free(value);
    }
    void lock() { jo_set_boolean(jv_object(value), "lock", 1); }
    JsonValue *value = nullptr;
};

void BM_OpenDiagram(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    QTreeView tree;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<RegisteredDocument>(nodes);
        state.ResumeTiming();
        auto scene = std::make_unique<DiagramScene>(&tree, nullptr, nullptr);
        renderOnce(scene.get());
        state.PauseTiming();
        doc->lock();
        scene.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

// The star's floor: the document parsed as the editor reads it, then bare items in a scene
// without an index, rendered once.
void BM_StarFloor(benchmark::State &state)
{
    const int links = int(state.range(0));
    const std::string &text = starText(links);
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        JsonValue *doc = jv_parse(text.c_str());
        const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
        const QPolygonF rect(QRectF(-50, -25, 100, 50));
        auto scene = std::make_unique<QGraphicsScene>();
        scene->setItemIndexMethod(QGraphicsScene::NoIndex);
        QPen pen(Qt::black, 2);
        for (const QPointF &p : layout.nodes) {
            auto *item = new QGraphicsPolygonItem(rect);
            item->setBrush(Qt::white);
            scene->addItem(item);
            item->setPos(p);
        }
        for (const auto &l : layout.links) {
            auto *item = new QGraphicsLineItem(
                QLineF(layout.nodes[size_t(l.first)], layout.nodes[size_t(l.second)]));
            item->setPen(pen);
            item->setZValue(-1000);
            scene->addItem(item);
        }
        renderOnce(scene.get());
        peak = qMax(peak, memory.megabytes());
        state.PauseTiming();
        scene.reset();
        jv_free(doc);
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

// The star opened as the editor does: parsed, registered, the scene built and rendered once.
void BM_StarOpen(benchmark::State &state)
{
    const int links = int(state.range(0));
    const std::string &text = starText(links);
    QTreeView tree;
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        auto doc = std::make_unique<RegisteredDocument>(text);
        auto scene = std::make_unique<DiagramScene>(&tree, nullptr, nullptr);
        renderOnce(scene.get());
        peak = qMax(peak, memory.megabytes());
        state.PauseTiming();
        doc->lock();
        scene.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

// The node with the most links up to four, so the move updates four lines.
DiagramItem *nodeWithLinks(DiagramScene &scene, int wanted)
{
    DiagramItem *best = nullptr;
    for (QGraphicsItem *item : scene.items()) {
        if (item->type() != DiagramItem::Type)
            continue;
        auto *n = static_cast<DiagramItem *>(item);
        if (n->links().size() == wanted)
            return n;
        if (best == nullptr || n->links().size() > best->links().size())
            best = n;
    }
    return best;
}

void BM_MoveNode(benchmark::State &state)
{
    RegisteredDocument doc(10000);
    QTreeView tree;
    DiagramScene scene(&tree, nullptr, nullptr);
    DiagramItem *node = nodeWithLinks(scene, 4);
    const QPointF home = node->pos();
    int i = 0;
    for (auto _ : state) {
        ++i;
        node->setPos(home + QPointF(i % 7, i % 5));
        QCoreApplication::processEvents(); // the scene's deferred index and change bookkeeping
    }
    state.counters["links"] = node->links().size();
    doc.lock();
}

// The canvas and the property tree side by side, set up as the main window does: the tree's
// header sizes its sections to their contents and the value column has the editing delegate.
struct ClickWindow
{
    explicit ClickWindow(const std::string &text) : doc(text)
    {
        tree = new QTreeView;
        tree->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(true);
        tree->setItemDelegateForColumn(1, new DynamicEditDelegate(tree));
        scene = std::make_unique<DiagramScene>(tree, nullptr, nullptr);
        scene->setSceneRect(scene->itemsBoundingRect());
        view = new QGraphicsView(scene.get());
        splitter.addWidget(view);
        splitter.addWidget(tree);
        splitter.resize(1600, 900);
        splitter.show();
        QCoreApplication::processEvents();
    }
    ~ClickWindow()
    {
        doc.lock();
        scene->clearSelection();
        delete view;
        scene.reset();
    }

    // A press and a release at the view point, as the window system delivers them.
    void click(const QPoint &at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QApplication::sendEvent(view->viewport(), &release);
    }

    RegisteredDocument doc;
    QSplitter splitter;
    QTreeView *tree = nullptr; // owned by the splitter
    std::unique_ptr<DiagramScene> scene;
    QGraphicsView *view = nullptr; // owned by the splitter
};

// Two nodes next to each other, both with links: a node with four links and a neighbour for the
// generated script; two leaves near the middle for the star.
bool pickTwo(DiagramScene &scene, DiagramItem *nodes[2])
{
    nodes[0] = nodeWithLinks(scene, 4);
    nodes[1] = nullptr;
    if (nodes[0] == scene.startNode() && nodes[0]->links().size() > 4) {
        // The star: its hub has every link; take two leaves close to each other.
        const QList<Arrow *> &links = nodes[0]->links();
        nodes[0] = links.at(0)->targetNode();
        for (Arrow *link : links) {
            DiagramItem *n = link->targetNode();
            const QPointF d = n->pos() - nodes[0]->pos();
            if (n != nodes[0] && qAbs(d.x()) > 120 && qAbs(d.x()) < 500 && qAbs(d.y()) < 300) {
                nodes[1] = n;
                break;
            }
        }
        return nodes[1] != nullptr;
    }
    for (Arrow *link : nodes[0]->links()) {
        if (link->targetNode() != nodes[0]) {
            nodes[1] = link->targetNode();
            return true;
        }
    }
    return false;
}

// The node a click at p takes: the topmost node there (the star's leaves overlap).
DiagramItem *nodeAt(DiagramScene &scene, const QPointF &p)
{
    for (QGraphicsItem *item : scene.items(p)) {
        if (item->type() == DiagramItem::Type)
            return static_cast<DiagramItem *>(item);
    }
    return nullptr;
}

// A click on one node after another, each taking the selection from the one before (the scene
// clears it, the property tree gets the new node's model).
// args: document kind (0 generated, 1 star), its size, 1 to let the view and the tree repaint
// after each click as well
void BM_ClickNode(benchmark::State &state)
{
    const bool repaint = state.range(2) != 0;
    ClickWindow w(textOf(int(state.range(0)), int(state.range(1))));
    DiagramItem *nodes[2];
    if (!pickTwo(*w.scene, nodes)) {
        state.SkipWithError("no neighbour to click");
        return;
    }
    w.view->centerOn((nodes[0]->pos() + nodes[1]->pos()) / 2);
    QCoreApplication::processEvents();
    QPoint at[2];
    for (int k = 0; k < 2; ++k) {
        at[k] = w.view->mapFromScene(nodes[k]->pos() + QPointF(0, 10));
        nodes[k] = nodeAt(*w.scene, w.view->mapToScene(at[k]));
    }
    if (nodes[0] == nodes[1]) {
        state.SkipWithError("both clicks fall on one node");
        return;
    }
    int k = 0;
    bool right = true;
    for (auto _ : state) {
        k ^= 1;
        w.click(at[k]);
        if (repaint)
            QCoreApplication::processEvents();
        state.PauseTiming();
        right = right && w.scene->selectedItems() == QList<QGraphicsItem *>{nodes[k]}
                && w.tree->model() == nodes[k]->propertyModel();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!right)
        state.SkipWithError("a click did not select the node alone");
}

// A node dragged by the mouse, one step per iteration, the view repainting after each step as
// it does on screen.
// args: document kind (0 generated, 1 star), its size
void BM_DragNode(benchmark::State &state)
{
    ClickWindow w(textOf(int(state.range(0)), int(state.range(1))));
    DiagramItem *nodes[2];
    if (!pickTwo(*w.scene, nodes)) {
        state.SkipWithError("no node to drag");
        return;
    }
    w.view->centerOn(nodes[0]);
    QCoreApplication::processEvents();
    QWidget *vp = w.view->viewport();
    QPoint at = w.view->mapFromScene(nodes[0]->pos() + QPointF(0, 10));
    DiagramItem *node = nodeAt(*w.scene, w.view->mapToScene(at));
    const QPointF start = node->pos();
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    int i = 0;
    for (auto _ : state) {
        ++i;
        const QPoint to = at + QPoint((i % 40) - 20, (i % 30) - 15);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QCoreApplication::processEvents();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    if (node->pos() == start && i > 1)
        state.SkipWithError("the node did not follow the mouse");
    state.counters["links"] = node->links().size();
}

// The star's floor for the pointer: bare items of the same layout in an unindexed scene, in a
// view of the same size, with a leaf near the middle dragged (its line following it) or two
// leaves clicked in turn, the view repainting after each step.
// arg: 0 drag, 1 click
void BM_StarPointerFloor(benchmark::State &state)
{
    const bool click = state.range(0) != 0;
    JsonValue *doc = jv_parse(starText(int(state.range(1))).c_str());
    const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
    jv_free(doc);
    QGraphicsScene scene;
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    const QPolygonF rect(QRectF(-50, -25, 100, 50));
    std::vector<QGraphicsPolygonItem *> nodes;
    for (const QPointF &p : layout.nodes) {
        auto *item = new QGraphicsPolygonItem(rect);
        item->setBrush(Qt::white);
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        scene.addItem(item);
        item->setPos(p);
        nodes.push_back(item);
    }
    std::vector<QGraphicsLineItem *> lineOf(layout.nodes.size(), nullptr);
    QPen pen(Qt::black, 2);
    for (const auto &l : layout.links) {
        auto *item = new QGraphicsLineItem(
            QLineF(layout.nodes[size_t(l.first)], layout.nodes[size_t(l.second)]));
        item->setPen(pen);
        item->setZValue(-1000);
        scene.addItem(item);
        lineOf[size_t(l.second)] = item;
    }
    scene.setSceneRect(scene.itemsBoundingRect());
    QGraphicsView view(&scene);
    view.resize(1600, 900);
    view.show();
    QCoreApplication::processEvents();
    // Two leaves near the middle, as the editor's benchmark takes them.
    size_t a = 1;
    size_t b = 0;
    for (size_t i = 2; i < layout.nodes.size() && b == 0; ++i) {
        const QPointF d = layout.nodes[i] - layout.nodes[a];
        if (qAbs(d.x()) > 120 && qAbs(d.x()) < 500 && qAbs(d.y()) < 300)
            b = i;
    }
    view.centerOn(click ? (layout.nodes[a] + layout.nodes[b]) / 2 : layout.nodes[a]);
    QCoreApplication::processEvents();
    const QPointF home = layout.nodes[a];
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (click) {
            scene.clearSelection();
            nodes[(i & 1) ? a : b]->setSelected(true);
        } else {
            const QPointF p = home + QPointF((i % 40) - 20, (i % 30) - 15);
            nodes[a]->setPos(p);
            lineOf[a]->setLine(QLineF(layout.nodes[0], p));
        }
        QCoreApplication::processEvents();
    }
}

} // namespace

// args: nodes, BSP index, cosmetic pens
BENCHMARK(BM_Floor)
    ->Args({1000, 0, 0})
    ->Args({1000, 0, 1})
    ->Args({1000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_OpenDiagram)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MoveNode)->Unit(benchmark::kMicrosecond);
// args: links
BENCHMARK(BM_StarFloor)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StarOpen)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// args: 0 drag or 1 click, links
BENCHMARK(BM_StarPointerFloor)
    ->Args({0, 20000})
    ->Args({0, 100000})
    ->Args({1, 20000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMicrosecond);
// args: document kind (0 generated, 1 star), size, repaint
BENCHMARK(BM_ClickNode)
    ->Args({0, 10000, 0})
    ->Args({0, 10000, 1})
    ->Args({1, 20000, 0})
    ->Args({1, 20000, 1})
    ->Args({1, 100000, 0})
    ->Args({1, 100000, 1})
    ->Unit(benchmark::kMicrosecond);
// args: document kind (0 generated, 1 star), size
BENCHMARK(BM_DragNode)
    ->Args({0, 10000})
    ->Args({1, 20000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMicrosecond);

// The offscreen platform reports on every shown window that it cannot pass size hints on; that
// line would bury the results.
static QtMessageHandler g_previousHandler = nullptr;

static void dropPlatformNoise(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_previousHandler = qInstallMessageHandler(dropPlatformNoise);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
