// The diagram built from generated documents and rendered once, side by side with the framework
// floor: one bare polygon item per node and one line item per link at the document's positions.
// Also a node move with four links and clicks on nodes up to 100,000 nodes, shown beside the
// property tree as in the main window, and closing (view and scene destroyed), each beside bare
// items of the same layout; the floors' nodes can have the editor's cheap bounds. A third kind of
// document has long links: 10,000 nodes and 25,000 links spread over 7,000 x 30,000.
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
#include "diagram/elementselection.h"
#include "diagram/linegeometry.h"
#include "model/json.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/flowactionitemmodel.h"
#include "properties/propertytreeview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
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
#include <QStyleOptionGraphicsItem>
#include <QThread>
#include <QTreeView>

#include <malloc.h>

#include <algorithm>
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

// Long links: nodes play nodes at spread positions over a 7,000 x 30,000 area (the start node at
// its top), each linked to randomly chosen others, two and a half links per node in all.
const std::string &longLinkText(int nodes)
{
    static std::map<int, std::string> texts;
    auto it = texts.find(nodes);
    if (it != texts.end())
        return it->second;
    uint32_t state = 88172645u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto id = [](int i) { return i == 0 ? std::string("Start") : "F" + std::to_string(i); };
    std::string t = "{\"version\":3,\"lock\":false,\"flow\":{";
    const int links = nodes * 5 / 2;
    for (int i = 0; i < nodes; ++i) {
        const uint32_t x = i == 0 ? 3500 : next() % 7000;
        const uint32_t y = i == 0 ? 50 : next() % 30000;
        t += (i > 0 ? ",\"" : "\"") + id(i) + "\":{\"action\":\""
             + (i == 0 ? "start" : "cti_play_and_detect_speech") + "\",\"position\":{\"x\":"
             + std::to_string(x) + ",\"y\":" + std::to_string(y) + "},\"subflow\":{";
        // The start node has one link; the others share the rest.
        const int out = i == 0 ? 1 : (links - 1) / (nodes - 1) + (i <= (links - 1) % (nodes - 1));
        std::vector<int> to;
        while (int(to.size()) < out) {
            const int n = 1 + int(next() % uint32_t(nodes - 1));
            if (n != i && std::find(to.begin(), to.end(), n) == to.end())
                to.push_back(n);
        }
        for (size_t k = 0; k < to.size(); ++k)
            t += (k > 0 ? ",\"" : "\"") + id(to[k]) + "\":{}";
        t += "}}";
    }
    t += "}}";
    return texts.emplace(nodes, std::move(t)).first->second;
}

// Document kinds of the arguments: 0 the generated script of that many nodes, 1 the star of that
// many links, 2 the long links of that many nodes.
const std::string &textOf(int kind, int size)
{
    return kind == 0 ? documentText(size) : kind == 1 ? starText(size) : longLinkText(size);
}

// A bare node of the floors with the bounds the editor's nodes have: the outline widened by the
// pen, and the outline as the hit and collision area. The toolkit's own polygon item strokes
// the outline for both, which costs more than the editor does.
class FloorNode : public QGraphicsPolygonItem
{
public:
    explicit FloorNode(const QPolygonF &outline, bool cheapBounds)
        : QGraphicsPolygonItem(outline), m_cheap(cheapBounds)
    {
        m_path.addPolygon(outline);
        m_path.closeSubpath();
    }
    QRectF boundingRect() const override
    {
        if (!m_cheap)
            return QGraphicsPolygonItem::boundingRect();
        const qreal w = qMax<qreal>(pen().widthF(), 1.0);
        return polygon().boundingRect().adjusted(-w, -w, w, w);
    }
    QPainterPath shape() const override { return m_cheap ? m_path : QGraphicsPolygonItem::shape(); }

private:
    QPainterPath m_path;
    bool m_cheap = true;
};

// A bare line of the floors that strokes only the part inside the exposed area, as the editor's
// links do: stroking the whole of a line that crosses the canvas costs far more than drawing it.
class FloorLine : public QGraphicsLineItem
{
public:
    explicit FloorLine(const QLineF &line) : QGraphicsLineItem(line)
    {
        setFlag(ItemUsesExtendedStyleOption, true);
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        QLineF l = line();
        const qreal m = pen().widthF() + 2;
        if (!clipLineToRect(l, option->exposedRect.adjusted(-m, -m, m, m)))
            return;
        painter->setPen(pen());
        painter->drawLine(l);
    }
};

// The bare items of a layout in a scene: a polygon item per node and a line item per link below
// them; with groups, the nodes and the lines are held by parents of consecutive items each (the
// cheapest plain arrangement for the framework's change processing).
struct FloorScene
{
    FloorScene(const Layout &layout, bool cheapBounds, bool grouped, bool index = true)
    {
        if (!index)
            scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        const QPolygonF rect(QRectF(-50, -25, 100, 50));
        const int per = grouped ? 512 : 0;
        QGraphicsItem *parent = nullptr;
        for (size_t i = 0; i < layout.nodes.size(); ++i) {
            if (per > 0 && i % size_t(per) == 0) {
                parent = new QGraphicsRectItem;
                parent->setFlag(QGraphicsItem::ItemHasNoContents);
                scene.addItem(parent);
            }
            auto *item = new FloorNode(rect, cheapBounds);
            item->setBrush(Qt::white);
            item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
            item->setParentItem(parent);
            if (parent == nullptr)
                scene.addItem(item);
            item->setPos(layout.nodes[i]);
            nodes.push_back(item);
        }
        lines.resize(layout.nodes.size());
        QPen pen(Qt::black, 2);
        parent = nullptr;
        for (size_t i = 0; i < layout.links.size(); ++i) {
            if (per > 0 && i % size_t(per) == 0) {
                parent = new QGraphicsRectItem;
                parent->setFlag(QGraphicsItem::ItemHasNoContents);
                parent->setZValue(-1000);
                scene.addItem(parent);
            }
            const auto &l = layout.links[i];
            auto *item = new FloorLine(
                QLineF(layout.nodes[size_t(l.first)], layout.nodes[size_t(l.second)]));
            item->setPen(pen);
            item->setZValue(-1000);
            item->setParentItem(parent);
            if (parent == nullptr)
                scene.addItem(item);
            lines[size_t(l.first)].push_back({item, true});
            lines[size_t(l.second)].push_back({item, false});
        }
    }
    QGraphicsScene scene;
    std::vector<FloorNode *> nodes;
    // Per node its lines, and whether the node is their first point.
    std::vector<std::vector<std::pair<FloorLine *, bool>>> lines;
};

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

// args: document kind, size, BSP index, the editor's cheap node bounds
void BM_Floor(benchmark::State &state)
{
    const bool bsp = state.range(2) != 0;
    const bool cheap = state.range(3) != 0;
    JsonValue *doc = jv_parse(textOf(int(state.range(0)), int(state.range(1))).c_str());
    const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
    jv_free(doc);
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        auto floor = std::make_unique<FloorScene>(layout, cheap, false, bsp);
        renderOnce(&floor->scene);
        peak = qMax(peak, memory.megabytes());
        state.PauseTiming();
        floor.reset();
        state.ResumeTiming();
    }
    state.counters["links"] = double(layout.links.size());
    state.counters["peak_mb"] = peak;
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

// args: document kind, size
void BM_OpenDiagram(benchmark::State &state)
{
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc =
            std::make_unique<RegisteredDocument>(textOf(int(state.range(0)), int(state.range(1))));
        PeakMemory memory;
        state.ResumeTiming();
        auto scene = std::make_unique<DiagramScene>(nullptr);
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

// Closing: the scene shown in a view, then the view and the scene destroyed, the document locked
// as the main window's close handler leaves it.
// args: document kind, size
void BM_CloseDiagram(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc =
            std::make_unique<RegisteredDocument>(textOf(int(state.range(0)), int(state.range(1))));
        auto scene = std::make_unique<DiagramScene>(nullptr);
        auto view = std::make_unique<QGraphicsView>(scene.get());
        view->resize(1600, 900);
        view->show();
        QCoreApplication::processEvents();
        doc->lock();
        state.ResumeTiming();
        view.reset();
        scene.reset();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// The floor of closing: the bare items of the same layout in a view, view and scene destroyed.
// args: document kind, size
void BM_CloseFloor(benchmark::State &state)
{
    JsonValue *doc = jv_parse(textOf(int(state.range(0)), int(state.range(1))).c_str());
    const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
    jv_free(doc);
    for (auto _ : state) {
        state.PauseTiming();
        auto floor = std::make_unique<FloorScene>(layout, true, false);
        auto view = std::make_unique<QGraphicsView>(&floor->scene);
        view->resize(1600, 900);
        view->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view.reset();
        floor.reset();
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
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        auto doc = std::make_unique<RegisteredDocument>(text);
        auto scene = std::make_unique<DiagramScene>(nullptr);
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
    DiagramScene scene(nullptr);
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
        tree = new PropertyTreeView;
        tree->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(true);
        tree->setItemDelegateForColumn(1, new DynamicEditDelegate(tree));
        scene = std::make_unique<DiagramScene>(nullptr);
        scene->setSceneRect(scene->itemsBoundingRect());
        view = new QGraphicsView(scene.get());
        selection = std::make_unique<ElementSelection>(scene.get(), view, tree);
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
        selection.reset();
        delete view;
        scene.reset();
    }

    // Mouse input at the view point, as the window system delivers it.
    void send(QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *vp = view->viewport();
        QMouseEvent e(type, at, vp->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // A press and a release at the view point.
    void click(const QPoint &at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    RegisteredDocument doc;
    QSplitter splitter;
    QTreeView *tree = nullptr; // owned by the splitter
    std::unique_ptr<DiagramScene> scene;
    QGraphicsView *view = nullptr; // owned by the splitter
    std::unique_ptr<ElementSelection> selection;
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

// The node a drag takes, a node with four links (a leaf on the star), shown in the middle of the
// view, and the view point to take it at; null when there is none.
DiagramItem *nodeToDrag(ClickWindow &w, QPoint *at)
{
    DiagramItem *nodes[2];
    if (!pickTwo(*w.scene, nodes))
        return nullptr;
    w.view->centerOn(nodes[0]);
    QCoreApplication::processEvents();
    *at = w.view->mapFromScene(nodes[0]->pos() + QPointF(0, 10));
    return nodeAt(*w.scene, w.view->mapToScene(*at));
}

// A node dragged by the mouse, one step per iteration, the view repainting after each step as
// it does on screen.
// args: document kind (0 generated, 1 star, 2 long links), its size
void BM_DragNode(benchmark::State &state)
{
    ClickWindow w(textOf(int(state.range(0)), int(state.range(1))));
    QPoint at;
    DiagramItem *node = nodeToDrag(w, &at);
    if (node == nullptr) {
        state.SkipWithError("no node to drag");
        return;
    }
    const QPointF start = node->pos();
    w.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        ++i;
        w.send(QEvent::MouseMove, at + QPoint((i % 40) - 20, (i % 30) - 15), Qt::NoButton,
               Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    w.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    if (node->pos() == start && i > 1)
        state.SkipWithError("the node did not follow the mouse");
    state.counters["links"] = node->links().size();
}

// The first step of a drag whose node's links have settled into the view's picture of the
// links: they are taken out of it, and the picture is drawn again along their old lines. The
// press before it and the settling after it are not timed.
// args: document kind (0 generated, 1 star, 2 long links), its size
void BM_DragFirstStep(benchmark::State &state)
{
    ClickWindow w(textOf(int(state.range(0)), int(state.range(1))));
    QPoint at;
    DiagramItem *node = nodeToDrag(w, &at);
    if (node == nullptr || node->links().isEmpty()) {
        state.SkipWithError("no node with links to drag");
        return;
    }
    const Arrow *link = node->links().front();
    bool settled = true;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // There and back again, so that the node stays under the pointer.
        const QPoint from = at + QPoint((i & 1) ? 14 : 0, 0);
        const QPoint to = at + QPoint((i & 1) ? 0 : 14, 0);
        ++i;
        w.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        state.PauseTiming();
        settled = settled && link->isLive();
        w.send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QElapsedTimer waited;
        waited.start();
        while (link->isLive() && waited.elapsed() < 5 * DiagramScene::kSettleMs) {
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        settled = settled && !link->isLive();
        state.ResumeTiming();
    }
    if (!settled)
        state.SkipWithError("the links did not go live and settle again");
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

// The pointer floor of the generated and the long-link scripts: their bare items (with the
// editor's cheap node bounds) in a view of the same size, a node with four links dragged, its
// lines following, or that node and a neighbour clicked in turn through the view, the view
// repainting after each step.
// args: document kind (0 generated, 2 long links), size, 0 drag or 1 click, grouped, BSP index
// (the index files a long line under every cell it crosses, so for long links the floor without
// it is the lower one)
void BM_PointerFloor(benchmark::State &state)
{
    const bool click = state.range(2) != 0;
    JsonValue *doc = jv_parse(textOf(int(state.range(0)), int(state.range(1))).c_str());
    const Layout layout = layoutOf(jo_get_object(jv_object(doc), "flow"));
    jv_free(doc);
    FloorScene floor(layout, true, state.range(3) != 0, state.range(4) != 0);
    floor.scene.setSceneRect(floor.scene.itemsBoundingRect());
    QGraphicsView view(&floor.scene);
    view.resize(1600, 900);
    view.show();
    QCoreApplication::processEvents();
    size_t a = 0;
    for (size_t i = 1; i < floor.lines.size(); ++i) {
        if (floor.lines[i].size() == 4 || floor.lines[i].size() > floor.lines[a].size())
            a = i;
        if (floor.lines[a].size() == 4)
            break;
    }
    const auto &mine = floor.lines[a];
    FloorLine *first = mine.front().first;
    // The neighbour: the other end of the node's first line.
    FloorNode *other = nullptr;
    for (FloorNode *n : floor.nodes) {
        if (n != floor.nodes[a]
            && (n->pos() == first->line().p1() || n->pos() == first->line().p2())) {
            other = n;
            break;
        }
    }
    FloorNode *node = floor.nodes[a];
    view.centerOn(click && other != nullptr ? (node->pos() + other->pos()) / 2 : node->pos());
    QCoreApplication::processEvents();
    QWidget *vp = view.viewport();
    QPoint at[2] = {view.mapFromScene(node->pos()),
                    view.mapFromScene(other != nullptr ? other->pos() : node->pos())};
    const QPointF home = node->pos();
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (click) {
            const QPoint p = at[i & 1];
            QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &press);
            QApplication::sendEvent(vp, &release);
        } else {
            const QPointF p = home + QPointF((i % 40) - 20, (i % 30) - 15);
            node->setPos(p);
            for (const auto &l : mine) {
                const QLineF line = l.first->line();
                l.first->setLine(l.second ? QLineF(p, line.p2()) : QLineF(line.p1(), p));
            }
        }
        QCoreApplication::processEvents();
    }
    state.counters["links"] = double(mine.size());
}

} // namespace

// args: document kind, size, BSP index, cheap node bounds
BENCHMARK(BM_Floor)
    ->Args({0, 1000, 1, 1})
    ->Args({0, 10000, 0, 0})
    ->Args({0, 10000, 1, 0})
    ->Args({0, 10000, 1, 1})
    ->Args({0, 100000, 1, 0})
    ->Args({0, 100000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// args: document kind, size
BENCHMARK(BM_OpenDiagram)
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CloseFloor)
    ->Args({0, 10000})
    ->Args({0, 50000})
    ->Args({0, 100000})
    ->Args({2, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CloseDiagram)
    ->Args({0, 10000})
    ->Args({0, 50000})
    ->Args({0, 100000})
    ->Args({2, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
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
// args: document kind (0 generated, 2 long links), size, 0 drag or 1 click, grouped, BSP index
BENCHMARK(BM_PointerFloor)
    ->Args({0, 10000, 0, 0, 1})
    ->Args({0, 10000, 0, 1, 1})
    ->Args({0, 100000, 0, 0, 1})
    ->Args({0, 100000, 0, 1, 1})
    ->Args({2, 10000, 0, 0, 1})
    ->Args({2, 10000, 0, 1, 0})
    ->Args({0, 10000, 1, 0, 1})
    ->Args({0, 10000, 1, 1, 1})
    ->Args({0, 100000, 1, 0, 1})
    ->Args({0, 100000, 1, 1, 1})
    ->Args({2, 10000, 1, 0, 1})
    ->Args({2, 10000, 1, 1, 0})
    ->Unit(benchmark::kMicrosecond);
// args: document kind (0 generated, 1 star, 2 long links), size, repaint
BENCHMARK(BM_ClickNode)
    ->Args({0, 10000, 0})
    ->Args({0, 10000, 1})
    ->Args({0, 100000, 1})
    ->Args({2, 10000, 1})
    ->Args({1, 20000, 0})
    ->Args({1, 20000, 1})
    ->Args({1, 100000, 0})
    ->Args({1, 100000, 1})
    ->Unit(benchmark::kMicrosecond);
// args: document kind (0 generated, 1 star, 2 long links), size
BENCHMARK(BM_DragNode)
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({2, 10000})
    ->Args({1, 20000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMicrosecond);
// args: document kind (0 generated, 1 star, 2 long links), size
BENCHMARK(BM_DragFirstStep)
    ->Args({0, 100000})
    ->Args({2, 10000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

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
