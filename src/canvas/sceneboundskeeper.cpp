/*
 * Fits the scene rectangle to all items at construction and in refit(), and on a node's move looks
 * at that node alone, which keeps a drag step cheap.
 */
#include "canvas/sceneboundskeeper.h"

#include "canvas/canvasgeometry.h"

#include "diagram/diagramscene.h"

SceneBoundsKeeper::SceneBoundsKeeper(DiagramScene *scene, QObject *parent)
    : QObject(parent), m_scene(scene)
{
    m_scene->setSceneRect(canvasgeometry::sceneRectFor(m_scene->itemsBoundingRect()));
    connect(m_scene, &DiagramScene::nodeMoved, this, &SceneBoundsKeeper::nodeMoved);
}

void SceneBoundsKeeper::refit()
{
    const QRectF wanted = canvasgeometry::sceneRectFor(m_scene->itemsBoundingRect());
    const QRectF current = m_scene->sceneRect();
    // Uniting with the current rectangle keeps the sides where wanted is smaller from moving
    // inwards.
    if (!current.contains(wanted))
        m_scene->setSceneRect(current.united(wanted));
}

void SceneBoundsKeeper::nodeMoved(DiagramItem *node)
{
    const QRectF current = m_scene->sceneRect();
    const QRectF grown = canvasgeometry::grownSceneRect(current, node->sceneBoundingRect());
    if (grown != current)
        m_scene->setSceneRect(grown);
}
