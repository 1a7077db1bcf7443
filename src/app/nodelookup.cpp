/*
 * Turns a node id into its canvas item by asking the scene only for items around the stored
 * position, then confirming the id on each hit, since items can overlap.
 */
#include "app/nodelookup.h"

#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/flowdoc.h"
#include "model/json.h"

DiagramItem *findNodeItem(DiagramScene *scene, const JsonObject *flow, const QByteArray &id)
{
    if (scene == nullptr)
        return nullptr;
    // Answered before the entry lookup, so the start node needs no entry in flow.
    if (id == kStartNodeId)
        return scene->startNode();
    const JsonObject *entry = flowNode(flow, id.constData());
    if (entry == nullptr)
        return nullptr;
    // The stored position is the item's, cut to whole numbers.
    const QPointF p(jo_path_get_number(entry, "position.x"),
                    jo_path_get_number(entry, "position.y"));
    // For a stored x of 10 the square spans 9 to 11, which still holds an item placed at 10.7.
    const QList<QGraphicsItem *> near =
        scene->items(QRectF(p - QPointF(1, 1), QSizeF(2, 2)), Qt::IntersectsItemBoundingRect);
    for (QGraphicsItem *item : near) {
        if (item->type() == DiagramItem::Type
            && static_cast<DiagramItem *>(item)->entryName() == id)
            return static_cast<DiagramItem *>(item);
    }
    return nullptr;
}
