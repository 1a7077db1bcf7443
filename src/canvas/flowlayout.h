#pragma once
// The automatic layout of a flow: nodes in layers from top to bottom, starting at the start node,
// the global nodes beside it at the top with their own flows below them, computed by Graphviz's
// "dot" layout. The graph handed to it and the positions taken back are plain values, so the
// layout runs on a worker thread over a copy while the canvas stays as it is.

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <utility>
#include <vector>

class DiagramScene;

namespace flowlayout {

struct Node
{
    QString id;
    QSizeF size;      // of the node's bounding rectangle
    QPointF pos;      // its position now (the centre of its outline)
    bool top = false; // the start node or a global node: an entry of a flow, on the top layer
};

struct Graph
{
    std::vector<Node> nodes;                // entries first: the start node, then global nodes
    std::vector<std::pair<int, int>> links; // indices into nodes, source then target
};

struct Result
{
    bool ok = false;
    QString error;                  // why not, when not ok
    std::vector<QPointF> positions; // one per node of the graph, in its order
};

// What the graph is made of, read off the scene in one pass and nothing more: the nodes in no
// order, each with a key (the item's address, never followed), and the links as pairs of keys.
// Ordering and indexing them is left to graphFrom, which may run on another thread.
struct Snapshot
{
    std::vector<Node> nodes;
    std::vector<const void *> keys;                           // one per node
    std::vector<std::pair<const void *, const void *>> links; // source, target
};
Snapshot snapshotOf(DiagramScene *scene, bool selectionOnly);
// The graph of a snapshot: entries first, then the other nodes, each part in id order (the start
// node first), so the same flow always gives the same layout; links to nodes left out dropped.
Graph graphFrom(const Snapshot &snapshot);
// The graph of the scene's nodes and links: every node, or with selectionOnly the selected nodes
// and the links between them.
Graph graphOf(DiagramScene *scene, bool selectionOnly);
// Whether each link closes a cycle: its target is still being visited when a depth-first walk
// from the entries (then from every node not reached) follows it. The other links form no cycle,
// and the layout makes each of them point downwards.
std::vector<bool> backLinks(const Graph &graph);
// Lays the graph out. The positions are whole numbers, as the canvas stores them. The entries'
// layer is at the top; when the graph holds the start node it keeps its position, otherwise the
// laid-out nodes keep the top left corner of the rectangle they covered before. With cancel set
// (read between the steps) the result is not ok.
Result layOut(const Graph &graph, const std::atomic<bool> *cancel = nullptr);
// The graph as the layout program reads it on its standard input, and back: a line with the
// counts of nodes and links, a line per node (width, height, x, y, 1 for an entry else 0, and
// the id's UTF-8 bytes in hex, since an id may hold any character) and one per link (source and
// target indexes). The positions come back in the nodes' order. readGraphText is false for a text
// of another form or with an index out of range.
QByteArray graphText(const Graph &graph);
bool readGraphText(const QByteArray &text, Graph *graph);
// The result as the layout program writes it: "ok" and a line per position, or "error" and the
// reason. readResultText is false unless the text is one or the other, with exactly nodes
// positions after an "ok".
QByteArray resultText(const Result &result);
bool readResultText(const QByteArray &text, size_t nodes, Result *result);

// Moves the scene's nodes with the given ids to the given positions (each move writes the node's
// position into the document, as a drag does). Ids without a node, deleted meanwhile, are
// skipped. The number of nodes moved.
int applyPositions(DiagramScene *scene, const std::vector<std::pair<QString, QPointF>> &positions);

} // namespace flowlayout
