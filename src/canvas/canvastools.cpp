#include "canvas/canvastools.h"

#include "canvas/canvasnavigator.h"
#include "canvas/sceneboundskeeper.h"
#include "diagram/diagramscene.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsView>
#include <QToolBar>

CanvasTools::CanvasTools(DiagramScene *scene, QGraphicsView *view, QToolBar *toolBar,
                         QComboBox *zoomBox, QWidget *flowTab, QObject *parent)
    : QObject(parent), m_scene(scene), m_view(view)
{
    m_bounds = new SceneBoundsKeeper(scene, this);
    m_navigator = new CanvasNavigator(view, zoomBox, flowTab, this);

    // The fit command right after the zoom box.
    QAction *before = nullptr;
    const QList<QAction *> actions = toolBar->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (toolBar->widgetForAction(actions.at(i)) == zoomBox && i + 1 < actions.size())
            before = actions.at(i + 1);
    }
    toolBar->insertAction(before, m_navigator->fitAction());
    if (QWidget *button = toolBar->widgetForAction(m_navigator->fitAction()))
        button->setObjectName(QStringLiteral("toolButton_fit"));
}
