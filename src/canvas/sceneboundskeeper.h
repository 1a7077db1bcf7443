#pragma once
// Keeps a scene's rectangle around everything on it: set from the items' bounds when attached,
// grown whenever a changed area comes near or past the edge (a node dragged there, a layout
// applied), so that scrolling reaches every node. The rectangle never shrinks while the scene
// lives, so the view does not jump under the user's hands.

#include <QList>
#include <QObject>
#include <QRectF>

class QGraphicsScene;

class SceneBoundsKeeper : public QObject
{
    Q_OBJECT

public:
    // scene is not owned; the keeper is usually its child.
    explicit SceneBoundsKeeper(QGraphicsScene *scene, QObject *parent = nullptr);

    // Grows the rectangle to the bounds of every item at once (after many items moved together).
    void refit();

private:
    void sceneChanged(const QList<QRectF> &areas);

    QGraphicsScene *m_scene = nullptr; // not owned
};
