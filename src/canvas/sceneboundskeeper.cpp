#include "canvas/sceneboundskeeper.h"

#include "canvas/canvasgeometry.h"

#include <QGraphicsScene>

SceneBoundsKeeper::SceneBoundsKeeper(QGraphicsScene *scene, QObject *parent)
    : QObject(parent), m_scene(scene)
{
    m_scene->setSceneRect(canvasgeometry::sceneRectFor(m_scene->itemsBoundingRect()));
    connect(m_scene, &QGraphicsScene::changed, this, &SceneBoundsKeeper::sceneChanged);
}

void SceneBoundsKeeper::refit()
{
    const QRectF wanted = canvasgeometry::sceneRectFor(m_scene->itemsBoundingRect());
    const QRectF current = m_scene->sceneRect();
    if (!current.contains(wanted))
        m_scene->setSceneRect(current.united(wanted));
}

void SceneBoundsKeeper::sceneChanged(const QList<QRectF> &areas)
{
    const QRectF current = m_scene->sceneRect();
    // After a change of everything the scene reports its own rectangle alone, which says nothing
    // about where the items went.
    if (areas.size() == 1 && areas.first() == current) {
        refit();
        return;
    }
    QRectF grown = current;
    for (const QRectF &area : areas)
        grown = canvasgeometry::grownSceneRect(grown, area);
    if (grown != current)
        m_scene->setSceneRect(grown);
}
