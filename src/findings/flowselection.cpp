/*
 * Finds a node or link on the canvas by node ids and makes it the sole selection, the view's
 * centre and the source of the property tree.
 */
#include "findings/flowselection.h"

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "properties/flowactionitemmodel.h"

#include <QGraphicsView>
#include <QTreeView>

bool selectFlowElement(DiagramScene *scene, QGraphicsView *view, QTreeView *propertyView,
                       const QString &id, const QString &target)
{
    if (scene == nullptr)
        return false;
    QGraphicsItem *found = nullptr;
    FlowActionItemModel *model = nullptr;
    for (QGraphicsItem *item : scene->items()) {
        // An empty target looks only at nodes, any other only at links. With id "a" and target
        // "b", a link from "b" to "a" does not match, because direction counts. The type() test is
        // what makes each static_cast valid.
        if (target.isEmpty() && item->type() == DiagramItem::Type) {
            auto *node = static_cast<DiagramItem *>(item);
            if (node->nodeId() == id) {
                found = node;
                model = node->propertyModel();
                break;
            }
        } else if (!target.isEmpty() && item->type() == Arrow::Type) {
            auto *link = static_cast<Arrow *>(item);
            if (link->sourceNode() && link->targetNode() && link->sourceNode()->nodeId() == id
                && link->targetNode()->nodeId() == target) {
                found = link;
                model = link->propertyModel();
                break;
            }
        }
    }
    if (found == nullptr)
        return false;
    // Nothing is changed before the element is found, so a failed search keeps the user's
    // selection.
    scene->clearSelection();
    found->setSelected(true);
    if (view != nullptr)
        view->centerOn(found);
    if (propertyView != nullptr && model != nullptr) {
        propertyView->setCurrentIndex(QModelIndex());
        propertyView->setModel(model);
        propertyView->expandAll();
    }
    return true;
}
