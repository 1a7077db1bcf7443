#pragma once
// The keyboard's ways over the canvas: which node type a typed name means, the order in which
// Tab walks the nodes, where a node added beside another goes, and what a screen reader is told
// about the selected element.

#include "diagram/diagramitem.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>

class Arrow;
class DiagramScene;
class QGraphicsItem;

namespace flowwalk {

// The node types a typed text names, best first: the English name ("Hangup") or the Chinese type
// label ("挂机"), whole or its beginning, in any letter case; surrounding blanks do not count.
// The start node's type is never offered. Empty for an empty text or one that names no type.
QVector<DiagramItem::DiagramType> typesMatching(const QString &typed);
// The English name of a type that can be placed ("Play", ...; empty for the start node's type).
QString typeName(DiagramItem::DiagramType type);

// Every node of the scene in flow order: from the start node breadth first along the links (each
// node's links in the order they were made), then the same from each global node not reached
// yet, then from each node still not reached; these roots by id (the letters, then the number).
QList<DiagramItem *> flowOrder(const DiagramScene *scene);

// Where a node added beside source goes: below it, one node height and a gap further down; to
// the right of that, step by step, while a node lies there already.
QPointF placeBeside(const DiagramScene *scene, const DiagramItem *source);

// What a screen reader says of a canvas element: "F3（放音）：description" for a node, "连线
// F1 → F2：caption" for a link; empty for anything else.
QString announcement(const QGraphicsItem *element);

} // namespace flowwalk
