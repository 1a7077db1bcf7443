// The edit history on a 10,000-node script: the cost of committing a step, of one undo and one
// redo (a node move, and a deletion of a node with its links, which brings items back), the
// memory 1,000 steps keep, and finding texts. Each beside a reference in the same run: writing
// the whole document out once, which is what one snapshot of the document would cost.

#include "flowgen.h"

#include "app/edithistory.h"
#include "app/findbar.h"
#include "app/flowfinder.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>

#include <malloc.h>
#include <memory>

namespace {

constexpr int kNodes = 10000;

// One scene with its history over the generated script, built once for every benchmark.
struct Fixture
{
    Fixture()
    {
        const std::string text = generateFlowDocument(kNodes, 4242);
        document = jv_parse(text.c_str());
        setCurrentDocumentRoot(jv_object(document));
        scene = std::make_unique<DiagramScene>(nullptr);
        history = std::make_unique<EditHistory>(scene.get(), nullptr);
        toolBarHost = std::make_unique<QWidget>();
        auto *toolBar = new QToolBar(toolBarHost.get());
        auto *end = toolBar->addSeparator();
        view = std::make_unique<QGraphicsView>(scene.get());
        selection = std::make_unique<ElementSelection>(scene.get(), view.get(), nullptr);
        findBar = std::make_unique<FindBar>(selection.get(), toolBar, end);
        const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all) {
            if (item->type() == DiagramItem::Type && item != scene->startNode())
                nodes.append(static_cast<DiagramItem *>(item)->entryName());
        }
        std::sort(nodes.begin(), nodes.end());
    }
    ~Fixture()
    {
        findBar.reset();
        selection.reset();
        view.reset();
        history.reset();
        scene.reset();
        setCurrentDocumentRoot(nullptr);
        jv_free(document);
    }
    DiagramItem *node(const QByteArray &id) const
    {
        const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all) {
            if (item->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(item)->entryName() == id)
                return static_cast<DiagramItem *>(item);
        }
        return nullptr;
    }

    JsonValue *document = nullptr;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<EditHistory> history;
    std::unique_ptr<QWidget> toolBarHost;
    std::unique_ptr<QGraphicsView> view;
    std::unique_ptr<ElementSelection> selection;
    std::unique_ptr<FindBar> findBar;
    QList<QByteArray> nodes;
};

// Built on first use, and torn down while the application object still exists.
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// The window's delete of one node: its links first, then the node.
void deleteNode(Fixture &f, DiagramItem *node)
{
    node->removeAllLinks();
    f.scene->removeItem(node);
    delete node;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

// The reference: the whole document written out once.
static void BM_Reference_WriteDocument(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        char *t = jv_serialize(f.document);
        benchmark::DoNotOptimize(t);
        jv_free_text(t);
    }
}

// Ending a step after a move: the document compared with the last step's state.
static void BM_CommitMove(benchmark::State &state)
{
    Fixture &f = fixture();
    DiagramItem *n = f.node(f.nodes.at(17));
    int k = 0;
    for (auto _ : state) {
        n->setPos(n->pos() + QPointF((k++ % 2) ? -30 : 30, 0));
        f.history->commit(QStringLiteral("移动节点"));
    }
    f.history->stack()->clear();
}

static void undoRedo(benchmark::State &state, bool undo, bool deletion)
{
    Fixture &f = fixture();
    f.history->stack()->clear();
    const QByteArray id = f.nodes.at(deletion ? 4321 : 1234);
    if (deletion) {
        deleteNode(f, f.node(id));
    } else {
        DiagramItem *n = f.node(id);
        n->setPos(n->pos() + QPointF(40, 25));
    }
    f.history->commit(QStringLiteral("step"));
    if (!undo)
        f.history->undo();
    for (auto _ : state) {
        if (undo)
            f.history->undo();
        else
            f.history->redo();
        state.PauseTiming();
        if (undo)
            f.history->redo();
        else
            f.history->undo();
        state.ResumeTiming();
    }
    if (!undo)
        f.history->redo();
    f.history->undo();
    f.history->stack()->clear();
}

static void BM_UndoMove(benchmark::State &state)
{
    undoRedo(state, true, false);
}
static void BM_RedoMove(benchmark::State &state)
{
    undoRedo(state, false, false);
}
static void BM_UndoDeleteNode(benchmark::State &state)
{
    undoRedo(state, true, true);
}
static void BM_RedoDeleteNode(benchmark::State &state)
{
    undoRedo(state, false, true);
}

// 1,000 steps (moves and description edits of different nodes): the bytes the history keeps and
// the heap's growth, in MB.
static void BM_ThousandSteps(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.history->stack()->clear();
        const size_t heapBefore = heapInUse();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            const QByteArray &id = f.nodes.at((i * 37) % f.nodes.size());
            if (i % 2 == 0) {
                DiagramItem *n = f.node(id);
                n->setPos(n->pos() + QPointF(10, 10));
            } else {
                jo_set_string(flowNode(flowSection(jv_object(f.document)), id.constData()),
                              "description", "一次编辑");
            }
            f.history->commit(QStringLiteral("step"));
        }
        state.PauseTiming();
        state.counters["history_MB"] = double(f.history->cost()) / 1e6;
        state.counters["heap_growth_MB"] = (double(heapInUse()) - double(heapBefore)) / 1e6;
        state.counters["steps"] = f.history->stack()->count();
        while (f.history->stack()->canUndo())
            f.history->undo();
        f.history->stack()->clear();
        state.ResumeTiming();
    }
}

// Undoing one step that moved N nodes (the canvas finds each node by its id): the time per node
// should not grow with N.
static void BM_UndoMoveMany(benchmark::State &state)
{
    Fixture &f = fixture();
    f.history->stack()->clear();
    const int n = std::min(int(state.range(0)), int(f.nodes.size()));
    for (int i = 0; i < n; ++i) {
        DiagramItem *item = f.scene->node(f.nodes.at(i));
        item->setPos(item->pos() + QPointF(15, 5));
    }
    f.history->commit(QStringLiteral("移动节点"));
    for (auto _ : state) {
        f.history->undo();
        state.PauseTiming();
        f.history->redo();
        state.ResumeTiming();
    }
    f.history->undo();
    f.history->stack()->clear();
    state.counters["nodes"] = n;
    state.counters["us_per_node"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 300 steps that each set a 1 MB description, under the default budget: the bytes kept stay
// within it (and the steps left are counted), where without it they would be about 600 MB.
static void BM_BudgetedBigSteps(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray id = f.nodes.at(99);
    for (auto _ : state) {
        state.PauseTiming();
        f.history->stack()->clear();
        f.history->setMemoryBudget(EditHistory::kDefaultBudget);
        const int droppedBefore = f.history->droppedSteps();
        const size_t heapBefore = heapInUse();
        state.ResumeTiming();
        for (int i = 0; i < 300; ++i) {
            const std::string text(1 << 20, char('a' + i % 26));
            currentDocument()->setString({"flow", id.toStdString()}, "description", text.c_str());
            f.history->commit(QStringLiteral("step"));
        }
        state.PauseTiming();
        state.counters["history_MB"] = double(f.history->cost()) / 1e6;
        state.counters["heap_growth_MB"] = (double(heapInUse()) - double(heapBefore)) / 1e6;
        state.counters["steps_kept"] = f.history->stack()->count();
        state.counters["steps_dropped"] = f.history->droppedSteps() - droppedBefore;
        while (f.history->stack()->canUndo())
            f.history->undo();
        f.history->stack()->clear();
        state.ResumeTiming();
    }
}

static void BM_FindInFlow(benchmark::State &state)
{
    Fixture &f = fixture();
    // A caption some nodes carry, and a text no node holds (every text is read).
    const QString needle =
        state.range(0) ? QStringLiteral("没有这段文字") : QStringLiteral("预约回访");
    size_t found = 0;
    for (auto _ : state)
        found = findInFlow(flowSection(jv_object(f.document)), needle).size();
    state.counters["matches"] = double(found);
}

// As the toolbar's box does it: the search and the check that each match is on the canvas.
static void BM_FindBarMatches(benchmark::State &state)
{
    Fixture &f = fixture();
    f.findBar->box()->setText(QStringLiteral("F12"));
    size_t found = 0;
    for (auto _ : state)
        found = f.findBar->matches().size();
    state.counters["matches"] = double(found);
}

BENCHMARK(BM_Reference_WriteDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoDeleteNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoDeleteNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoMoveMany)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetedBigSteps)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindInFlow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBarMatches)->Unit(benchmark::kMillisecond);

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
    g_fixture.reset();
    return 0;
}
