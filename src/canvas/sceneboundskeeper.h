#pragma once
// Keeps a scene's rectangle around everything on it: set from the items' bounds when attached,
// grown whenever a node moves near or past the edge (dragged or placed there, laid out), so that
// scrolling reaches every node. It listens to the nodes' moves rather than to the scene's changed
// areas: a listener of those makes the scene collect every repainted area for it, which at
// 100,000 nodes makes each step of a drag several times slower. The rectangle never shrinks while
// the scene lives, so the view does not jump under the user's hands.

#include <QList>
#include <QObject>
#include <QRectF>

class DiagramItem;
class DiagramScene;

class SceneBoundsKeeper : public QObject
{
    Q_OBJECT

public:
    // scene is not owned; the keeper is usually its child.
    explicit SceneBoundsKeeper(DiagramScene *scene, QObject *parent = nullptr);

    // Grows the rectangle to the bounds of every item at once (after many items moved together).
    void refit();

private:
    void nodeMoved(DiagramItem *node);

    DiagramScene *m_scene = nullptr; // not owned
};
