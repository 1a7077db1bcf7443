#pragma once
// Bringing a node or link of the canvas into view from elsewhere (a finding, a simulated step):
// selected alone, centred in the view and its properties in the property tree, as a press on it
// would leave them.

#include <QString>

class DiagramScene;
class QGraphicsView;
class QTreeView;

// Selects the node id, or the link from id to target when target is not empty. False, changing
// nothing, when the canvas shows no such element. view and propertyView may be null.
bool selectFlowElement(DiagramScene *scene, QGraphicsView *view, QTreeView *propertyView,
                       const QString &id, const QString &target = QString());
