#pragma once
// Finding a node's item on the canvas by its id without visiting every item: a node writes its
// position into its entry whenever it moves, so the scene's index is asked for the items at that
// place. Listing all items of a large scene sorts them, which costs more than the edits it serves.

#include <QByteArray>

class DiagramItem;
class DiagramScene;
struct JsonObject;

// The node item of id at the position its entry in flow gives; null when there is none.
DiagramItem *findNodeItem(DiagramScene *scene, const JsonObject *flow, const QByteArray &id);
