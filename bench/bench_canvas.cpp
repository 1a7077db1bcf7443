// The canvas's ways about a big flow, each beside its reference in the same run:
// - fit and repaint of the generated 100,000-node script (the editor's scene, fitted by the zoom
//   command and drawn into an image of a window's size) beside the plain-Qt floor: bare polygon
//   and line items at the same positions, fitted by QGraphicsView::fitInView and drawn the same;
// - a drag step of one node (move, events, repaint of the view) with and without the overview,
//   and the overview's own rebuild after a change;
// - the automatic layout of 1,000 and 10,000 nodes (Graphviz's dot on the worker), beside the
//   part that runs on the GUI thread: reading the graph off the scene and applying the positions.

#include "flowgen.h"

#include "base/documentaccess.h"
#include "canvas/canvasnavigator.h"
#include "canvas/flowlayout.h"
#include "canvas/overviewpanel.h"
#include "canvas/sceneboundskeeper.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;

const std::string &documentText(int nodes)
{
    static std::map<int, std::string> texts;
    auto it = texts.find(nodes);
    if (it == texts.end())
        it = texts.emplace(nodes, generateFlowDocument(nodes, 12345)).first;
    return it->second;
}

// A parsed copy of the document registered as the current one, locked on the way out so that
// tearing the scene down leaves it alone.
struct Document
{
    explicit Document(int nodes) : value(jv_parse(documentText(nodes).c_str()))
    {
        setCurrentDocumentRoot(jv_object(value));
    }
    ~Document()
    {
        jo_set_boolean(jv_object(value), "lock", 1);
        setCurrentDocumentRoot(nullptr);
        jv_free(value);
    }
    JsonValue *value = nullptr;
};

// The editor's canvas over a generated script in a view of a window's size.
struct Canvas
{
    explicit Canvas(int nodes, bool keepBounds = true) : doc(nodes)
    {
        scene = std::make_unique<DiagramScene>(nullptr);
        if (keepBounds)
            bounds = std::make_unique<SceneBoundsKeeper>(scene.get());
        else
            scene->setSceneRect(scene->itemsBoundingRect());
        view = std::make_unique<QGraphicsView>(scene.get());
        view->resize(kViewWidth, kViewHeight);
        zoomBox.setEditable(true);
        navigator = std::make_unique<CanvasNavigator>(view.get(), &zoomBox, view.get());
    }
    ~Canvas()
    {
        overview.reset();
        navigator.reset();
        view.reset();
        bounds.reset();
        scene.reset();
    }
    Document doc;
    QComboBox zoomBox;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<SceneBoundsKeeper> bounds;
    std::unique_ptr<QGraphicsView> view;
    std::unique_ptr<CanvasNavigator> navigator;
    std::unique_ptr<OverviewPanel> overview;
};

void paintView(QGraphicsView *view)
{
    static QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    view->render(&p);
    benchmark::DoNotOptimize(image.bits());
}

void BM_FitPaintFloor(benchmark::State &state)
{
    const int n = int(state.range(0));
    QGraphicsScene scene;
    {
        Document doc(n);
        const JsonObject *flow = jo_get_object(jv_object(doc.value), "flow");
        QHash<QString, QPointF> at;
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const JsonObject *e = jv_object(jo_value_at(flow, i));
            at.insert(
                QString::fromLatin1(jo_name_at(flow, i)),
                QPointF(jo_path_get_number(e, "position.x"), jo_path_get_number(e, "position.y")));
        }
        const QPolygonF rect(QRectF(-50, -25, 100, 50));
        for (const QPointF &p : at) {
            auto *item = new QGraphicsPolygonItem(rect);
            item->setBrush(Qt::white);
            scene.addItem(item);
            item->setPos(p);
        }
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const JsonObject *sub = jo_get_object(jv_object(jo_value_at(flow, i)), "subflow");
            for (uint32_t k = 0; k < jo_count(sub); ++k) {
                const auto to = at.constFind(QString::fromLatin1(jo_name_at(sub, k)));
                if (to == at.constEnd())
                    continue;
                auto *line = new QGraphicsLineItem(
                    QLineF(at.value(QString::fromLatin1(jo_name_at(flow, i))), *to));
                line->setPen(QPen(Qt::black, 2));
                line->setZValue(-1000);
                scene.addItem(line);
            }
        }
    }
    QGraphicsView view(&scene);
    view.resize(kViewWidth, kViewHeight);
    for (auto _ : state) {
        view.resetTransform();
        view.fitInView(scene.itemsBoundingRect(), Qt::KeepAspectRatio);
        paintView(&view);
    }
    state.counters["items"] = double(scene.items().size());
}

void BM_FitPaint(benchmark::State &state)
{
    Canvas c(int(state.range(0)));
    for (auto _ : state) {
        c.navigator->setZoom(1.0);
        c.navigator->fit();
        paintView(c.view.get());
    }
    state.counters["zoom_pct"] = c.navigator->zoom() * 100;
}

// One step of a drag of a node in the middle of the view at 100 %: the move, the events it
// causes and the repaint of the view, with the overview shown (1) or not (0); the third argument
// 0 leaves out the scene rectangle's keeper too (a fixed rectangle, as before it), whose
// listening to the scene's changes makes the scene collect its changed areas for it.
void BM_DragStep(benchmark::State &state)
{
    Canvas c(int(state.range(0)), state.range(2) != 0);
    // Shown, as in the window: the overview then waits for the changes to settle.
    c.view->show();
    const bool withOverview = state.range(1) != 0;
    if (withOverview) {
        c.overview = std::make_unique<OverviewPanel>(c.view.get());
        c.overview->show();
        c.overview->rebuild();
    }
    c.navigator->setZoom(1.0);
    DiagramItem *node = nullptr;
    for (QGraphicsItem *item : c.scene->items())
        if (item->type() == DiagramItem::Type && item != c.scene->startNode()) {
            node = static_cast<DiagramItem *>(item);
            break;
        }
    c.view->centerOn(node);
    const QPointF origin = node->pos();
    static QImage overviewImage(OverviewPanel::kWidth, OverviewPanel::kHeight,
                                QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        node->setPos(origin + QPointF(step % 40, step % 30));
        ++step;
        QCoreApplication::processEvents();
        paintView(c.view.get());
        if (withOverview) {
            QPainter p(&overviewImage);
            c.overview->render(&p);
        }
    }
    state.counters["rebuilds"] = withOverview ? double(c.overview->rebuildCount()) : 0;
}

// The overview's picture of the whole flow drawn anew, as after the flow changed.
void BM_OverviewRebuild(benchmark::State &state)
{
    Canvas c(int(state.range(0)));
    c.overview = std::make_unique<OverviewPanel>(c.view.get());
    for (auto _ : state)
        c.overview->rebuild();
}

void BM_Layout(benchmark::State &state)
{
    Canvas c(int(state.range(0)));
    const flowlayout::Graph graph = flowlayout::graphOf(c.scene.get(), false);
    for (auto _ : state) {
        const flowlayout::Result r = flowlayout::layOut(graph);
        if (!r.ok)
            state.SkipWithError("layout failed");
        benchmark::DoNotOptimize(r.positions.data());
    }
    state.counters["links"] = double(graph.links.size());
}

// What runs on the GUI thread around the layout: the graph read off the scene and the positions
// applied to it (each move writes the document, as a drag does).
void BM_LayoutGuiPart(benchmark::State &state)
{
    Canvas c(int(state.range(0)));
    const flowlayout::Graph graph = flowlayout::graphOf(c.scene.get(), false);
    const flowlayout::Result r = flowlayout::layOut(graph);
    std::vector<std::pair<QString, QPointF>> a, b;
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        a.emplace_back(graph.nodes[i].id, r.positions[i]);
        b.emplace_back(graph.nodes[i].id, graph.nodes[i].pos);
    }
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flowlayout::graphOf(c.scene.get(), false).nodes.size());
        flowlayout::applyPositions(c.scene.get(), flip ? b : a);
        flip = !flip;
    }
}

} // namespace

BENCHMARK(BM_FitPaintFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FitPaint)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DragStep)
    ->Args({100000, 0, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewRebuild)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LayoutGuiPart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
