// The real window, offscreen: the application object and the main window with its default
// panels, over generated scripts of 10,000 and 100,000 nodes and one of 10,000 nodes with 50,000
// knowledge-base prompts. Each measure runs beside its floor in the same run, and the ratios are
// printed after the table:
// - a click on a node until the canvas and the property tree are painted, beside a click on a
//   plain QGraphicsScene and QGraphicsView holding a polygon per node and a line per link;
// - one step of a node's drag, as mouse input through the window, beside the same on that scene;
// - one key typed into a property's editor until the property tree and canvas are painted,
//   beside a QStandardItemModel with the same rows taking the text with setData;
// - one knowledge-base cell committed with Enter at 50,000 prompts, beside a QStandardItemModel
//   of the same rows and columns committed the same way;
// - the save button, beside RapidJSON writing the same document indented and putting it on disk
//   the careful way (temporary file, sync, rename, folder sync);
// - closing the window until its scene is gone, beside closing and deleting the plain view;
// - the peak resident memory of opening, showing and clicking (each in a child process of its
//   own), beside the JSON tree and the plain scene; and the edit history's bytes per step after
//   1,000 knowledge-base edits, beside twice the changed prompt's text.
// Painting is forced inside each timed region: what the input's events have not painted yet is
// repainted there. What the window does later on its own (the title's check 200 ms after input,
// the checks 400 ms after an edit, the recovery copy) runs between the timed regions, never in
// them.

#include "durablewrite.h"
#include "flowgen.h"
#include "scriptedprompts.h"

#include "app/edithistory.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "base/stringlists.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "findings/findingspanel.h"
#include "kb/kbitemmodel.h"
#include "kb/kbpromptiteminfo.h"
#include "model/json.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kKbNodes = 10000;
constexpr int kKbPrompts = 50000;
constexpr int kKbEdits = 1000;
constexpr int kDescription = KBPromptItemInfo::DescriptionColumn; // a plain text cell
// The history stops growing the count of edits here; beyond it the machine would run out of
// memory before 1,000 edits at today's bytes per step.
constexpr double kHistoryLimitBytes = 3e9;

std::string g_dir;                    // the scripts and saved files, on disk
ScriptedPrompts *g_prompts = nullptr; // records whatever the window asks; not owned
QSize g_canvasSize;                   // the window's canvas viewport, for the plain view

// --- the scripts ------------------------------------------------------------------------------

void writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// The generated script with its prompt pool grown to prompts entries, each in one class, with
// the fields the knowledge-base tree shows.
std::string withPrompts(const std::string &text, int prompts)
{
    JsonValue *doc = jv_parse(text.c_str());
    JsonObject *root = jv_object(doc);
    JsonObject *pool = jo_get_object(root, "prompt");
    JsonObject *kb = jo_get_object(root, "kb");
    const uint32_t classes = jo_count(kb);
    for (int n = 1; int(jo_count(pool)) < prompts; ++n) {
        const QByteArray id = "P" + QByteArray::number(n);
        if (jo_has(pool, id.constData()))
            continue;
        JsonValue *v = jv_init_object();
        JsonObject *p = jv_object(v);
        const QString said = QStringLiteral("您好，第%1条知识的回答。").arg(n);
        jo_set_string(p, "name", QStringLiteral("问题%1").arg(n).toUtf8().constData());
        setJsonStringList(p, "keywords", {QStringLiteral("价格%1").arg(n % 97), "多少钱"});
        setJsonStringList(p, "playbacks", {QStringLiteral("voice/%1.wav").arg(n), said});
        setJsonStringList(p, "playbacks_text", {said});
        jo_set_string(p, "repetition", "0");
        jo_set_string(p, "description", QStringLiteral("知识%1").arg(n).toUtf8().constData());
        jo_set_value(pool, id.constData(), v);
        JsonObject *cls = jv_object(jo_value_at(kb, uint32_t(n) % classes));
        ja_append_string(jv_array(jo_get_value(cls, "prompts")), id.constData());
    }
    char *out = jv_serialize_pretty(doc);
    std::string result = out;
    jv_free_text(out);
    jv_free(doc);
    return result;
}

// The script's file, written on first use: nodes from the project's generator, and the prompt
// pool grown to prompts entries when prompts is not 0.
QString scriptPath(int nodes, int prompts = 0)
{
    static std::map<std::pair<int, int>, QString> made;
    QString &path = made[{nodes, prompts}];
    if (path.isEmpty()) {
        const std::string file =
            g_dir + "/flow-" + std::to_string(nodes) + "-" + std::to_string(prompts) + ".json";
        const std::string text = generateFlowDocument(nodes, 20240611u);
        writeText(file, prompts ? withPrompts(text, prompts) : text);
        path = QFile::decodeName(file.c_str());
    }
    return path;
}

std::string readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// --- painting and waiting ---------------------------------------------------------------------

// Counts the paint events of the widgets it watches. finish() runs the events the input left
// and then repaints each watched widget that they did not paint, so every watched widget is
// painted once inside the timed region.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::initializer_list<QWidget *> widgets) : m_widgets(widgets)
    {
        for (QWidget *w : m_widgets)
            w->installEventFilter(this);
    }
    void finish()
    {
        m_painted.clear();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        for (QWidget *w : m_widgets) {
            if (!m_painted.contains(w))
                w->repaint();
        }
        m_paints += m_painted.size();
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted.insert(watched);
        return false;
    }

private:
    QList<QWidget *> m_widgets;
    QSet<QObject *> m_painted;
    int m_paints = 0;
};

// Lets the window finish what it does on its own after an input: waits until no check has been
// running for a little more than the recovery copy's delay after an edit step.
void waitUntilQuiet(const FindingsPanel *findings)
{
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1200) {
        QTest::qWait(20);
        if (findings != nullptr && findings->checking())
            quiet.restart();
    }
}

void showAndWait(QWidget *w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        std::fprintf(stderr, "a window was not exposed\n");
}

void press(QGraphicsView *view, QPointF at)
{
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
}

void release(QGraphicsView *view, QPointF at)
{
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
}

void dragTo(QGraphicsView *view, QPoint at)
{
    QWidget *port = view->viewport();
    QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
}

// The two items of type nearest to the middle of the view, leaving out skip.
std::vector<QGraphicsItem *> twoNearMiddle(QGraphicsView *view, int type, QGraphicsItem *skip)
{
    const QPointF mid = view->mapToScene(view->viewport()->rect().center());
    std::vector<QGraphicsItem *> found;
    for (QGraphicsItem *item : view->items(view->viewport()->rect())) {
        if (item->type() == type && item != skip)
            found.push_back(item);
    }
    std::sort(found.begin(), found.end(), [mid](QGraphicsItem *a, QGraphicsItem *b) {
        return QLineF(a->pos(), mid).length() < QLineF(b->pos(), mid).length();
    });
    found.resize(std::min<size_t>(found.size(), 2));
    return found;
}

// A copy of model's rows (display texts) in a QStandardItemModel.
void copyRows(const QAbstractItemModel *model, const QModelIndex &parent, QStandardItem *into)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        QList<QStandardItem *> row;
        for (int c = 0; c < model->columnCount(parent); ++c)
            row.append(new QStandardItem(model->index(r, c, parent).data().toString()));
        into->appendRow(row);
        copyRows(model, model->index(r, 0, parent), row.first());
    }
}

std::unique_ptr<QStandardItemModel> copyOf(const QAbstractItemModel *model)
{
    auto copy = std::make_unique<QStandardItemModel>(0, model->columnCount());
    copyRows(model, QModelIndex(), copy->invisibleRootItem());
    return copy;
}

// --- the window -------------------------------------------------------------------------------

// The main window over a script, built as the editor builds it once the script is loaded.
struct Window
{
    // Loads path through the application's session first, as the open dialog's choice is loaded;
    // an empty path keeps the document the application has.
    explicit Window(const QString &path)
    {
        TalvaneApp *app = TalvaneApp::instance();
        if (!path.isEmpty())
            app->session().load(path);
        setCurrentDocument(&app->session().document());
        w = std::make_unique<TalvaneWidget>();
        showAndWait(w.get());
        canvas = w->findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
        tree = w->findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
        kbTree = w->findChild<QTreeView *>(QStringLiteral("treeView_kb"));
        settle();
        const auto nodes = twoNearMiddle(canvas, DiagramItem::Type, w->scene()->startNode());
        a = nodes.size() > 1 ? nodes[0] : nullptr;
        b = nodes.size() > 1 ? nodes[1] : nullptr;
    }
    ~Window()
    {
        if (w)
            w->close();
    }
    void settle() const { waitUntilQuiet(w->findingsPanel()); }

    std::unique_ptr<TalvaneWidget> w;
    QGraphicsView *canvas = nullptr;
    QTreeView *tree = nullptr;
    QTreeView *kbTree = nullptr;
    QGraphicsItem *a = nullptr; // two nodes near the middle of the canvas
    QGraphicsItem *b = nullptr;
};

// One window at a time: built for a script on first use, kept for the measures that follow.
std::unique_ptr<Window> g_window;
QString g_windowScript;

// Closes the window the measures share. Its script may have been changed by them (a drag, an
// edit): the exit question that brings is answered "No" and is no question of the measure's.
void dropWindow()
{
    if (!g_window)
        return;
    const int before = g_prompts->calls.size();
    g_prompts->choices.enqueue(Prompts::Choice::No);
    g_window.reset();
    g_prompts->choices.clear();
    while (g_prompts->calls.size() > before)
        g_prompts->calls.removeLast();
}

Window &window(const QString &path)
{
    if (!g_window || g_windowScript != path) {
        dropWindow();
        g_window = std::make_unique<Window>(path);
        g_windowScript = path;
        if (g_canvasSize.isEmpty())
            g_canvasSize = g_window->canvas->viewport()->size();
    }
    return *g_window;
}

// --- the plain floor --------------------------------------------------------------------------

// A polygon item per node and a line per link at the script's positions, in a plain view of the
// window's canvas size centred where the window starts (the start node).
struct PlainCanvas
{
    explicit PlainCanvas(const JsonObject *root)
    {
        const JsonObject *flow = jo_get_object(root, "flow");
        QHash<QByteArray, QPointF> at;
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const JsonObject *e = jv_object(jo_value_at(flow, i));
            at.insert(jo_name_at(flow, i), QPointF(jo_path_get_number(e, "position.x"),
                                                   jo_path_get_number(e, "position.y")));
        }
        const QPolygonF shape(QRectF(-50, -25, 100, 50));
        for (auto it = at.cbegin(); it != at.cend(); ++it) {
            auto *item = scene.addPolygon(shape, QPen(Qt::black), QBrush(Qt::white));
            item->setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable);
            item->setPos(it.value());
            if (it.key() == "Start")
                start = item;
        }
        for (uint32_t i = 0; i < jo_count(flow); ++i) {
            const JsonObject *links = jo_get_object(jv_object(jo_value_at(flow, i)), "subflow");
            for (uint32_t k = 0; k < jo_count(links); ++k) {
                const auto to = at.constFind(jo_name_at(links, k));
                if (to != at.cend())
                    scene.addLine(QLineF(at.value(jo_name_at(flow, i)), *to), QPen(Qt::black, 2))
                        ->setZValue(-1000);
            }
        }
        view = std::make_unique<QGraphicsView>(&scene);
        view->resize(g_canvasSize.isEmpty() ? QSize(800, 600) : g_canvasSize);
        showAndWait(view.get());
        view->centerOn(at.value("Start"));
        QCoreApplication::processEvents();
        const auto near = twoNearMiddle(view.get(), QGraphicsPolygonItem::Type, start);
        a = near.at(0);
        b = near.at(1);
    }
    QGraphicsScene scene;
    std::unique_ptr<QGraphicsView> view;
    QGraphicsItem *start = nullptr;
    QGraphicsItem *a = nullptr;
    QGraphicsItem *b = nullptr;
};

std::unique_ptr<PlainCanvas> plainCanvas(const QString &path)
{
    JsonValue *doc = jv_parse(readText(path).c_str());
    auto canvas = std::make_unique<PlainCanvas>(jv_object(doc));
    jv_free(doc);
    return canvas;
}

// One plain canvas at a time, like the window.
std::unique_ptr<PlainCanvas> g_plain;
QString g_plainScript;

PlainCanvas &plain(const QString &path)
{
    if (!g_plain || g_plainScript != path) {
        g_plain.reset();
        g_plain = plainCanvas(path);
        g_plainScript = path;
    }
    return *g_plain;
}

void expectNothingAsked(benchmark::State &state)
{
    if (!g_prompts->calls.isEmpty()) {
        const std::string asked = "the window asked: " + g_prompts->kinds().join(',').toStdString();
        state.SkipWithError(asked.c_str());
    }
    g_prompts->clear();
}

// --- the measures -----------------------------------------------------------------------------

void clickWindow(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    PaintWatch watch{f.canvas->viewport(), f.tree->viewport()};
    int k = 0;
    for (auto _ : state) {
        const QPointF at = (k++ % 2 ? f.b : f.a)->pos();
        press(f.canvas, at);
        release(f.canvas, at);
        watch.finish();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
    state.counters["paints"] = double(watch.paints()) / double(k);
    state.counters["items"] = double(f.w->scene()->items().size());
    expectNothingAsked(state);
}

void clickFloor(benchmark::State &state, const QString &path)
{
    PlainCanvas &f = plain(path);
    PaintWatch watch{f.view->viewport()};
    int k = 0;
    for (auto _ : state) {
        const QPointF at = (k++ % 2 ? f.b : f.a)->pos();
        press(f.view.get(), at);
        release(f.view.get(), at);
        watch.finish();
    }
    state.counters["paints"] = double(watch.paints()) / double(k);
    state.counters["items"] = double(f.scene.items().size());
}

// Steps of a drag held down on a node; each moves it a few pixels and repaints the canvas.
template <typename Settle>
void dragSteps(benchmark::State &state, QGraphicsView *view, QGraphicsItem *node, Settle settle)
{
    PaintWatch watch{view->viewport()};
    const QPointF origin = node->pos();
    press(view, origin);
    settle();
    const QPoint from = view->mapFromScene(origin);
    int k = 0;
    for (auto _ : state) {
        dragTo(view, from + QPoint(4 + k % 9, 3 * (k % 5)));
        ++k;
        watch.finish();
    }
    release(view, node->pos());
    settle();
    state.counters["paints"] = double(watch.paints()) / double(k);
    state.counters["moved_px"] = QLineF(origin, node->pos()).length();
}

void dragWindow(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    dragSteps(state, f.canvas, f.a, [&f] { f.settle(); });
    expectNothingAsked(state);
}

void dragFloor(benchmark::State &state, const QString &path)
{
    PlainCanvas &f = plain(path);
    dragSteps(state, f.view.get(), f.a, [] { QCoreApplication::processEvents(); });
}

// Keys typed into the editor of the node's description, alternately a letter and a backspace;
// the window writes every change through.
void propertyWindow(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    press(f.canvas, f.a->pos());
    release(f.canvas, f.a->pos());
    f.settle();
    const QModelIndex cell = f.tree->model()->index(0, 1);
    f.tree->edit(cell);
    QWidget *editor = f.tree->indexWidget(cell);
    QLineEdit *line = editor ? editor->findChild<QLineEdit *>() : nullptr;
    if (line == nullptr) {
        state.SkipWithError("no editor for the description");
        return;
    }
    f.settle();
    PaintWatch watch{f.tree->viewport(), f.canvas->viewport()};
    int k = 0;
    for (auto _ : state) {
        if (k++ % 2 == 0)
            QTest::keyClick(line, 'x');
        else
            QTest::keyClick(line, Qt::Key_Backspace);
        watch.finish();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
    state.counters["paints"] = double(watch.paints()) / double(k);
    state.counters["rows"] = double(f.tree->model()->rowCount());
    f.tree->closePersistentEditor(cell);
    f.canvas->setFocus();
    f.settle();
    expectNothingAsked(state);
}

// The same rows in a QStandardItemModel, in a tree of the window's property tree's size, each key
// handed to the model with setData.
void propertyFloor(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    press(f.canvas, f.a->pos());
    release(f.canvas, f.a->pos());
    f.settle();
    std::unique_ptr<QStandardItemModel> model = copyOf(f.tree->model());
    QTreeView tree;
    tree.setModel(model.get());
    tree.resize(f.tree->size());
    tree.expandAll();
    showAndWait(&tree);
    const QModelIndex cell = model->index(0, 1);
    tree.edit(cell);
    auto *line = qobject_cast<QLineEdit *>(tree.indexWidget(cell));
    if (line == nullptr) {
        state.SkipWithError("no editor");
        return;
    }
    QObject::connect(line, &QLineEdit::textEdited, model.get(),
                     [&](const QString &text) { model->setData(cell, text); });
    QCoreApplication::processEvents();
    PaintWatch watch{tree.viewport()};
    int k = 0;
    for (auto _ : state) {
        if (k++ % 2 == 0)
            QTest::keyClick(line, 'x');
        else
            QTest::keyClick(line, Qt::Key_Backspace);
        watch.finish();
    }
    state.counters["paints"] = double(watch.paints()) / double(k);
    state.counters["rows"] = double(model->rowCount());
}

// A knowledge-base cell (a prompt's description under the all-items node) committed with Enter
// in view: the editor is opened and filled outside the timed region.
template <typename Settle> void kbEdits(benchmark::State &state, QTreeView *view, Settle settle)
{
    QAbstractItemModel *model = view->model();
    const QModelIndex all = model->index(0, 0);
    view->expand(all);
    settle();
    PaintWatch watch{view->viewport()};
    const int prompts = model->rowCount(all);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QModelIndex cell = model->index((k * 7919) % prompts, kDescription, all);
        view->scrollTo(cell);
        view->edit(cell);
        auto *line = qobject_cast<QLineEdit *>(view->indexWidget(cell));
        if (line == nullptr) {
            state.SkipWithError("no editor");
            break;
        }
        line->setText(QStringLiteral("改过的描述%1").arg(k++));
        settle();
        state.ResumeTiming();
        QTest::keyClick(line, Qt::Key_Return);
        watch.finish();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["paints"] = k ? double(watch.paints()) / double(k) : 0;
    state.counters["prompts"] = double(prompts);
}

void kbWindow(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    f.w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    kbEdits(state, f.kbTree, [&f] { f.settle(); });
    f.w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(0);
    f.settle();
    expectNothingAsked(state);
}

void kbFloor(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    std::unique_ptr<QStandardItemModel> model = copyOf(f.w->kbModel());
    QTreeView tree;
    tree.setModel(model.get());
    tree.resize(f.kbTree->size());
    showAndWait(&tree);
    kbEdits(state, &tree, [] { QCoreApplication::processEvents(); });
}

// 1,000 edits of different prompts' descriptions, each ended as the window ends it; the bytes
// the history keeps per step, beside the changed prompt's text before and after.
void kbHistory(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    EditHistory *history = f.w->editHistory();
    KBItemModel *model = f.w->kbModel();
    const QModelIndex all = model->index(0, 0);
    const int prompts = model->rowCount(all);
    for (auto _ : state) {
        history->stack()->clear();
        int k = 0;
        for (; k < kKbEdits && double(history->cost()) < kHistoryLimitBytes; ++k) {
            model->setData(model->index((k * 7919) % prompts, kDescription, all),
                           QStringLiteral("第%1次修改").arg(k));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        state.PauseTiming();
        // The generated prompts are alike: the first one's text stands for each edited one.
        JsonObject *pool = jo_get_object(currentDocumentRoot(), "prompt");
        char *text = jv_serialize(jo_value_at(pool, 0));
        const double changed = 2.0 * double(std::strlen(text));
        jv_free_text(text);
        const double perStep = double(history->cost()) / double(std::max(k, 1));
        state.counters["edits"] = k;
        state.counters["history_MB"] = double(history->cost()) / 1e6;
        state.counters["per_step_B"] = perStep;
        state.counters["at_1000_edits_MB"] = perStep * kKbEdits / 1e6;
        state.counters["floor_per_step_B"] = changed;
        state.counters["ratio"] = perStep / changed;
        history->stack()->clear();
        f.settle();
        state.ResumeTiming();
    }
    expectNothingAsked(state);
}

// Saves come seconds apart, and on a virtual machine the memory freed meanwhile (the last
// save's text, the replaced file's cached pages) may go back to the host: the next write then
// pays for fresh pages, several times the copying itself. Back to back, one side would reuse
// the pages the last save freed and the other not; each save on both sides follows the same
// pause, so both pay what a designer's save pays.
void pauseBeforeSave()
{
    QThread::msleep(3000);
}

void saveWindow(benchmark::State &state, const QString &path)
{
    Window &f = window(path);
    auto *save = f.w->findChild<QToolButton *>(QStringLiteral("toolButton_save"));
    int edits = 0;
    for (auto _ : state) {
        // A save follows an edit, as a designer's does: the text differs from the last one.
        state.PauseTiming();
        currentDocument()->setString({"flow", "Start"}, "description",
                                     std::to_string(++edits).c_str());
        f.settle();
        pauseBeforeSave();
        state.ResumeTiming();
        QTest::mouseClick(save, Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    expectNothingAsked(state);
}

void saveFloor(benchmark::State &state, const QString &path)
{
    const std::string text = readText(path);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    const std::string target = g_dir + "/reference.json";
    for (auto _ : state) {
        state.PauseTiming();
        pauseBeforeSave();
        state.ResumeTiming();
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 4);
        doc.Accept(writer);
        if (!replaceDurably(g_dir, target, buffer.GetString(), buffer.GetSize()))
            state.SkipWithError("cannot write");
    }
    state.counters["MB"] = double(text.size()) / 1e6;
    std::remove(target.c_str());
}

void closeWindow(benchmark::State &state, const QString &path)
{
    dropWindow();
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Window>(path);
        state.ResumeTiming();
        f->w->close();
        f->w.reset();
    }
    expectNothingAsked(state);
}

void closeFloor(benchmark::State &state, const QString &path)
{
    g_plain.reset();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PlainCanvas> f = plainCanvas(path);
        state.ResumeTiming();
        f->view->close();
        f.reset();
    }
}

// --- peak memory, each side in a child process ------------------------------------------------

long long peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The child: opens path as the editor does (on the command line), shows the window, lets it
// settle, clicks a node and paints; or reads path into the JSON tree and builds, shows and clicks
// the plain canvas. Prints the peak resident memory in KiB.
int peakChild(char *program, const char *side, char *path)
{
    int argc = 2;
    char *argv[] = {program, path, nullptr};
    if (std::strcmp(side, "window") == 0) {
        ScriptedPrompts prompts;
        TalvaneApp app(argc, argv);
        if (app.loadResult() != DocumentSession::LoadResult::Loaded)
            return 1;
        Window f{QString()};
        press(f.canvas, f.a->pos());
        release(f.canvas, f.a->pos());
        PaintWatch{f.canvas->viewport(), f.tree->viewport()}.finish();
        f.settle();
        std::printf("%lld\n", peakKiB());
    } else {
        QApplication app(argc, argv);
        JsonValue *doc = jv_parse(readText(QFile::decodeName(path)).c_str());
        PlainCanvas f(jv_object(doc));
        press(f.view.get(), f.a->pos());
        release(f.view.get(), f.a->pos());
        PaintWatch{f.view->viewport()}.finish();
        std::printf("%lld\n", peakKiB());
        jv_free(doc);
    }
    std::fflush(stdout);
    return 0;
}

double childPeakMB(const char *side, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak-child"), QString::fromLatin1(side), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() * 1024 / 1e6;
}

void peakMemory(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        const double window = childPeakMB("window", path);
        const double floor = childPeakMB("floor", path);
        if (window < 0 || floor < 0)
            state.SkipWithError("a child failed");
        state.counters["window_MB"] = window;
        state.counters["floor_MB"] = floor;
        state.counters["ratio"] = window / floor;
        state.counters["script_MB"] = double(QFile(path).size()) / 1e6;
    }
}

// --- the table of ratios ----------------------------------------------------------------------

// Keeps each row's time and the counters of the rows that give their own ratio, and prints every
// measure beside its floor after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.function_name;
            const size_t slash = name.find('/');
            const std::string measure = name.substr(0, name.find('/', slash + 1));
            if (r.counters.count("ratio")) {
                m_own[name] = r.counters;
                m_order.push_back(name);
            } else if (name.find("/window") != std::string::npos) {
                m_window[measure] = r.GetAdjustedRealTime();
                m_order.push_back(measure);
            } else if (name.find("/floor") != std::string::npos) {
                m_floor[measure] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\n%-28s %12s %12s %8s\n", "measure", "window", "floor", "ratio");
        for (const std::string &m : m_order) {
            const auto own = m_own.find(m);
            if (own != m_own.end()) {
                const bool history = own->second.count("per_step_B") != 0;
                const char *key = history ? "per_step_B" : "window_MB";
                const char *floorKey = history ? "floor_per_step_B" : "floor_MB";
                std::printf("%-28s %10.1f %s %10.1f %s %8.2f\n", m.c_str(),
                            own->second.at(key).value, history ? "B " : "MB",
                            own->second.at(floorKey).value, history ? "B " : "MB",
                            own->second.at("ratio").value);
                continue;
            }
            const auto floor = m_floor.find(m);
            const double w = m_window.at(m);
            const double f = floor != m_floor.end() ? floor->second : -1;
            std::printf("%-28s %9.3f ms %9.3f ms %8.2f\n", m.c_str(), w, f, f > 0 ? w / f : -1);
        }
    }

private:
    std::map<std::string, double> m_window;
    std::map<std::string, double> m_floor;
    std::map<std::string, benchmark::UserCounters> m_own;
    std::vector<std::string> m_order;
};

using Measure = void (*)(benchmark::State &, const QString &);

// Registers measure over the script of nodes and prompts (written when the measure first runs).
void add(const std::string &name, Measure measure, int nodes, int prompts, int iterations)
{
    auto *b = benchmark::RegisterBenchmark(
        name.c_str(), [=](benchmark::State &s) { measure(s, scriptPath(nodes, prompts)); });
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (iterations > 0)
        b->Iterations(iterations);
}

void registerMeasures()
{
    for (int nodes : {10000, 100000}) {
        const std::string n = "/" + std::to_string(nodes / 1000) + "k";
        const int few = nodes > 10000 ? 10 : 20;
        add("click" + n + "/window", clickWindow, nodes, 0, few);
        add("click" + n + "/floor", clickFloor, nodes, 0, 0);
        add("drag_step" + n + "/window", dragWindow, nodes, 0, 0);
        add("drag_step" + n + "/floor", dragFloor, nodes, 0, 0);
        add("property_edit" + n + "/window", propertyWindow, nodes, 0, few);
        add("property_edit" + n + "/floor", propertyFloor, nodes, 0, 0);
        add("save" + n + "/window", saveWindow, nodes, 0, 5);
        add("save" + n + "/floor", saveFloor, nodes, 0, 5);
        add("close" + n + "/window", closeWindow, nodes, 0, 3);
        add("close" + n + "/floor", closeFloor, nodes, 0, 3);
        add("peak_memory" + n, peakMemory, nodes, 0, 1);
    }
    add("kb_edit/50k_prompts/window", kbWindow, kKbNodes, kKbPrompts, 10);
    add("kb_edit/50k_prompts/floor", kbFloor, kKbNodes, kKbPrompts, 10);
    add("kb_history/1000_edits", kbHistory, kKbNodes, kKbPrompts, 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TalvaneApp::setSettingsIdentity();
    Q_INIT_RESOURCE(dialogs);
    Q_INIT_RESOURCE(toolbar);
    if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0)
        return peakChild(argv[0], argv[2], argv[3]);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Scripts and saves go to a folder on the disk the scripts live on (TALVANE_BENCH_DIR, else a
    // new folder in the working directory); the settings and recovery copies to a home inside it.
    char tmpl[] = "bench_window.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    const std::string home = g_dir + "/home";
    qputenv("HOME", home.c_str());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").c_str());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").c_str());
    // Qt's platform set-up wants a runtime folder only the user can enter, as the editor provides.
    const std::string runtime = home + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime.c_str()));
    QFile::setPermissions(QString::fromLocal8Bit(runtime.c_str()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.c_str());

    ScriptedPrompts prompts; // outlives the application, whose exit save may ask
    g_prompts = &prompts;
    {
        // Started without a script: the open dialog is cancelled, a new script is made, and a
        // window over it gives the canvas's size.
        int appArgc = 1;
        TalvaneApp app(appArgc, argv);
        window(QString());
        // Closing a window over a new script asks for a file name; none is given, and the
        // script goes without a save.
        prompts.files.enqueue(QString());
        prompts.answers.enqueue(true);
        g_window.reset();
        prompts.clear();
        registerMeasures();
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatios();
        dropWindow();
        g_plain.reset();
        // The exit save writes whatever the measures left (into the folder that goes next), under
        // the script's name or, for the new script, under one given here.
        prompts.answers.enqueue(true);
        prompts.files.enqueue(QString::fromLocal8Bit((g_dir + "/exit.json").c_str()));
    }
    g_prompts = nullptr;
    if (!dir)
        QDir(QString::fromLocal8Bit(g_dir.c_str())).removeRecursively();
    benchmark::Shutdown();
    return 0;
}
