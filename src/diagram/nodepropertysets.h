#pragma once
// The property sets of the node types as data, and the one builder that turns a type's table and
// a node entry into descriptor lists (QtCore only; no widget needed).

#include "diagram/diagramitem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct JsonObject;

// The node properties of a node of that type: description, ID, then the type's own rows, with
// values read from entry (a null entry reads every value as empty).
QList<QVariantMap> buildNodeProperties(DiagramItem::DiagramType type, const QString &id,
                                       const JsonObject *entry);
// The argument properties of that type; field i of the entry's "argument" becomes the "value" of
// descriptor i when the split yields it, otherwise the descriptor has no "value".
QList<QVariantMap> buildArgumentProperties(DiagramItem::DiagramType type, const JsonObject *entry);
// How many argument fields the type has (the splitter's field limit); 0 for Start and Global.
int argumentFieldCount(DiagramItem::DiagramType type);

// "all|all:所有全局流程", then "%1|%1:%2" (id, description) for every global node of the current
// document's "flow" in document order; only the first entry when there is no document.
QStringList globalFlowCandidates();
// An empty entry, then "%1|%1:%2" (class id, "name") for every member of the current document's
// "kb" in document order; only the empty entry when there is no document.
QStringList knowledgeBaseCandidates();
