#pragma once
// The names the property tree gives the properties of nodes and links, for the places that name a
// property by its document key (the check's findings, the comparison's list): they show the same
// name the designer sees in the tree, never the key.

#include "diagram/diagramitem.h"

#include <QString>
#include <string>

struct JsonObject;

// The label of the property row of a node of that type for name: a member's key ("filter.dtmf"
// gives "DTMF") or an argument field as "argument[i]" from 0 ("argument[0]" of a play node gives
// "模式"), or a member that holds exactly one row ("filter" gives "DTMF"). Empty when the type
// shows no such row.
QString nodePropertyLabel(DiagramItem::DiagramType type, const QString &name);
// As nodePropertyLabel for the node id of root's "flow", its type read from its action; empty when
// there is no such node.
QString flowNodePropertyLabel(const JsonObject *root, const std::string &id, const QString &name);
// The label of a link's property row for the key name ("priority" gives "优先级",
// "condition.text" gives "文本"); empty when links show no such row.
QString linkPropertyLabel(const QString &name);
