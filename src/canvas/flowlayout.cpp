#include "canvas/flowlayout.h"

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/flowdoc.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace flowlayout {

namespace {

// Graphviz measures in points (1/72 inch), which are taken as scene units.
constexpr double kPointsPerInch = 72.0;
// Room between nodes of a layer and between layers, in inches.
const char *const kNodeSep = "0.35";
const char *const kRankSep = "0.6";
// Room between the nodes without links, in scene units.
constexpr qreal kGap = 30;
// Above this many nodes the layout trades some tidiness for time.
constexpr size_t kLargeGraph = 2000;

// Graphviz keeps global state; one layout at a time.
std::mutex &graphvizMutex()
{
    static std::mutex m;
    return m;
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel != nullptr && cancel->load();
}

char *str(const char *s)
{
    return const_cast<char *>(s);
}

struct GraphvizContext
{
    GVC_t *gvc = nullptr;
    Agraph_t *graph = nullptr;
    bool laidOut = false;
    ~GraphvizContext()
    {
        if (laidOut)
            gvFreeLayout(gvc, graph);
        if (graph != nullptr)
            agclose(graph);
        if (gvc != nullptr)
            gvFreeContext(gvc);
    }
};

// The nodes Graphviz did not place (those without links) in rows beside the laid-out flow, at
// the height of its top layer, about as wide as the block is tall.
void placeUnlinked(const Graph &graph, const std::vector<Agnode_t *> &placed, const QRectF &flow,
                   std::vector<QPointF> *positions)
{
    std::vector<size_t> rest;
    QSizeF cell;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i] != nullptr)
            continue;
        rest.push_back(i);
        cell = cell.expandedTo(graph.nodes[i].size);
    }
    if (rest.empty())
        return;
    cell += QSizeF(kGap, kGap);
    const int columns =
        std::max(1, int(std::ceil(std::sqrt(rest.size() * cell.height() / cell.width()))));
    const qreal left = flow.isEmpty() ? 0 : flow.right() + 3 * kGap;
    const qreal top = flow.isEmpty() ? 0 : flow.top();
    for (size_t k = 0; k < rest.size(); ++k) {
        const qreal x = left + (k % columns + 0.5) * cell.width();
        const qreal y = top + (k / columns + 0.5) * cell.height();
        (*positions)[rest[k]] = QPointF(x, y);
    }
}

} // namespace

Snapshot snapshotOf(DiagramScene *scene, bool selectionOnly)
{
    Snapshot s;
    auto take = [&s](DiagramItem *node) {
        const bool top =
            node->diagramType() == DiagramItem::Start || node->diagramType() == DiagramItem::Global;
        s.nodes.push_back(Node{node->nodeId(), node->boundingRect().size(), node->pos(), top});
        s.keys.push_back(node);
        for (const Arrow *link : node->links()) {
            if (link->sourceNode() == node)
                s.links.emplace_back(node, link->targetNode());
        }
    };
    if (selectionOnly) {
        for (QGraphicsItem *item : scene->selectedItems()) {
            if (item->type() == DiagramItem::Type)
                take(static_cast<DiagramItem *>(item));
        }
    } else {
        s.nodes.reserve(size_t(scene->nodes().size()));
        for (DiagramItem *node : scene->nodes())
            take(node);
    }
    return s;
}

Graph graphFrom(const Snapshot &snapshot)
{
    std::vector<int> order(snapshot.nodes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&snapshot](int a, int b) {
        const Node &x = snapshot.nodes[size_t(a)];
        const Node &y = snapshot.nodes[size_t(b)];
        if (x.top != y.top)
            return x.top;
        const bool xs = x.top && x.id == QLatin1String(kStartNodeId);
        const bool ys = y.top && y.id == QLatin1String(kStartNodeId);
        if (xs != ys)
            return xs;
        return x.id < y.id;
    });
    Graph g;
    g.nodes.reserve(order.size());
    QHash<const void *, int> index;
    index.reserve(int(order.size()));
    for (int i : order) {
        index.insert(snapshot.keys[size_t(i)], int(g.nodes.size()));
        g.nodes.push_back(snapshot.nodes[size_t(i)]);
    }
    // Links in the order of their sources, as the nodes are.
    std::vector<std::pair<int, int>> links;
    links.reserve(snapshot.links.size());
    for (const auto &l : snapshot.links) {
        const auto source = index.constFind(l.first);
        const auto target = index.constFind(l.second);
        if (source != index.constEnd() && target != index.constEnd())
            links.emplace_back(source.value(), target.value());
    }
    std::stable_sort(links.begin(), links.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) {
                         return a.first < b.first;
                     });
    g.links = std::move(links);
    return g;
}

Graph graphOf(DiagramScene *scene, bool selectionOnly)
{
    return graphFrom(snapshotOf(scene, selectionOnly));
}

std::vector<bool> backLinks(const Graph &graph)
{
    const int n = int(graph.nodes.size());
    std::vector<std::vector<int>> out(n); // link indices by source
    for (size_t i = 0; i < graph.links.size(); ++i)
        out[graph.links[i].first].push_back(int(i));
    std::vector<bool> back(graph.links.size(), false);
    enum State : char { Unseen, Open, Done };
    std::vector<State> state(n, Unseen);
    // An explicit stack: a chain of thousands of nodes would overflow the call stack.
    std::vector<std::pair<int, size_t>> stack; // node, next of its links to follow
    for (int root = 0; root < n; ++root) {
        if (state[root] != Unseen)
            continue;
        state[root] = Open;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto &[node, next] = stack.back();
            if (next == out[node].size()) {
                state[node] = Done;
                stack.pop_back();
                continue;
            }
            const int link = out[node][next++];
            const int target = graph.links[link].second;
            if (state[target] == Open)
                back[link] = true;
            else if (state[target] == Unseen) {
                state[target] = Open;
                stack.emplace_back(target, 0);
            }
        }
    }
    return back;
}

Result layOut(const Graph &graph, const std::atomic<bool> *cancel)
{
    Result result;
    if (graph.nodes.empty()) {
        result.ok = true;
        return result;
    }
    const std::vector<bool> back = backLinks(graph);
    std::lock_guard<std::mutex> lock(graphvizMutex());
    if (cancelled(cancel))
        return result;

    agseterr(AGERR); // warnings are not for the user
    GraphvizContext gv;
    gv.gvc = gvContext();
    gv.graph = agopen(str("flow"), Agdirected, nullptr);
    if (gv.gvc == nullptr || gv.graph == nullptr) {
        result.error = QStringLiteral("无法启动布局");
        return result;
    }
    Agraph_t *g = gv.graph;
    agattr(g, AGRAPH, str("rankdir"), str("TB"));
    agattr(g, AGRAPH, str("nodesep"), str(kNodeSep));
    agattr(g, AGRAPH, str("ranksep"), str(kRankSep));
    // No edge routing: the canvas draws its links straight.
    agattr(g, AGRAPH, str("splines"), str(""));
    // The newer ranking is many times faster on flows of many parts (each global flow is one).
    agattr(g, AGRAPH, str("newrank"), str("true"));
    if (graph.nodes.size() > kLargeGraph) {
        // Fewer rounds of crossing reduction and of the placement's optimisation: ten thousand
        // nodes in about a second, rather than a quarter of a minute.
        agattr(g, AGRAPH, str("mclimit"), str("0.05"));
        agattr(g, AGRAPH, str("nslimit"), str("0.1"));
        agattr(g, AGRAPH, str("nslimit1"), str("0.1"));
        agattr(g, AGRAPH, str("searchsize"), str("5"));
    }
    Agsym_t *width = agattr(g, AGNODE, str("width"), str("1"));
    Agsym_t *height = agattr(g, AGNODE, str("height"), str("1"));
    agattr(g, AGNODE, str("shape"), str("box"));
    agattr(g, AGNODE, str("fixedsize"), str("true"));
    agattr(g, AGNODE, str("label"), str(""));
    Agsym_t *constraint = agattr(g, AGEDGE, str("constraint"), str("true"));

    Agraph_t *topLayer = agsubg(g, str("entries"), 1);
    agsafeset(topLayer, str("rank"), str("min"), str(""));
    // Nodes without any link (not yet wired, or left over) would all sit on the top layer and
    // stretch it across the canvas; they go into a block of their own beside the flow.
    std::vector<bool> linked(graph.nodes.size(), false);
    for (const auto &[from, to] : graph.links)
        linked[size_t(from)] = linked[size_t(to)] = true;
    std::vector<Agnode_t *> nodes(graph.nodes.size(), nullptr);
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        const Node &n = graph.nodes[i];
        if (!linked[i] && !n.top)
            continue;
        const QByteArray name = "n" + QByteArray::number(qulonglong(i));
        nodes[i] = agnode(n.top ? topLayer : g, const_cast<char *>(name.constData()), 1);
        agxset(nodes[i], width,
               const_cast<char *>(QByteArray::number(n.size.width() / kPointsPerInch).constData()));
        agxset(
            nodes[i], height,
            const_cast<char *>(QByteArray::number(n.size.height() / kPointsPerInch).constData()));
    }
    for (size_t i = 0; i < graph.links.size(); ++i) {
        const auto &[from, to] = graph.links[i];
        Agedge_t *e = agedge(g, nodes[from], nodes[to], nullptr, 1);
        // A link closing a cycle does not take part in the layering, so the others all point down.
        if (back[i] && e != nullptr)
            agxset(e, constraint, str("false"));
    }
    if (cancelled(cancel))
        return result;
    if (gvLayout(gv.gvc, g, "dot") != 0) {
        result.error = QStringLiteral("布局失败");
        return result;
    }
    gv.laidOut = true;
    if (cancelled(cancel))
        return result;

    // Graphviz's y grows upwards; the canvas's downwards.
    const double top = GD_bb(g).UR.y;
    std::vector<QPointF> raw(graph.nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] != nullptr)
            raw[i] = QPointF(ND_coord(nodes[i]).x, top - ND_coord(nodes[i]).y);
    placeUnlinked(graph, nodes,
                  QRectF(QPointF(GD_bb(g).LL.x, 0), QPointF(GD_bb(g).UR.x, top - GD_bb(g).LL.y)),
                  &raw);

    // Where the laid-out nodes go: the start node stays put, or else the top left corner of what
    // the nodes covered stays.
    QPointF shift;
    int start = -1;
    for (size_t i = 0; i < graph.nodes.size() && start < 0; ++i)
        if (graph.nodes[i].top && graph.nodes[i].id == QLatin1String("Start"))
            start = int(i);
    if (start >= 0) {
        shift = graph.nodes[start].pos - raw[start];
    } else {
        QRectF before, after;
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const QSizeF s = graph.nodes[i].size;
            const QPointF half(s.width() / 2, s.height() / 2);
            before |= QRectF(graph.nodes[i].pos - half, s);
            after |= QRectF(raw[i] - half, s);
        }
        shift = before.topLeft() - after.topLeft();
    }
    result.positions.reserve(raw.size());
    for (const QPointF &p : raw)
        result.positions.emplace_back(std::round(p.x() + shift.x()), std::round(p.y() + shift.y()));
    result.ok = true;
    return result;
}

int applyPositions(DiagramScene *scene, const std::vector<std::pair<QString, QPointF>> &positions)
{
    QHash<QString, DiagramItem *> nodes;
    for (QGraphicsItem *item : scene->items())
        if (item->type() == DiagramItem::Type)
            nodes.insert(static_cast<DiagramItem *>(item)->nodeId(),
                         static_cast<DiagramItem *>(item));
    int moved = 0;
    for (const auto &[id, pos] : positions) {
        DiagramItem *node = nodes.value(id);
        if (node == nullptr)
            continue;
        node->setPos(pos);
        ++moved;
    }
    return moved;
}

QByteArray graphText(const Graph &graph)
{
    QByteArray out;
    out.reserve(int(graph.nodes.size() * 32 + graph.links.size() * 14 + 32));
    out += QByteArray::number(qulonglong(graph.nodes.size())) + ' '
           + QByteArray::number(qulonglong(graph.links.size())) + '\n';
    for (const Node &n : graph.nodes) {
        out += QByteArray::number(n.size.width(), 'g', 17) + ' '
               + QByteArray::number(n.size.height(), 'g', 17) + ' '
               + QByteArray::number(n.pos.x(), 'g', 17) + ' '
               + QByteArray::number(n.pos.y(), 'g', 17) + (n.top ? " 1 " : " 0 ")
               + n.id.toUtf8().toHex() + '\n';
    }
    for (const auto &l : graph.links)
        out += QByteArray::number(l.first) + ' ' + QByteArray::number(l.second) + '\n';
    return out;
}

namespace {

// The text's lines split into their fields, one line at a time.
class Fields
{
public:
    explicit Fields(const QByteArray &text) : m_lines(text.split('\n')) {}
    // The next line's fields; false past the last line.
    bool next(QList<QByteArray> *fields)
    {
        if (m_at >= m_lines.size())
            return false;
        *fields = m_lines.at(m_at++).split(' ');
        return true;
    }
    // Whether only empty lines are left.
    bool atEnd() const
    {
        for (int i = m_at; i < m_lines.size(); ++i) {
            if (!m_lines.at(i).isEmpty())
                return false;
        }
        return true;
    }

private:
    QList<QByteArray> m_lines;
    int m_at = 0;
};

bool number(const QByteArray &field, double *x)
{
    bool ok = false;
    *x = field.toDouble(&ok);
    return ok && std::isfinite(*x);
}

} // namespace

bool readGraphText(const QByteArray &text, Graph *graph)
{
    Fields lines(text);
    QList<QByteArray> f;
    bool okNodes = false;
    bool okLinks = false;
    if (!lines.next(&f) || f.size() != 2)
        return false;
    const qulonglong nodes = f[0].toULongLong(&okNodes);
    const qulonglong links = f[1].toULongLong(&okLinks);
    // Every node and link takes a line of its own, so the counts cannot exceed the text.
    if (!okNodes || !okLinks || nodes + links > qulonglong(text.size()))
        return false;
    Graph g;
    g.nodes.resize(size_t(nodes));
    for (Node &n : g.nodes) {
        double v[4];
        if (!lines.next(&f) || f.size() != 6 || !number(f[0], &v[0]) || !number(f[1], &v[1])
            || !number(f[2], &v[2]) || !number(f[3], &v[3]) || (f[4] != "0" && f[4] != "1"))
            return false;
        const QByteArray id = QByteArray::fromHex(f[5]);
        // fromHex skips what is no hex digit; the round trip tells a damaged id.
        if (id.toHex() != f[5])
            return false;
        n.id = QString::fromUtf8(id);
        n.size = QSizeF(v[0], v[1]);
        n.pos = QPointF(v[2], v[3]);
        n.top = f[4] == "1";
    }
    g.links.reserve(size_t(links));
    for (qulonglong i = 0; i < links; ++i) {
        bool okSource = false;
        bool okTarget = false;
        if (!lines.next(&f) || f.size() != 2)
            return false;
        const qulonglong s = f[0].toULongLong(&okSource);
        const qulonglong t = f[1].toULongLong(&okTarget);
        if (!okSource || !okTarget || s >= nodes || t >= nodes)
            return false;
        g.links.emplace_back(int(s), int(t));
    }
    if (!lines.atEnd())
        return false;
    *graph = std::move(g);
    return true;
}

QByteArray resultText(const Result &result)
{
    if (!result.ok)
        return "error " + result.error.simplified().toUtf8() + '\n';
    QByteArray out = "ok\n";
    for (const QPointF &p : result.positions)
        out += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + '\n';
    return out;
}

bool readResultText(const QByteArray &text, size_t nodes, Result *result)
{
    if (text.startsWith("error ")) {
        result->ok = false;
        result->error = QString::fromUtf8(text.mid(6)).trimmed();
        result->positions.clear();
        return true;
    }
    Fields lines(text);
    QList<QByteArray> f;
    if (!lines.next(&f) || f.size() != 1 || f[0] != "ok")
        return false;
    std::vector<QPointF> positions(nodes);
    for (QPointF &p : positions) {
        double x = 0;
        double y = 0;
        if (!lines.next(&f) || f.size() != 2 || !number(f[0], &x) || !number(f[1], &y))
            return false;
        p = QPointF(x, y);
    }
    if (!lines.atEnd())
        return false;
    result->ok = true;
    result->error.clear();
    result->positions = std::move(positions);
    return true;
}

} // namespace flowlayout
